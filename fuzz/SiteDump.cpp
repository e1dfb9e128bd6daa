// The checked reader of site archives' dumps: any statement text is refused or gives its columns, and an accepted
// one holds nothing outside strings that could end it, comment it or reach another database; any row line that
// splits comes back from its fields' escapes as the same fields, and any value survives its escape.

#include "core/sites/SiteDump.h"
#include "fuzz/Require.h"

#include <cstddef>
#include <cstdint>
#include <string>

using wq::fuzz::Require;

namespace {

// The statement's text outside its string literals and quoted names.
std::string Outside(std::string_view text) {
    std::string outside;
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == '\\' && quote == '\'') {
                ++i;
            } else if (c == quote) {
                quote = 0;
            }
            continue;
        }
        if (c == '\'' || c == '`') {
            quote = c;
            continue;
        }
        outside += c;
    }
    return outside;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = wq::fuzz::Text(data, size);
    try {
        const auto columns = wq::SiteDump::CheckCreateTable(text, "t");
        Require(!columns.empty(), "an accepted statement has a column");
        for (const auto& column : columns) {
            Require(wq::SiteDump::IsDumpName(column.name), "accepted column names are dump names");
        }
        const std::string outside = Outside(text);
        for (const char* forbidden : {";", "/*", "--", "#", "\""}) {
            Require(outside.find(forbidden) == std::string::npos, "an accepted statement is one plain statement");
        }
    } catch (const wq::SiteDumpRefused&) {
    }

    try {
        const auto fields = wq::SiteDump::SplitLine(text);
        std::string line;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            line += (i ? "\t" : "") + wq::SiteDump::EscapeField(fields[i]);
        }
        Require(wq::SiteDump::SplitLine(line) == fields, "a row line comes back from its fields");
    } catch (const wq::SiteDumpRefused&) {
    }
    const auto again = wq::SiteDump::SplitLine(wq::SiteDump::EscapeField(std::string_view(text)));
    Require(again.size() == 1 && again.front() == std::string(text), "every value survives its escape");
    return 0;
}
