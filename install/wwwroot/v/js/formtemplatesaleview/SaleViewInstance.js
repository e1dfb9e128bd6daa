// The client side of a sale view. The page's start-up script first describes every record of the view (its base
// price, price display and the price differences of its options: wqSaleViewRecord and wqSaleViewOption, written by
// the price update script) and then adds one listener per price span of a record's form (AddListener). When an
// option of a form changes, its price spans show the new price at once and the form is posted back to the page
// with "svf<instance>r<n>=u" in the query string, so that the page prices the chosen options and checks their stock.
(function () {
    "use strict";
    var records = {}; // by form id "svf<instance>r<n>"

    function formId(instance, row) {
        return "svf" + instance + "r" + row;
    }

    function recordOf(id) {
        if (!records[id]) {
            records[id] = { basePrice: 0, formatType: 0, affixes: ["", "", "", "", "-", ""], options: {}, spans: [] };
        }
        return records[id];
    }

    window.wqSaleViewRecord = function (instance, row, basePrice, formatType, pricePrefix, priceSuffix,
                                        positivePrefix, positiveSuffix, negativePrefix, negativeSuffix, outOfStock) {
        var record = recordOf(formId(instance, row));
        record.basePrice = Number(basePrice) || 0;
        record.formatType = formatType;
        record.affixes = [pricePrefix, priceSuffix, positivePrefix, positiveSuffix, negativePrefix, negativeSuffix];
        record.outOfStock = !!outOfStock;
    };

    window.wqSaleViewOption = function (instance, row, fieldId, optionFormId, recordId, basePrice, price, selected) {
        var record = recordOf(formId(instance, row));
        record.options[fieldId + ":" + optionFormId + "_" + recordId] = Number(price) || 0;
    };

    // The price differences of the options chosen in the form now.
    function chosenDifference(form, record) {
        var total = 0;
        for (var i = 0; i < form.elements.length; i++) {
            var element = form.elements[i];
            var match = /^formtemplatefieldid(\d+)$/.exec(element.name || "");
            if (!match) {
                continue;
            }
            var values = [];
            if (element.tagName === "SELECT") {
                for (var j = 0; j < element.options.length; j++) {
                    if (element.options[j].selected) {
                        values.push(element.options[j].value);
                    }
                }
            } else if ((element.type !== "checkbox" && element.type !== "radio") || element.checked) {
                values.push(element.value);
            }
            for (var k = 0; k < values.length; k++) {
                var difference = record.options[match[1] + ":" + values[k]];
                if (typeof difference === "number") {
                    total += difference;
                }
            }
        }
        return total;
    }

    function formatPrice(record, amount) {
        var text = Math.abs(amount).toFixed(2);
        if (amount < 0) {
            return record.affixes[4] + text + record.affixes[5];
        }
        return record.affixes[0] + text + record.affixes[1];
    }

    function update(form) {
        var record = records[form.id];
        if (!record) {
            return;
        }
        var price = record.basePrice + chosenDifference(form, record);
        for (var i = 0; i < record.spans.length; i++) {
            var span = document.getElementById(record.spans[i].id);
            if (span) {
                var amount = price + Math.floor(price * record.spans[i].percentage) / 100;
                span.textContent = formatPrice(record, amount);
            }
        }
    }

    // The form posted back to the page it stands on, marked as the update of this record.
    function postBack(form) {
        var address = window.location.pathname + window.location.search;
        form.action = address + (window.location.search ? "&" : "?") + encodeURIComponent(form.id) + "=u";
        form.submit();
    }

    function watch(form) {
        if (form.getAttribute("data-wq-watched") === "1") {
            return;
        }
        form.setAttribute("data-wq-watched", "1");
        form.addEventListener("change", function (event) {
            var name = (event.target && event.target.name) || "";
            if (/^formtemplatefieldid\d+$/.test(name)) {
                update(form);
                postBack(form);
            }
        });
    }

    window.g_oSaleViewUpdater = {
        AddListener: function (formIdText, spanId, percentage) {
            var record = recordOf(formIdText);
            record.spans.push({ id: spanId, percentage: Number(percentage) || 0 });
            var form = document.getElementById(formIdText);
            if (form) {
                watch(form);
            }
        }
    };
})();
