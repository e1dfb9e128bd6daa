#include "platform/regexp/RegExp.h"

#include "platform/automation/Utf8.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using wq::platform::MatchCollection;
using wq::platform::RegExp;
using wq::platform::Variant;
namespace utf8 = wq::platform::utf8;

namespace {

struct Options {
    bool global = false;
    bool ignoreCase = false;
    bool multiLine = false;
};

RegExp Make(std::string pattern, Options options = {}) {
    RegExp re;
    re.Pattern(std::move(pattern));
    re.Global(options.global);
    re.IgnoreCase(options.ignoreCase);
    re.MultiLine(options.multiLine);
    return re;
}

constexpr Options Global{true, false, false};
constexpr Options MultiLineGlobal{true, false, true};

// VB's Mid over code points (1-based start), as the system's string helpers count.
std::string Mid(std::string_view s, long start, long length) {
    const std::size_t from = utf8::ByteOffset(s, static_cast<std::size_t>(start - 1));
    const std::size_t to = utf8::ByteOffset(s, static_cast<std::size_t>(start - 1 + length));
    return std::string(s.substr(from, to - from));
}

std::vector<long> FirstIndexes(const MatchCollection& matches) {
    std::vector<long> result;
    for (const auto& m : matches)
        result.push_back(m.FirstIndex());
    return result;
}

long ErrorNumberOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const wq::Error& e) {
        return e.Number();
    }
    return 0;
}

} // namespace

// Rule 1: the dialect's anchors, dot, classes and case folding.
TEST(RegExpDialect, Test) {
    struct Case {
        const char* pattern;
        Options options;
        const char* text;
        bool matches;
    } cases[] = {
        {"a$", {}, "a", true},
        {"a$", {}, "a\n", false}, // "$" only at the very end
        {"a$", {}, "a\r\n", false},
        {"^b", {}, "a\r\nb", false},
        {"^b", {false, false, true}, "a\r\nb", true},
        {"^b", {false, false, true}, "a\rb", true}, // a lone CR ends a line too
        {"^b", {false, false, true}, "a\nb", true},
        {"a$", {false, false, true}, "a\rb", true},
        {"a$", {false, false, true}, "a\r\nb", true},
        {"a.b", {}, "a\nb", false},
        {"a.b", {}, "a\rb", false},
        {"a.b",
         {},
         "a\xC3\xA9"
         "b",
         true},                           // "." takes a whole "é"
        {"^\\w$", {}, "\xC3\xA9", false}, // "é" is no word character
        {"^\\w$", {true, true, false}, "\xC3\x89", false},
        {"\\d", {}, "\xD9\xA3", false},  // ARABIC-INDIC DIGIT THREE
        {"\\s", {}, "\xC2\xA0", false},  // no-break space
        {"a\\b", {}, "a\xC3\xA9", true}, // "é" is not a word character, so a boundary follows "a"
        {"abc", {}, "ABC", false},
        {"abc", {false, true, false}, "xABCx", true},
        {"\xC3\xA9t\xC3\xA9", {false, true, false}, "\xC3\x89T\xC3\x89", true},
        // ECMAScript escapes: "\uhhhh" is a character, "\x" takes exactly two hexadecimal digits.
        {"^\\u00e9t\\u00C9$", {}, "\xC3\xA9t\xC3\x89", true},
        {"^\\x41\\x4$", {}, "Ax4", true},
        // A back reference to a group that took no part matches "".
        {"^(a)?b\\1$", {}, "b", true},
        {"^(a)?b\\1$", {}, "aba", true},
        {"^(a)?b\\1$", {}, "ab", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Make(c.pattern, c.options).Test(c.text), c.matches)
            << c.pattern << " on \"" << c.text << "\" ignoreCase=" << c.options.ignoreCase
            << " multiLine=" << c.options.multiLine;
    }
}

TEST(RegExpDialect, MultiLineLinesOfCrLfText) {
    const std::string text = "one\r\ntwo\r\nthree";
    const auto matches = Make("^\\w+$", MultiLineGlobal).Execute(text);
    ASSERT_EQ(matches.Count(), 3);
    EXPECT_EQ(FirstIndexes(matches), (std::vector<long>{0, 5, 10}));
    EXPECT_EQ(matches.Item(1).Value(), "two");
    EXPECT_EQ(Make("$", Global).Replace("a\nb\n", "#"), "a\nb\n#");
}

TEST(RegExpDialect, MultiLineCrLfIsOneLineEnd) {
    struct Case {
        const char* pattern;
        const char* text;
        const char* expected;
    } cases[] = {
        // Every line is marked once, empty lines too, and no mark splits a CR LF.
        {"^", "a\r\n\r\nb", "> a\r\n> \r\n> b"},
        {"^", "a\r\rb\n\nc", "> a\r> \r> b\n> \n> c"},
        {"$", "a\r\n\r\nb", "a> \r\n> \r\nb> "},
        {"$", "a\rb\nc", "a> \rb> \nc> "},
        {"^$", "a\r\n\r\n\r\nb", "a\r\n> \r\n> \r\nb"},
        // A pattern that names LF itself steps one character at a time, so the LF is still found.
        {"\\n*", "a\r\nb", "> a> \r> > b> "},
        {"\\r?$", "a\r\nb", "a> > \nb> "}, // "\r" before the LF's "$", then that "$" itself, as in JScript
    };
    for (const auto& c : cases)
        EXPECT_EQ(Make(c.pattern, MultiLineGlobal).Replace(c.text, "> "), c.expected) << c.pattern << " on " << c.text;
    EXPECT_EQ(FirstIndexes(Make("^$", MultiLineGlobal).Execute("a\r\n\r\nb")), (std::vector<long>{3}));
    // Without MultiLine a CR LF is two characters like any others.
    EXPECT_EQ(Make("x*", Global).Replace("a\r\nb", "-"), "-a-\r-\n-b-");
}

// Rule 2: the layer expands the replacement itself.
TEST(RegExpReplace, ExpandsReferences) {
    struct Case {
        const char* replacement;
        const char* expected;
    } cases[] = {
        {"$1", "a 12 b"},
        {"$2$1", "a 3412 b"},
        {"$112$2", "a 121234 b"}, // no group 11: group 1, "12", group 2
        {"$&!", "a 12-34! b"},
        {"[$`]", "a [a ] b"},
        {"[$']", "a [ b] b"},
        {"$$1", "a $1 b"},
        {"$$$$", "a $$ b"},
        {"<$3>", "a <> b"}, // group 3 took no part
        {"$4", "a $4 b"},   // no group 4
        {"$0", "a $0 b"},
        {"$01", "a 12 b"},
        {"$10", "a 120 b"}, // no group 10: group 1, then "0"
        {"$05", "a $05 b"},
        {"$", "a $ b"},
        {"$x$", "a $x$ b"},
        {"\xE2\x82\xAC$1", "a \xE2\x82\xAC"
                           "12 b"},
        {"", "a  b"},
    };
    const RegExp re = Make("(\\d+)-(\\d+)(x)?");
    for (const auto& c : cases)
        EXPECT_EQ(re.Replace("a 12-34 b", c.replacement), c.expected) << c.replacement;
}

TEST(RegExpReplace, TwoDigitGroupOnlyWhenThePatternHasIt) {
    const RegExp re = Make("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)");
    EXPECT_EQ(re.Replace("abcdefghijkl", "$12"), "l");
    EXPECT_EQ(re.Replace("abcdefghijkl", "$13"), "a3");
    EXPECT_EQ(re.Replace("abcdefghijkl", "$1$12$9"), "ali");
    // The system builds replacements as "$1" + id + "$2".
    EXPECT_EQ(Make("^(\\w+=)\\d+(;.*)$").Replace("id=7;rest", "$1" + std::to_string(112) + "$2"), "id=112;rest");
}

TEST(RegExpReplace, FirstMatchOnlyUnlessGlobal) {
    const char* pattern = "([\\(\\)\\[\\]\\+\\-\\?\\*\\{\\}])";
    EXPECT_EQ(Make(pattern).Replace("a+b(c)", "[$1]"), "a[+]b(c)");
    EXPECT_EQ(Make(pattern, Global).Replace("a+b(c)", "[$1]"), "a[+]b[(]c[)]");
    EXPECT_EQ(Make("^(.*;Database=wq_)([0-9]\\d*);$").Replace("Server=db;Uid=root;Database=wq_12;", "$1wendquill;"),
              "Server=db;Uid=root;Database=wq_wendquill;");
    EXPECT_EQ(Make("x").Replace("abc", "$1"), "abc"); // no match: the text unchanged
}

// Rule 3: a global walk over empty matches neither loops nor skips.
TEST(RegExpGlobalWalk, EmptyMatches) {
    struct Case {
        const char* pattern;
        const char* text;
        const char* replacement;
        const char* expected;
    } cases[] = {
        {"(?:,null)*$", "1,2,null,null", "", "1,2"},
        {"(?:,null)*$", "1,2,null,null", "X", "1,2XX"}, // the empty match at the end follows, as in JScript
        {"(?:,null)*$", "1,2", "X", "1,2X"},
        {"^(?:P&)*", "P&P&x=1", "", "x=1"},
        {"^(?:P&)*", "x=1&P&", "#", "#x=1&P&"},
        {"a*", "baaac", "-", "-b--c-"},
        {"x*", "a\xC3\xA9\xF0\x9F\x98\x80", "-", "-a-\xC3\xA9-\xF0\x9F\x98\x80-"},
        {"", "", "-", "-"},
        {"\\b", "ab cd", "|", "|ab| |cd|"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Make(c.pattern, Global).Replace(c.text, c.replacement), c.expected) << c.pattern << " on " << c.text;
}

TEST(RegExpGlobalWalk, ExecuteListsEmptyMatchesOnce) {
    const auto matches = Make("(?:,null)*$", Global).Execute("1,2,null,null");
    ASSERT_EQ(matches.Count(), 2);
    EXPECT_EQ(matches.Item(0).Value(), ",null,null");
    EXPECT_EQ(matches.Item(0).FirstIndex(), 3);
    EXPECT_EQ(matches.Item(1).Value(), "");
    EXPECT_EQ(matches.Item(1).FirstIndex(), 13);
    EXPECT_EQ(FirstIndexes(Make("x*", Global).Execute("a\xC3\xA9\xF0\x9F\x98\x80")), (std::vector<long>{0, 1, 2, 3}));
    EXPECT_EQ(Make("a*").Execute("baaac").Count(), 1); // not Global: the first match only
}

// Rule 4: positions and lengths count code points and can be handed to Mid.
TEST(RegExpPositions, CountCodePoints) {
    const std::string text = "Gr\xC3\xB6\xC3\x9F"
                             "e 12 f\xC3\xBCr \xF0\x9F\x98\x80 345";
    const auto matches = Make("\\d+", Global).Execute(text);
    ASSERT_EQ(matches.Count(), 2);
    EXPECT_EQ(FirstIndexes(matches), (std::vector<long>{6, 15}));
    for (const auto& m : matches)
        EXPECT_EQ(Mid(text, m.FirstIndex() + 1, m.Length()), m.Value());

    const auto wide = Make("\xC3\xB6+")
                          .Execute("a\xC3\xB6\xC3\xB6"
                                   "b");
    ASSERT_EQ(wide.Count(), 1);
    EXPECT_EQ(wide.Item(0).FirstIndex(), 1);
    EXPECT_EQ(wide.Item(0).Length(), 2);
}

TEST(RegExpPositions, LongTextManyMatches) {
    // Every position is counted on from the previous match, never from the start of the text.
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "\xC3\xA9"
                "ab" +
                std::to_string(i % 10) + ";";
    const auto matches = Make("\\d", Global).Execute(text);
    ASSERT_EQ(matches.Count(), 20000);
    for (long i : {0L, 1L, 9999L, 19999L}) {
        const auto& m = matches.Item(i);
        EXPECT_EQ(m.FirstIndex(), i * 5 + 3);
        EXPECT_EQ(Mid(text, m.FirstIndex() + 1, 1), std::to_string(i % 10));
    }
}

TEST(RegExpMatches, SubMatchesOfGroupsThatTookNoPart) {
    const auto matches = Make("(a)|(b)(x*)").Execute("b");
    ASSERT_EQ(matches.Count(), 1);
    const auto& m = matches.Item(0);
    EXPECT_EQ(m.SubMatchCount(), 3);
    EXPECT_TRUE(m.SubMatches(0).IsEmpty());
    EXPECT_EQ(m.SubMatchText(0), "");
    EXPECT_EQ(m.SubMatches(1), Variant("b"));
    EXPECT_EQ(m.SubMatches(2), Variant("")); // took part, matched nothing: a String, not Empty
    EXPECT_EQ(ErrorNumberOf([&] { m.SubMatches(3); }), 5);
    EXPECT_EQ(ErrorNumberOf([&] { m.SubMatchText(-1); }), 5);
    EXPECT_EQ(ErrorNumberOf([&] { matches.Item(1); }), 5);
}

TEST(RegExpMatches, NamesAndValuesOfAQueryString) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& m : Make("(?:^|&)([^=]+)=([^&]+)", Global).Execute("a=1&form_3.userid=12&b=x%20y"))
        pairs.emplace_back(m.SubMatchText(0), m.SubMatchText(1));
    EXPECT_EQ(pairs,
              (std::vector<std::pair<std::string, std::string>>{{"a", "1"}, {"form_3.userid", "12"}, {"b", "x%20y"}}));
}

TEST(RegExpObject, ChangingPatternOrFlagsTakesEffect) {
    RegExp re = Make("abc");
    EXPECT_FALSE(re.Test("ABC"));
    re.IgnoreCase(true);
    EXPECT_TRUE(re.Test("ABC"));
    re.Pattern("^b");
    EXPECT_FALSE(re.Test("a\nb"));
    re.MultiLine(true);
    EXPECT_TRUE(re.Test("a\nb"));
    EXPECT_FALSE(re.Global());
    re.MultiLine(false);
    EXPECT_FALSE(re.Test("a\nb"));
}

TEST(RegExpObject, PatternTextSurvivesSharingAndFlagChanges) {
    const std::string pattern = "^(\\w+)@(\\w+)\\.example$";
    Make(pattern, {false, true, false}).Test("x"); // this thread now holds the pattern compiled
    RegExp re;
    re.Pattern(pattern);
    EXPECT_EQ(re.Pattern(), pattern);
    re.IgnoreCase(true);
    EXPECT_TRUE(re.Test("Ann@Host.EXAMPLE"));
    re.IgnoreCase(false);
    EXPECT_FALSE(re.Test("Ann@Host.EXAMPLE"));
    EXPECT_EQ(re.Pattern(), pattern);
    re.Pattern(re.Pattern()); // its own text
    EXPECT_EQ(re.Pattern(), pattern);
    re.Pattern(re.Pattern().substr(1)); // a part of its own text
    EXPECT_EQ(re.Pattern(), pattern.substr(1));
    EXPECT_TRUE(re.Test("x ann@host.example"));
    re.Pattern("");
    EXPECT_EQ(re.Pattern(), "");
    EXPECT_TRUE(re.Test("anything"));
}

TEST(RegExpObject, OutlivesTheThreadThatCompiledItsPattern) {
    // Each thread keeps the patterns it used last; an object handed on keeps its own.
    std::unique_ptr<RegExp> re;
    std::thread([&] {
        re = std::make_unique<RegExp>(Make("(\\d+)-(\\d+)", Global));
        EXPECT_EQ(re->Replace("1-2 3-4", "$2-$1"), "2-1 4-3");
    }).join();
    EXPECT_EQ(re->Replace("5-6", "$2-$1"), "6-5");
    EXPECT_EQ(re->Pattern(), "(\\d+)-(\\d+)");
    re->IgnoreCase(true); // compiled again, from this thread
    EXPECT_EQ(re->Execute("7-8").Item(0).SubMatchText(1), "8");
}

TEST(RegExpObject, TravelsInAVariant) {
    auto re = std::make_shared<RegExp>();
    re->Pattern("^\\d+$");
    const Variant v{wq::platform::ObjectPtr(re)};
    ASSERT_NE(v.ObjectAs<RegExp>(), nullptr);
    EXPECT_TRUE(v.ObjectAs<RegExp>()->Test("42"));
}

// Rule 5: errors.
TEST(RegExpErrors, BadPatternRaises5017WithPcre2Message) {
    struct Case {
        const char* pattern;
        const char* message;
    } cases[] = {
        {"(a", "missing closing parenthesis"},
        {"[a", "missing terminating ] for character class"},
        {"a{2,1}", "numbers out of order in {} quantifier"},
        {"*a", "quantifier does not follow a repeatable item"},
        {"a\\C", "\\C"},
        {"a\xFF", "UTF-8 error"},
    };
    for (const auto& c : cases) {
        RegExp re;
        re.Pattern(c.pattern); // raises only on use, as VBScript does
        try {
            re.Test("a");
            ADD_FAILURE() << c.pattern << " compiled";
        } catch (const wq::Error& e) {
            EXPECT_EQ(e.Number(), 5017) << c.pattern;
            EXPECT_NE(e.Description().find(c.message), std::string::npos) << c.pattern << ": " << e.Description();
        }
        EXPECT_EQ(ErrorNumberOf([&] { re.Execute("a"); }), 5017);
        EXPECT_EQ(ErrorNumberOf([&] { re.Replace("a", "b"); }), 5017);
        re.Pattern("a"); // the object is usable again with a good pattern
        EXPECT_TRUE(re.Test("a"));
    }
}

TEST(RegExpErrors, RunawayPatternRaisesQuickly) {
    const RegExp re = Make("(a+)+$");
    const std::string text = std::string(64, 'a') + "b";
    const auto started = std::chrono::steady_clock::now();
    try {
        re.Test(text);
        ADD_FAILURE() << "the search finished";
    } catch (const wq::Error& e) {
        EXPECT_EQ(e.Number(), 5017);
        EXPECT_NE(e.Description().find("limit"), std::string::npos) << e.Description();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_FALSE(re.Test("aaab")); // a short near-miss is still answered
}

TEST(RegExpErrors, TextThatIsNotUtf8Raises5) {
    const std::string bad = "ab\xC3(cd";
    EXPECT_EQ(ErrorNumberOf([&] { Make("x").Test(bad); }), 5);
    EXPECT_EQ(ErrorNumberOf([&] { Make("b", Global).Execute(bad); }), 5);
    EXPECT_EQ(ErrorNumberOf([&] { Make("b", Global).Replace(bad, "x"); }), 5);
    EXPECT_EQ(ErrorNumberOf([&] { Make("b").Replace("\xED\xA0\x80", "x"); }), 5); // an encoded surrogate
}
