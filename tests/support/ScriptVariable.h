#pragma once
// The value of a script variable a page writes with Common::JsVar ("var name = \"...\";"), read back from the page's
// html with its escapes undone: "<"+"" back to "<", \n and \r back to line breaks, any other escaped character as
// itself. "" where the page has no such variable.

#include <cstddef>
#include <string>
#include <string_view>

namespace wq::test {

inline std::string ScriptVariable(const std::string& html, std::string_view name) {
    const std::string start = "var " + std::string(name) + " = \"";
    const auto from = html.find(start);
    if (from == std::string::npos) {
        return {};
    }
    std::string out;
    for (std::size_t i = from + start.size(); i < html.size(); ++i) {
        if (html.compare(i, 4, "<\"+\"") == 0) {
            out += '<';
            i += 3;
        } else if (html[i] == '\\' && i + 1 < html.size()) {
            const char next = html[++i];
            out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        } else if (html[i] == '"') {
            break;
        } else {
            out += html[i];
        }
    }
    return out;
}

} // namespace wq::test
