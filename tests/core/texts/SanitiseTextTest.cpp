// Posted rich text made harmless: hostile markup of many spellings leaves nothing a browser runs,
// while the flags let through what the poster may add and all flags True change nothing.

#include "tests/core/texts/TextsFixture.h"

#include <gmock/gmock.h>

#include <regex>

namespace wq::test {
namespace {

// Wraps the sanitiser for the tests and judges its output with patterns, so a case can assert that
// nothing runnable is left without spelling out the exact markup.
class SanitiseTextTest : public TextsTest {
protected:
    // The rights default to false, so a test names only those it grants. Their order matters,
    // since all five are plain bools: script, images, links, flash, embeds.
    std::string Sanitise(const std::string& text, bool script = false, bool images = false, bool links = false,
                         bool flash = false, bool embeds = false) {
        auto visit = Visit();
        return TextsOf(visit)->SanitiseText(text, script, images, links, flash, embeds);
    }
    // Whether the serialised result still holds anything a browser would run.
    static bool Runnable(const std::string& html) {
        // The [^>]* keeps the match inside one tag, so the words "onclick=" in running text do not
        // count. The statics are compiled once for all calls.
        static const std::regex handler(R"(<[^>]*\son[a-z]+\s*=)", std::regex::icase);
        // Expects double quotes around the value, which is how the sanitiser writes attributes:
        // href='javascript:x' comes out as href="nothing:x".
        static const std::regex scheme(
            R"((href|src|data|action|formaction|background|poster)\s*=\s*"\s*(javascript|vbscript|data):)",
            std::regex::icase);
        // The character after the name must end it, so a longer name that merely begins with
        // "link" or "base" is not a hit.
        static const std::regex element(R"(<\s*(script|svg|iframe|object|embed|style|math|base|meta|link)[\s>/])",
                                        std::regex::icase);
        return std::regex_search(html, handler) || std::regex_search(html, scheme) || std::regex_search(html, element);
    }
};

TEST_F(SanitiseTextTest, HostileMarkupLeavesNothingABrowserRuns) {
    // The spellings vary letter case, quoting, whitespace, nesting and character references. For
    // example, jav&#x61;script and jav&#97;script both become javascript only once the markup is
    // parsed, so a search of the raw text would miss them.
    const char* hostile[] = {
        "<script>alert(1)</script>",
        "<SCRIPT SRC=//evil.example/x.js></SCRIPT>",
        "<img/src=x onerror=alert(1)>",
        "<IMG SRC=x ONERROR=alert(1)>",
        "<svg onload=alert(1)>",
        "<svg><script>alert(1)</script></svg>",
        "<a href='jav&#x61;script:alert(1)'>x</a>",
        "<a href=\"jav&#97;script:alert(1)\">x</a>",
        "<a href=\"java\tscript:alert(1)\">x</a>",
        "<a href=\" javascript:alert(1)\">x</a>",
        "<a href=\"JaVaScRiPt:alert(1)\">x</a>",
        "<a href=\"javascript&colon;alert(1)\">x</a>",
        "<a href=vbscript:msgbox(1)>x</a>",
        "<a href=\"data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==\">x</a>",
        "<iframe src=\"javascript:alert(1)\"></iframe>",
        "<div style=\"width: expression(alert(1))\">x</div>",
        "<div style=\"background:url(javascript:alert(1))\">x</div>",
        "<form action=\"javascript:alert(1)\"><button formaction=javascript:alert(1)>x</button></form>",
        "<body onload=alert(1)>",
        "<object data=\"javascript:alert(1)\"></object>",
        "<embed src=\"javascript:alert(1)\">",
        "<style>body{background:url(javascript:alert(1))}</style>",
        "<math><a xlink:href=\"javascript:alert(1)\">x</a></math>",
        "<<script>alert(1)//<</script>",
        "<p <script>alert(1)</script>>",
        "<!--[if IE]><script>alert(1)</script><![endif]-->",
        "<base href=\"javascript:alert(1)//\">",
        "<meta http-equiv=\"refresh\" content=\"0;url=javascript:alert(1)\">",
        // The raw content of a script or style stays text once the element is renamed.
        "<SCRIPT>n(\"><SCRIPT>alert(1)<",
        "<style><script>alert(1)</script></style>",
        "<textarea><script>alert(1)</script></textarea>",
    };
    for (const char* text : hostile) {
        SCOPED_TRACE(text);
        // Images and links allowed: the script and flash rights are withheld.
        const std::string result = Sanitise(text, false, true, true, false, false);
        // Asserts absence only; the exact output is pinned by the next test. The trace shows the
        // input and the streamed result shows what came out.
        EXPECT_FALSE(Runnable(result)) << result;
    }
}

TEST_F(SanitiseTextTest, TheFlagsRenameWhatTheyForbid) {
    // With every right withheld the link element and its scheme are both renamed, the handler is
    // dropped, the stray end tag disappears and the harmless abbr stays.
    EXPECT_EQ(Sanitise("<a href='javascript:x' onclick='y'>t</a></script><abbr>b</abbr>"),
              "<nothing href=\"nothing:x\">t</nothing><abbr>b</abbr>");
    // Only images are withheld. The renamed element is no longer a void one, so it is written with
    // an end tag.
    EXPECT_EQ(Sanitise("<p>a<img src=\"x.png\">b</p>", true, false, true, true, true),
              "<p>a<nothing src=\"x.png\"></nothing>b</p>");
    // Only links are withheld: the address stays as an attribute, but on an element that a browser
    // does not follow.
    EXPECT_EQ(Sanitise("<a href=\"http://e.example/\">l</a>", true, true, false, true, true),
              "<nothing href=\"http://e.example/\">l</nothing>");
    // The flash right governs both object and embed elements. The last flag is True here and does
    // not rescue them, as it concerns the text's embed tags.
    EXPECT_EQ(Sanitise("<object data=\"m.swf\"><embed src=\"m.swf\"></object>", true, true, true, false, true),
              "<nothing data=\"m.swf\"><nothing src=\"m.swf\"></nothing></nothing>");
    // Allowed links keep their safe schemes and relative paths.
    EXPECT_EQ(Sanitise("<a href=\"https://e.example/?a=1\">x</a><a href=\"mailto:a@e.example\">m</a>"
                       "<a href=\"../12/page.wq\">r</a>",
                       false, true, true, true, true),
              "<a href=\"https://e.example/?a=1\">x</a><a href=\"mailto:a@e.example\">m</a>"
              "<a href=\"../12/page.wq\">r</a>");
}

TEST_F(SanitiseTextTest, EmbedTagsBecomeInertTextUnlessAllowed) {
    // Only the word after the # is replaced; the numbers 14.3 and the escaped brackets stay.
    EXPECT_EQ(Sanitise("<p>&lt;#Embed.14.3#&gt;</p>", true, true, true, true, false), "<p>&lt;#nothing.14.3#&gt;</p>");
    // Literal brackets and a lower-case name give the same result as the escaped form above.
    EXPECT_EQ(Sanitise("<p><#embed.14.3#></p>", true, true, true, true, false), "<p>&lt;#nothing.14.3#&gt;</p>");
    // One right has to be withheld, here flash, because with all five True the text is returned as
    // it came and the surviving tag would prove nothing about sanitising.
    EXPECT_EQ(Sanitise("<p>&lt;#Embed.14.3#&gt;</p>", true, true, true, false, true), "<p>&lt;#Embed.14.3#&gt;</p>");
}

TEST_F(SanitiseTextTest, AllFlagsTrueReturnTheTextUnchanged) {
    // Upper-case names, single quotes, an unquoted value and an unclosed element would all change
    // if the text were parsed and written again, so equality shows that it is passed straight
    // through.
    const std::string text = "<script>x</script><A HREF='javascript:y' onclick=z>&lt;#Embed.1.2#&gt;";
    EXPECT_EQ(Sanitise(text, true, true, true, true, true), text);
}

} // namespace
} // namespace wq::test
