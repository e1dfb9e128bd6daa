// The editors' context menus and the modal dialogue window.
//
// A page's edit controls are written as calls
//   AddMenu(parent id, id, text, target, class, icon, icon over);
// inside with(menu){...} (the tool box's menu) or on their own (the page's menu). The entries
// with parent id "wqEl0" form the main menu; an entry whose parent id is another entry's id is
// in that entry's submenu. The target is a script value: a quoted address navigates there, a
// function runs, null opens the entry's submenu, -1 marks a dead entry (shown, not active); an
// empty text target is a divider or a title. The classes are wqContextLink, wqContextLinkDefault,
// wqContextLinkDead, wqContextDivider, wqContextHardDivider and wqContextTitle; the icon marks the
// selected entry.
//
// AddAdjacentChildPanel(id, side, alignment, padding, border colour, content function) shows,
// beside the open menu of that entry, a panel with the html the function returns (nothing when
// it returns nothing); side wqRight puts it to the right of the menu (else to the left), alignment
// wqBottom sets the bottom edges level (else the top edges).
//
// wqModal.Show(url, arguments, ..., width, height) opens the address (the arguments added to its
// query) in a frame over the page; Escape, the close button or wqModal.Hide() closes it.

var wqRight = 1;
var wqBottom = 2;

(function (window, document) {
    var kSubmenuDelayMs = 150;

    function wqContextMenu() {
        this.entries = {};
        this.order = [];
        this.panels = {};
        this.open = [];
    }

    wqContextMenu.prototype.AddMenu = function (parentId, id, text, target, className, icon, iconOver) {
        this.entries[id] = {
            id: id,
            parentId: parentId === null || parentId === undefined || parentId === "" ? "" : String(parentId),
            text: text === null || text === undefined ? "" : String(text),
            target: target,
            className: className || "wqContextLink",
            icon: icon || "",
            iconOver: iconOver || ""
        };
        this.order.push(id);
    };

    wqContextMenu.prototype.AddAdjacentChildPanel = function (id, side, alignment, padding, colour, content) {
        this.panels[id] = { side: side, alignment: alignment, padding: padding, colour: colour, content: content };
    };

    wqContextMenu.prototype.ChildrenOf = function (id) {
        var children = [];
        for (var i = 0; i < this.order.length; i++) {
            var entry = this.entries[this.order[i]];
            if (entry.parentId === id) {
                children.push(entry);
            }
        }
        return children;
    };

    wqContextMenu.prototype.Entry = function (id) {
        return this.entries[id] || null;
    };

    function isDead(entry) {
        return entry.target === -1 || entry.className === "wqContextLinkDead";
    }

    function isSeparator(entry) {
        return entry.className === "wqContextDivider" || entry.className === "wqContextHardDivider";
    }

    // What choosing an entry does: navigate, run its function, or open its submenu.
    wqContextMenu.prototype.Choose = function (entry, element, depth) {
        if (isDead(entry)) {
            return;
        }
        if (typeof entry.target === "function") {
            this.Close();
            entry.target();
        } else if (typeof entry.target === "string" && entry.target !== "") {
            this.Close();
            window.location.href = entry.target;
        } else if (this.ChildrenOf(entry.id).length > 0) {
            this.Show(entry.id, element, depth + 1);
        }
    };

    // Shows the entries below `id` beside (or, for the main menu, below) the element; the menus
    // deeper than `depth` close first.
    wqContextMenu.prototype.Show = function (id, anchor, depth) {
        depth = depth || 0;
        if (this.open.length > depth && this.open[depth].id === id) {
            this.CloseFrom(depth + 1);
            return this.open[depth].holder;
        }
        this.CloseFrom(depth);
        var menu = this;
        var holder = document.createElement("div");
        holder.className = "wqContextMenu";
        holder.setAttribute("role", "menu");
        var children = this.ChildrenOf(id);
        var first = null;
        for (var i = 0; i < children.length; i++) {
            var row = this.BuildRow(children[i], depth);
            holder.appendChild(row);
            if (!first && row.tabIndex === 0) {
                first = row;
            }
        }
        document.body.appendChild(holder);
        var rect = anchor.getBoundingClientRect();
        var x = window.pageXOffset || document.documentElement.scrollLeft;
        var y = window.pageYOffset || document.documentElement.scrollTop;
        var left = depth === 0 ? rect.left : rect.right;
        var top = depth === 0 ? rect.bottom : rect.top;
        var width = holder.offsetWidth;
        if (left + width > document.documentElement.clientWidth) {
            left = Math.max(0, (depth === 0 ? rect.right : rect.left) - width);
        }
        holder.style.left = left + x + "px";
        holder.style.top = top + y + "px";
        var level = { id: id, holder: holder, panel: null };
        this.open.push(level);
        var panel = this.panels[id];
        if (panel && typeof panel.content === "function") {
            var html = panel.content();
            if (html) {
                level.panel = this.BuildPanel(panel, html, holder);
            }
        }
        if (first) {
            first.focus();
        }
        if (!this.closer) {
            this.closer = function (event) {
                for (var k = 0; k < menu.open.length; k++) {
                    if (menu.open[k].holder.contains(event.target) ||
                        (menu.open[k].panel && menu.open[k].panel.contains(event.target))) {
                        return;
                    }
                }
                if (menu.trigger && menu.trigger.contains(event.target)) {
                    return;
                }
                menu.Close();
            };
            document.addEventListener("mousedown", this.closer);
        }
        return holder;
    };

    wqContextMenu.prototype.BuildRow = function (entry, depth) {
        var menu = this;
        var row = document.createElement("div");
        row.className = entry.className;
        row.id = entry.id;
        if (isSeparator(entry) || entry.className === "wqContextTitle") {
            row.innerHTML = entry.text;
            return row;
        }
        var icon = document.createElement("span");
        icon.className = "wqContextIcon";
        if (entry.icon) {
            var image = document.createElement("img");
            image.src = entry.icon;
            image.alt = "";
            icon.appendChild(image);
        }
        row.appendChild(icon);
        var label = document.createElement("span");
        label.innerHTML = entry.text;
        row.appendChild(label);
        var hasChildren = this.ChildrenOf(entry.id).length > 0;
        if (hasChildren && (entry.target === null || entry.target === undefined)) {
            var arrow = document.createElement("span");
            arrow.className = "wqContextArrow";
            arrow.innerHTML = "&#9656;";
            row.appendChild(arrow);
        }
        if (isDead(entry)) {
            row.setAttribute("aria-disabled", "true");
            return row;
        }
        row.setAttribute("role", "menuitem");
        row.tabIndex = 0;
        var timer = null;
        row.addEventListener("click", function (event) {
            event.stopPropagation();
            menu.Choose(entry, row, depth);
        });
        row.addEventListener("keydown", function (event) {
            if (event.key === "Enter" || event.key === " " || (event.key === "ArrowRight" && hasChildren)) {
                event.preventDefault();
                menu.Choose(entry, row, depth);
            } else if (event.key === "Escape") {
                menu.Close();
            }
        });
        row.addEventListener("mouseenter", function () {
            window.clearTimeout(timer);
            timer = window.setTimeout(function () {
                if (hasChildren && (entry.target === null || entry.target === undefined)) {
                    menu.Show(entry.id, row, depth + 1);
                } else {
                    menu.CloseFrom(depth + 1);
                }
            }, kSubmenuDelayMs);
        });
        row.addEventListener("mouseleave", function () {
            window.clearTimeout(timer);
        });
        return row;
    };

    wqContextMenu.prototype.BuildPanel = function (panel, html, holder) {
        var element = document.createElement("div");
        element.className = "wqContextPanel";
        element.style.padding = (panel.padding || 0) + "px";
        if (panel.colour) {
            element.style.borderColor = panel.colour;
        }
        element.innerHTML = html;
        document.body.appendChild(element);
        var right = holder.offsetLeft + holder.offsetWidth;
        var leftOf = holder.offsetLeft - element.offsetWidth;
        var left = panel.side === wqRight ? right : leftOf;
        // The other side when the panel would leave the window.
        if (left + element.offsetWidth > document.documentElement.clientWidth || left < 0) {
            left = left === right ? leftOf : right;
        }
        var top = panel.alignment === wqBottom ? holder.offsetTop + holder.offsetHeight - element.offsetHeight
                                               : holder.offsetTop;
        element.style.left = Math.max(0, left) + "px";
        element.style.top = Math.max(0, top) + "px";
        return element;
    };

    // Closes the menus from the given depth on (0: all of them).
    wqContextMenu.prototype.CloseFrom = function (depth) {
        while (this.open.length > depth) {
            var level = this.open.pop();
            if (level.holder.parentNode) {
                level.holder.parentNode.removeChild(level.holder);
            }
            if (level.panel && level.panel.parentNode) {
                level.panel.parentNode.removeChild(level.panel);
            }
        }
    };

    wqContextMenu.prototype.Close = function () {
        this.CloseFrom(0);
    };

    wqContextMenu.prototype.IsOpen = function () {
        return this.open.length > 0;
    };

    // The menu of the page, which AddMenu outside a with(menu) block fills.
    var pageMenu = null;
    wqContextMenu.Page = function () {
        return pageMenu || (pageMenu = new wqContextMenu());
    };
    window.wqContextMenu = wqContextMenu;

    window.AddMenu = function () {
        var menu = wqContextMenu.Page();
        return menu.AddMenu.apply(menu, arguments);
    };
    window.AddAdjacentChildPanel = function () {
        var menu = wqContextMenu.Page();
        return menu.AddAdjacentChildPanel.apply(menu, arguments);
    };

    // The modal dialogue window: one at a time.
    var modal = {
        overlay: null,
        keydown: null,
        Show: function (url, args, onClose, onLoad, width, height) {
            modal.Hide();
            var query = [];
            if (args) {
                for (var name in args) {
                    if (Object.prototype.hasOwnProperty.call(args, name)) {
                        query.push(encodeURIComponent(name) + "=" + encodeURIComponent(args[name]));
                    }
                }
            }
            var address = String(url);
            if (query.length > 0) {
                address += (address.indexOf("?") === -1 ? "?" : "&") + query.join("&");
            }
            var overlay = document.createElement("div");
            overlay.className = "wqModalOverlay";
            var dialogue = document.createElement("div");
            dialogue.className = "wqModalDialogue";
            dialogue.setAttribute("role", "dialog");
            dialogue.setAttribute("aria-modal", "true");
            var close = document.createElement("button");
            close.type = "button";
            close.className = "wqModalClose";
            close.setAttribute("aria-label", "Close");
            close.innerHTML = "&times;";
            close.addEventListener("click", function () {
                modal.Hide();
            });
            var frame = document.createElement("iframe");
            frame.className = "wqModalFrame";
            frame.src = address;
            frame.style.width = (width || 400) + "px";
            frame.style.height = (height || 300) + "px";
            if (typeof onLoad === "function") {
                frame.addEventListener("load", onLoad);
            }
            dialogue.appendChild(close);
            dialogue.appendChild(frame);
            overlay.appendChild(dialogue);
            document.body.appendChild(overlay);
            modal.overlay = overlay;
            modal.onClose = typeof onClose === "function" ? onClose : null;
            modal.keydown = function (event) {
                if (event.key === "Escape") {
                    modal.Hide();
                }
            };
            document.addEventListener("keydown", modal.keydown);
            close.focus();
        },
        Hide: function () {
            if (!modal.overlay) {
                return;
            }
            document.removeEventListener("keydown", modal.keydown);
            modal.overlay.parentNode.removeChild(modal.overlay);
            modal.overlay = null;
            var onClose = modal.onClose;
            modal.onClose = null;
            if (onClose) {
                onClose();
            }
        }
    };
    window.wqModal = modal;
})(window, document);
