// The core-text formatters on the root site made by the set-up, with pages inserted through the feature life cycle:
// the feature tags 10.x (abstracts, the HTML-encoded name, the route) of a page and its ancestors, the other tags
// passed on to the standard formatter, and the section's child grid 11.0 (icons and link classes by child kind,
// encoded names, a dead link without anchors, the log-in page as the layout's log-in or log-out links, the grid's
// columns from settings that may be missing or not numeric, nothing for a section without visible children).

#include "tests/page/components/SectionSiteFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::page::test {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

class CoreTextFormattersTest : public SectionSiteTest {};

TEST_F(CoreTextFormattersTest, FeatureTagsDescribeThePageAndItsAncestors) {
    struct Case {
        long feature;
        std::string text;
        std::string html;
    };
    const Case cases[] = {
        {pageA, "[<#Embed.10.1#>]", "[Page A]"},
        {pageB, "<#Embed.10.1#>", "Page &lt;B&gt; &amp; co"},
        {pageA, "<#Embed.10.1/1#>", "Section"},
        {pageA, "<#Embed.10.1/7#>", ""},
        {pageA, "<#Embed.10.0#>", "<b>abstract of A</b>"},
        {pageA, "<#Embed.10.3#>", "<i>second of A</i>"},
        {pageA, "<#Embed.10.0/1#>", "<p>section abstract</p>"},
        {pageA, "a<#Embed.10.4#>b<#Embed.10.5/1#>c", "abc"},
        // every other tag is the standard formatter's
        {pageA, "<#Embed.19.1#>|<#Embed.99.0#>", "Page A|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Request request(c.feature, "");
        std::shared_ptr<Feature> feature = request.visit->CurrentFeature();
        EXPECT_EQ(request.Facade().FormatFeatureCoreText(0, c.text, feature), c.html);
        EXPECT_EQ(feature->FeatureId(), c.feature);
    }
    Request request(pageA, "");
    std::shared_ptr<Feature> feature = request.visit->CurrentFeature();
    EXPECT_THAT(request.Facade().FormatFeatureCoreText(0, "<#Embed.10.2#>", feature),
                AllOf(HasSubstr("<p class=\"navroute\">"), HasSubstr("Section")));
    // the standard formatter alone does not know the core tags
    EXPECT_EQ(request.Format("<#Embed.10.1#>"), "");
}

TEST_F(CoreTextFormattersTest, TheSectionsGridListsItsChildrenByKind) {
    SetSettings(section, {{"PageIcon", "page.gif"}, {"SectionIcon", "sect.gif"}, {"Cols", "1"}, {"MinRows", "1"}});
    Request request(section, "");
    const std::string html =
        request.Facade().FormatSectionCoreText(0, "<#Embed.11.0#>", request.visit->CurrentFeature());
    EXPECT_THAT(html, HasSubstr("class=\"listtable\""));
    const std::string a = "<a href=\"../" + Id(pageA) + "/\">";
    EXPECT_THAT(html, HasSubstr(a + "<img src=\"page.gif\" style=\"border: 0px;\" alt=\"Icon\" /></a>"));
    EXPECT_THAT(html, HasSubstr("class=\"pagelink\">" + a + "Page A</a>"));
    EXPECT_THAT(html, HasSubstr("Page &lt;B&gt; &amp; co</a>"));
    EXPECT_THAT(html, HasSubstr("class=\"abstract\"><b>abstract of A</b>"));
    // a child section takes the section icon and class though the page icon is set
    const std::string sub = "<a href=\"../" + Id(subSection) + "/\">";
    EXPECT_THAT(html, HasSubstr(sub + "<img src=\"sect.gif\""));
    EXPECT_THAT(html, HasSubstr("class=\"sectionlink\">" + sub + "Sub</a>"));

    // the other 11.x tags give nothing; 10.x and the standard tags still work in a section's text
    EXPECT_EQ(request.Facade().FormatSectionCoreText(0, "<#Embed.11.1#>|<#Embed.10.1#>|<#Embed.19.1#>",
                                                     request.visit->CurrentFeature()),
              "|Section|Section");
}

TEST_F(CoreTextFormattersTest, ADeadLinkChildIsListedWithoutLinks) {
    Admin().Exec("UPDATE " + Db() + ".feature SET deadlink = -1 WHERE featureid = " + Id(pageB));
    Request request(section, "");
    const std::string html =
        request.Facade().FormatSectionCoreText(0, "<#Embed.11.0#>", request.visit->CurrentFeature());
    Admin().Exec("UPDATE " + Db() + ".feature SET deadlink = 0 WHERE featureid = " + Id(pageB));
    EXPECT_THAT(html, HasSubstr("class=\"pagelink\">Page &lt;B&gt; &amp; co</td>"));
    EXPECT_THAT(html, Not(HasSubstr("href=\"../" + Id(pageB) + "/\"")));
    EXPECT_THAT(html, HasSubstr("href=\"../" + Id(pageA) + "/\""));
}

TEST_F(CoreTextFormattersTest, ALogInChildShowsTheLayoutsLogInOrLogOutLinks) {
    struct Case {
        bool loggedIn;
        std::vector<std::string> cells; // the link texts in order
    };
    for (const Case& c : {Case{false, {"Log in"}}, Case{true, {"Update details", "Log out"}}}) {
        SCOPED_TRACE(c.loggedIn);
        Request request(loginSection, "");
        if (c.loggedIn) {
            request.LogInAsWebmaster();
        }
        const std::string html =
            request.Facade().FormatSectionCoreText(0, "<#Embed.11.0#>", request.visit->CurrentFeature());
        std::size_t at = 0;
        for (const std::string& text : c.cells) {
            const auto found = html.find("\">" + text + "</a>", at);
            ASSERT_NE(found, std::string::npos) << text << " in " << html;
            at = found;
        }
        EXPECT_THAT(html, HasSubstr("rfid=" + Id(loginSection)));
        EXPECT_EQ(html.find("Update details") != std::string::npos, c.loggedIn);
        EXPECT_THAT(html, HasSubstr("Other page</a>"));
    }
}

TEST_F(CoreTextFormattersTest, GridColumnsAndRowsFromSettingsThatMayBeMissingOrNotNumeric) {
    struct Case {
        std::string cols, minRows, flow;
        std::size_t columns, rows;
    };
    const Case cases[] = {
        {"3", "1", "horizontal", 3, 1}, {"3", "5", "horizontal", 3, 3}, // fewer rows than MinRows: one column
        {"abc", "1", "vertical", 1, 3}, {"", "", "vertical", 1, 3},     {"2", "x", "vertical", 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cols + "/" + c.minRows);
        SetSettings(section, {{"Cols", c.cols}, {"MinRows", c.minRows}, {"Flow", c.flow}});
        Request request(section, "");
        const std::string html =
            request.Facade().FormatSectionCoreText(0, "<#Embed.11.0#>", request.visit->CurrentFeature());
        EXPECT_EQ(Count(html, "<col "), c.columns);
        EXPECT_EQ(Count(html, "<tr><td style=\"vertical-align: top\">"), c.rows);
    }
    SetSettings(section, {{"Cols", "1"}, {"MinRows", "0"}, {"Flow", "vertical"}});
}

TEST_F(CoreTextFormattersTest, ASectionWithoutVisibleChildrenHasNoGrid) {
    Request request(emptySection, "");
    EXPECT_EQ(request.Facade().FormatSectionCoreText(0, "[<#Embed.11.0#>]", request.visit->CurrentFeature()), "[]");
}

} // namespace
} // namespace wq::page::test
