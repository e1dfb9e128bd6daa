// The property editor's document of an embed tag: one "Property" per editable property of the
// tag's kind, with its editor, label, current value and, for lists, the choices.

#include "core/texts/TextEmbeds.h"

#include "core/common/Common.h"
#include "core/common/Utilities.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/forms/wqForms.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/templates/FormTemplates.h"
#include "core/texts/Text.h"
#include "core/texts/TextSql.h"
#include "core/texts/Texts.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <set>
#include <vector>

namespace wq {

using textsql::Number;

namespace {

// The value as the editor shows it: a Boolean as "1" or "0", a double in invariant notation.
std::string ShownValue(const platform::Variant& value) {
    if (value.Type() == platform::VarType::Boolean) {
        return platform::CBool(value) ? "1" : "0";
    }
    if (value.Type() == platform::VarType::Double) {
        return Utilities().GetUsDblStr(platform::CDbl(value));
    }
    return platform::CStr(value);
}

} // namespace

platform::XmlNodePtr TextEmbeds::AppendProperty(platform::XmlDocument& doc, const platform::XmlNodePtr& parent,
                                                long propertyType, long editorType, std::string_view prompt,
                                                const platform::Dictionary& values, std::string_view defaultValue,
                                                long validation) {
    auto property = doc.createElement("Property");
    parent->appendChild(property);
    property->setAttribute("propertyid", propertyType);
    property->setAttribute("EditorType", editorType);
    if (validation != TextEmbedTextValidationNone) {
        property->setAttribute("validation", validation);
    }
    const platform::Variant* value = values.Lookup(platform::Variant(propertyType));
    Utilities utilities;
    utilities.AddTextElement(doc, property, "Value", value ? ShownValue(*value) : std::string(defaultValue));
    utilities.AddTextElement(doc, property, "Prompt", prompt);
    return property;
}

platform::XmlNodePtr TextEmbeds::AppendOption(platform::XmlDocument& doc, const platform::XmlNodePtr& options,
                                              std::string_view value, std::string_view text) {
    auto option = doc.createElement("Option");
    options->appendChild(option);
    option->setAttribute("value", value);
    option->text(text);
    return option;
}

void TextEmbeds::AppendOptions(platform::XmlDocument& doc, const platform::XmlNodePtr& property,
                               std::initializer_list<std::string_view> pairs) {
    auto options = doc.createElement("Options");
    property->appendChild(options);
    for (auto it = pairs.begin(); it != pairs.end() && it + 1 != pairs.end(); it += 2) {
        AppendOption(doc, options, *it, *(it + 1));
    }
}

void TextEmbeds::AppendQueryTextFieldOptions(platform::XmlDocument& doc, const platform::XmlNodePtr& property,
                                             long queryFeatureId) {
    auto options = doc.createElement("Options");
    property->appendChild(options);
    AppendOption(doc, options, "0", "(default)");
    for (const auto& field :
         Utility()->Features()->FormTemplates()->GetFormTemplate(queryFeatureId)->GetFirstDetailFieldColl()) {
        if (field->Show() && field->PrimitiveType() == DataFeedStringPrimitive) {
            AppendOption(doc, options, Number(field->QueryFieldId()), field->BestTitle());
        }
    }
}

void TextEmbeds::AppendFormTextFieldOptions(platform::XmlDocument& doc, const platform::XmlNodePtr& property,
                                            long formFeatureId) {
    auto options = doc.createElement("Options");
    property->appendChild(options);
    AppendOption(doc, options, "0", "(default)");
    for (const auto& field : Utility()->Features()->Forms()->GetForm(formFeatureId)->GetSequencedFieldColl()) {
        if (field->PrimitiveType() == DataFeedStringPrimitive) {
            AppendOption(doc, options, Number(field->FormFieldId()), field->Prompt());
        }
    }
}

void TextEmbeds::AppendLinkTextProperty(platform::XmlDocument& doc, const platform::XmlNodePtr& root,
                                        const platform::Dictionary& values, long targetFormFeatureId,
                                        long targetQueryFeatureId, bool withQueryChoice) {
    if (targetFormFeatureId < 1 && targetQueryFeatureId > 0) {
        if (withQueryChoice) {
            auto query = AppendProperty(doc, root, TextEmbedPropertyTypeTargetQueryInstanceId,
                                        QueryInstanceTextEmbedPropertyEditor, "Query", values, "0");
            query->setAttribute("QueryId", targetQueryFeatureId);
        }
        auto text = AppendProperty(doc, root, TextEmbedPropertyTypeQueryTextFieldId, DdlTextEmbedPropertyEditor, "Text",
                                   values, "0");
        AppendQueryTextFieldOptions(doc, text, targetQueryFeatureId);
    } else if (targetFormFeatureId >= 1) {
        auto text = AppendProperty(doc, root, TextEmbedPropertyTypeTableTextFieldId, DdlTextEmbedPropertyEditor, "Text",
                                   values, "0");
        AppendFormTextFieldOptions(doc, text, targetFormFeatureId);
    }
}

void TextEmbeds::AppendQueryFieldEmbedProperties(platform::XmlDocument& doc, const platform::XmlNodePtr& root,
                                                 long textId, long minor, std::string_view options) {
    auto field = Utility()->Features()->FormTemplates()->GetFirstDetailField(minor);
    std::string otherOptions(options);
    const long embedId = GetEmbedIdFromOptions(options, &otherOptions);
    const platform::Dictionary values = embedId >= 1
                                            ? GetEmbedPropertyDict(embedId, textId)
                                            : GetQueryFieldEmbedOptionsDict(otherOptions, field->PrimitiveType());
    const long primitive = field->PrimitiveType();
    if (primitive == DataFeedCurrencyPrimitive) {
        AppendProperty(doc, root, TextEmbedPropertyTypePercentageAdjustment, TextBoxTextEmbedPropertyEditor,
                       "Percentage adjustment", values, "0", TextEmbedTextValidationDouble);
        return;
    }
    if (primitive != DataFeedSingleRecordLinkPrimitive && primitive != DataFeedMultiRecordLinkPrimitive) {
        return;
    }
    AppendLinkTextProperty(doc, root, values, field->SrcFieldTargetFormFeatureId(),
                           field->SrcFieldTargetQueryFeatureId(), false);
    if (Utility()->Features()->Texts()->GetTextByTextId(textId)->TextType() != SaleViewTextType) {
        return;
    }
    const std::string dataType = field->FormDataType();
    if (dataType == "multiformlink") {
        auto format = AppendProperty(doc, root, TextEmbedPropertyTypeQueryFieldFormat, DdlTextEmbedPropertyEditor,
                                     "Display as", values, "0");
        AppendOptions(doc, format,
                      {"0", "Text", "1", "Checkbox group (multiple line)", "2", "Checkbox group (single line)", "3",
                       "Radio button group (multiple line)", "4", "Radio button group (single line)", "5",
                       "Drop down list"});
        AppendProperty(doc, root, TextEmbedPropertyTypeHideIfNoOptions, CheckBoxTextEmbedPropertyEditor,
                       "Show items as out of stock if no options", values, "0");
    } else if (dataType == "productfamily") {
        auto format = AppendProperty(doc, root, TextEmbedPropertyTypeQueryFieldFormat, DdlTextEmbedPropertyEditor,
                                     "Display as", values, "0");
        if (field->SrcFieldMultipleSaleViewOption()) {
            AppendOptions(doc, format,
                          {"0", "Text", "1", "Checkbox group (multiple line)", "2", "Checkbox group (single line)"});
        } else {
            AppendOptions(doc, format,
                          {"0", "Text", "3", "Radio button group (multiple line)", "4",
                           "Radio button group (single line)", "5", "Drop down list"});
        }
        auto prices = AppendProperty(doc, root, TextEmbedPropertyTypePriceDisplayType, DdlTextEmbedPropertyEditor,
                                     "Show prices", values, "0");
        AppendOptions(doc, prices, {"0", "Relative to current price", "1", "Don't show prices"});
    }
}

void TextEmbeds::AppendFormFieldEmbedProperties(platform::XmlDocument& doc, const platform::XmlNodePtr& root,
                                                long textId, long minor, std::string_view options) {
    std::string otherOptions(options);
    const long embedId = GetEmbedIdFromOptions(options, &otherOptions);
    const platform::Dictionary values =
        embedId >= 1 ? GetEmbedPropertyDict(embedId, textId) : GetFormFieldEmbedOptionsDict(otherOptions);
    if (minor == 0) {
        auto completion = AppendProperty(doc, root, TextEmbedPropertyTypeFieldCompletetion, DdlTextEmbedPropertyEditor,
                                         "Complete with parameter", values, "0");
        AppendOptions(doc, completion, {"0", "Don't complete", "3", "If new record", "2", "Always"});
        auto parameter = AppendProperty(doc, root, TextEmbedPropertyTypeFieldCompletionParamType,
                                        DdlTextEmbedPropertyEditor, "Using parameter", values, "1");
        AppendOptions(doc, parameter, {"1", "*.userid"});
        auto hide =
            AppendProperty(doc, root, TextEmbedPropertyAlwaysHidden, DdlTextEmbedPropertyEditor, "Hide", values, "0");
        AppendOptions(doc, hide, {"0", "Don't hide", "2", "If completed with parameter", "1", "Always"});
        return;
    }
    auto field = Utility()->Features()->Forms()->GetField2(minor);
    const std::string type = field->FieldType();
    if (type == "multiformlink" || type == "formlink" || type == "productfamily") {
        AppendLinkTextProperty(doc, root, values, field->targetFormFeatureId(), field->TargetQueryFeatureId(), true);
        if (type == "multiformlink") {
            auto format = AppendProperty(doc, root, TextEmbedPropertyTypeFieldFormat, DdlTextEmbedPropertyEditor,
                                         "Input format", values, "7");
            AppendOptions(doc, format, {"7", "(default)", "6", "Free-form"});
        }
    } else if (type == "dhtml") {
        auto toolbar = AppendProperty(doc, root, TextEmbedPropertyTypeEditorToolbarState, DdlTextEmbedPropertyEditor,
                                      "Initially show editor toolbar", values, "0");
        AppendOptions(doc, toolbar, {"0", "collapsed", "1", "expanded"});
    } else if (type == "date") {
        auto format = AppendProperty(doc, root, TextEmbedPropertyTypeInputFormat, DdlTextEmbedPropertyEditor,
                                     "Input format", values, "0");
        AppendOptions(doc, format, {"0", "Date / Time", "1", "Date"});
    } else if (type == "radiooption") {
        auto format = AppendProperty(doc, root, TextEmbedPropertyTypeInputFormat, DdlTextEmbedPropertyEditor,
                                     "Input format", values, "0");
        AppendOptions(doc, format,
                      {"0", "Radio button group (multiple line)", "1", "Radio button group (single line)"});
    }
    if (type == "formlink" || type == "integer") {
        AppendProperty(doc, root, TextEmbedPropertyAlwaysHidden, CheckBoxTextEmbedPropertyEditor,
                       "Always hidden (update using page parameters)", values, "False");
    }
}

void TextEmbeds::AppendLinkOptions(platform::XmlDocument& doc, const platform::XmlNodePtr& parent, long textId,
                                   long major, long minor, const platform::Dictionary& values) {
    auto property = AppendProperty(doc, parent, TextEmbedPropertyTypePairingId, ListBoxTextEmbedPropertyEditor,
                                   "Link to", values, "");
    property->setAttribute("add", 1L);
    auto options = doc.createElement("Options");
    property->appendChild(options);
    // A value is unlinked when no embed of the edited kind holds it (only the other kind), so that
    // a new half joins a lone one.
    auto rs = Utility()->SiteDB()->RunQuery(
        "SELECT tep.string_value, MAX(te.major = " + Number(major) +
        ") AS samekind FROM textembed te INNER JOIN textembedproperty tep ON te.embedid = tep.embedid AND "
        "tep.propertytype = 17 WHERE te.textid = " +
        Number(textId) + " AND te.major IN(45,46) AND te.minor = " + Number(minor) +
        " GROUP BY tep.string_value ORDER BY tep.string_value;");
    std::set<std::string> known;
    std::string unlinked;
    bool haveUnlinked = false;
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        const std::string value = Common::GetFieldStr(rs->Fields()["string_value"]);
        AppendOption(doc, options, value, value);
        known.insert(value);
        if (!haveUnlinked && platform::CLng(rs->Fields()["samekind"].Value()) == 0) {
            unlinked = value;
            haveUnlinked = true;
        }
    }
    auto valueEl = property->selectSingleNode("Value");
    if (known.count(valueEl->text())) {
        return;
    }
    if (haveUnlinked) {
        valueEl->text(unlinked);
        return;
    }
    const std::string name = Utility()->Features()->GetFeature(minor)->FeatureName();
    std::string proposed = name;
    for (long n = 2; known.count(proposed); ++n) {
        proposed = name + " (" + Number(n) + ")";
    }
    AppendOption(doc, options, proposed, proposed);
    valueEl->text(proposed);
}

platform::XmlDocumentPtr TextEmbeds::GetEmbedPropertyDom(long textId, long majorType, long minorType,
                                                         std::string_view options) {
    auto doc = platform::XmlDocument::Create();
    auto root = doc->createElement("Properties");
    doc->appendChild(root);
    if (!Utility()) {
        return doc;
    }
    const long embedId = GetEmbedIdFromOptions(options);
    switch (majorType) {
    case TextEmbedQueryField:
        AppendQueryFieldEmbedProperties(*doc, root, textId, minorType, options);
        break;
    case TextEmbedQueryInputField: {
        const platform::Dictionary values =
            embedId >= 1 ? GetEmbedPropertyDict(embedId, textId) : platform::Dictionary();
        auto op = AppendProperty(*doc, root, TextEmbedPropertyTypeOperator, DdlTextEmbedPropertyEditor, "Operator",
                                 values, "LIKE");
        AppendOptions(*doc, op, {"=", "Equal to", "LIKE", "Containing"});
        AppendProperty(*doc, root, TextEmbedPropertyTypeRemoveSpaces, CheckBoxTextEmbedPropertyEditor, "Remove spaces",
                       values, "False");
        AppendProperty(*doc, root, TextEmbedPropertyTypeCapitalize, CheckBoxTextEmbedPropertyEditor, "Capitalize",
                       values, "False");
        break;
    }
    case TextEmbedFormInputField:
        AppendFormFieldEmbedProperties(*doc, root, textId, minorType, options);
        break;
    case TextEmbedPanelTitle:
    case TextEmbedPanelContent: {
        const platform::Dictionary values =
            embedId >= 1 ? GetEmbedPropertyDict(embedId, textId) : platform::Dictionary();
        auto state = AppendProperty(*doc, root, TextEmbedPropertyInitialState, DdlTextEmbedPropertyEditor,
                                    "Initial state", values, "0");
        AppendOptions(*doc, state, {"0", "Open", "1", "Closed"});
        AppendLinkOptions(*doc, root, textId, majorType, minorType, values);
        if (majorType == TextEmbedPanelContent) {
            AppendProperty(*doc, root, TextEmbedPropertyTypeLocalContent, DhtmlTextEmbedPropertyEditor, "Local Content",
                           values, "");
        } else {
            AppendProperty(*doc, root, TextEmbedPropertyTypeLocalContent, DhtmlTextEmbedPropertyEditor,
                           "Open Local Content", values, "");
            AppendProperty(*doc, root, TextEmbedPropertyTypeLocalContent2, DhtmlTextEmbedPropertyEditor,
                           "Closed Local Content", values, "");
        }
        break;
    }
    default:
        break;
    }
    return doc;
}

} // namespace wq
