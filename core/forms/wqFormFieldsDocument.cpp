// The fields document of a form for the editor pages: the navigation settings, the navigation expression, and each
// field with its type and prompt and, on request, its choices, default value and the filter levels of link fields.
#include "core/forms/wqForm.h"

#include "core/common/Common.h"
#include "core/features/Features.h"
#include "core/forms/FormFieldExpression.h"
#include "core/forms/FormFieldExpressions.h"
#include "core/forms/wqForms.h"
#include "core/request/visit/IUtility.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

namespace wq {

namespace {

// An element with a text node, appended to the parent.
platform::XmlNodePtr AppendText(platform::XmlDocument& doc, const platform::XmlNodePtr& parent, std::string_view name,
                                std::string_view text) {
    // The text goes in as a text node, so characters such as & or < in a prompt stay plain text
    // and cannot break the markup.
    auto element = doc.createElement(name);
    element->appendChild(doc.createTextNode(text));
    parent->appendChild(element);
    // Handed back so that the caller can still set attributes on it, as the option step does with
    // Id.
    return element;
}

} // namespace

platform::XmlDocumentPtr wqForm::GetFieldsDom(long formFieldId, bool fieldDetails, bool returnFormLinksOnly) {
    auto doc = platform::XmlDocument::Create();
    auto form = doc->createElement("Form");
    // The configured id, read before the row loads (which makes a feature without a form row read as 0).
    form->setAttribute("FormFeatureId", FeatureId());
    form->setAttribute("FormNavigationFieldType", FormNavigationFieldTypeAsLong());
    form->setAttribute("NavigationFieldFormFieldId", NavigationFieldFormFieldId());
    form->setAttribute("SecureFiles", SecureFiles() ? 1L : 0L);
    // A null expression, or one without a document or root element, just leaves the Form element
    // without an expression child.
    auto expression =
        Utility()->Features()->Forms()->FormFieldExpressions()->GetExpression(NavigationFieldFormFieldExpressionId());
    if (auto expressionDom = expression ? expression->GetXmlDom() : nullptr) {
        if (auto element = expressionDom->documentElement()) {
            // A deep copy is appended, so the expression's own document keeps its root.
            form->appendChild(element->cloneNode(true));
        }
    }
    doc->appendChild(form);

    // One field can span several rows, one per choice. Rows (5, option 11), (5, option 12), (7,
    // null) give Field 5 with two Option elements and Field 7 with none. The rows of a field must
    // be adjacent, or it would get a second Field element. A null recordset leaves only the form
    // settings in the document.
    auto rs = GetFieldsRs(false, 3, formFieldId);
    platform::XmlNodePtr options;
    long current = -1;
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        auto& row = rs->Fields();
        const std::string type = Common::GetFieldStr(row["type"]);
        // The three link types that pass here are not choice types, so a links-only document never
        // holds an Option element.
        if (returnFormLinksOnly && type != "formlink" && type != "multiformlink" && type != "productfamily") {
            continue;
        }
        const long id = platform::CLng(row["formfieldid"].Value());
        if (id != current) {
            current = id;
            auto field = doc->createElement("Field");
            form->appendChild(field);
            AppendText(*doc, field, "Prompt", Common::GetFieldStr(row["prompt"]));
            field->setAttribute("Type", type);
            field->setAttribute("Id", id);
            field->setAttribute("TargetFormFeatureId", platform::CLng(row["targetformfeatureid"].Value()));
            options.reset();
            // Without details, options stays null, which also turns off the choice step at the end
            // of the loop.
            if (fieldDetails) {
                // Any non-zero value is written as 1, so a stored -1 also reads as 1.
                field->setAttribute("RestrictToOwnedRecords",
                                    platform::CLng(row["restricttoownedrecords"].Value()) != 0 ? 1L : 0L);
                options = doc->createElement("Options");
                field->appendChild(options);
                auto defaultValue = doc->createElement("DefaultValue");
                defaultValue->text(Common::GetFieldStr(row["defaultvalue"]));
                field->appendChild(defaultValue);
                if (type == "formlink") {
                    auto filters = doc->createElement("Filters");
                    field->appendChild(filters);
                    // Level -1 asks for all levels: GetFormLinkFilterRs passes it on unchanged,
                    // while 0 would become stored level 1. The Filter elements carry no level
                    // number, so a reader has only their order to go by.
                    for (auto levels = GetFormLinkFilterRs(id, -1, false); levels && !levels->Eof();
                         levels->MoveNext()) {
                        auto filter = doc->createElement("Filter");
                        filter->setAttribute("FilterFormFieldId",
                                             platform::CLng(levels->Fields()["formfieldid"].Value()));
                        AppendText(*doc, filter, "Prompt", Common::GetFieldStr(levels->Fields()["prompt"]));
                        AppendText(*doc, filter, "Default", Common::GetFieldStr(levels->Fields()["defaultoptiontext"]));
                        filters->appendChild(filter);
                    }
                }
            }
        }
        // This stands outside the new-field branch because each row, the first included, may bring
        // a choice. A choice field whose option id is null keeps an empty Options element.
        if (options && (type == "ddloption" || type == "radiooption") && !row["formfieldoptionid"].Value().IsNull()) {
            auto option = AppendText(*doc, options, "Option", Common::GetFieldStr(row["optionvalue"]));
            option->setAttribute("Id", platform::CLng(row["formfieldoptionid"].Value()));
        }
    }
    return doc;
}

} // namespace wq
