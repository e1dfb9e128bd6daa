/*
 * Encodes UTF-8 text for HTML and for addresses with no web server behind it; both methods work
 * from their argument alone, HTMLEncode character by character and UrlEncode byte by byte.
 */
#include "page/consumer/BackgroundScriptingContext.h"

#include "platform/automation/Utf8.h"

namespace wq::page {

std::string BackgroundScriptingContext::HTMLEncode(std::string_view text) const {
    std::string out;
    out.reserve(text.size());
    std::size_t offset = 0;
    while (offset < text.size()) {
        const std::size_t start = offset;
        // Decode moves offset past the character it reads, so start is kept for copying a plain
        // character's own bytes below. The two bytes of "é" come out as one "&#233;".
        const char32_t cp = platform::utf8::Decode(text, offset);
        switch (cp) {
        case U' ':
            out += "&nbsp;";
            break;
        case U'"':
            out += "&quot;";
            break;
        case U'&':
            out += "&amp;";
            break;
        case U'<':
            out += "&lt;";
            break;
        case U'>':
            out += "&gt;";
            break;
        default:
            if (cp < 32 || cp >= 128) {
                out += "&#" + std::to_string(static_cast<unsigned long>(cp)) + ";";
            } else {
                out.append(text.substr(start, offset - start));
            }
        }
    }
    return out;
}

std::string BackgroundScriptingContext::UrlEncode(std::string_view text) const {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Without the unsigned cast a byte from 128 up could be negative where char is signed, and
        // the shift below would index outside kHex. "é" is the bytes C3 A9 and gives "%C3%A9".
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9');
        if (byte == ' ') {
            out += '+';
        } else if (plain) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

} // namespace wq::page
