/*
 * Turns the text of a query feature into an HTML filter form and expands the tags in it as they
 * are met. FormatText writes the form element and its hidden fields, then hands the text to the
 * parent formatter with itself as the expander, so tags come back through ExpandTag. That builds a
 * criteria input from the field's primitive type, builds the submit button, or returns the tag to
 * the parent. Configure must come first, because the style sheet id used in the class names is
 * read from the query feature fetched there. ShutDown lets go of that feature and then of the
 * parent.
 */
#include "page/text/QxXViewFormatter.h"

#include "core/common/Utilities.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/forms/wqFormField.h"
#include "core/forms/wqForms.h"
#include "core/queries/FormTemplateField.h"
#include "core/request/visit/Visit.h"
#include "core/templates/FormTemplates.h"
#include "core/texts/TextEmbeds.h"
#include "core/texts/Texts.h"
#include "page/PageCommon.h"
#include "page/consumer/IWqScriptingContext.h"
#include "page/text/FormatterFactory.h"
#include "page/text/StandardTextFormatter.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Date.h"
#include "platform/automation/Strings.h"

#include "core/common/Patterns.h"

namespace wq::page {

namespace {

constexpr std::string_view kClass = "QxXViewFormatter";

// The fallback of -1 keeps a part that is not a number from passing as 0, which ExpandTag would
// take for the minor of the submit button.
long TagPart(const platform::Match& match, long index) {
    return Common::ToLong(platform::Variant(match.SubMatchText(index)), -1);
}

std::string Column(platform::Recordset& rs, std::string_view name) {
    return platform::CStr(rs.Fields()[name].Value());
}

} // namespace

void QxXViewFormatter::Configure(WqClass& page, long queryFeatureId, bool postBack) {
    ConfigureParent(page, page.TextFormatterObject().Formatters().NewStandardTextFormatter());
    queryFeatureId_ = queryFeatureId;
    // Page and GetParentFormatter test this pointer on each use, so a feature that was not found
    // counts as not configured.
    queryFeature_ = page.Visit()->Features()->GetFeature(queryFeatureId);
    postBack_ = postBack;
}

// The null test covers a call before Configure and a second call as far as the feature goes. After
// the reset the configured flag that Page passes on is false.
void QxXViewFormatter::ShutDown() {
    if (queryFeature_) {
        queryFeature_->ShutDown();
        queryFeature_.reset();
    }
    ShutDownParent();
}

WqClass& QxXViewFormatter::Page() const {
    // Called for its check alone; the parent it returns is dropped. It has to stand before page_
    // is dereferenced.
    ConfiguredParent(kClass, queryFeature_ != nullptr);
    return *page_;
}

IParentTextFormatter& QxXViewFormatter::GetParentFormatter() const {
    return ConfiguredParent(kClass, queryFeature_ != nullptr);
}

// Reads queryFeature_ without a test of its own, so a caller goes through Page first, as
// FormatText and both tag cases of ExpandTag do.
std::string QxXViewFormatter::StyleSheetId() const {
    return std::to_string(queryFeature_->StyleSheetId());
}

std::string QxXViewFormatter::FormatText(long textId, std::string_view text, EmbedParam& paramObj) {
    WqClass& page = Page();
    const std::string styleSheetId = StyleSheetId();
    // One string names this query in both hidden fields: query feature 12 gives "querytemplate12",
    // beside the form id "template12".
    const std::string action = "querytemplate" + std::to_string(queryFeatureId_);
    page.AddStyleSheet(styleSheetId, "");
    // The page's address and query string are request text: the parameters as the page re-encodes them, the whole
    // attribute-encoded.
    static const platform::RegExp kNoName = patterns::MakeRegExp("(?!)");
    // The pattern matches no text at all, so no parameter name can meet it.
    const std::string target = page.Url() + "?" + page.GetFilteredQueryString(kNoName, false);
    std::string html = "<form id=\"template" + std::to_string(queryFeatureId_) +
                       "\" method=\"post\" style=\"margin: 0px;\" action=\"" + page.HtmlEncode(target) + "\">";
    html += "<div class=\"basefontquery" + styleSheetId + "\">";
    html += "<input type=\"hidden\" name=\"QbEAction\" value=\"" + action + "\" />";
    html += "<input type=\"hidden\" name=\"UpdatedFilter\" value=\"" + action + "\" />";
    html += "<input type=\"hidden\" name=\"startpoint\" value=\"0\" />";
    html += "<input type=\"hidden\" name=\"9\" value=\"1\" />";
    // A browser running scripts does not build the input inside noscript, so the field is posted
    // only when scripts are off.
    html += "<noscript><div><input type=\"hidden\" name=\"noscript\" value=\"1\" /></div></noscript>";
    // Passing this as the expander is what brings the tags of the text back to ExpandTag. The call
    // stands between the opening and closing markup, so the inputs it yields are posted with this
    // form.
    html += GetParentFormatter().ExpandEmbedTags(textId, text, paramObj, this);
    html += "</div></form>";
    return html;
}

std::string QxXViewFormatter::ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) {
    switch (TagPart(match, 0)) {
    case TextEmbedQueryInputField: {
        // Kept for its check: StyleSheetId below would otherwise dereference a null feature.
        Page();
        return GetCriteriaInputHtml(Common::ToLong(platform::Variant(match.SubMatchText(1)), 0), match.SubMatchText(2),
                                    postBack_, StyleSheetId());
    }
    case TextEmbedQxXView: {
        WqClass& page = Page();
        // Only minor 0 stands for the button. Another number, or a part that is no number and so
        // reads as -1, expands to nothing.
        if (TagPart(match, 1) != 0) {
            return {};
        }
        const std::string styleSheetId = StyleSheetId();
        return page.TextFormatterObject().GetButton("Query" + std::to_string(queryFeatureId_), "submit",
                                                    match.SubMatchText(2), "", "NewFormButton" + styleSheetId,
                                                    "NewFormButtonOver" + styleSheetId, "");
    }
    default:
        return GetParentFormatter().ExpandTag(textId, match, paramObj);
    }
}

std::string QxXViewFormatter::GetCriteriaInputHtml(long queryFieldId, std::string_view options, bool postBack,
                                                   const std::string& styleSheetId) {
    WqClass& page = Page();
    const auto features = page.Visit()->Features();
    const std::shared_ptr<FormTemplateField> field = features->FormTemplates()->GetFirstDetailField(queryFieldId);
    // A tag whose field is gone, or whose field has no positive query field id, leaves no trace in
    // the form.
    if (!field || field->QueryFieldId() <= 0) {
        return {};
    }
    // Starts as the whole options text and is handed over to be rewritten. The comparisons with
    // "ddl" and "cat" below use this copy, not the options argument.
    std::string inputOptions(options);
    const long embedId = features->Texts()->TextEmbeds()->GetEmbedIdFromOptions(options, &inputOptions);
    // The name must be complete before the posted value is looked up under it. Query field 12 with
    // embed 3 gives "Field_12_3", so two inputs for the same field keep separate values.
    std::string name = "Field_" + std::to_string(field->QueryFieldId());
    if (embedId > 0) {
        name += "_" + std::to_string(embedId);
    }
    // The visitor's value, HTML-encoded once for the text boxes; "#" written as its reference so that no embed tag
    // comes of it. The record-link inputs take it as posted and encode what they show of it themselves.
    std::string posted;
    if (postBack && page.RequestFormOk()) {
        posted = platform::CStr(page.RequestForm().Item(name));
    }
    // Encoding comes first and the tag marks second. The other way round, the ampersand of the
    // reference written for "#" would itself be encoded and the visitor would see the reference
    // instead of the character.
    const std::string value = Common::EscapeTagMarks(page.ScriptingContext()->HTMLEncode(posted));
    const std::string textBoxClass = "formtextbox" + styleSheetId;
    const auto forms = features->Forms();
    switch (field->PrimitiveType()) {
    case DataFeedLongPrimitive: {
        const std::string dataType = field->FormDataType();
        // Fields with a list of options are held as numbers, so they must be picked out before the
        // plain number box below. "ddl" in any letter case gives a single choice; anything else
        // gives check boxes, where several options can be ticked.
        if (dataType == "ddloption" || dataType == "radiooption") {
            const std::shared_ptr<platform::Recordset> optionRs = forms->GetFormFieldOptionRs(field->srcFieldId());
            if (!optionRs) {
                return {};
            }
            if (platform::LCase(inputOptions) == "ddl") {
                return GetDropDownHtml(name, *optionRs, GetSourceFieldDefaultValue(field->srcFieldId()),
                                       "formddl" + styleSheetId);
            }
            return GetCheckBoxListHtml(name, *optionRs, value);
        }
        if (dataType == "username") {
            return GetTextBoxHtml(name, value, 30, 255, textBoxClass);
        }
        return GetTextBoxHtml(name, value, 9, 12, textBoxClass);
    }
    case DataFeedStringPrimitive:
        return GetTextBoxHtml(name, value, 30, 255, textBoxClass);
    case DataFeedDatePrimitive: {
        // Both inputs carry a suffix, as in "Field_12start" and "Field_12finish", so the value
        // looked up above under the plain name plays no part here.
        const auto dateInput = [&](const std::string& dateName) {
            return Common::GetDateTimeInputHtml(page, dateName, false, platform::Variant(),
                                                platform::Variant(platform::Now()), "FormDateField" + styleSheetId,
                                                false);
        };
        return dateInput(name + "start") + "&nbsp;-&nbsp;" + dateInput(name + "finish");
    }
    case DataFeedCurrencyPrimitive:
        return GetTextBoxHtml(name, value, 12, 11, textBoxClass);
    case DataFeedBooleanPrimitive:
        return GetYesNoEitherHtml(name, value);
    case DataFeedDoublePrimitive:
        return GetTextBoxHtml(name, value, 12, 40, textBoxClass);
    case DataFeedSingleRecordLinkPrimitive:
    case DataFeedMultiRecordLinkPrimitive: {
        // A link field needs a target form or a target query; with neither there are no records to
        // offer and the tag expands to nothing.
        if (field->SrcFieldTargetFormFeatureId() <= 0 && field->SrcFieldTargetQueryFeatureId() <= 0) {
            return {};
        }
        TextFormatter& facade = page.TextFormatterObject();
        const long sourceFieldId = field->srcFieldId();
        const bool ddl = platform::LCase(inputOptions) == "ddl";
        if (field->PrimitiveType() == DataFeedSingleRecordLinkPrimitive) {
            if (ddl) {
                const long indent = Common::ToLong(features->GetSetting(field->SrcFieldFeatureid(), "FilterIndent"), 0);
                return facade.GetFormLinkInputHtml(sourceFieldId, name, posted, indent, postBack, styleSheetId, true);
            }
            // Compared as written, unlike "ddl", which is lowered first. The hidden field beside
            // the box has the same name plus "_searchtype", so it stays tied to this input when a
            // form holds several.
            if (inputOptions == "cat") {
                return GetTextBoxHtml(name, value, 30, 255, textBoxClass) + "<input type=\"hidden\" name=\"" + name +
                       "_searchtype\" value=\"cat\" />";
            }
            return facade.GetRecordLinkInput(forms->GetField2(sourceFieldId), name, posted, styleSheetId, false);
        }
        return facade.GetRecordLinkInput(forms->GetField2(sourceFieldId), name, posted, styleSheetId, ddl);
    }
    default:
        return {};
    }
}

// Gives 0 when the field is missing or its default is not a number. In the drop-down, 0 marks no
// option unless one has that id, so the browser shows the blank first entry.
long QxXViewFormatter::GetSourceFieldDefaultValue(long sourceFieldId) {
    const auto field = Page().Visit()->Features()->Forms()->GetField2(sourceFieldId);
    return field ? Common::ToLong(platform::Variant(field->DefaultValue()), 0) : 0;
}

// The value goes between the quotes as it is, so it must arrive HTML-encoded; GetCriteriaInputHtml
// passes its encoded copy, not the posted text.
std::string QxXViewFormatter::GetTextBoxHtml(const std::string& name, std::string_view value, long size, long maxLength,
                                             const std::string& className) {
    return "<input type=\"text\" name=\"" + name + "\" value=\"" + std::string(value) + "\" size=\"" +
           std::to_string(size) + "\" maxlength=\"" + std::to_string(maxLength) + "\" class=\"" + className + "\" />";
}

std::string QxXViewFormatter::GetDropDownHtml(const std::string& name, platform::Recordset& options, long selectedId,
                                              const std::string& className) const {
    const IWqScriptingContext& context = *Page().ScriptingContext();
    std::string html = "<select name=\"" + name + "\" class=\"" + className + "\"><option value=\"\"></option>";
    // Walks on from the current row to the end without rewinding, so the recordset is used up
    // afterwards.
    for (; !options.Eof(); options.MoveNext()) {
        const long id = Common::ToLong(options.Fields()["formfieldoptionid"].Value(), 0);
        html += "<option value=\"" + std::to_string(id) + "\" " + (id == selectedId ? "selected=\"selected\"" : "") +
                ">" + context.HTMLEncode(Column(options, "value")) + "</option>";
    }
    return html + "</select>";
}

std::string QxXViewFormatter::GetYesNoEitherHtml(const std::string& name, std::string_view value) {
    static constexpr std::string_view kWords[] = {"Yes", "No", "Either"};
    std::string html;
    bool marked = false;
    for (const std::string_view word : kWords) {
        const std::string lower = platform::LCase(word);
        const bool last = word == kWords[2];
        // Exactly one button ends up checked. "no" marks No, and the marked flag then holds Either
        // back; an empty or unknown value matches neither of the first two, so Either, the last
        // word, takes the mark.
        const bool mark = !marked && (lower == value || last);
        marked = marked || mark;
        html += "<input type=\"radio\" style=\"vertical-align: middle\" name=\"" + name + "\"  value=\"" + lower +
                "\" " + (mark ? "checked=\"checked\"" : "") + " />&nbsp;" + std::string(word) + "&nbsp;&nbsp;";
    }
    return html;
}

std::string QxXViewFormatter::GetCheckBoxListHtml(const std::string& name, platform::Recordset& options,
                                                  std::string_view value) const {
    const IWqScriptingContext& context = *Page().ScriptingContext();
    std::string html;
    for (; !options.Eof(); options.MoveNext()) {
        const std::string id = std::to_string(Common::ToLong(options.Fields()["formfieldoptionid"].Value(), 0));
        // Check boxes sharing a name post their values joined by a comma and a space, so the id is
        // matched as a whole list entry. With "3, 12, 7" the id 12 is marked and the id 1 is not,
        // though its digit occurs in the text. An empty value skips the pattern and marks nothing.
        const bool mark =
            !value.empty() && patterns::MakeRegExp("^(\\d+, )*" + id + "(, (\\d+)?)*$").Test(std::string(value));
        html += "<input type=\"checkbox\" style=\"vertical-align: middle\" name=\"" + name + "\" value=\"" + id +
                "\" " + (mark ? "checked=\"checked\"" : "") + " />&nbsp;" +
                context.HTMLEncode(Column(options, "value")) + "<br />";
    }
    return html;
}

} // namespace wq::page
