// Browser helpers that every page links: the onload calls of the page and its blocks, the timed
// showing and fading of elements, the restoring of a select after the browser refills a page,
// and the Ajax listener objects of the page's blocks.
//
// The page writes its onload items as plain script; an item that belongs to an object of a later
// script file is written as wqOnloadCall("script", "objectName"), with every double quote of the
// script written as &wqOnloadQuot; so that it fits in the quoted argument.

(function (window, document) {
    var kOnloadQuot = /&wqOnloadQuot;/g;
    var kAjaxQuot = /&wqAjaxQuot;/g;
    var kWaitMs = 10000;
    var kPollMs = 50;
    var kFadeStepMs = 20;

    // Runs page script in the page's global scope, as the page's own script elements run.
    function runGlobal(script) {
        (0, eval)(script);
    }

    // Runs page script; a failure is reported as the browser reports any script error, without
    // stopping the onload items that follow.
    function runReported(script) {
        try {
            runGlobal(script);
        } catch (e) {
            window.setTimeout(function () {
                throw e;
            }, 0);
        }
    }

    // Runs the script once window[name] exists (at once when it does, or when no name is given);
    // gives up after ten seconds, saying so on the console.
    window.wqOnloadCall = function (script, name) {
        var code = String(script).replace(kOnloadQuot, '"');
        var waited = 0;
        function attempt() {
            if (!name || typeof window[name] !== "undefined") {
                runReported(code);
            } else if (waited >= kWaitMs) {
                if (window.console) {
                    window.console.warn("wqOnloadCall: " + name + " did not appear; not run: " + code);
                }
            } else {
                waited += kPollMs;
                window.setTimeout(attempt, kPollMs);
            }
        }
        attempt();
    };

    // Moves the opacity of an element to `to` over `ms` milliseconds, then calls `done`.
    function fade(element, from, to, ms, done) {
        var started = new Date().getTime();
        element.style.opacity = String(from);
        function step() {
            var part = ms > 0 ? (new Date().getTime() - started) / ms : 1;
            if (part >= 1) {
                element.style.opacity = String(to);
                if (done) {
                    done();
                }
                return;
            }
            element.style.opacity = String(from + (to - from) * part);
            window.setTimeout(step, kFadeStepMs);
        }
        step();
    }

    var helper = {
        // Makes a hidden element visible, fading it in over `ms` milliseconds; `then` is script
        // run after the fade (the element's timed hiding).
        MakeVisibleAndFadeIn: function (id, ms, then) {
            var element = document.getElementById(id);
            if (!element) {
                return;
            }
            element.style.visibility = "visible";
            fade(element, ms > 0 ? 0 : 1, 1, ms, function () {
                element.style.opacity = "";
                if (then) {
                    runReported(then);
                }
            });
        },

        // Fades an element out over `ms` milliseconds and hides it.
        FadeOut: function (id, ms) {
            var element = document.getElementById(id);
            if (!element) {
                return;
            }
            fade(element, 1, 0, ms, function () {
                element.style.visibility = "hidden";
                element.style.opacity = "";
            });
        },

        // A select whose value the page keeps in the hidden input "<id>_Check": when the browser
        // refilled that input (the visitor came back to the page) the select gets its value back
        // and its change handlers run; every later change is kept there again.
        DoElOnloadCheck: function (id) {
            var select = document.getElementById(id);
            var check = document.getElementById(id + "_Check");
            if (!select || !check) {
                return;
            }
            if (check.value !== "" && check.value !== select.value) {
                select.value = check.value;
                select.dispatchEvent(new Event("change", { bubbles: true }));
            }
            select.addEventListener("change", function () {
                check.value = select.value;
            });
        }
    };
    window.wqBwHlpr = helper;

    // The client side of one block of the page that Ajax requests may render again: the page
    // writes one for each listener block, its children nested in it, and calls Init on each once
    // the page has loaded. The onload script comes with its double quotes written &wqAjaxQuot;.
    function wqAjaxListener(id, listenerHash, instanceId, channels, paramString, hoverBlockMs, hideOnMouseout,
                            initialAjax, paramHash, initialElementId, enableAjax, children, onload, cleanUps) {
        this.Id = id;
        this.ListenerHash = listenerHash;
        this.InstanceId = instanceId;
        this.Channels = channels;
        this.ParamString = paramString;
        this.HoverBlockMs = hoverBlockMs;
        this.HideOnMouseout = hideOnMouseout === 1 || hideOnMouseout === true;
        this.InitialAjax = initialAjax === true;
        this.ParamHash = paramHash;
        this.InitialElementId = initialElementId;
        this.EnableAjax = enableAjax === true;
        this.Children = children || [];
        this.Onload = onload || "";
        this.CleanUps = cleanUps || "";
    }

    // Runs the block's onload script, then the Init of each child block; a block whose records come
    // by Ajax asks for them (when it names an element, only if that element is on the page).
    wqAjaxListener.prototype.Init = function () {
        if (this.Onload) {
            runReported(this.Onload.replace(kAjaxQuot, '"'));
        }
        for (var i = 0; i < this.Children.length; i++) {
            if (this.Children[i] && typeof this.Children[i].Init === "function") {
                this.Children[i].Init();
            }
        }
        if (this.InitialAjax && (!this.InitialElementId || document.getElementById(this.InitialElementId))) {
            this.Request(this.ParamString, this.ParamHash);
        }
    };

    // The text of the named child element of the response ("" when it has none).
    function childText(element, name) {
        var nodes = element.getElementsByTagName(name);
        return nodes.length > 0 ? nodes[0].textContent : "";
    }

    // Links a head file of the new content once: a style sheet or a script.
    function linkFile(src) {
        var head = document.getElementsByTagName("head")[0] || document.documentElement;
        var isCss = /\.css(\?|$)/i.test(src);
        var existing = document.getElementsByTagName(isCss ? "link" : "script");
        for (var i = 0; i < existing.length; i++) {
            if (existing[i].getAttribute(isCss ? "href" : "src") === src) {
                return;
            }
        }
        var element = document.createElement(isCss ? "link" : "script");
        if (isCss) {
            element.rel = "stylesheet";
            element.type = "text/css";
            element.href = src;
        } else {
            element.type = "text/javascript";
            element.src = src;
        }
        head.appendChild(element);
    }

    // Posts the block's request document to the site's Ajax address and puts the answer in place:
    // the old content's clean-ups run, the new html replaces it, its head files are linked and its
    // onload script runs; a redirect in the answer is followed.
    wqAjaxListener.prototype.Request = function (paramString, paramHash) {
        var listener = this;
        var request = document.implementation.createDocument(null, "wqAjaxRequest", null);
        var root = request.documentElement;
        root.setAttribute("siteid", String(window.wqSiteId || 0));
        root.setAttribute("featureid", String(window.wqFeatureId || 0));
        root.setAttribute("instanceid", String(this.InstanceId));
        root.setAttribute("listenerid", this.Id);
        root.setAttribute("srcid", paramHash);
        root.setAttribute("objid", this.ListenerHash);
        root.appendChild(request.createTextNode(paramString));
        var xhr = new XMLHttpRequest();
        xhr.open("POST", "../v/wq/ajax.wq", true);
        xhr.setRequestHeader("Content-Type", "text/xml; charset=utf-8");
        xhr.onreadystatechange = function () {
            if (xhr.readyState !== 4 || xhr.status !== 200 || !xhr.responseXML) {
                return;
            }
            var response = xhr.responseXML.documentElement;
            if (!response || response.nodeName !== "Response") {
                return;
            }
            var redirect = response.getAttribute("redirect");
            if (redirect) {
                window.location.href = redirect;
                return;
            }
            if (listener.CleanUps) {
                runReported(listener.CleanUps);
            }
            listener.CleanUps = childText(response, "CleanUps");
            var element = document.getElementById(listener.Id);
            if (element) {
                var inner = element.firstElementChild || element;
                inner.innerHTML = childText(response, "Html");
            }
            var files = response.getElementsByTagName("File");
            for (var i = 0; i < files.length; i++) {
                if (files[i].getAttribute("src")) {
                    linkFile(files[i].getAttribute("src"));
                }
            }
            var onload = childText(response, "Onload");
            if (onload) {
                runReported(onload);
            }
        };
        xhr.send(new XMLSerializer().serializeToString(request));
    };
    window.wqAjaxListener = wqAjaxListener;
})(window, document);
