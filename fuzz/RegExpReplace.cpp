// VBScript regular expressions: the replacement expansion ($1..$99, $&, $`, $', $$) and the match walk on any text
// and replacement, against a table of patterns or a pattern from the input. The first byte picks the flags and
// the pattern; the rest is up to three parts split at NUL: replacement, text (and pattern, when the input gives
// one). Bad patterns raise 5017 and text that is not UTF-8 raises 5; nothing else may go wrong.

#include "fuzz/Require.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"
#include "platform/regexp/RegExp.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using wq::fuzz::Require;
using wq::platform::RegExp;

namespace {

constexpr std::string_view kPatterns[] = {
    "(a)(b)?(c)",
    "(\\d+)",
    "",
    "x*",
    "^",
    "$",
    "(((((((((((a)))))))))))",
    "\\b",
    "[\\s\\S]",
    "(.)(.)(.)(.)(.)(.)(.)(.)(.)(.)(.)(.)",
    "(\\w+)@(\\w+)\\.com",
    "\\r?\\n",
    "(?:ab|a)*?c",
    "[^a-z]+",
    "(a|)+",
};
constexpr std::size_t kTableSize = sizeof kPatterns / sizeof kPatterns[0];

std::string_view NextPart(std::string_view& rest) {
    const auto nul = rest.find('\0');
    const std::string_view part = rest.substr(0, nul);
    rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
    return part;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const unsigned choice = data[0];
    std::string_view rest = wq::fuzz::Text(data + 1, size - 1);
    const std::string_view replacement = NextPart(rest);
    const std::string_view text = NextPart(rest);
    const std::size_t pick = choice >> 3;
    const std::string_view pattern = pick < kTableSize ? kPatterns[pick] : NextPart(rest);

    RegExp regExp;
    regExp.Pattern(pattern);
    regExp.Global((choice & 1) != 0);
    regExp.IgnoreCase((choice & 2) != 0);
    regExp.MultiLine((choice & 4) != 0);
    try {
        regExp.Replace(text, replacement);
        const auto matches = regExp.Execute(text);
        for (long i = 0; i < matches.Count(); ++i) {
            const auto& match = matches.Item(i);
            Require(wq::platform::Mid(text, match.FirstIndex() + 1, match.Length()) == match.Value(),
                    "a match's value is the text at its index and length");
            for (long g = 0; g < match.SubMatchCount(); ++g) {
                match.SubMatches(g);
            }
        }
    } catch (const wq::Error& e) {
        Require(e.Number() == wq::ErrorNumber::RegExpSyntax || e.Number() == wq::ErrorNumber::InvalidProcedureCall,
                "only a bad pattern, a runaway search or bad text raises");
    }
    return 0;
}
