// Dragging of the editors' dialogue windows: the tool box links this file with its direct-URL editor, and the
// record-link search boxes and the site manager with theirs. wqDrag.Attach(handle, element) lets the pointer move
// a positioned element by its handle (a title bar); wqDrag.Detach(handle) ends that.

(function (window, document) {
    var kDragging = "wqDragging";

    function attach(handle, element) {
        if (!handle || !element || handle[kDragging]) {
            return;
        }
        var onDown = function (event) {
            var startX = event.clientX, startY = event.clientY;
            var left = element.offsetLeft, top = element.offsetTop;
            var onMove = function (moveEvent) {
                element.style.left = (left + moveEvent.clientX - startX) + "px";
                element.style.top = (top + moveEvent.clientY - startY) + "px";
                moveEvent.preventDefault();
            };
            var onUp = function () {
                document.removeEventListener("pointermove", onMove);
                document.removeEventListener("pointerup", onUp);
            };
            document.addEventListener("pointermove", onMove);
            document.addEventListener("pointerup", onUp);
            event.preventDefault();
        };
        handle[kDragging] = onDown;
        handle.addEventListener("pointerdown", onDown);
    }

    function detach(handle) {
        if (handle && handle[kDragging]) {
            handle.removeEventListener("pointerdown", handle[kDragging]);
            handle[kDragging] = null;
        }
    }

    window.wqDrag = {Attach: attach, Detach: detach};
})(window, document);
