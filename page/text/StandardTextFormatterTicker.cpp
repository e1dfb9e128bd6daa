// The ticker view: a scrolling ticker (a hidden div of stories that ScrollTicker.js animates) or a letter ticker (an
// iframe of the system's LetterTicker page). The size, speed and pause settings enter style and script only as whole
// numbers, so no setting text reaches the script.
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/queries/QueryOutputPage.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/templates/FormTemplateInstance.h"
#include "core/templates/FormTemplateView.h"
#include "core/users/User.h"
#include "page/PageCommon.h"
#include "page/text/ShutDownGuard.h"
#include "page/text/StandardTextFormatter.h"
#include "page/text/ViewAttributes.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"
#include "platform/regexp/Match.h"
#include "platform/regexp/RegExp.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include "core/common/Patterns.h"

namespace wq::page {

namespace {

// A Boolean setting; `emptyValue` when it is empty, false when it is no Boolean.
bool BoolSetting(Feature& feature, std::string_view name, bool emptyValue) {
    const platform::Variant value = feature.GetSetting(name);
    // The blank test comes before the conversion, so an empty setting gets the caller's default:
    // StartEmpty blank gives true, HorizontalOnOneLine blank gives false.
    if (value.IsEmpty() || platform::CStr(value).empty()) {
        return emptyValue;
    }
    try {
        return platform::CBool(value);
    } catch (const Error&) {
        return false;
    }
}

// Passes 0 as the fallback and returns a long. Callers print it with std::to_string, so digits and
// a minus sign are all that can reach the html or the script.
long WholeSetting(Feature& feature, std::string_view name) {
    return Common::ToLong(feature.GetSetting(name), 0);
}

} // namespace

// Walks the matched tags from left to right, copying the text between them unchanged and rewriting
// each tag so that it no longer breaks the line. A p holding Hi and then a br become a p with
// display: inline, Hi, the closing p, and two non-breaking spaces, one for the closing tag and one
// for the br.
std::string StandardTextFormatter::MakeInline(std::string_view html) {
    // A self-closed tag ("<br/>", as the record document writes an empty element) counts as well.
    const platform::RegExp tags = patterns::MakeRegExp("(</?)(table|p|div|br)((?: [^>]*|/)?>)", true, true);
    const platform::MatchCollection matches = tags.Execute(html);
    if (matches.Count() == 0) {
        return std::string(html);
    }
    const platform::RegExp display = patterns::MakeRegExp("(style=\"[^\"]*)display:[^;\"]+;?([^\"]*\")", false, true);
    std::string result;
    // Match positions count from 0 and Mid counts from 1, hence the + 1 in the copies. With a
    // first match at index 5 and length 4, Mid(html, 1, 5) copies the text before it, and the next
    // copy starts at position 10.
    long at = 0; // code points copied so far
    for (long i = 0; i < matches.Count(); ++i) {
        const platform::Match& match = matches.Item(i);
        result += platform::Mid(html, at + 1, match.FirstIndex() - at);
        at = match.FirstIndex() + match.Length();
        const std::string open = platform::CStr(match.SubMatches(0));
        const std::string tag = platform::LCase(platform::CStr(match.SubMatches(1)));
        std::string rest = platform::CStr(match.SubMatches(2));
        if (tag == "br") {
            result += "&nbsp;";
        } else if (open == "</") {
            // The space keeps neighbouring blocks apart now that they share a line.
            result += open + tag + " " + rest + "&nbsp;";
        } else {
            // A display declaration already in the style has to go, because ours is put at the
            // front of the attribute and in CSS the later one would win.
            rest = display.Replace(rest, "$1$2");
            const auto style = rest.find("style=\"");
            if (style == std::string::npos) {
                rest = "style=\"display: inline;\" " + rest;
            } else {
                // 7 is the length of the opening of the style attribute, up to and including its
                // quote; the declarations already there follow ours.
                rest.replace(style, 7, "style=\"display: inline; ");
            }
            result += open + tag + " " + rest;
        }
    }
    return result + platform::Mid(html, at + 1);
}

// Builds one div per record: title, abstract and, for the vertical ticker, an empty NavRoute div
// and a divider. No records give an empty string, which TickerView takes as a sign to output
// nothing.
std::string StandardTextFormatter::GetTickerStoriesHtml(QueryOutputPage& query, FormTemplateView& view,
                                                        long styleSheetId, bool horizontal, bool oneLine) {
    const platform::XmlDocumentPtr document = query.GetExpandedDom3(0, "");
    const platform::XmlNodeList records = document->selectNodes("//Records/Record");
    if (records.length() == 0) {
        return {};
    }
    const auto [titleId, descriptionId] =
        ViewAttributes<2>(view, {"TitleFormTemplateFieldId", "DescriptionFormTemplateFieldId"});
    // A record without the field gives empty text, so its Title or Abstract div is still written,
    // only empty.
    const auto fieldHtml = [&](const platform::XmlNode& record, long id) -> std::string {
        const auto field = record.selectSingleNode("Field[@FieldId='" + std::to_string(id) + "']");
        if (!field) {
            return {};
        }
        const std::string html = GetQueryFieldElHtml(*field, nullptr, 0);
        return horizontal && oneLine ? MakeInline(html) : html;
    };
    std::string stories;
    for (const auto& record : records) {
        stories += "<div>";
        if (titleId > 0) {
            stories += "<div class=\"Title\">" + fieldHtml(*record, titleId) + "</div>";
        }
        if (!horizontal) {
            stories += "<div class=\"NavRoute\"></div>";
        }
        if (descriptionId > 0) {
            stories += "<div class=\"Abstract\">" + fieldHtml(*record, descriptionId) + "</div>";
        }
        if (!horizontal) {
            stories += "<div class=\"StoryDivider" + std::to_string(styleSheetId) + "\">&nbsp;</div>";
        }
        stories += "</div>";
    }
    std::erase(stories, '\r');
    return stories;
}

// Type 1 is the vertical scroller, type 2 the horizontal one, and any other value, including the 0
// of a blank setting, gives the letter ticker's iframe.
std::string StandardTextFormatter::TickerView(formTemplate&, FormTemplateView& view, QueryOutputPage& query,
                                              FormTemplateInstance* instance) {
    WqClass& page = Page();
    const auto visit = page.Visit();
    const auto feature = visit->Features()->GetFeature(view.FeatureId());
    const ShutDownGuard<Feature> guard(*feature);
    const auto user = visit->CurrentUser();
    // Tested before the stories are built, so the records are not expanded for a visitor who may
    // not see them.
    if (!user || !user->HasPermission(feature->FeatureId(), "View When Embedded")) {
        return {};
    }
    const std::string width = std::to_string(WholeSetting(*feature, "TickerWidth"));
    const std::string height = std::to_string(WholeSetting(*feature, "TickerHeight"));
    const std::string style = "width: " + width + "px; height: " + height + "px;";
    const long type = WholeSetting(*feature, "TickerType");
    if (type == 1 || type == 2) {
        const bool oneLine = BoolSetting(*feature, "HorizontalOnOneLine", false);
        const long styleSheetId = feature->StyleSheetId();
        const std::string stories = GetTickerStoriesHtml(query, view, styleSheetId, type == 2, oneLine);
        if (stories.empty()) {
            return {};
        }
        // The script, the clean-up call and the div must all carry this same id, or the ticker
        // would not find its stories.
        const std::string id = page.GetUniqueId(false) + "wqTicker";
        const std::string className = std::to_string(styleSheetId) + "TickerDiv" + (type == 2 ? "Hor" : "");
        // The type is passed as 0 for vertical and 1 for horizontal, and the flags as 1 or 0. A
        // horizontal ticker with style sheet 12 gets the class 12TickerDivHor.
        const std::string script =
            "wqBuildScrollTicker('" + id + "', '" + width + "', '" + height + "', " +
            std::to_string(WholeSetting(*feature, "TickerScrollSpeed")) + ", '" + className + "', " +
            std::to_string(type - 1) + ", " + (BoolSetting(*feature, "StartEmpty", true) ? "1" : "0") + ", " +
            std::to_string(WholeSetting(*feature, "ScrollStoryStartPause")) + ", " + (oneLine ? "1" : "0") + ");";
        // The clean-up stops the ticker's timer when its block is replaced (the bare id would be no script).
        page.AddOnloadCall(script, "wqBuildScrollTicker", "wqStopScrollTicker('" + id + "')");
        page.AddFileLink1("../v/js/TickerView/ScrollTicker.js");
        page.AddStyleSheet(std::to_string(styleSheetId), "");
        return "<div id=\"" + id + "\" style=\"display: none;\">" + stories + "</div>";
    }
    const long instanceId = instance ? instance->InstanceId() : 0;
    page.SetIFrameAdded();
    // The parameters are all numbers, so they need no URL encoding. Parameter 1 is the ticker
    // view's own feature, while 500 is the feature the visitor is on; 501 is 0 when there is no
    // instance.
    return "<iframe frameborder=\"0\" scrolling=\"no\" style=\"" + style +
           "\" src=\"../v/wq/LetterTicker.wq?0=" + std::to_string(visit->Site()->SiteId()) +
           "&amp;1=" + std::to_string(feature->FeatureId()) +
           "&amp;500=" + std::to_string(visit->CurrentFeature()->FeatureId()) +
           "&amp;501=" + std::to_string(instanceId) + "\"></iframe>";
}

} // namespace wq::page
