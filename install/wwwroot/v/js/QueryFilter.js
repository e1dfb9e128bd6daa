// The record-link inputs of forms and query-by-example criteria: their filter levels (a chain of drop-downs, each
// narrowing the records of the next) and their search boxes. Both work by posting the form back; the page renders
// the levels again for the posted values.
//
// UpdateQueryFilter(clientId, fieldId, autoComplete, autoHide, maxOptions): the level's drop-down changed; the form
// is posted with "UpdatedFilter" naming the level, so that the levels below it and the field's own value are cleared.
// SearchFormLink(button, fieldId, autoComplete, autoHide[, maxOptions]): the "..." button of a level "<name>_Search";
// asks for a search text and posts it as "<name>_Criteria" with "<name>_Search". When the page came back with the
// matches in the level's drop-down, the drop-down is shown in place of the text box instead.

(function (window, document) {
    // The hidden input of the form with the name, made when the form has none (a button or text box of the same
    // name is left as it is).
    function hiddenInput(form, name) {
        var found = form.elements[name];
        var candidates = !found ? [] : found.tagName === undefined && found.length !== undefined ? found : [found];
        for (var i = 0; i < candidates.length; i++) {
            if (candidates[i].tagName === "INPUT" && candidates[i].type === "hidden") {
                return candidates[i];
            }
        }
        var input = document.createElement("input");
        input.type = "hidden";
        input.name = name;
        form.appendChild(input);
        return input;
    }

    function submit(form) {
        if (typeof form.requestSubmit === "function") {
            form.requestSubmit();
        } else {
            form.submit();
        }
    }

    // The level's drop-down (its name is the level's input name) and text box, found from its input name.
    function levelSelect(form, name) {
        var elements = form.elements[name];
        if (!elements) {
            return null;
        }
        if (elements.tagName === undefined && elements.length !== undefined) {
            for (var i = 0; i < elements.length; i++) {
                if (elements[i].tagName === "SELECT") {
                    return elements[i];
                }
            }
            return null;
        }
        return elements.tagName === "SELECT" ? elements : null;
    }

    // True when the drop-down lists records of which none is chosen: the matches of a search.
    function holdsMatches(select) {
        var any = false;
        for (var i = 0; i < select.options.length; i++) {
            var option = select.options[i];
            if (option.value === "") {
                continue;
            }
            if (option.selected && option.defaultSelected) {
                return false;
            }
            any = true;
        }
        return any;
    }

    function showMatches(select, text) {
        select.style.display = "";
        if (text) {
            text.style.display = "none";
        }
        select.addEventListener("change", function () {
            if (text) {
                text.value = select.selectedIndex >= 0 ? select.options[select.selectedIndex].text : "";
            }
        });
    }

    window.UpdateQueryFilter = function (clientId, fieldId, autoComplete, autoHide, maxOptions) {
        var select = document.getElementById(clientId);
        if (!select || !select.form) {
            return;
        }
        hiddenInput(select.form, "UpdatedFilter").value = select.name;
        submit(select.form);
    };

    window.SearchFormLink = function (button, fieldId, autoComplete, autoHide, maxOptions) {
        if (!button || !button.form || !/_Search$/.test(button.id)) {
            return;
        }
        var form = button.form;
        var name = button.id.substring(0, button.id.length - "_Search".length);
        var select = levelSelect(form, name);
        var text = document.getElementById(name + "_Text");
        if (select && select.style.display === "none" && holdsMatches(select)) {
            showMatches(select, text);
            return;
        }
        var criteria = form.elements[name + "_Criteria"];
        var typed = window.prompt("Find:", criteria && criteria.value ? criteria.value : "");
        if (typed === null) {
            return;
        }
        hiddenInput(form, name + "_Criteria").value = typed;
        hiddenInput(form, name + "_Search").value = "1";
        submit(form);
    };

    // A page that came back from a search shows the matches of the searched level.
    window.addEventListener("load", function () {
        var texts = document.querySelectorAll("input[id$='_Text']");
        for (var i = 0; i < texts.length; i++) {
            var text = texts[i];
            if (!text.form) {
                continue;
            }
            var name = text.id.substring(0, text.id.length - "_Text".length);
            var select = levelSelect(text.form, name);
            if (select && select.style.display === "none" && holdsMatches(select)) {
                showMatches(select, text);
            }
        }
    });
})(window, document);
