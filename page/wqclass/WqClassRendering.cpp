// Small rendering operations of the page object that formatters, widgets and the Ajax consumer call: a stored
// image, a text with embed tags, the embed matches of a text, and the editors' previews of a query or a search
// template.

#include "core/common/Patterns.h"
#include "core/features/Features.h"
#include "core/layouts/ImageObject.h"
#include "core/request/visit/Visit.h"
#include "page/text/FormatterFactory.h"
#include "page/text/ShutDownGuard.h"
#include "page/text/StandardTextFormatter.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"

namespace wq::page {

// Gives an empty string when the page has no visit, the visit no features, the id no image, or the
// image no path, so a caller can append the result unchecked.
std::string WqClass::RenderImage(long imageId, std::string_view className) {
    const auto features = visit_ ? visit_->Features() : nullptr;
    const auto image = features ? features->GetImage(imageId) : nullptr;
    if (!image || image->Image().empty()) {
        return {};
    }
    // Each stored value and the class name are HTML-encoded because they land inside double-quoted
    // attributes. The alt attribute is written even when empty, while an empty title is left out
    // below.
    std::string html = "<img src=\"" + HtmlEncode(image->Image()) + "\" style=\"border: none;\" alt=\"" +
                       HtmlEncode(image->Alt()) + "\" class=\"" + HtmlEncode(className) + "\" ";
    if (!image->Title().empty()) {
        html += "title=\"" + HtmlEncode(image->Title()) + "\" ";
    }
    html += "/>";
    // The link wraps the finished img tag. With NewWindow the onclick opens the address itself and
    // returns false, which keeps the browser from also following the link in the current window.
    if (const std::string href = image->Href(); !href.empty()) {
        html = "<a href=\"" + HtmlEncode(ExpandLink(href)[0]) + "\" " +
               (image->NewWindow() ? "onclick=\"window.open(this.href); return false;\"" : "") + ">" + html + "</a>";
    }
    return html;
}

std::string WqClass::RenderText(std::string_view text) {
    return TextFormatterObject().FormatStandardText(text);
}

// Matches tags in text that is already HTML-encoded, hence the &lt; and &gt;. A text holding
// &lt;#Embed.3.27:x#&gt; gives the submatches 3 and 27. An embedType of 3 does not match
// Embed.35.1, since a dot must follow the number; any negative embedType accepts every type.
platform::MatchCollection WqClass::GetTextEmbedMatches(std::string_view text, long embedType) {
    const std::string major = embedType > -1 ? std::to_string(embedType) : "\\d+";
    return patterns::MakeRegExp("&lt;#Embed\\.(" + major + ")\\.(\\d+):?[^#]*#&gt;", true).Execute(text);
}

// Previews with the query string of the current request; a caller with parameters of its own goes
// to RenderQueryPreview directly.
std::string WqClass::GetQueryPreviewOutput(long queryId, long viewFeatureId, std::string_view ajaxChannels) {
    return RenderQueryPreview(queryId, viewFeatureId, FullQueryString(), ajaxChannels);
}

std::string WqClass::RenderQueryPreview(long queryId, long viewFeatureId, std::string_view paramString,
                                        std::string_view ajaxChannels) {
    // The preview works on a formatter made for this call and configured for this page, not on the
    // one TextFormatterObject returns.
    const auto formatter = TextFormatterObject().Formatters().NewStandardTextFormatter();
    formatter->Configure(*this);
    // Declared after the formatter, so it is destroyed first, while the formatter still exists, on
    // a normal return and on an exception alike.
    const ShutDownGuard<StandardTextFormatter> guard(*formatter);
    return formatter->GetViewPreviewOutput(queryId, viewFeatureId, paramString, ajaxChannels);
}

std::string WqClass::GetTemplateSearchPreviewOutput(long templateId, long viewFeatureId, long searchType) {
    const auto formatter = TextFormatterObject().Formatters().NewStandardTextFormatter();
    formatter->Configure(*this);
    const ShutDownGuard<StandardTextFormatter> guard(*formatter);
    return formatter->GetSearchViewPreviewOutput(templateId, viewFeatureId, FullQueryString(), searchType);
}

std::string WqClass::GetQueryFieldElHtml(const platform::XmlNode& element) {
    return TextFormatterObject().GetQueryFieldElHtml(element, 0, false, nullptr, nullptr, "");
}

} // namespace wq::page
