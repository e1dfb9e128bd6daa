// The list box of a record-link criterion that takes several records: the hidden input "<name>" keeps the chosen
// values ("<form id>_<record id>" joined by ","), the block "<name>_ListBoxDiv" shows them with a Remove link each
// and a Find button. Finding posts the form back for the page's own Find and Go form of the input (its no-script
// form), where the visitor searches, adds and removes records.
//
// InitRecordLinkListBox(name, fieldId, preselected): preselected is a list of [value, text] pairs for the values
// the page knows the texts of; the other values show as they are.

(function (window, document) {
    function values(input) {
        var list = [];
        var parts = (input.value || "").split(",");
        for (var i = 0; i < parts.length; i++) {
            var value = parts[i].replace(/^ /, "");
            if (/^\d+_-?\d+$/.test(value) && value !== "0_0") {
                list.push(value);
            }
        }
        return list;
    }

    function hiddenInput(form, name, value) {
        var input = document.createElement("input");
        input.type = "hidden";
        input.name = name;
        input.value = value;
        form.appendChild(input);
    }

    function render(name, input, div, texts) {
        while (div.firstChild) {
            div.removeChild(div.firstChild);
        }
        var list = values(input);
        for (var i = 0; i < list.length; i++) {
            (function (value) {
                var row = document.createElement("div");
                row.appendChild(document.createTextNode(texts[value] !== undefined ? texts[value] : value));
                row.appendChild(document.createTextNode(" "));
                var remove = document.createElement("a");
                remove.href = "#";
                remove.appendChild(document.createTextNode("Remove"));
                remove.addEventListener("click", function (event) {
                    event.preventDefault();
                    input.value = values(input).filter(function (v) {
                        return v !== value;
                    }).join(",");
                    render(name, input, div, texts);
                });
                row.appendChild(remove);
                div.appendChild(row);
            })(list[i]);
        }
        var find = document.createElement("input");
        find.type = "button";
        find.value = "Find...";
        find.className = "NewFormButton";
        find.addEventListener("click", function () {
            var form = input.form;
            if (!form) {
                return;
            }
            hiddenInput(form, "NoScript", "1");
            hiddenInput(form, name + "_Search", "1");
            if (typeof form.requestSubmit === "function") {
                form.requestSubmit();
            } else {
                form.submit();
            }
        });
        div.appendChild(find);
    }

    window.InitRecordLinkListBox = function (name, fieldId, preselected) {
        var input = document.getElementById(name);
        var div = document.getElementById(name + "_ListBoxDiv");
        if (!input || !div) {
            return;
        }
        var texts = {};
        for (var i = 0; preselected && i < preselected.length; i++) {
            texts[preselected[i][0]] = preselected[i][1];
        }
        render(name, input, div, texts);
    };
})(window, document);
