/*
 * Renders the template text of a feed view and supplies the address its link tag stands for.
 * FormatText passes itself to the parent's expansion, ExpandTag catches the one address tag and
 * asks the derived class's GetAddress, and the finished html is wrapped in a styled block. Two
 * static helpers prepare and measure the values for the query-file lookup: InstancePageUrl reduces
 * the request to a stable page address, and FitsLookup tests the lengths.
 */
#include "page/text/FeedViewTextFormatter.h"

#include "page/PageCommon.h"
#include "page/consumer/IWqScriptingContext.h"
#include "page/text/FormatterFactory.h"
#include "page/text/StandardTextFormatter.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/automation/Strings.h"

namespace wq::page {

namespace {

constexpr long kSpecialLinkMajor = 39;
// What the query-file lookup keeps of a page address and a parameter string (its columns' size, in characters).
constexpr long kLongestLookupValue = 1024;

long TagPart(const platform::Match& match, long index) {
    return Common::ToLong(platform::Variant(match.SubMatchText(index)), -1);
}

} // namespace

FeedViewTextFormatter::~FeedViewTextFormatter() {
    FeedViewTextFormatter::ShutDown();
}

void FeedViewTextFormatter::Configure(WqClass& page, long templateFeatureId, FormTemplateView& view,
                                      QueryOutputPage& outputPage, long instanceId, std::string_view paramString,
                                      long styleSheetId) {
    view_ = &view;
    outputPage_ = &outputPage;
    templateFeatureId_ = templateFeatureId;
    instanceId_ = instanceId;
    // Copied into a string of its own, so the caller's text need not outlive this call, unlike the
    // view and output page, which are kept as bare pointers.
    paramString_ = paramString;
    styleSheetId_ = styleSheetId;
    ConfigureParent(page, page.TextFormatterObject().Formatters().NewStandardTextFormatter());
}

void FeedViewTextFormatter::ShutDown() {
    view_ = nullptr;
    outputPage_ = nullptr;
    ShutDownParent();
}

StandardTextFormatter& FeedViewTextFormatter::Parent() const {
    return ConfiguredParent(className_, view_ && outputPage_);
}

std::string FeedViewTextFormatter::FormatText(long textId, std::string_view text, EmbedParam& paramObj) {
    const std::string html = static_cast<IParentTextFormatter&>(Parent()).ExpandEmbedTags(textId, text, paramObj, this);
    // Tested before wrapping, so a text that expands to nothing leaves no empty block on the page.
    // With style sheet 12, other html gets the class "basefont12".
    if (html.empty()) {
        return {};
    }
    return "<div class=\"basefont" + std::to_string(styleSheetId_) + "\">" + html + "</div>";
}

std::string FeedViewTextFormatter::ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) {
    // Taken before the tag is examined, so GetAddress runs only once view_ and outputPage_ have
    // passed the readiness check.
    StandardTextFormatter& parent = Parent();
    // Both parts must match: major 39 with another minor goes to the parent like any other tag.
    if (TagPart(match, 0) == kSpecialLinkMajor && TagPart(match, 1) == addressMinor_) {
        return page_->ScriptingContext()->HTMLEncode(GetAddress());
    }
    return static_cast<IParentTextFormatter&>(parent).ExpandTag(textId, match, paramObj);
}

std::string FeedViewTextFormatter::InstancePageUrl(WqClass& page, long templateFeatureId, long instanceId) {
    // The array order is the order in the address, so the same values give the same text however
    // the visitor's request was arranged; reordering it would change the lookup keys.
    const std::string names[] = {"startpointt" + std::to_string(templateFeatureId) + "i" + std::to_string(instanceId),
                                 "searchstring",
                                 "advanced",
                                 "allwords",
                                 "exactphrase",
                                 "anywords",
                                 "withoutwords"};
    std::string query;
    for (const std::string& name : names) {
        const std::string value = page.wqRequest(name);
        // Empty values are left out, so a blank search field and an absent one give the same
        // address. Start point 10 and searchstring "red" for feature 7, instance 3 give
        // "startpointt7i3=10&searchstring=red".
        if (!value.empty()) {
            query += (query.empty() ? "" : "&") + name + "=" + platform::asp::URLEncode(value);
        }
    }
    std::string url = page.FullUrl();
    // The request's own query is cut off first, since the wanted values are added back from the
    // list above.
    if (const std::size_t question = url.find('?'); question != std::string::npos) {
        url.erase(question);
    }
    // values too long for the lookup leave the page's own address: the feed then links the page as it stands
    if (query.empty() || platform::Len(url) + 1 + platform::Len(query) > kLongestLookupValue) {
        return url;
    }
    return url + "?" + query;
}

bool FeedViewTextFormatter::FitsLookup(std::string_view pageUrl, std::string_view paramString) {
    // Each text is measured on its own against the limit, and a length of exactly 1024 still fits.
    return platform::Len(pageUrl) <= kLongestLookupValue && platform::Len(paramString) <= kLongestLookupValue;
}

} // namespace wq::page
