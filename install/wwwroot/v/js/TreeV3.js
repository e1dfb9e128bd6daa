// The tree control's client side: the tree the server draws for a page without scripts, built in the page from the
// node XML the page holds as a script string, with nodes that open and close.
//
// The page calls, on load, once the script is in:
//   wqCreateTreeFromDomStr('g_sTree5Xml', '5', '../v/images/', null, 'TreeDiv5', 'win', {options})
// with the name of the global holding the node XML, the tree number, the image folder, a spare argument, the id of
// the div the tree goes into, the style ("wq", "win" or another) and the options RemoteOpenHandler (a function
// called as handler(tree, node id, node line, tree number) to open a node whose children are not loaded),
// DefaultLinkClass, SuppressContext, SpriteIcons, SpriteImage and HideRoot. The tree object is kept as
// window["gTreeObj" + number].
//
// Node XML: the top Node, or an element whose first child is the top Node; each Node has the attributes nodeid,
// open ("1"), icon (an image file, with sprite icons a cell "x,y" of 16 x 22 pixels, else a CSS class), url, remote
// ("1") and class, a Text element and its child Nodes. Texts are set as text, never as markup.

(function (window, document) {
    var kCellWidth = 16;
    var kCellHeight = 22;
    var kSpriteCell = /^(\d+),(\d+)$/;

    function attr(node, name) {
        var value = node.getAttribute(name);
        return value === null ? "" : value;
    }

    function childNodes(node) {
        var nodes = [];
        for (var child = node.firstChild; child; child = child.nextSibling) {
            if (child.nodeType === 1 && child.nodeName === "Node") {
                nodes.push(child);
            }
        }
        return nodes;
    }

    function nodeText(node) {
        for (var child = node.firstChild; child; child = child.nextSibling) {
            if (child.nodeType === 1 && child.nodeName === "Text") {
                return child.textContent;
            }
        }
        return "";
    }

    function image(src, className) {
        var img = document.createElement("img");
        img.src = src;
        img.className = className;
        img.alt = "";
        return img;
    }

    function withPlus(file) {
        var dot = file.lastIndexOf(".");
        return dot < 0 ? file + "_Plus" : file.substring(0, dot) + "_Plus" + file.substring(dot);
    }

    function withMinus(file) {
        var dot = file.lastIndexOf(".");
        return dot < 0 ? file + "_Minus" : file.substring(0, dot) + "_Minus" + file.substring(dot);
    }

    window.wqTree3 = function (number, imageFolder, divId, style, options) {
        this.number = number;
        this.imageFolder = imageFolder;
        this.div = document.getElementById(divId);
        this.style = style;
        this.options = options || {};
        this.rootExpander = style === "wq";
        this.iconCells = style === "win";
        this.folderIcon = style === "win" ? "TreeV3WinFolder.gif" : "";
        this.expanderIcon = style === "wq" ? "TreeV3WqIcon.gif" : style === "win" ? "TreeNode3WinExp.gif" : "";
        this.openIcon = style === "win" ? withMinus(this.expanderIcon) : this.expanderIcon;
    };

    var tree = window.wqTree3.prototype;

    // Draws the tree of the node XML text into the tree's div.
    tree.Build = function (xmlText) {
        if (!this.div) {
            return;
        }
        while (this.div.firstChild) {
            this.div.removeChild(this.div.firstChild);
        }
        var dom = new window.DOMParser().parseFromString(xmlText, "text/xml");
        var top = dom.documentElement;
        if (!top || top.getElementsByTagName("parsererror").length > 0) {
            return;
        }
        var root = top.nodeName === "Node" ? top : null;
        if (!root) {
            for (var child = top.firstChild; child; child = child.nextSibling) {
                if (child.nodeType === 1) {
                    root = child;
                    break;
                }
            }
        }
        if (!root || root.nodeName !== "Node") {
            return;
        }
        if (this.options.SuppressContext) {
            this.div.addEventListener("contextmenu", function (event) {
                event.stopPropagation();
            });
        }
        this.drawNode(this.div, true, [], root, true);
    };

    tree.drawNode = function (parent, isRoot, prefix, node, isLast) {
        var self = this;
        var children = childNodes(node);
        var remote = attr(node, "remote") === "1";
        var expandable = children.length > 0 || remote;
        var open = isRoot || (attr(node, "open") === "1" && children.length > 0);
        var withExpander = !isRoot || this.rootExpander;
        var expander = null;
        var holder = null;
        if (!(isRoot && this.options.HideRoot)) {
            var line = document.createElement("div");
            line.className = "wqTreeNode";
            line.setAttribute("data-nodeid", attr(node, "nodeid"));
            for (var i = 0; i < prefix.length; i++) {
                line.appendChild(image(this.imageFolder + "blank.gif", prefix[i]));
            }
            if (withExpander) {
                expander = image(this.imageFolder + this.expanderFile(expandable, open), isLast ? "TreeNodeBottom" :
                                 "TreeNode");
                if (expandable) {
                    expander.style.cursor = "pointer";
                    expander.addEventListener("click", function () {
                        self.toggle(node, line, expander, holder, remote, expandable);
                    });
                }
                line.appendChild(expander);
            }
            if (this.iconCells) {
                line.appendChild(this.iconCell(node, children.length > 0 && open));
            }
            line.appendChild(this.textCell(node));
            parent.appendChild(line);
        }
        if (children.length > 0) {
            holder = document.createElement("div");
            holder.className = "wqTreeChildren";
            holder.style.display = open ? "" : "none";
            var childPrefix = prefix.slice();
            if (withExpander) {
                childPrefix.push(isLast ? "TreeBlank" : "TreeVert");
            }
            for (var c = 0; c < children.length; c++) {
                this.drawNode(holder, false, childPrefix, children[c], c === children.length - 1);
            }
            parent.appendChild(holder);
        }
    };

    tree.expanderFile = function (expandable, open) {
        if (!expandable) {
            return this.expanderIcon;
        }
        return open ? this.openIcon : withPlus(this.expanderIcon);
    };

    tree.toggle = function (node, line, expander, holder, remote, expandable) {
        if (!holder) {
            if (remote && typeof this.options.RemoteOpenHandler === "function") {
                this.options.RemoteOpenHandler(this, attr(node, "nodeid"), line, this.number);
            }
            return;
        }
        var open = holder.style.display === "none";
        holder.style.display = open ? "" : "none";
        expander.src = this.imageFolder + this.expanderFile(expandable, open);
    };

    tree.iconCell = function (node, openWithChildren) {
        var icon = attr(node, "icon");
        var span = document.createElement("span");
        span.className = openWithChildren ? "TreeVertBottom" : "TreeBlank";
        span.style.margin = "0px";
        var img;
        var cell = this.options.SpriteIcons ? kSpriteCell.exec(icon) : null;
        if (icon === "") {
            img = image(this.imageFolder + this.folderIcon, "TreeBlank");
        } else if (this.options.SpriteIcons) {
            img = image(this.imageFolder + "blank.gif", cell ? "TreeBlank" : "TreeBlank " + icon);
            if (cell) {
                img.style.backgroundImage = "url('" + this.imageFolder + (this.options.SpriteImage || "") + "')";
                img.style.backgroundPosition = (cell[1] * -kCellWidth) + "px " + (cell[2] * -kCellHeight) + "px";
            }
        } else {
            img = image(this.imageFolder + icon, "TreeBlank");
        }
        span.appendChild(img);
        return span;
    };

    tree.textCell = function (node) {
        var text = nodeText(node);
        var url = attr(node, "url");
        var span = document.createElement("span");
        span.title = text;
        var className = node.hasAttribute("class") ? attr(node, "class") : (this.options.DefaultLinkClass || "");
        if (className) {
            span.className = className;
        }
        if (url) {
            var link = document.createElement("a");
            link.href = url;
            link.textContent = text;
            span.appendChild(link);
        } else {
            span.textContent = text;
        }
        return span;
    };

    window.wqCreateTreeFromDomStr = function (xmlName, number, imageFolder, spare, divId, style, options) {
        var created = new window.wqTree3(number, imageFolder, divId, style, options);
        window["gTreeObj" + number] = created;
        created.Build(String(window[xmlName] || ""));
        return created;
    };
})(window, document);
