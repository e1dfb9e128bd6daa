/*
 * Turns the CSS attributes of one style tag into a script array literal. A caller runs Init, feeds
 * the attributes to ParseTagAttributes, then takes the text from GetJsArgs; the values stay in the
 * object until the next Init. Sizes go through ParsePixels and offsets through Offset, and text
 * that these cannot read counts as 0. The arrow image source is the one free text, so
 * JsStringEscape prepares it for its quotes.
 */
#include "core/layouts/FlyoutNavClass.h"

#include <cstdint>

namespace wq {

namespace {

// The order is shared with box_: slot i holds the value of name i, and GetJsArgs cuts the slots
// into 0-3 border, 4-7 padding and 8-11 margin.
constexpr const char* kBoxNames[] = {"border-top",  "border-bottom",  "border-left",  "border-right",
                                     "padding-top", "padding-bottom", "padding-left", "padding-right",
                                     "margin-top",  "margin-bottom",  "margin-left",  "margin-right"};

std::string Number(long value) {
    return std::to_string(value);
}

// A whole number once every "px" is taken out; anything else counts 0.
long Offset(std::string_view value) {
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // At the last character substr yields a single character, so the test fails without
        // reading past the end. "-5px" leaves "-5" and gives -5; "1.5px" leaves "1.5" and gives 0.
        if (value.substr(i, 2) == "px") {
            ++i;
            continue;
        }
        text += value[i];
    }
    // Nine digits keep std::stol within a 32-bit long, and the test spares it text on which it
    // would throw.
    static const platform::RegExp whole = [] {
        platform::RegExp re;
        re.Pattern(R"(^\s*-?\d{1,9}\s*$)");
        return re;
    }();
    return whole.Test(text) ? std::stol(text) : 0;
}

} // namespace

std::string JsStringEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\'':
            out += "\\'";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '<':
            out += "\\u003C";
            break;
        default:
            // U+2028 and U+2029 are E2 80 A8 and E2 80 A9 in UTF-8.
            if (static_cast<unsigned char>(c) == 0xE2 && i + 2 < text.size() &&
                static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
                out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                i += 2;
            } else {
                // Other sequences that start with E2, such as the euro sign E2 82 AC, pass through
                // byte by byte.
                out += c;
            }
        }
    }
    return out;
}

void FlyoutNavClass::Init(long kind) {
    kind_ = kind;
    box_.fill(0);
    arrowSource_ = "../v/images/RightArrow.gif";
    arrowWidth_ = 4;
    arrowHeight_ = 7;
    width_ = 0;
    offsetX_ = 0;
    offsetY_ = 0;
}

long FlyoutNavClass::ParsePixels(std::string_view value) {
    if (!pixelsReady_) {
        // A number counts only as a whole word with an optional "px": "solid 12px" gives 12, while
        // "-3px", "1.5px" and "2em" find no match and give 0.
        pixels_.Pattern(R"((?:^|\s)(\d+?)(?:px)?(?:\s|$))");
        pixelsReady_ = true;
    }
    const auto matches = pixels_.Execute(value);
    if (matches.Count() == 0) {
        return 0;
    }
    const std::string digits = matches.Item(0).SubMatchText(0);
    return digits.size() <= 9 ? std::stol(digits) : 0;
}

void FlyoutNavClass::ParseTagAttributes(std::string_view name, std::string_view value) {
    for (std::size_t i = 0; i < box_.size(); ++i) {
        if (name == kBoxNames[i]) {
            box_[i] = ParsePixels(value);
            return;
        }
    }
    if (name == "arr-width") {
        arrowWidth_ = ParsePixels(value);
    } else if (name == "arr-height") {
        arrowHeight_ = ParsePixels(value);
    } else if (name == "width") {
        width_ = ParsePixels(value);
    } else if (name == "arr-src") {
        // "url('img/a.gif')" and a bare "img/a.gif" both yield img/a.gif, as the wrapper and its
        // single quotes lie outside the captured group.
        static const platform::RegExp url = [] {
            platform::RegExp re;
            re.Pattern(R"(^(?:url\('?)?([^\)']*)'?\)?$)");
            return re;
        }();
        arrowSource_ = url.Replace(value, "$1");
    } else if (name == "offset-x") {
        offsetX_ = Offset(value);
    } else if (name == "offset-y") {
        offsetY_ = Offset(value);
    }
}

std::string FlyoutNavClass::GetJsArgs() const {
    auto list = [&](std::size_t from, std::size_t count) {
        std::string text;
        for (std::size_t i = from; i < from + count; ++i) {
            text += (i == from ? "" : ",") + Number(box_[i]);
        }
        return text;
    };
    // The holder form leaves out margins, arrow and width even if they were parsed.
    if (kind_ != 0) {
        return "[" + std::string(vertical_ ? "1" : "0") + "," + Number(placement_) + "," + Number(offsetX_) + "," +
               Number(offsetY_) + "," + list(0, 4) + "," + list(4, 4) + "]";
    }
    return "[" + list(0, 4) + "," + list(4, 4) + "," + list(8, 4) + ",\"" + JsStringEscape(arrowSource_) + "\"," +
           Number(arrowWidth_) + "," + Number(arrowHeight_) + "," + Number(width_) + "]";
}

} // namespace wq
