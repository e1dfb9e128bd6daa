/*
 * Renders a chain of nested blocks as two strings, one to stand before the page body and one after
 * it. BuildHtml works on the inner block first, because the width that block answers becomes the
 * width of this block's centre cell. It then puts the inner strings inside its own cells,
 * mirroring the order in the closing string so that the tags pair up. OpenHtml and CloseHtml hold
 * nothing useful before BuildHtml has run.
 */
#include "page/layout/LayoutBlock.h"

#include "page/layout/LayoutThickness.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"

namespace wq::page {

namespace {

// A numeric size is taken as pixels.
std::string WithPixels(std::string_view size) {
    // "177" becomes "177px"; "177px" and "100%" are not numeric and stay as they are.
    std::string value(size);
    if (platform::IsNumeric(platform::Variant(value))) {
        value += "px";
    }
    return value;
}

} // namespace

void LayoutBlock::Configure(WqClass* page, bool isSide) {
    page_ = page;
    isSide_ = isSide;
}

std::string LayoutBlock::BuildHtml(std::string_view width, std::string_view height) {
    std::string open;
    std::string close;
    for (const auto& content : before_) {
        open += GetCellHtml(content);
    }
    for (const auto& content : after_) {
        close = GetCellHtml(content) + close;
    }
    std::string innerWidth(width);
    std::string innerOpen;
    std::string innerClose;
    if (inner_) {
        innerWidth = inner_->BuildHtml(width, height);
        innerOpen = inner_->OpenHtml();
        innerClose = inner_->CloseHtml();
    }
    const std::string total = TotalWidth(innerWidth);
    open += GetOpenTag(innerWidth, "") + innerOpen;
    close = innerClose + GetCloseTag() + close;
    // Table cells need a row around them, so the table goes in front of everything gathered so
    // far, the cells before the centre included.
    if (isSide_) {
        open = "<table cellpadding=\"0\" cellspacing=\"0\" style=\"border: none; width: " +
               (total.empty() ? std::string("100%") : total) + ";\"><tr>" + open;
        close += "</tr></table>";
    }
    openHtml_ = std::move(open);
    closeHtml_ = std::move(close);
    return total;
}

std::string LayoutBlock::TotalWidth(std::string_view innerWidth) const {
    LayoutThickness thickness;
    if (!thickness.Add(innerWidth)) {
        return {};
    }
    // One width that cannot be added empties the whole total. With an inner width of 600px and a
    // 177px element, a side block totals 777 pixels and a stacked one 600.
    bool added = true;
    for (const auto* list : {&before_, &after_}) {
        for (const auto& content : *list) {
            added = thickness.Add(content.Width()) && added;
        }
    }
    if (!added) {
        return {};
    }
    std::string total = isSide_ ? thickness.Sum() : thickness.Max();
    // A percentage depends on the box around it, so it is not passed outwards as a width.
    if (total.find('%') != std::string::npos) {
        total.clear();
    }
    return total;
}

std::string LayoutBlock::GetCellHtml(const LayoutContent& content) const {
    return GetOpenTag(content.Width(), content.Height()) + content.Html() + GetCloseTag();
}

std::string LayoutBlock::GetOpenTag(std::string_view width, std::string_view height) const {
    return (isSide_ ? "<td" : "<div") + GetStyleAttribute(width, height) + ">";
}

std::string LayoutBlock::GetCloseTag() const {
    return isSide_ ? "</td>" : "</div>";
}

// In a stacked block the sizes are left out of the html; there the widths count only in
// TotalWidth.
std::string LayoutBlock::GetStyleAttribute(std::string_view width, std::string_view height) const {
    std::string style;
    if (isSide_) {
        if (!height.empty()) {
            style += " height: " + WithPixels(height) + ";";
        }
        if (!width.empty()) {
            style += " width: " + WithPixels(width) + ";";
        }
        style += " vertical-align: top;";
    }
    if (page_ && page_->wqRequest("borders") == "1") {
        style += " border: dashed 1px red;";
    }
    style = platform::Trim(style);
    return style.empty() ? std::string() : " style=\"" + style + "\"";
}

void LayoutBlock::ShutDown() {
    page_ = nullptr;
    if (inner_) {
        inner_->ShutDown();
        inner_.reset();
    }
    before_.clear();
    after_.clear();
}

} // namespace wq::page
