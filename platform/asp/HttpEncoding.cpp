/*
 * Turns text into the URL and HTML forms a page writes and takes urlencoded text apart again. The
 * two encoders build a new string, URLEncode byte by byte and HTMLEncode code point by code point,
 * because its numeric references need whole characters. ParseUrlEncoded cuts the raw text into
 * fields, sends each name and value through URLDecode and moves the results into the caller's
 * collection.
 */
#include "platform/asp/HttpEncoding.h"

#include "platform/automation/Utf8.h"

namespace wq::platform::asp {
namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // The digits give 0 to 15, so -1 can't be mistaken for one and callers test for >= 0.
    return -1;
}

bool IsAsciiAlnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Decodes the code point at `i` and advances past it; an invalid sequence gives U+FFFD and
// advances one byte.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
    std::size_t length = 0;
    const auto cp = utf8::DecodeAt(s, i, length);
    i += cp ? length : 1;
    return cp.value_or(0xFFFD);
}

} // namespace

std::string URLEncode(std::string_view text) {
    std::string out;
    // The worst case is three output bytes for one input byte, so the string never grows again in
    // the loop.
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        // Unsigned, because a plain char may be negative from 0x80 up and would then index outside
        // HexDigits. The byte 0xC3 gives 12 and 3, so "%C3".
        const auto c = static_cast<unsigned char>(ch);
        if (IsAsciiAlnum(c)) {
            out += ch;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += HexDigits[c >> 4];
            out += HexDigits[c & 0x0F];
        }
    }
    return out;
}

std::string HTMLEncode(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t cp = NextCodePoint(text, i);
        switch (cp) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            // An invalid byte arrives here as U+FFFD and so leaves as a numeric reference, never
            // as the raw byte.
            if (cp >= 0xA0) {
                out += "&#" + std::to_string(static_cast<unsigned long>(cp)) + ";";
            } else {
                out += text.substr(start, i - start); // the character as it came (U+0080..U+009F take two bytes)
            }
        }
    }
    return out;
}

std::string URLDecode(std::string_view text) {
    // Most texts (cookie values, names) hold nothing to decode: copied whole, and from the first '+' or '%' on
    // decoded one character at a time.
    const std::size_t first = text.find_first_of("+%");
    if (first == std::string_view::npos) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    out.append(text.substr(0, first));
    for (std::size_t i = first; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

void ParseUrlEncoded(std::string_view text, RequestCollection& collection) {
    std::size_t start = 0;
    // The last field sets end to the text's size and start to one more, which ends the loop. An
    // empty text makes one pass with an empty field and adds nothing.
    while (start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view field = text.substr(start, end - start);
        if (!field.empty()) {
            const std::size_t eq = field.find('=');
            // The field is split before it is decoded, so an encoded "%26" or "%3D" stays part of
            // its name or value. Only the first "=" splits: "a=b=c" gives the name "a" and the
            // value "b=c". Without "=", eq is npos and the name is the whole field.
            const std::string name = URLDecode(field.substr(0, eq));
            std::string value = eq == std::string_view::npos ? std::string() : URLDecode(field.substr(eq + 1));
            if (!name.empty())
                collection.AddValue(name, std::move(value));
        }
        start = end + 1;
    }
}

} // namespace wq::platform::asp
