// Compares two ways of running one compiled pattern, PCRE2's JIT and its interpreter, which must
// give the same groups and the same errors. Describe turns a search result into text so that whole
// results can be compared at once. The macro picks PCRE2's 8-bit functions and has to be defined
// before pcre2.h is included.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "platform/regexp/CompiledPattern.h"
#include "platform/automation/Error.h"

#include <gtest/gtest.h>
#include <pcre2.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using wq::platform::CompiledPattern;

namespace {

// Returns 0 when nothing was raised; an exception of another type passes through and fails the
// test.
long ErrorNumberOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const wq::Error& e) {
        return e.Number();
    }
    return 0;
}

bool PcreHasJit() {
    std::uint32_t jit = 0;
    return pcre2_config(PCRE2_CONFIG_JIT, &jit) >= 0 && jit == 1;
}

// The first match at or after `start`, as "[start,end)" byte offsets of each group ("-" for no part), or "none".
std::string Describe(const CompiledPattern& re, std::string_view text, std::size_t start, bool checked) {
    const auto m = re.Search(text, start, checked);
    if (!m)
        return "none";
    std::string out;
    // Group 0 is the whole match and GroupCount leaves it out, hence the "<=".
    for (std::uint32_t g = 0; g <= m.GroupCount(); ++g) {
        if (m.Matched(g))
            out += "[" + std::to_string(m.Start(g)) + "," + std::to_string(m.End(g)) + ")";
        else
            out += "-";
    }
    return out;
}

} // namespace

TEST(CompiledPattern, UsesTheJitWhenPcreHasOne) {
    // Whether there is a JIT depends on how PCRE2 was built, so the expected value is asked of the
    // library.
    EXPECT_EQ(CompiledPattern("a+b", 0).IsJitCompiled(), PcreHasJit());
    EXPECT_FALSE(CompiledPattern("a+b", 0, false).IsJitCompiled());
}

// The JIT entry (with the layer's own UTF-8 check) and PCRE2's interpreter must agree on every search.
TEST(CompiledPattern, JitAndInterpreterAgree) {
    struct Case {
        const char* pattern;
        unsigned flags;
        std::string text;
        std::size_t start;
    } cases[] = {
        {"(a)|(b)(x*)", 0, "zzb", 0},
        {"^b", CompiledPattern::MultiLine, "a\r\nb", 0},
        {"^b", 0, "a\r\nb", 0},
        {"a$", 0, "a\n", 0},
        {"a$", CompiledPattern::MultiLine, "a\rb", 0},
        {"\xC3\xA9+", CompiledPattern::IgnoreCase, "x\xC3\x89\xC3\xA9y", 0},
        {"\\w+", 0, "\xC3\xA9t\xC3\xA9 ab", 0},
        {"(?<=a)b", 0, "ab", 1}, // a look-behind sees the text before the start
        {"x*", 0, "a\xC3\xA9", 1},
        {"\\d", 0, "abc", 0},
    };
    for (const auto& c : cases) {
        const CompiledPattern jit(c.pattern, c.flags);
        const CompiledPattern interpreter(c.pattern, c.flags, false);
        // The flag must make no difference to the result on valid text.
        for (bool checked : {false, true}) {
            EXPECT_EQ(Describe(jit, c.text, c.start, checked), Describe(interpreter, c.text, c.start, checked))
                << c.pattern << " on " << c.text << " from " << c.start;
        }
    }
    // Agreement alone would also hold if both were wrong, so one result is spelled out: "b"
    // matches at byte 2, group 1 took no part, group 2 is the "b", and group 3 matched nothing at
    // 3.
    EXPECT_EQ(Describe(CompiledPattern("(a)|(b)(x*)", 0), "zzb", 0, false), "[2,3)-[2,3)[3,3)");
}

TEST(CompiledPattern, BothEnginesRaiseForBadTextAndRunawaySearches) {
    // The nested "+" can split 40 letters in 2^39 ways, and the final "b" makes "$" fail for each,
    // so only a limit ends the search.
    const std::string runaway = std::string(40, 'a') + "b";
    for (bool jit : {true, false}) {
        // The byte C3 needs a continuation byte and "(" is none. The error is due even though "b"
        // would match before the bad byte.
        EXPECT_EQ(ErrorNumberOf([&] { CompiledPattern("b", 0, jit).Search("ab\xC3(", 0, false); }), 5) << jit;
        EXPECT_EQ(ErrorNumberOf([&] { CompiledPattern("(a+)+$", 0, jit).Search(runaway, 0, false); }), 5017) << jit;
    }
}
