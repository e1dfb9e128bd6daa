/*
 * Picks the form of an XPath string literal by which quotation characters the text holds, and
 * builds a concat() only for a text with both.
 */
#include "platform/xml/XPathLiteral.h"

namespace wq::platform {

std::string XPathLiteral(std::string_view text) {
    if (text.find('\'') == std::string_view::npos)
        return "'" + std::string(text) + "'";
    if (text.find('"') == std::string_view::npos)
        return "\"" + std::string(text) + "\"";
    // Both kinds: runs without quotation marks in apostrophes, each quotation mark on its own in apostrophes.
    std::string out = "concat(";
    bool first = true;
    auto add = [&](std::string_view piece) {
        if (!first)
            out += ", ";
        first = false;
        out += piece;
    };
    std::size_t start = 0;
    // The text a'b"c gives concat("a'b", '"', "c"). A text with both kinds yields at least two
    // pieces, as concat() requires.
    while (start <= text.size()) {
        const std::size_t quote = text.find('"', start);
        const std::size_t end = quote == std::string_view::npos ? text.size() : quote;
        if (end > start)
            add("\"" + std::string(text.substr(start, end - start)) + "\"");
        if (quote == std::string_view::npos)
            break;
        add("'\"'");
        start = quote + 1;
    }
    out += ")";
    return out;
}

} // namespace wq::platform
