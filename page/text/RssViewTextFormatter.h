#pragma once
// The formatter of an RSS view's template text (sub-text 0 of the view's feature) where the view is placed: tag 39
// minor 0 becomes the feed's address, HTML-encoded, and the page head gains an alternate link to the feed titled by
// the view's title role. Every other tag goes to the standard formatter it owns as its parent. A non-empty result is
// wrapped in the "basefont" block of the base-font number.
//
// The feed's address of a placed instance is its query-file path (its lookup row read, and made on the first
// request of the address); without an instance it is "../<view>/rss.wq". The row is keyed on the page's address with
// only the request values the instance reads (its start point and the search words), in a fixed order, so that a
// visitor's other values make no new rows.
//
// Configure, FormatText, ShutDown.

#include "page/text/ITextFormatter.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {
class FormTemplateView;
class QueryOutputPage;
} // namespace wq

namespace wq::page {

class WqClass;
class StandardTextFormatter;

class RssViewTextFormatter : public ITextFormatter {
public:
    ~RssViewTextFormatter() override;
    virtual void Configure(WqClass& page, long templateFeatureId, FormTemplateView& view, QueryOutputPage& outputPage,
                           long instanceId, std::string_view paramString, long styleSheetId);
    std::string FormatText(long textId, std::string_view text, EmbedParam& paramObj) override;
    std::string ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) override;
    void ShutDown() override;

    // The feed's address (unencoded), with the alternate link added to the page head.
    std::string GetRssUrl();
    // The page's address with only the request values a placed instance reads, in a fixed order.
    static std::string InstancePageUrl(WqClass& page, long templateFeatureId, long instanceId);

protected:
    StandardTextFormatter& Parent() const;
    void AddAlternateLink(const std::string& feedUrl);

    WqClass* page_ = nullptr;               // not owned
    FormTemplateView* view_ = nullptr;      // not owned
    QueryOutputPage* outputPage_ = nullptr; // not owned
    std::shared_ptr<StandardTextFormatter> parent_;
    long templateFeatureId_ = 0;
    long instanceId_ = 0;
    std::string paramString_;
    long styleSheetId_ = 0;
};

} // namespace wq::page
