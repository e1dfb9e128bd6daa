// The test stand-in of the file manager's script: with the parent page's g_bShowFiles it shows a file input and an
// Upload button; the upload is an XMLHttpRequest of FormData to the receiving page, polled every 200 ms for its
// progress, which shows as "<read> of <total> bytes read after <seconds> s" with a bar; then the stored names (as
// text) or the error. Every progress seen is kept in FileManager.progressLog for the tests.
var FileManager = {
    progressLog: [],
    done: false,

    // The feature id: the numeric folder of the parent page's address ("/<id>/upload.wq").
    FeatureId: function () {
        var parts = window.parent.location.pathname.split("/");
        for (var i = parts.length - 2; i >= 0; i--) {
            if (/^[0-9]+$/.test(parts[i])) {
                return parts[i];
            }
        }
        return "";
    },

    // 32 hex characters.
    NewUploadId: function () {
        var bytes = new Uint8Array(16);
        window.crypto.getRandomValues(bytes);
        var id = "";
        for (var i = 0; i < bytes.length; i++) {
            id += (bytes[i] < 16 ? "0" : "") + bytes[i].toString(16);
        }
        return id;
    },

    PageUrl: function (query) {
        return new URL("../v/wq/upload.wq?" + query, window.parent.location.href).href;
    },

    Initialize: function () {
        if (window.parent.g_bShowFiles !== true) {
            return;
        }
        document.getElementById("uploadForm").style.display = "";
        document.getElementById("uploadButton").onclick = function () { FileManager.Upload(); };
    },

    ShowProgress: function (text) {
        var lines = text.split("\r\n");
        if (lines.length < 3 || lines[0] === "") {
            return;
        }
        var seconds = parseInt(lines[0], 10), total = parseInt(lines[1], 10), read = parseInt(lines[2], 10);
        FileManager.progressLog.push([read, total, seconds]);
        document.getElementById("uploadProgress").textContent =
            read + " of " + total + " bytes read after " + seconds + " s";
        var bar = document.getElementById("uploadBar");
        bar.style.display = "";
        bar.max = total;
        bar.value = read;
    },

    Upload: function () {
        var input = document.getElementById("uploadFile");
        if (!input.files.length) {
            return;
        }
        var featureId = encodeURIComponent(FileManager.FeatureId());
        var uploadId = FileManager.NewUploadId();
        var data = new FormData();
        data.append("file", input.files[0]);
        FileManager.done = false;
        var poll = function () {
            var request = new XMLHttpRequest();
            request.open("GET", FileManager.PageUrl("featureid=" + featureId + "&uploadid=" + uploadId + "&progress=1"));
            request.onload = function () {
                if (!FileManager.done) {
                    FileManager.ShowProgress(request.responseText);
                    window.setTimeout(poll, 200);
                }
            };
            request.send();
        };
        var upload = new XMLHttpRequest();
        upload.open("POST", FileManager.PageUrl("featureid=" + featureId + "&uploadid=" + uploadId));
        upload.onloadend = function () {
            FileManager.done = true;
            var list = document.getElementById("uploadList");
            var error = document.getElementById("uploadError");
            var answer = null;
            try {
                answer = JSON.parse(upload.responseText);
            } catch (e) {
                error.textContent = "The upload failed (" + upload.status + ").";
                return;
            }
            error.textContent = answer.error;
            for (var i = 0; i < answer.files.length; i++) {
                var item = document.createElement("li");
                item.textContent = answer.files[i].name + " (" + answer.files[i].bytes + " bytes)";
                list.appendChild(item);
            }
        };
        upload.send(data);
        window.setTimeout(poll, 200);
    }
};
