#pragma once
// The text of a pager feature framing one page of a placed view: its tags of major 43 stand for the record
// position figures (minors 0-4), the page-number links (5), the previous and next links as images (6, 7) or texts
// (8, 9) and the records themselves (10); every other tag goes to the standard formatter it owns as its parent.
// The settings shape the links (PageNoRange, ShowFirstLastLinks, StartFinishType, the texts and images of the
// previous, next, start and finish links, HideDeadPreviousNextLinks); the link of page n is the link prefix
// followed by (n - 1) * PageSize. The result stands in the base-font block of the feature's style sheet, which is
// added to the page.
//
// Configure, one FormatText, ShutDown (or release).

#include "core/templates/PageData.h"
#include "page/text/ChainedTextFormatter.h"
#include "page/text/ITextFormatter.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {
class Feature;
}

namespace wq::page {

class WqClass;
class StandardTextFormatter;
class IParentTextFormatter;

class PagerTextFormatter : public ITextFormatter, protected ChainedTextFormatter<StandardTextFormatter> {
public:
    ~PagerTextFormatter() override;
    // `text` is what the tag of minor 10 shows; a page's link is linkPrefix and its start point.
    virtual void Configure(WqClass& page, std::shared_ptr<Feature> pagerFeature, PageData& pageData,
                           std::string_view text, std::string_view linkPrefix);
    std::string FormatText(long textId, std::string_view text, EmbedParam& paramObj) override;
    std::string ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) override;
    void ShutDown() override;
    virtual bool IsBuilt(std::string_view member) const {
        (void)member;
        return true;
    }

private:
    IParentTextFormatter& GetParentFormatter() const;
    std::string GetPageNumberLinks();
    std::string GetPreviousLink(bool image);
    std::string GetNextLink(bool image);
    std::string GetPreviousNextLinkHtml(bool image, const std::string& url, const std::string& text,
                                        const std::string& imageUrl);
    std::string GetImageLinkHtml(const std::string& url, const std::string& text, const std::string& imageUrl);
    std::string GetTextLinkHtml(const std::string& url, const std::string& text);
    std::string GetPageUrl(long pageNumber) const;
    std::string Setting(std::string_view name) const;
    std::string StyleSheet() const;

    std::shared_ptr<Feature> feature_;
    std::unique_ptr<PageData> pageData_;
    std::string content_;
    std::string linkPrefix_;
};

} // namespace wq::page
