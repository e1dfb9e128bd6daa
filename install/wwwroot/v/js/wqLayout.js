// The page layout in the browser: element heights given in percent of the window, the page body
// stretched so that the layout fills the window, the alignment of list navigation within its zone
// cell (wqLayout), and the collapsible panels of a page (wqWebPage).

(function (window, document) {
    var kResizeDelayMs = 100;

    // The functions run again whenever the window's size changes (a short while after the last change).
    var resizeWork = [];
    var resizeTimer = null;
    function onResize(work) {
        if (resizeWork.length === 0) {
            window.addEventListener("resize", function () {
                window.clearTimeout(resizeTimer);
                resizeTimer = window.setTimeout(function () {
                    for (var i = 0; i < resizeWork.length; i++) {
                        resizeWork[i]();
                    }
                }, kResizeDelayMs);
            });
        }
        resizeWork.push(work);
    }

    function windowHeight() {
        return window.innerHeight || document.documentElement.clientHeight;
    }

    var layout = {
        // `list` holds pairs of an element id and a height in percent of the window:
        // ['LOEl7', 40, 'LOEl9', 20]. `legacy` is 1 for the nested-table layout.
        SetElHeights: function (list, legacy) {
            function apply() {
                for (var i = 0; i + 1 < list.length; i += 2) {
                    var element = document.getElementById(list[i]);
                    var percent = Number(list[i + 1]);
                    if (element && isFinite(percent) && percent >= 0) {
                        element.style.height = Math.round((windowHeight() * percent) / 100) + "px";
                    }
                }
            }
            apply();
            onResize(apply);
        },

        // Lets the page body grow so that the layout reaches the bottom of the window when the
        // content is shorter; the body is a div in the current layout and a table cell in the
        // legacy one, which takes a height rather than a least height.
        SetBodyHeight: function (legacy) {
            var property = legacy === 1 ? "height" : "minHeight";
            function apply() {
                var body = document.getElementById("pseudobody");
                if (!body) {
                    return;
                }
                body.style[property] = "";
                var missing = windowHeight() - document.body.offsetHeight;
                if (missing > 0) {
                    body.style[property] = body.offsetHeight + missing + "px";
                }
            }
            apply();
            onResize(apply);
        },

        // Aligns the navigation list of a zone as the zone cell aligns its text: the list sits in a
        // table of its own, which follows the cell's left, centre or right.
        SetNavAlign: function (zoneId) {
            var cell = document.getElementById(zoneId);
            if (!cell) {
                return;
            }
            var table = cell.getElementsByTagName("table")[0];
            if (!table) {
                return;
            }
            var align = window.getComputedStyle(cell).textAlign;
            var centre = align === "center" || align === "-webkit-center";
            var right = align === "right" || align === "end" || align === "-webkit-right";
            table.style.marginLeft = centre || right ? "auto" : "0px";
            table.style.marginRight = centre ? "auto" : "0px";
        }
    };
    window.wqLayout = layout;

    // Collapsible panels. The elements of one panel share a pairing id; their roles are 0 for the
    // title shown while the panel is open, 1 for the title shown while it is closed, 2 for the
    // content. Clicking an open title (role 0) closes the panel: roles 0 and 2 are hidden and
    // role 1 shown; clicking a closed title (role 1) opens it again. Titles answer Enter and
    // Space as well.
    var pairings = {};
    var handlers = {};

    function setShown(pairingId, role, shown) {
        var ids = (pairings[pairingId] || {})[role] || [];
        for (var i = 0; i < ids.length; i++) {
            var element = document.getElementById(ids[i]);
            if (element) {
                element.style.display = shown ? "" : "none";
            }
        }
    }

    function toggle(pairingId, role) {
        var open = role === 1;
        setShown(pairingId, 0, open);
        setShown(pairingId, 2, open);
        setShown(pairingId, 1, !open);
        var focus = ((pairings[pairingId] || {})[open ? 0 : 1] || [])[0];
        if (focus && document.getElementById(focus)) {
            document.getElementById(focus).focus();
        }
    }

    function key(pairingId, id, role) {
        return pairingId + "\n" + id + "\n" + role;
    }

    var webPage = {
        AddPanelElement: function (pairingId, id, role) {
            var element = document.getElementById(id);
            role = Number(role);
            if (!element || handlers[key(pairingId, id, role)]) {
                return;
            }
            var byRole = pairings[pairingId] || (pairings[pairingId] = {});
            (byRole[role] || (byRole[role] = [])).push(id);
            if (role !== 0 && role !== 1) {
                return;
            }
            var handler = {
                click: function () {
                    toggle(pairingId, role);
                },
                keydown: function (event) {
                    if (event.key === "Enter" || event.key === " ") {
                        event.preventDefault();
                        toggle(pairingId, role);
                    }
                }
            };
            handlers[key(pairingId, id, role)] = handler;
            element.addEventListener("click", handler.click);
            element.addEventListener("keydown", handler.keydown);
            element.setAttribute("role", "button");
            element.setAttribute("aria-expanded", role === 0 ? "true" : "false");
            element.tabIndex = 0;
        },

        RemovePanelElement: function (pairingId, id, role) {
            role = Number(role);
            var ids = (pairings[pairingId] || {})[role] || [];
            var at = ids.indexOf(id);
            if (at >= 0) {
                ids.splice(at, 1);
            }
            var handler = handlers[key(pairingId, id, role)];
            var element = document.getElementById(id);
            if (handler && element) {
                element.removeEventListener("click", handler.click);
                element.removeEventListener("keydown", handler.keydown);
            }
            delete handlers[key(pairingId, id, role)];
        }
    };
    window.wqWebPage = webPage;
})(window, document);
