#pragma once
// One block of the current layout rendering: elements stacked above and below a centre (div elements), or placed
// left and right of it (cells of one table row), the centre holding the next block inwards and the innermost centre
// the page body. The elements before the centre are written in the order they were added; those after it in
// reverse, so the one added last stands next to the centre.
//
// BuildHtml builds this block's and its inner blocks' opening and closing html and answers the block's total width:
// the sum (side block) or the largest (stacked block) of the inner width and the contents' widths when all of them
// are lengths of one unit, else "" (the side table then takes "100%"). ShutDown releases the chain.

#include "page/layout/LayoutContent.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wq::page {

class WqClass;

class LayoutBlock {
public:
    // The page object gives the request value "borders" ("1" outlines every layout cell for debugging).
    void Configure(WqClass* page, bool isSide);
    bool IsSide() const noexcept { return isSide_; }
    // The block nested in the centre (owned by this one).
    void Inner(std::unique_ptr<LayoutBlock> inner) { inner_ = std::move(inner); }
    LayoutBlock* Inner() const noexcept { return inner_.get(); }
    void AddBefore(LayoutContent content) { before_.push_back(std::move(content)); }
    void AddAfter(LayoutContent content) { after_.push_back(std::move(content)); }

    // The total width (see above); the height is empty in use.
    std::string BuildHtml(std::string_view width, std::string_view height);
    const std::string& OpenHtml() const noexcept { return openHtml_; }
    const std::string& CloseHtml() const noexcept { return closeHtml_; }

    void ShutDown();

private:
    std::string GetCellHtml(const LayoutContent& content) const;
    std::string GetOpenTag(std::string_view width, std::string_view height) const;
    std::string GetCloseTag() const;
    std::string GetStyleAttribute(std::string_view width, std::string_view height) const;
    std::string TotalWidth(std::string_view innerWidth) const;

    WqClass* page_ = nullptr;
    bool isSide_ = false;
    std::vector<LayoutContent> before_;
    std::vector<LayoutContent> after_;
    std::unique_ptr<LayoutBlock> inner_;
    std::string openHtml_;
    std::string closeHtml_;
};

} // namespace wq::page
