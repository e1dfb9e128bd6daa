// The scrolling ticker of a ticker view. The page writes the stories into a hidden div and calls, once loaded,
//   wqBuildScrollTicker(id, width, height, speed, className, direction, startEmpty, pause, oneLine)
// id: the hidden div of stories (each story one child div); width, height: the window in pixels; speed: pixels
// moved per step (at least 1); className: the class of the visible window; direction: 0 scrolls up, 1 scrolls
// left; startEmpty: 1 starts with the window empty, the first story coming in from the edge; pause: milliseconds
// a story rests when it reaches the window's edge (0: none); oneLine: 1 sets a horizontal ticker's stories side
// by side on one line. The window stops while the mouse is over it. wqStopScrollTicker(id), the clean-up the
// page registers with the call, stops the ticker when its block is replaced.

(function (window, document) {
    var kStepMs = 30;
    var timers = {};

    window.wqStopScrollTicker = function (id) {
        if (timers[id]) {
            window.clearInterval(timers[id]);
            delete timers[id];
        }
    };

    function toNumber(value, fallback) {
        var n = parseInt(value, 10);
        return isNaN(n) ? fallback : n;
    }

    window.wqBuildScrollTicker = function (id, width, height, speed, className, direction, startEmpty, pause,
                                           oneLine) {
        var source = document.getElementById(id);
        if (!source || source.getAttribute("data-wq-ticker")) {
            return;
        }
        source.setAttribute("data-wq-ticker", "1");
        var horizontal = toNumber(direction, 0) === 1;
        var step = Math.max(1, toNumber(speed, 1));
        var rest = Math.max(0, toNumber(pause, 0));
        var w = Math.max(0, toNumber(width, 0));
        var h = Math.max(0, toNumber(height, 0));

        var view = document.createElement("div");
        view.className = className;
        view.style.position = "relative";
        view.style.overflow = "hidden";
        if (w > 0) {
            view.style.width = w + "px";
        }
        if (h > 0) {
            view.style.height = h + "px";
        }
        var strip = document.createElement("div");
        strip.style.position = "absolute";
        strip.style.left = "0px";
        strip.style.top = "0px";
        if (horizontal) {
            strip.style.whiteSpace = "nowrap";
        }
        var stories = [];
        while (source.firstChild) {
            var node = source.firstChild;
            source.removeChild(node);
            if (node.nodeType !== 1) {
                continue;
            }
            if (horizontal) {
                node.style.display = "inline-block";
                node.style.verticalAlign = "top";
                if (toNumber(oneLine, 0) !== 1 && w > 0) {
                    node.style.width = w + "px";
                    node.style.whiteSpace = "normal";
                }
                node.style.paddingRight = "2em";
            }
            stories.push(node);
            strip.appendChild(node);
        }
        if (stories.length === 0) {
            return;
        }
        view.appendChild(strip);
        source.parentNode.insertBefore(view, source);

        var length = function () {
            return horizontal ? strip.offsetWidth : strip.offsetHeight;
        };
        var extent = horizontal ? (w || view.offsetWidth) : (h || view.offsetHeight);
        var position = toNumber(startEmpty, 1) === 1 ? extent : 0;
        var hovering = false;
        var restingUntil = 0;
        var nextStop = 0;

        // The offsets at which a story's start meets the window's edge, for the pause.
        function storyStart(index) {
            var story = stories[index];
            return horizontal ? story.offsetLeft : story.offsetTop;
        }

        function place() {
            if (horizontal) {
                strip.style.left = position + "px";
            } else {
                strip.style.top = position + "px";
            }
        }

        view.onmouseover = function () {
            hovering = true;
        };
        view.onmouseout = function () {
            hovering = false;
        };

        place();
        timers[id] = window.setInterval(function () {
            var now = new Date().getTime();
            if (hovering || now < restingUntil) {
                return;
            }
            position -= step;
            if (position < -length()) {
                position = extent;
                nextStop = 0;
            }
            if (rest > 0 && nextStop < stories.length && position <= -storyStart(nextStop)) {
                position = -storyStart(nextStop);
                nextStop += 1;
                restingUntil = now + rest;
            }
            place();
        }, kStepMs);
    };
})(window, document);
