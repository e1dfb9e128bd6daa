// Catalogue entries and the catalogue service: the row and its types, the embeddable components,
// the merges of the settings and style defaults with a component's own files, and folder names
// that would lead out of the components folder.
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/FeatureTreeFixture.h"

#include "core/features/Component.h"
#include "core/features/Components.h"
#include "core/styles/Settings.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/xml/XmlDocument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAre;

// The names of the elements below the node that carry one (settings and tags), in order.
std::vector<std::string> Names(const platform::XmlNode& node, std::string_view xpath) {
    std::vector<std::string> names;
    const platform::XmlNodeList nodes = node.selectNodes(xpath);
    for (long i = 0; i < nodes.length(); ++i) {
        names.push_back(nodes.item(i)->getAttribute("name").value_or("?"));
    }
    return names;
}

class ComponentTest : public FeatureTreeTest {
protected:
    // Gives the installation's defaults files the test's contents until the test ends.
    void ReplaceDefaults(const std::string& settings, const std::string& style) {
        const auto folder = Root() / "components" / "DefaultProperties";
        for (const auto& [name, text] :
             {std::pair{"DefaultSettings.xml", settings}, std::pair{"DefaultStyle.xml", style}}) {
            saved_.emplace_back(folder / name, FileContents(folder / name));
            std::ofstream(folder / name, std::ios::binary) << text;
        }
    }
    void TearDown() override {
        for (const auto& [path, text] : saved_) {
            std::ofstream(path, std::ios::binary) << text;
        }
    }

private:
    std::vector<std::pair<std::filesystem::path, std::string>> saved_;
};

TEST_F(ComponentTest, AnEntryReadsItsRowAndEveryType) {
    auto visit = Visit();
    auto login = visit->Components()->GetComponent(LoginComponent);
    EXPECT_EQ(login->ComponentName(), "Login");
    EXPECT_EQ(login->folderName(), "logon");
    EXPECT_EQ(login->ComponentFile(), "logon.wq");
    EXPECT_TRUE(login->Mandatory());
    EXPECT_FALSE(login->Section());
    // No componenttype rows: no type at all.
    for (long type = DeliveryComponentType; type <= AnyViewComponentType; ++type) {
        EXPECT_FALSE(login->IsType(type)) << type;
    }
    auto saleView = visit->Components()->GetComponent(1100);
    EXPECT_TRUE(saleView->IsType(viewComponentType));
    EXPECT_TRUE(saleView->IsType(AnyViewComponentType));
    EXPECT_FALSE(saleView->IsType(DeliveryComponentType));
    EXPECT_TRUE(visit->Components()->ComponentIdIsType(1100, AnyViewComponentType));
    EXPECT_FALSE(visit->Components()->ComponentIdIsType(1100, DataFeedComponentType));

    auto missing = visit->Components()->GetComponent(99999);
    EXPECT_EQ(missing->ComponentId(), -1);
    EXPECT_EQ(missing->ComponentName(), "");
    EXPECT_FALSE(missing->Widget());
    EXPECT_FALSE(missing->IsType(AnyViewComponentType));
    EXPECT_NE(missing->GetStyleDom()->parseError().errorCode, 0);
}

TEST_F(ComponentTest, EmbeddableComponentsAndThoseWithoutAStyleFileOfTheirOwn) {
    struct Case {
        long componentId;
        bool embeddable;
        bool ownStyleFile;
    };
    const Case cases[] = {
        {LoginComponent, true, false},
        {PagerComponent, true, true},
        {PanelComponent, true, true},
        {1500, true, true}, // a widget
        {1100, true, true}, // a view of any kind
        {SecurePageComponent, false, false},
        {SectionComponent, false, false},
        {LayoutComponent, false, true},
        {SprellicSearchComponent, false, false},
    };
    auto visit = Visit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.componentId);
        auto component = visit->Components()->GetComponent(c.componentId);
        EXPECT_EQ(component->IsEmbeddable(), c.embeddable);
        EXPECT_EQ(component->HasOwnStyleFile(), c.ownStyleFile);
    }
}

TEST_F(ComponentTest, SettingsDefaultsComeFirstWithoutTheNodesExcludedForTheComponent) {
    ReplaceDefaults("<settings>\n"
                    "  <setting name=\"D1\" type=\"text\" value=\"1\"/>\n"
                    "  <setting name=\"D2\" type=\"text\" value=\"2\" ExcludeComponentId=\"99301\"/>\n"
                    "  <setting name=\"D3\" type=\"text\" value=\"3\" ExcludeComponentId=\"99302\"/>\n"
                    "</settings>\n",
                    "<style/>");
    AddTestComponent(99301, "mergeown", "<settings><setting name=\"O1\" type=\"text\" value=\"o\"/></settings>");
    AddTestComponent(99302, "mergeempty", "<settings>\n</settings>");
    auto visit = Visit();
    auto own = visit->Components()->GetComponent(99301)->GetSettingsDom();
    EXPECT_THAT(Names(*own, "//setting"), ElementsAre("D1", "D3", "O1"));
    // An empty root takes the defaults whole, even the nodes excluded for itself.
    auto empty = visit->Settings()->GetComponentSettingsDom(99302);
    EXPECT_THAT(Names(*empty, "//setting"), ElementsAre("D1", "D2", "D3"));
    // The site component gets no defaults.
    EXPECT_THAT(Names(*visit->Settings()->GetComponentSettingsDom(SiteComponent), "//setting"), ElementsAre());
    // The default node of a name is compared in code: a quote in the name is just a character.
    EXPECT_EQ(visit->Settings()->GetDefaultSettingNode(99301, "D3")->getAttribute("value"), "3");
    EXPECT_FALSE(visit->Settings()->GetDefaultSettingNode(99301, "D2"));
    EXPECT_FALSE(visit->Settings()->GetDefaultSettingNode(99301, "x' or '1'='1"));
}

TEST_F(ComponentTest, StyleDefaultsComeFirstInEachSection) {
    ReplaceDefaults("<settings/>", "<style>\n"
                                   "  <section name=\"Pages\">\n"
                                   "    <tag name=\"T1\"/>\n"
                                   "    <tag name=\"T2\" ExcludeComponentId=\"99303\"/>\n"
                                   "    <tag name=\"T3\" ExcludeComponentId=\"100\"/>\n"
                                   "  </section>\n"
                                   "  <section name=\"Emails\">\n"
                                   "    <tag name=\"E1\" media=\"1\"/>\n"
                                   "  </section>\n"
                                   "</style>\n");
    AddTestComponent(99303, "styleown", "<settings/>",
                     "<style><section name=\"Emails\"><tag name=\"O2\" media=\"1\"/></section>"
                     "<section name=\"Pages\"><tag name=\"O1\"/></section></style>");
    auto visit = Visit();
    auto merged = visit->Components()->GetComponent(99303)->GetStyleDom();
    EXPECT_THAT(Names(*merged, "//section[@name='Pages']/tag"), ElementsAre("T1", "T3", "O1"));
    EXPECT_THAT(Names(*merged, "//section[@name='Emails']/tag"), ElementsAre("E1", "O2"));
    // Without a style file of its own: the defaults alone, less those excluded for it.
    auto login = visit->Components()->GetComponent(LoginComponent)->GetStyleDom();
    EXPECT_THAT(Names(*login, "//tag"), ElementsAre("T1", "T2", "E1"));
}

TEST_F(ComponentTest, AFolderNameLeadingOutOfTheComponentsFolderIsRefused) {
    AddTestComponent(99304, "../outside", "<settings><setting name=\"X\" type=\"text\" value=\"x\"/></settings>");
    auto visit = Visit();
    auto component = visit->Components()->GetComponent(99304);
    EXPECT_EQ(ErrorNumberOf([&] { component->GetSettingsDom(); }), 75);
    EXPECT_EQ(ErrorNumberOf([&] { component->GetStyleDom(); }), 75);
    std::filesystem::remove_all(Root() / "outside");
}

TEST_F(ComponentTest, TheCatalogueListsOfTheService) {
    auto visit = Visit();
    std::vector<long> mandatory;
    for (auto rs = visit->Components()->GetMandatoryComponentRs(); !rs->Eof(); rs->MoveNext()) {
        mandatory.push_back(platform::CLng(rs->Fields()["componentid"].Value()));
    }
    EXPECT_THAT(mandatory, ElementsAre(0, 100, 300));
    auto all = visit->Components()->GetAllComponentsRs();
    EXPECT_EQ(platform::CStr(all->Fields()["componentname"].Value()), "Account");
    EXPECT_EQ(all->RecordCount(), std::stol(Admin().Scalar("SELECT COUNT(*) FROM wq_wendquill.component")));
}

} // namespace
} // namespace wq::test
