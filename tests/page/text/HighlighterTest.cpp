// The search-term highlighter: which words a search string marks, that tags, embeds, character references and
// scripts are never marked inside, the window cut around the words (in code points, never through a character
// reference), and that no search string, however hostile, puts anything but the page's own text and the spans into
// the result or makes marking fail.

#include "page/text/Highlighter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace wq::page {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string Span(const std::string& text) {
    return "<span class=\"h\">" + text + "</span>";
}

TEST(HighlighterTest, TheSearchStringGivesItsWordsInOrder) {
    struct Case {
        std::string search;
        std::string pattern;
    };
    const Case cases[] = {
        {"a+b \"exact phrase\" -old OR e-mail", "(a\\+b|exact phrase|e\\-mail|e mail)"},
        {"(cat) or dog", "(cat|or|dog)"},     // brackets dropped; only upper-case OR is an operator
        {"| OR -x -", ""},                    // operators and excluded words only
        {"\"\" \"   \"", "(   )"},            // an empty phrase is no word, blanks are
        {"\"open phrase", "(\"open|phrase)"}, // an unclosed quote is part of a word
        {"x.y [z] ^$ {1} a*?", "(x\\.y|\\[z\\]|\\^\\$|\\{1\\}|a\\*\\?)"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        Highlighter highlighter;
        highlighter.HighlightString(c.search);
        EXPECT_EQ(highlighter.GetWordPattern(), c.pattern);
    }
    Highlighter whole;
    whole.IgnoreWordFragments(true);
    whole.HighlightString("cat");
    EXPECT_EQ(whole.GetWordPattern(), "\\b(cat)\\b");
}

TEST(HighlighterTest, MarksTextButNeverInsideTagsEmbedsReferencesOrScripts) {
    struct Case {
        std::string name;
        std::string search;
        bool wholeWords;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"the words of a search string", "a+b \"exact phrase\" -old OR e-mail", false,
         "a+b, Exact Phrase, old OR e-mail or e mail",
         Span("a+b") + ", " + Span("Exact Phrase") + ", old OR " + Span("e-mail") + " or " + Span("e mail")},
        {"fragments marked", "cat", false, "cat concatenate", Span("cat") + " con" + Span("cat") + "enate"},
        {"whole words only", "cat", true, "cat concatenate CAT.", Span("cat") + " concatenate " + Span("CAT") + "."},
        {"the earliest word of the string wins", "ab abc", false, "abc", Span("ab") + "c"},
        {"a link's address unchanged", "cat", false, "<a href=\"/cat.htm\" title=\"cat\">cat</a>",
         "<a href=\"/cat.htm\" title=\"cat\">" + Span("cat") + "</a>"},
        {"a raw embed unchanged", "12 cat", false, "<#Embed.12.3/cat#> 12", "<#Embed.12.3/cat#> " + Span("12")},
        {"an encoded embed unchanged", "12 cat", false, "&lt;#Embed.12.3/cat#&gt; 12 &lt;# cat",
         "&lt;#Embed.12.3/cat#&gt; " + Span("12") + " &lt;# " + Span("cat")},
        {"a character reference unchanged", "amp", false, "Tom &amp; amp&#38;", "Tom &amp; " + Span("amp") + "&#38;"},
        {"an ampersand that starts no reference", "amp", false, "a & amp; &amp x",
         "a & " + Span("amp") + "; &" + Span("amp") + " x"},
        {"script and style content unchanged", "cat", false,
         "<script type=\"text/javascript\">var cat = 1;</script><style>.cat{}</style>cat<SCRIPT>cat</SCRIPT>",
         "<script type=\"text/javascript\">var cat = 1;</script><style>.cat{}</style>" + Span("cat") +
             "<SCRIPT>cat</SCRIPT>"},
        {"a word boundary at a tag", "cat", true, "<b>cat</b>s cat<i>x</i>",
         "<b>" + Span("cat") + "</b>s " + Span("cat") + "<i>x</i>"},
        // the first word reaches into the tag: the stretch before the tag is searched on its own
        {"a match that would take in a tag", "\"x<b\" x", false, "x<b>x</b>", Span("x") + "<b>" + Span("x") + "</b>"},
        {"an unclosed angle bracket is text", "b", false, "a < b", "a < " + Span("b")},
        {"non-ASCII words", "über", false, "Über <i>über</i>", Span("Über") + " <i>" + Span("über") + "</i>"},
        {"no word in the string", "-cat OR", false, "cat", "cat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Highlighter highlighter;
        highlighter.HighlightClass("h");
        highlighter.IgnoreWordFragments(c.wholeWords);
        highlighter.HighlightString(c.search);
        EXPECT_EQ(highlighter.Highlight(c.text, 0), c.expected);
    }
}

TEST(HighlighterTest, TheClassIsEncodedAndChangesTakeEffect) {
    Highlighter highlighter;
    EXPECT_EQ(highlighter.Highlight2("a cat", 0, "cat"), "a <span class=\"\">cat</span>");
    highlighter.HighlightClass("x\" onmouseover=\"alert(1)<");
    EXPECT_EQ(highlighter.Highlight("cat", 0), "<span class=\"x&quot; onmouseover=&quot;alert(1)&lt;\">cat</span>");
    // the search string of Highlight2 stays set; a new fragment setting rebuilds the pattern
    highlighter.HighlightClass("h");
    EXPECT_EQ(highlighter.Highlight("concatenate", 0), "con" + Span("cat") + "enate");
    highlighter.IgnoreWordFragments(true);
    EXPECT_EQ(highlighter.Highlight("concatenate", 0), "concatenate");
    highlighter.HighlightString("concatenate");
    EXPECT_EQ(highlighter.Highlight("concatenate", 0), Span("concatenate"));
}

TEST(HighlighterTest, CutsAWindowAroundTheWords) {
    const std::string text = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho "
                             "sigma tau u needle alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu "
                             "nu xi omicron pi rho sigma";
    ASSERT_EQ(text.size(), 200u);
    ASSERT_EQ(text.find("needle"), 100u);
    std::string twice = text;
    twice.replace(120, 6, "needle");
    struct Case {
        std::string name;
        std::string text;
        std::string search;
        long maxLength;
        std::string expected;
    };
    const Case cases[] = {
        // one match at 100: the window starts at position 80 and holds 40 code points, its broken words dropped
        {"one match", text, "needle", 40, "... pi rho sigma tau u " + Span("needle") + " alpha beta ..."},
        // two matches centre the stretch from the first to the last in the window (start 93)
        {"two matches", twice, "needle", 40,
         "... tau u " + Span("needle") + " alpha beta ga" + Span("needle") + "lta ..."},
        {"no match: the first code points", text, "absent", 11, "alpha beta "},
        {"a short text loses its tags only", "<p>a <b class=\"needle\">needle</b></p>", "needle", 40,
         "a " + Span("needle")},
        {"attributes with embeds and encoded embeds are removed",
         "<a href=\"<#Embed.1.2#>\">x</a> &lt;#Embed.3.4#&gt;y", "y", 40, "x " + Span("y")},
        {"no word: unchanged, not cut", "<p>" + text + "</p>", "-needle", 40, "<p>" + text + "</p>"},
        // code points, not bytes: 10 letters of two bytes each on either side
        {"non-ASCII text", "éééééééééé ééé needle ééé éééééééééé", "needle", 16, "... ééé " + Span("needle") + " ..."},
        // the window would start inside "&amp;" and end inside "&eacute;": both are dropped whole
        {"a character reference at the edges", "xxxxx&amp;aaaaa b c needle d e&eacute;xxxxxxxxxxxxx", "needle", 24,
         "... b c " + Span("needle") + " d ..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Highlighter highlighter;
        highlighter.HighlightClass("h");
        EXPECT_EQ(highlighter.Highlight2(c.text, c.maxLength, c.search), c.expected);
    }
}

TEST(HighlighterTest, HostileSearchStringsOnlyChooseWhatIsMarked) {
    const std::string page = "<p title=\"it's\">it's \"q\" a\\b 100% a_b &lt;x&gt; </p><a href=\"?13=x\">-5 "
                             "123456789012345678901234567890</a><script>var s = \"</script>\";</script>";
    struct Case {
        std::string search;
        std::string marked; // the text of the one span expected, "" for none
    };
    const Case cases[] = {
        {"'", "'"},
        {"\"", "\""},
        {"\\", "\\"},
        {"%", "%"},
        {"_", "_"},
        {"<", ""},
        {"</script>", ""},
        {"\r", ""},
        {"\n", ""},
        {std::string("\0", 1), ""},
        {"123456789012345678901234567890", "123456789012345678901234567890"},
        {"-5", ""},
        {"", ""},
        {"\xff\xfe", ""}, // no UTF-8: the text unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.search);
        Highlighter highlighter;
        highlighter.HighlightClass("highlight");
        const std::string result = highlighter.Highlight2(page, 0, c.search);
        if (c.marked.empty()) {
            EXPECT_EQ(result, page);
            continue;
        }
        const std::string span = "<span class=\"highlight\">" + c.marked + "</span>";
        std::string unmarked = result;
        for (std::size_t at = unmarked.find(span); at != std::string::npos; at = unmarked.find(span, at)) {
            unmarked.replace(at, span.size(), c.marked);
            at += c.marked.size();
        }
        EXPECT_EQ(unmarked, page); // only spans around the page's own text were added
        EXPECT_THAT(result, HasSubstr(span));
        EXPECT_THAT(result, HasSubstr("<p title=\"it's\">"));
        EXPECT_THAT(result, HasSubstr("<script>var s = \"</script>"));
    }
    Highlighter highlighter;
    EXPECT_EQ(highlighter.Highlight2("caf\xe9 cat", 0, "cat"), "caf\xe9 cat");
    EXPECT_THAT(highlighter.Highlight2("a cat", 5, "cat"), Not(HasSubstr("...")));
}

} // namespace
} // namespace wq::page
