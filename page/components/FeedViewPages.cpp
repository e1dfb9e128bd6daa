/*
 * Answers the feed and export views by having the page's text formatter stream the raw file, then
 * returning an empty body.
 */
#include "page/components/FeedViewPages.h"

#include "core/features/Feature.h"
#include "core/request/visit/Visit.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"

namespace wq::page {

namespace {

// Gives 0 when the visit has no current feature, so both callers pass 0 on.
long ViewFeatureId(WqClass& page) {
    const auto feature = page.Visit()->CurrentFeature();
    return feature ? feature->FeatureId() : 0;
}

} // namespace

std::string RssViewPage(WqClass& page) {
    const std::string query = page.FullQueryString();
    std::string feedUrl = page.FullUrl();
    // The "?" is added only with a query: "a=1" gives the full URL plus "?a=1".
    if (!query.empty()) {
        feedUrl += "?" + query;
    }
    page.TextFormatterObject().ResponseStreamRssFile(ViewFeatureId(page), page.FullUrl(), query, feedUrl);
    return {};
}

std::string VCardViewPage(WqClass& page) {
    page.TextFormatterObject().ResponseStreamVCardFile(ViewFeatureId(page), 0, page.FullQueryString());
    return {};
}

} // namespace wq::page
