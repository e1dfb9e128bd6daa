// The navigation menus of the layout's zones.
//
// wqMainMenu is the fly-out menu of one navigation zone; its name is the id of the zone's cell.
// The page makes it and fills it in this order:
//   window["LOZone12"] = new wqMainMenu("LOZone12", divider, "LOnavdivider12");
//   with(LOZone12){AddHolderClass(...); AddLinkClass(...);}     the zone's fly-out styles
//   with(LOZone12){Type=3; AddMenu(...); ...}                    the links
//   LOZone12.Initialize();
// AddMenu comes in two forms: (parent id, id, text, url, class) with ", null, null, true" for a
// link that opens a new window, and (parent id, id, text, url, class, "", "", 0 or 1). A parent
// id of null marks a link of the zone itself. Type 3 says the zone's own links are already on the
// page as list items whose link (or text) element carries the link's id; otherwise Initialize
// writes them into the zone's cell. Each link with links below it gets a fly-out that shows
// while the pointer or the focus is on the link or inside the fly-out.
//
// The fly-out styles name the zone's classes: holder entries (one per level, level 0 the zone's
// own links) are [vertical, placement, offset x, offset y, borders top, bottom, left, right,
// paddings top, bottom, left, right], placement 1 below the parent link and 3 beside it; link
// entries are [text, link, link-over], each [borders, paddings, margins (4 each), arrow image,
// arrow width, arrow height, width] or null. A link's classes are its class name followed by
// "Text", "Link" or "LinkOver", the zone part and the level in two digits; a fly-out's class is
// the holder family, the zone part and the level.
//
// wqInlineChildMenu shows and hides the child lists that a list zone writes below its links.

(function (window, document) {
    var kHideDelayMs = 300;
    var kPlacementBelow = 1;

    function twoDigits(level) {
        return (level < 10 ? "0" : "") + level;
    }

    function pageOffset(element) {
        var rect = element.getBoundingClientRect();
        var x = window.pageXOffset || document.documentElement.scrollLeft;
        var y = window.pageYOffset || document.documentElement.scrollTop;
        return { left: rect.left + x, top: rect.top + y, right: rect.right + x, bottom: rect.bottom + y };
    }

    function wqMainMenu(name, divider, dividerClass) {
        this.Name = name;
        this.Divider = divider || "";
        this.DividerClass = dividerClass || "";
        this.Type = 0;
        this.holder = null;
        this.linkClasses = {};
        this.items = {};
        this.order = [];
        this.initialized = false;
    }

    wqMainMenu.prototype.AddHolderClass = function (family, zonePart, levels) {
        this.holder = { family: family, zonePart: zonePart, levels: levels || [] };
    };

    wqMainMenu.prototype.AddLinkClass = function (family, zonePart, levels) {
        this.linkClasses[family] = { zonePart: zonePart, levels: levels || [] };
    };

    wqMainMenu.prototype.AddMenu = function (parentId, id, text, url, className) {
        var newWindow = arguments[7];
        this.items[id] = {
            id: id,
            parentId: parentId === null || parentId === undefined || parentId === "" ? null : String(parentId),
            text: text === null || text === undefined ? "" : String(text),
            url: url === null || url === undefined ? "" : String(url),
            className: className || "",
            newWindow: newWindow === true || newWindow === 1 || newWindow === "1",
            children: []
        };
        this.order.push(id);
    };

    // The holder entry of a level: its direction and placement, with sensible values where the
    // zone's styles have none.
    wqMainMenu.prototype.holderOf = function (level, parentHorizontal) {
        var entry = this.holder && this.holder.levels[level];
        if (entry && entry.length >= 4) {
            return { vertical: entry[0] === 1, placement: entry[1], x: entry[2] || 0, y: entry[3] || 0 };
        }
        return { vertical: level > 0, placement: parentHorizontal ? kPlacementBelow : 3, x: 0, y: 0 };
    };

    // The zone part of the class names: the link family's, else the holder's, else the zone id of
    // the menu's name followed by "-".
    wqMainMenu.prototype.zonePartOf = function (item) {
        var family = this.linkClasses[item.className];
        if (family) {
            return family.zonePart;
        }
        if (this.holder) {
            return this.holder.zonePart;
        }
        var zone = /^LOZone(\d+)/.exec(this.Name);
        return zone ? zone[1] + "-" : "";
    };

    wqMainMenu.prototype.linkClassName = function (item, kind, level) {
        return item.className + kind + this.zonePartOf(item) + twoDigits(level);
    };

    wqMainMenu.prototype.linkEntry = function (item, level) {
        var family = this.linkClasses[item.className];
        var entry = family && family.levels[level];
        return entry && entry[0];
    };

    // One link of a fly-out (or of the zone when the page has none): a box with the link or text,
    // and an arrow when links lie below it.
    wqMainMenu.prototype.buildItem = function (item, level, vertical) {
        var box = document.createElement("div");
        box.className = this.linkClassName(item, "Text", level);
        box.style.display = vertical ? "block" : "inline-block";
        var entry = this.linkEntry(item, level);
        if (entry && entry[15] > 0) {
            box.style.width = entry[15] + "px";
        }
        var link;
        if (item.url) {
            link = document.createElement("a");
            link.href = item.url;
            if (item.newWindow) {
                link.target = "_blank";
                link.rel = "noopener";
            }
        } else {
            link = document.createElement("span");
        }
        link.id = item.id;
        link.className = this.linkClassName(item, "Link", level);
        link.innerHTML = item.text;
        box.appendChild(link);
        if (item.children.length > 0) {
            var arrow = document.createElement("img");
            arrow.src = (entry && entry[12]) || "../v/images/RightArrow.gif";
            arrow.width = (entry && entry[13]) || 4;
            arrow.height = (entry && entry[14]) || 7;
            arrow.alt = "";
            arrow.style.marginLeft = "4px";
            arrow.style.verticalAlign = "middle";
            box.appendChild(arrow);
        }
        var menu = this;
        link.addEventListener("mouseenter", function () {
            link.className = menu.linkClassName(item, "LinkOver", level);
        });
        link.addEventListener("mouseleave", function () {
            link.className = menu.linkClassName(item, "Link", level);
        });
        return box;
    };

    // A fly-out: the links below `parent`, shown beside or below the element that triggers it.
    function Flyout(menu, parentItem, trigger, level, parentFlyout, parentHorizontal) {
        this.menu = menu;
        this.trigger = trigger;
        this.parentFlyout = parentFlyout;
        this.level = level;
        this.place = menu.holderOf(level, parentHorizontal);
        this.timer = null;
        this.element = document.createElement("div");
        var holder = menu.holder;
        this.element.className = "wqFlyout" + (holder ? " " + holder.family + holder.zonePart + twoDigits(level) : "");
        this.element.style.position = "absolute";
        this.element.style.zIndex = "1000";
        this.element.style.display = "none";
        this.element.setAttribute("role", "menu");
        this.children = [];
        for (var i = 0; i < parentItem.children.length; i++) {
            var item = parentItem.children[i];
            var box = menu.buildItem(item, level, this.place.vertical);
            this.element.appendChild(box);
            if (item.children.length > 0) {
                this.children.push(new Flyout(menu, item, box, level + 1, this, !this.place.vertical));
            }
        }
        document.body.appendChild(this.element);
        var flyout = this;
        var enter = function () {
            flyout.keep();
            flyout.show();
        };
        var leave = function () {
            flyout.release();
        };
        trigger.addEventListener("mouseenter", enter);
        trigger.addEventListener("mouseleave", leave);
        trigger.addEventListener("focusin", enter);
        trigger.addEventListener("focusout", leave);
        this.element.addEventListener("mouseenter", enter);
        this.element.addEventListener("mouseleave", leave);
        this.element.addEventListener("focusin", enter);
        this.element.addEventListener("focusout", leave);
        this.element.addEventListener("keydown", function (event) {
            if (event.key === "Escape") {
                flyout.hide();
                var link = trigger.getElementsByTagName("a")[0] || trigger;
                if (link.focus) {
                    link.focus();
                }
            }
        });
    }

    Flyout.prototype.show = function () {
        if (this.element.style.display !== "none") {
            return;
        }
        var at = pageOffset(this.trigger);
        var below = this.place.placement === kPlacementBelow;
        this.element.style.left = (below ? at.left : at.right) + this.place.x + "px";
        this.element.style.top = (below ? at.bottom : at.top) + this.place.y + "px";
        this.element.style.display = "block";
    };

    Flyout.prototype.hide = function () {
        window.clearTimeout(this.timer);
        this.timer = null;
        this.element.style.display = "none";
        for (var i = 0; i < this.children.length; i++) {
            this.children[i].hide();
        }
    };

    // The pointer or focus is on this fly-out or one below it: it and the fly-outs above stay.
    Flyout.prototype.keep = function () {
        window.clearTimeout(this.timer);
        this.timer = null;
        if (this.parentFlyout) {
            this.parentFlyout.keep();
        }
    };

    // The pointer or focus left: this fly-out and the ones above close unless it comes back soon.
    Flyout.prototype.release = function () {
        var flyout = this;
        window.clearTimeout(this.timer);
        this.timer = window.setTimeout(function () {
            flyout.hide();
        }, kHideDelayMs);
        if (this.parentFlyout) {
            this.parentFlyout.release();
        }
    };

    // Links the items to their parents, writes the zone's own links when the page has none, and
    // makes a fly-out for every link that has links below it.
    wqMainMenu.prototype.Initialize = function () {
        if (this.initialized) {
            return;
        }
        this.initialized = true;
        var roots = [];
        for (var i = 0; i < this.order.length; i++) {
            var item = this.items[this.order[i]];
            var parent = item.parentId === null ? null : this.items[item.parentId];
            if (parent) {
                parent.children.push(item);
            } else if (item.parentId === null) {
                roots.push(item);
            }
        }
        var zone = document.getElementById(this.Name);
        this.flyouts = [];
        if (this.Type === 3) {
            for (var r = 0; r < roots.length; r++) {
                var element = document.getElementById(roots[r].id);
                if (element && roots[r].children.length > 0) {
                    var trigger = element;
                    while (trigger.parentNode && trigger.tagName !== "LI") {
                        trigger = trigger.parentNode;
                    }
                    if (trigger.tagName !== "LI") {
                        trigger = element;
                    }
                    var list = trigger.parentNode;
                    while (list && list.tagName !== "UL") {
                        list = list.parentNode;
                    }
                    var horizontal = !!list && /\bwqNavListHor\b/.test(list.className);
                    this.flyouts.push(new Flyout(this, roots[r], trigger, 1, null, horizontal));
                }
            }
            return;
        }
        if (!zone) {
            return;
        }
        var top = this.holderOf(0, false);
        var bar = document.createElement("div");
        var holder = this.holder;
        bar.className = holder ? holder.family + holder.zonePart + "00" : "";
        bar.setAttribute("role", "menubar");
        for (var t = 0; t < roots.length; t++) {
            if (t > 0 && this.Divider) {
                var divider = document.createElement("span");
                divider.className = this.DividerClass;
                divider.style.display = top.vertical ? "block" : "inline-block";
                divider.innerHTML = this.Divider;
                bar.appendChild(divider);
            }
            var box = this.buildItem(roots[t], 0, top.vertical);
            bar.appendChild(box);
            if (roots[t].children.length > 0) {
                this.flyouts.push(new Flyout(this, roots[t], box, 1, null, !top.vertical));
            }
        }
        while (zone.firstChild) {
            zone.removeChild(zone.firstChild);
        }
        zone.appendChild(bar);
    };
    window.wqMainMenu = wqMainMenu;

    // The child lists of a list zone's links: a link whose address ends in "#" (it leads nowhere
    // of its own) shows or hides its child list when clicked; other links lead to their page,
    // which shows its own list open.
    function wqInlineChildMenu(name) {
        this.Name = name;
        window[name] = this;
    }

    wqInlineChildMenu.prototype.AddChildMenu = function (linkId, listId) {
        var link = document.getElementById(linkId);
        var list = document.getElementById(listId);
        if (!link || !list) {
            return;
        }
        var href = link.getAttribute("href");
        link.setAttribute("aria-expanded", list.style.display === "none" ? "false" : "true");
        if (href === null || href.charAt(href.length - 1) !== "#") {
            return;
        }
        link.addEventListener("click", function (event) {
            event.preventDefault();
            var open = list.style.display === "none";
            list.style.display = open ? "block" : "none";
            link.setAttribute("aria-expanded", open ? "true" : "false");
        });
    };
    window.wqInlineChildMenu = wqInlineChildMenu;
})(window, document);
