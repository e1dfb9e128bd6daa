#pragma once
// The formatter of an RSS view's template text (sub-text 0 of the view's feature) where the view is placed (see
// FeedViewTextFormatter): tag 39 minor 0 becomes the feed's address, and the page head gains an alternate link to the
// feed titled by the view's title role. The feed's address of a placed instance is its query-file path (its lookup
// row read, and made on the first request of the address); without an instance it is "../<view>/rss.wq".

#include "page/text/FeedViewTextFormatter.h"

#include <string>

namespace wq::page {

class RssViewTextFormatter : public FeedViewTextFormatter {
public:
    RssViewTextFormatter();
    // The feed's address (unencoded), with the alternate link added to the page head.
    std::string GetRssUrl();

protected:
    std::string GetAddress() override;
    void AddAlternateLink(const std::string& feedUrl);
};

} // namespace wq::page
