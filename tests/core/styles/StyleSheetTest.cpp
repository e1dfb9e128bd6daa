// The CSS writer: the widening of layout and shop selectors, the empty heading rules, the two
// line-break modes with their escapes, the files of the site's g folder, and the texts it refuses
// to put into a style sheet.
#include "tests/support/FeatureTreeFixture.h"

#include "core/styles/StyleSheet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace wq::test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

class StyleSheetTest : public FeatureTreeTest {
protected:
    void SetUp() override {
        FeatureTreeTest::SetUp();
        visit = Visit(); // after the site row is written: a visit reads it when it starts
        sheet.Configure(visit.get());
    }
    ScopedVisit visit{nullptr};
    StyleSheet sheet;
};

TEST_F(StyleSheetTest, SelectorsOfTheLayoutAndShopClassesAreWidened) {
    struct Case {
        const char* selector;
        const char* written;
    };
    const Case cases[] = {
        {".LOnavlink1 A:hover", ".LOnavlink1 A:hover, li span.LOnavlink1 A:hover, li span.LOnavlink1 A.hover{"},
        {".LOzone3 A", ".LOzone3 A, .LOEl .LOzone3 A{"},
        {".pagelink", ".pagelink, td.pagelink{"},
        {".emptybasketlink", ".emptybasketlink, span.emptybasketlink{"},
        {"h1", "h1, .heading{"},
        {".basefont", ".basefont, .basefont td{"},
        {".basefont2 b", ".basefont2 b, .basefont2 td b{"},
        {".LOpage", ".LOpage{"},
        {".LOchild2", ".LOchild2, li span.LOchild2{"},
        {".lonavlink1", ".lonavlink1, li span.lonavlink1{"}, // the first pattern ignores case
        {".lozone1", ".lozone1{"},                           // the second does not
        {".LOheading2selected4 A", ".LOheading2selected4 A, li span.LOheading2selected4 A{"},
        {"td.pagelink", "td.pagelink{"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        StyleSheet one;
        one.Configure(visit.get());
        one.StartTag(0, c.selector);
        EXPECT_EQ(one.PageText(), std::string(c.written) + "\r\n");
    }
}

TEST_F(StyleSheetTest, RulesCloseOnTheNextRuleAndHeadingRulesStayEmpty) {
    sheet.StartTag(0, ".heading");
    sheet.AddAttribute("color", "red");
    sheet.StartTag(0, ".subheading");
    sheet.AddAttribute("color", "red");
    sheet.StartTag(0, ".Heading"); // the comparison is case-sensitive
    sheet.AddAttribute("color", "red");
    sheet.StartTag(1, "BODY");
    sheet.AddAttribute("font-size", "12px");
    sheet.AddAttribute("margin", "0");
    sheet.EndTag();
    sheet.AddAttribute("color", "lost"); // no rule is open
    EXPECT_EQ(sheet.PageText(), ".heading{\r\n}\r\n.subheading{\r\n}\r\n.Heading{\r\ncolor:red;}\r\n");
    EXPECT_EQ(sheet.EmailText(), "BODY{\r\nfont-size:12px;margin:0;}\r\n");
}

TEST_F(StyleSheetTest, TheStyleBlockInFileModeAndInsideAScriptString) {
    sheet.StartTag(0, ".LOpage");
    sheet.AddAttribute("font-family", "\"Times New Roman\", serif");
    EXPECT_EQ(sheet.GetStyleBlock(),
              "<style type=\"text/css\">\r\n<!--\r\n.LOpage{\r\nfont-family:\"Times New Roman\", "
              "serif;}\r\n-->\r\n</style>");

    StyleSheet script;
    script.Configure(visit.get());
    script.SetFileMode(false);
    script.StartTag(0, ".LOpage a[title='x']");
    script.AddAttribute("background", "url(a\\b.png)");
    script.StartTag(1, "BODY"); // e-mail rules are not part of the block
    EXPECT_EQ(script.GetStyleBlock(),
              "<style type=\\\"text/css\\\">\\n<!--\\n.LOpage a[title=\\'x\\']{\\nbackground:url(a\\\\b.png);}\\n-->"
              "\\n</style>");
}

TEST_F(StyleSheetTest, FilesOfTheGFolder) {
    sheet.StartTag(0, ".LOpage");
    sheet.AddAttribute("content", "\"é\"");
    sheet.StartTag(1, "BODY");
    sheet.AddAttribute("color", "#000");
    EXPECT_FALSE(sheet.FilesExist("", "12"));
    sheet.WriteFiles("12");
    EXPECT_TRUE(sheet.FilesExist("", "12"));
    EXPECT_EQ(FileContents(GFolder() / "12ie.css"), ".LOpage{\r\ncontent:\"é\";}\r\n");
    EXPECT_EQ(FileContents(GFolder() / "12email.css"), "BODY{\r\ncolor:#000;}\r\n");

    // Without e-mail rules only the page file, also when it is empty.
    StyleSheet empty;
    empty.Configure(visit.get());
    empty.WriteFilesTo("12", "preview-");
    EXPECT_TRUE(std::filesystem::exists(GFolder() / "12" / "preview-ie.css"));
    EXPECT_EQ(FileContents(GFolder() / "12" / "preview-ie.css"), "");
    EXPECT_FALSE(std::filesystem::exists(GFolder() / "12" / "preview-email.css"));

    struct UrlCase {
        const char* subfolder;
        long media;
        const char* url;
    };
    for (const UrlCase& c : {UrlCase{"", 0, "../g/css12ie.css"}, UrlCase{"", 2, "../g/css12ie.css"},
                             UrlCase{"", 1, "../g/css12email.css"}, UrlCase{"7", 0, "../g/7/css12ie.css"}}) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(sheet.GetFileUrl(c.subfolder, "css12", c.media), c.url);
    }
    EXPECT_THAT(ErrorLog(), IsEmpty());
}

TEST_F(StyleSheetTest, TextsThatWouldBreakOutOfAStyleSheetAreRefusedAndReported) {
    sheet.StartTag(0, ".ok");
    sheet.AddAttribute("color", "red}body{display:none");
    sheet.AddAttribute("co;lor", "red");
    sheet.AddAttribute("background", "url(data:image/png;base64,AAAA)"); // ";" in a value, ">" in a selector
    sheet.StartTag(0, "div > p");
    sheet.AddAttribute("color", "blue");
    sheet.StartTag(0, "a{}</style><script>");
    sheet.AddAttribute("color", "green"); // belongs to the refused rule
    sheet.StartTag(0, std::string("p\x01"));
    sheet.AddAttribute("x", std::string("a\nb"));
    EXPECT_EQ(sheet.PageText(), ".ok{\r\nbackground:url(data:image/png;base64,AAAA);}\r\ndiv > p{\r\ncolor:blue;}\r\n");
    const std::string log = ErrorLog();
    EXPECT_THAT(log, HasSubstr("StyleSheet.AddAttribute"));
    EXPECT_THAT(log, HasSubstr("StyleSheet.StartTag"));

    // File names outside A-Z, a-z, 0-9, "_" and "-": a write failure, nothing written.
    for (const auto& [subfolder, stem] : {std::pair{"", "../x"}, std::pair{"..", "x"}, std::pair{"", ""},
                                          std::pair{"a/b", "x"}, std::pair{"", "a b"}}) {
        SCOPED_TRACE(std::string(subfolder) + "|" + stem);
        sheet.WriteFilesTo(subfolder, stem);
        EXPECT_FALSE(std::filesystem::exists(GFolder())) << "nothing may be written";
    }
    EXPECT_THAT(ErrorLog(), HasSubstr("Error writing stylesheet: ../x"));
}

} // namespace
} // namespace wq::test
