// The drop-down view (one select whose options lead to the records, by address or by an Ajax transition) and the
// iframe view (one frame per record). Link targets taken from records keep only the http and https schemes (a
// relative one stays), so no record can place a script address; every value is HTML-encoded.
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/queries/QueryOutputPage.h"
#include "core/request/visit/Visit.h"
#include "core/templates/FormTemplateView.h"
#include "page/PageCommon.h"
#include "page/consumer/IWqScriptingContext.h"
#include "page/text/Formatters.h"
#include "page/text/ShutDownGuard.h"
#include "page/text/StandardTextFormatter.h"
#include "page/text/TextFormatter.h"
#include "page/text/ViewAttributes.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"
#include "platform/regexp/RegExp.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include "core/common/Patterns.h"

#include <cctype>

namespace wq::page {

namespace {

// An unset setting and a value that CBool rejects with an Error both count as false, so a badly
// filled setting does not stop the view.
bool BoolSetting(Feature& feature, std::string_view name) {
    const platform::Variant value = feature.GetSetting(name);
    if (value.IsEmpty()) {
        return false;
    }
    try {
        return platform::CBool(value);
    } catch (const Error&) {
        return false;
    }
}

// The address as a link target from a record: unchanged when it is relative or of the http or https scheme, else
// "". The scheme is read as a browser reads it: blanks and control characters around and inside it do not count.
std::string SafeLinkTarget(std::string_view url) {
    // The bare copy serves the judgement alone, and an accepted address is returned as it came.
    // The cast to unsigned keeps bytes above 0x7F, which could be negative as plain char and would
    // then be dropped.
    std::string bare;
    for (const char c : url) {
        if (static_cast<unsigned char>(c) > 0x20) {
            bare += c;
        }
    }
    // A scheme ends at a colon that comes before any slash, question mark, hash or backslash. In
    // "../12/?t=10:30" the slash comes first, so the address is relative. Ruling out a colon at
    // position 0 also means that scheme[0] below exists.
    const auto end = bare.find_first_of(":/?#\\");
    if (end == std::string::npos || bare[end] != ':' || end == 0) {
        return std::string(url);
    }
    const std::string scheme = platform::LCase(bare.substr(0, end));
    // A scheme starts with a letter and goes on with letters, digits, "+", "-" or ".". In "10:30"
    // the part before the colon starts with a digit, so the address counts as relative.
    const bool isScheme = std::isalpha(static_cast<unsigned char>(scheme[0])) &&
                          scheme.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789+-.") == std::string::npos;
    if (!isScheme) {
        return std::string(url); // a colon inside a relative path
    }
    // The comparison is made on the lower-case form, so "HTTPS:" passes too. Other schemes, such
    // as "mailto" or "data", give "" and leave the caller with an empty target.
    return scheme == "http" || scheme == "https" ? std::string(url) : std::string();
}

} // namespace

// One pass over the records builds the options. The first record settles for the whole select
// whether the option values are script calls or addresses, because the select has a single
// onchange handler for all of them.
std::string StandardTextFormatter::DropDownView(formTemplate&, FormTemplateView& view, QueryOutputPage& query,
                                                FormTemplateInstance*) {
    WqClass& page = Page();
    const auto feature = page.Visit()->Features()->GetFeature(view.FeatureId());
    const ShutDownGuard<Feature> guard(*feature);
    const std::string styleSheet = std::to_string(feature->StyleSheetId());
    page.AddStyleSheet(styleSheet, "");
    const IWqScriptingContext& context = *page.ScriptingContext();

    const platform::XmlDocumentPtr document = query.GetExpandedDom3(0, "");
    const long titleId = ViewAttributes<1>(view, {"TitleFormTemplateFieldId"})[0];
    const platform::XmlNodeList records = document->getElementsByTagName("Record");
    if (records.length() == 0) {
        return {};
    }
    std::string blank;
    if (BoolSetting(*feature, "ShowBlankOption")) {
        blank = "<option value=\"\">" + platform::CStr(feature->GetSetting("BlankOptionText")) + "</option>";
    }
    // Only the transition call itself (signed or not), with nothing but "return false;" after it.
    const platform::RegExp transition = patterns::MakeRegExp(
        "^(wqAjaxTransition\\(event, '(?:[^'\\\\]|\\\\.)*'(?:, '(?:[^'\\\\]|\\\\.)*')?\\);) return false;$");
    bool ajax = false;
    std::string options;
    for (long i = 0; i < records.length(); ++i) {
        // A record without the title field gets no option. The index counts records and not
        // options, so if the first record is skipped here, or has no link, ajax stays false and
        // the values are treated as addresses.
        const auto field = records.item(i)->selectSingleNode("Field[@FieldId='" + std::to_string(titleId) + "']");
        if (!field) {
            continue;
        }
        std::string value;
        std::string text;
        if (const auto link = field->selectSingleNode("a")) {
            text = link->text();
            const std::string href = link->getAttribute("href").value_or("");
            const std::optional<std::string> onclick = link->getAttribute("onclick");
            if (i == 0) {
                ajax = href == "#" && onclick && transition.Test(*onclick);
            }
            // The pattern spans the whole handler, so "$1" leaves just the call:
            // "wqAjaxTransition(event, 'a'); return false;" becomes "wqAjaxTransition(event,
            // 'a');". The return has to go because the value is run by eval, where a return
            // outside a function is a syntax error.
            if (ajax) {
                // a record whose handler is no transition call gets no script into the page
                value = onclick && transition.Test(*onclick) ? transition.Replace(*onclick, "$1") : std::string();
            } else {
                value = SafeLinkTarget(href);
            }
        } else {
            // Without a link the option shows the field's text and keeps an empty value.
            text = field->text();
        }
        options += "<option value=\"" + context.HTMLEncode(value) + "\">" + context.HTMLEncode(text) + "</option>";
    }
    // The same id ties together the select, the script call in the head and the hidden field. It
    // has to be unique because a page may hold several such views.
    const std::string id = page.GetUniqueId(false) + "DdlView";
    // Both handlers are free of double quotes, since they are placed in a double-quoted attribute.
    // The eval runs inside the handler, so the "event" named in the call is the one of this
    // change.
    const std::string onchange =
        ajax ? "eval(this[this.selectedIndex].value);" : "location.href = this[this.selectedIndex].value;";
    std::string html = "<select id=\"" + id + "\" class=\"wqDropDownViewDdl" + styleSheet + "\" onchange=\"" +
                       onchange + "\">" + blank + options + "</select>";
    if (ajax) {
        page.AddHeadScript("wqBwHlpr.DoElOnloadCheck('" + id + "');");
        html += "<input type=\"hidden\" name=\"" + id + "_Check\" id=\"" + id + "_Check\" value=\"\">";
    }
    return html;
}

// Each record passes one frame to the helper, which returns them together in GetHtml. The helper
// must be configured before the first record is added.
std::string StandardTextFormatter::IFrameView(formTemplate&, FormTemplateView& view, QueryOutputPage& query,
                                              FormTemplateInstance* instance, EmbedParam& paramObj) {
    WqClass& page = Page();
    const auto feature = page.Visit()->Features()->GetFeature(view.FeatureId());
    const ShutDownGuard<Feature> guard(*feature);
    const std::string styleSheet = std::to_string(feature->StyleSheetId());
    page.AddStyleSheet(styleSheet, "");
    const IWqScriptingContext& context = *page.ScriptingContext();

    const platform::XmlDocumentPtr document = query.GetExpandedDom3(0, "");
    const auto [sourceId, mode] = ViewAttributes<2>(view, {"SrcFormTemplateFieldId", "TargetFormTemplateFieldId"});
    const std::string frameBorder = BoolSetting(*feature, "FrameBorder") ? "frameborder=\"1\" " : "frameborder=\"0\" ";
    const std::string scrolling = BoolSetting(*feature, "Scrolling") ? "scrolling=\"yes\" " : "scrolling=\"no\" ";

    const auto helper = page.TextFormatterObject().Formatters().NewViewFormatterHelper();
    const ShutDownGuard<ViewFormatterHelper> helperGuard(*helper);
    helper->Configure(page, &view, instance, paramObj);
    // Tells whether a "?" can follow directly: "../12/" and "a/b.htm" match, while "../12" does
    // not and first gets a closing slash.
    const platform::RegExp endsInFolderOrFile = patterns::MakeRegExp("[^/]/(?:[^\\.]+\\.[^\\.]+)?$");
    for (const auto& record : document->getElementsByTagName("Record")) {
        std::string url;
        // A source id of 0 or less means that no field is chosen. The record still gets its frame,
        // with an empty src.
        const auto field =
            sourceId > 0 ? record->selectSingleNode("Field[@FieldId='" + std::to_string(sourceId) + "']") : nullptr;
        if (field) {
            if (mode == 1) {
                if (const auto link = field->selectSingleNode("a")) {
                    url = link->getAttribute("href").value_or("");
                }
            } else {
                url = field->text();
                // The record's parameters join a query that is already there or start one. With
                // "id=3", "../12" becomes "../12/?id=3" and "../12/?x=1" becomes
                // "../12/?x=1&id=3". In mode 1 the link's address is used without them.
                if (url.find('?') == std::string::npos) {
                    if (!endsInFolderOrFile.Test(url)) {
                        url += "/";
                    }
                    url += "?";
                } else {
                    url += "&";
                }
                url += record->getAttribute("ParameterString").value_or("");
            }
        }
        // The scheme is judged on the finished address, and the encoding comes last because it
        // belongs to the attribute and not to the address.
        helper->AddRecordHtml("<iframe class=\"IFrame" + styleSheet + "\" src=\"" +
                              context.HTMLEncode(SafeLinkTarget(url)) + "\" " + frameBorder + scrolling + "></iframe>");
        page.SetIFrameAdded();
    }
    return helper->GetHtml();
}

} // namespace wq::page
