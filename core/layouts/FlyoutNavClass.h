#pragma once
// The parameters of one fly-out style tag while the fly-out script parameters are built: box
// sizes, margins, arrow image and width of a link tag, or box sizes, direction, placement and
// offsets of a holder tag, read from the tag's CSS attributes. One object serves every tag of a
// build (Init between tags). The entry texts are script array literals; the arrow image source is
// written as an escaped string literal.

#include "platform/regexp/RegExp.h"

#include <array>
#include <string>
#include <string_view>

namespace wq {

// The text as the body of a double-quoted script string: backslash, both quotes, CR, LF, "<" and
// the two Unicode line separators escaped, so that it can neither end the string nor the script.
std::string JsStringEscape(std::string_view text);

class FlyoutNavClass {
public:
    // Starts a tag: kind 1 a holder tag, 0 a link tag. Box values, offsets and width 0, the arrow
    // "../v/images/RightArrow.gif" of 4 by 7. The vertical flag and placement are kept.
    void Init(long kind);
    // One CSS attribute of the current tag (names compared exactly); other names are ignored.
    void ParseTagAttributes(std::string_view name, std::string_view value);
    // The entry of the current tag: the holder form for kind 1, else the link form.
    std::string GetJsArgs() const;

    bool Vertical() const noexcept { return vertical_; }
    void Vertical(bool value) noexcept { vertical_ = value; }
    long Placement() const noexcept { return placement_; }
    void Placement(long value) noexcept { placement_ = value; }

    // The first whole number of a CSS value ("1px solid #000" gives 1, "auto" 0).
    long ParsePixels(std::string_view value);

private:
    // border top, bottom, left, right; padding the same; margin the same
    std::array<long, 12> box_{};
    std::string arrowSource_;
    long arrowWidth_ = 4;
    long arrowHeight_ = 7;
    long width_ = 0;
    bool vertical_ = false;
    long placement_ = 0;
    long offsetX_ = 0;
    long offsetY_ = 0;
    long kind_ = 0;
    platform::RegExp pixels_;
    bool pixelsReady_ = false;
};

} // namespace wq
