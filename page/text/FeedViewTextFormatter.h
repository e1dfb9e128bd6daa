#pragma once
// What the RSS and vCard views' template-text formatters share: the text (sub-text 0 of the view's feature) where the
// view is placed goes to the standard formatter the formatter owns as its parent, except tag 39 of the formatter's
// own minor, which becomes the view's address, HTML-encoded. A non-empty result is wrapped in the "basefont" block of
// the base-font number.
//
// A placed instance's address is a query-file path whose lookup row is keyed on the page's address with only the
// request values the instance reads (its start point and the search words), in a fixed order, so that a visitor's
// other values make no new rows.

#include "page/text/ChainedTextFormatter.h"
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

class FeedViewTextFormatter : public ITextFormatter, protected ChainedTextFormatter<StandardTextFormatter> {
public:
    ~FeedViewTextFormatter() override;
    virtual void Configure(WqClass& page, long templateFeatureId, FormTemplateView& view, QueryOutputPage& outputPage,
                           long instanceId, std::string_view paramString, long styleSheetId);
    std::string FormatText(long textId, std::string_view text, EmbedParam& paramObj) override;
    std::string ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) override;
    void ShutDown() override;

    // The page's address with only the request values a placed instance reads, in a fixed order; the address alone
    // when the values would make it longer than the lookup keeps.
    static std::string InstancePageUrl(WqClass& page, long templateFeatureId, long instanceId);
    // Whether the lookup can keep the address and parameter string; a view whose values it cannot keep is shown
    // without its feed's address.
    static bool FitsLookup(std::string_view pageUrl, std::string_view paramString);

protected:
    // className names the formatter in errors; addressMinor is the minor of tag 39 that gives the address.
    FeedViewTextFormatter(std::string_view className, long addressMinor)
        : className_(className), addressMinor_(addressMinor) {}
    // The view's address (unencoded).
    virtual std::string GetAddress() = 0;
    StandardTextFormatter& Parent() const;

    FormTemplateView* view_ = nullptr;      // not owned
    QueryOutputPage* outputPage_ = nullptr; // not owned
    long templateFeatureId_ = 0;
    long instanceId_ = 0;
    std::string paramString_;
    long styleSheetId_ = 0;

private:
    std::string className_;
    long addressMinor_;
};

} // namespace wq::page
