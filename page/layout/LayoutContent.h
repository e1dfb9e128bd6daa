#pragma once
// One layout element placed in a layout block: its width as stored ("177px", "100%" or empty), a height (the
// current rendering always passes an empty one) and its html with the zones expanded.

#include <string>
#include <utility>

namespace wq::page {

class LayoutContent {
public:
    void Configure(std::string width, std::string height, std::string html) {
        width_ = std::move(width);
        height_ = std::move(height);
        html_ = std::move(html);
    }
    const std::string& Width() const noexcept { return width_; }
    const std::string& Height() const noexcept { return height_; }
    const std::string& Html() const noexcept { return html_; }

private:
    std::string width_;
    std::string height_;
    std::string html_;
};

} // namespace wq::page
