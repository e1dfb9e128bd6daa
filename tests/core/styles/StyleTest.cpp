// The style model on the page tree: the CSS files of a computed set (scoped for an embeddable
// component, plain for others, the -editor companions), the sets shared down the tree, overrides
// through files and editing documents and the files they rewrite, the editing and export documents,
// the preview style sheet, the refresh of templates, dropping every set, and the documents it
// refuses before writing.
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/FeatureTreeFixture.h"
#include "tests/support/StatementLog.h"

#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/styles/CSSs.h"
#include "core/styles/style.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/xml/XmlDocument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Records the resets the style model asks of the database style sheets.
struct RecordingCSSs : CSSs {
    // Borrowed, not owned: the factory makes a new recorder each time it is called, so the list
    // has to live outside them, in the fixture.
    std::vector<std::string>* calls;
    explicit RecordingCSSs(std::vector<std::string>* c) : calls(c) {}
    // Joins the three arguments with commas, so that a test compares one string per call, such as
    // "12,100,.LOpage" for feature 12 and component 100.
    void ResetFeatureTagDependants(long featureId, long componentId, std::string_view tagName) override {
        calls->push_back(std::to_string(featureId) + "," + std::to_string(componentId) + "," + std::string(tagName));
    }
};

// Gives each test a visit on the page tree with its style templates installed, and records the
// resets instead of passing them on to the database style sheets.
class StyleTest : public FeatureTreeTest {
protected:
    void SetUp() override {
        FeatureTreeTest::SetUp();
        visit = Visit(); // after the site row is written: a visit reads it when it starts
        InstallTreeTemplates(*visit);
        // Set last, once the visit exists. The lambda holds the fixture's address, and every
        // recorder it makes appends to the same list.
        visit->Style()->SetCSSsFactory([this] { return std::make_shared<RecordingCSSs>(&resets); });
    }
    // Asking for the id is what computes a missing set and writes its files. The tests therefore
    // call this before they read a file, and again after each change that dropped the set.
    long StyleSheetIdOf(long featureId) { return visit->Features()->GetFeature(featureId)->StyleSheetId(); }
    std::string Css(const std::string& name) { return FileContents(GFolder() / name); }
    // A style file of the installation's components folder; its full path.
    std::string PutStyleFile(const std::string& name, const std::string& xml) {
        // Has to lie below the components folder: ImportStyleXml refuses any other place with
        // error 75, as the last test shows.
        const auto path = Root() / "components" / "teststyles" / name;
        std::filesystem::create_directories(path.parent_path());
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before its path is handed out. Binary mode keeps the line ends as given.
        std::ofstream(path, std::ios::binary) << xml;
        return path.string();
    }

    // Empty until SetUp assigns it: members are initialised before SetUp runs, and so before the
    // base class has written the site row.
    ScopedVisit visit{nullptr};
    std::vector<std::string> resets;
};

TEST_F(StyleTest, AnEmbeddablePageWritesScopedFilesAndASectionPlainOnes) {
    const long loginSet = StyleSheetIdOf(login);
    ASSERT_GT(loginSet, 0);
    const std::string id = std::to_string(loginSet);
    EXPECT_EQ(FeatureColumn(login, "stylecacheid"), id);
    // The log-in page takes the defaults alone, its selectors carry the set's id.
    const std::string page = Css(id + "ie.css");
    // The properties stand in the order of their names, each closed by a semicolon, and the brace
    // is followed by CR LF. The expected texts of the other tests rely on this form too.
    EXPECT_THAT(page,
                HasSubstr("BODY" + id + "{\r\ncolor:#333333;font-family:Verdana, Arial, sans-serif;font-size:12px;}"));
    EXPECT_THAT(page, HasSubstr(".LOpage" + id + "{\r\npadding:4px;}"));
    // A bare heading keeps its plain selector and gains a class form with the id: for set 12, "h1,
    // .heading" becomes "h1,h1.ss12, .heading". The later selector of the list is left as it is.
    EXPECT_THAT(page, HasSubstr("h1,h1.ss" + id + ", .heading{"));
    EXPECT_THAT(Css(id + "email.css"), HasSubstr("BODY" + id + "{\r\n"));
    // The -editor companion carries the fixed word wqStyleCacheId where the other file has the
    // number of the set.
    EXPECT_THAT(Css(id + "-editorie.css"), HasSubstr(".LOpagewqStyleCacheId{\r\npadding:4px;}"));
    EXPECT_TRUE(std::filesystem::exists(GFolder() / (id + "-editoremail.css")));

    const std::string sectionSet = std::to_string(StyleSheetIdOf(section));
    // The same template rule as for the log-in page, but a section is not embeddable: the selector
    // gets no suffix and no -editor companion is written.
    EXPECT_THAT(Css(sectionSet + "ie.css"), HasSubstr(".LOpage{\r\npadding:4px;}"));
    EXPECT_FALSE(std::filesystem::exists(GFolder() / (sectionSet + "-editorie.css")));
}

TEST_F(StyleTest, PagesWithoutTemplateOrOverridesShareTheSetAbove) {
    const long a = StyleSheetIdOf(pageA);
    EXPECT_EQ(StyleSheetIdOf(pageB), a);
    // The set above is the site feature's for component 400: one set, one file.
    EXPECT_EQ(visit->Style()->GetStyleCacheId(site, SiteComponent, SecurePageComponent), a);
    // Type 0 marks the rows of style sets. Two pages and the site feature have asked by now, and
    // still only one row exists for the component.
    EXPECT_EQ(Count("cache WHERE type = 0 AND componentid = 400"), 1);
    // Sharing does not leave the page's own row empty: it stores the id of the set it shares.
    EXPECT_EQ(FeatureColumn(pageA, "stylecacheid"), std::to_string(a));
}

TEST_F(StyleTest, OverridesFromAFileAndFromAnEditingDocumentRewriteTheFiles) {
    const std::string before = std::to_string(StyleSheetIdOf(login));
    const std::string file = PutStyleFile("zone.xml", "<style>\n  <tag name=\".LOpage\" media=\"0\">\n"
                                                      "    <attribute name=\"Padding\" value=\"9px\"/>\n"
                                                      "    <attribute name=\"border\" value=\"1px solid\"/>\n"
                                                      "  </tag>\n</style>\n");
    // The last argument is the sub-owner; 0 makes these the feature's own rules, as opposed to the
    // 7 used in a later test.
    visit->Style()->ImportStyleXml(login, LoginComponent, file, "", 0);
    EXPECT_FALSE(std::filesystem::exists(GFolder() / (before + "ie.css")));
    EXPECT_FALSE(std::filesystem::exists(GFolder() / (before + "-editorie.css")));
    // The import only drops the old set: its files go at once and the column returns to 0. The new
    // set is computed when the id is next asked for.
    EXPECT_EQ(FeatureColumn(login, "stylecacheid"), "0");

    std::string id = std::to_string(StyleSheetIdOf(login));
    // "Padding" of the override replaces "padding" of the template: compared without case.
    EXPECT_THAT(Css(id + "ie.css"), HasSubstr(".LOpage" + id + "{\r\nborder:1px solid;Padding:9px;}"));

    // The final true is the clear flag: the tag's earlier overrides, here Padding and border from
    // zone.xml, are removed before the color is stored.
    visit->Style()->UpdateTagXml2(
        login, LoginComponent, "<style><tag name=\".LOpage\"><attribute name=\"color\" value=\"red\"/></tag></style>",
        true);
    // Exactly one entry, although a file was imported before: UpdateTagXml2 asks for the reset,
    // ImportStyleXml does not.
    EXPECT_THAT(resets, ElementsAre(std::to_string(login) + ",100,.LOpage"));
    id = std::to_string(StyleSheetIdOf(login));
    // The clear flag took the tag's earlier own values; the template's padding is back (in the
    // template's tag, which comes later by its cssorder).
    const std::string css = Css(id + "ie.css");
    // The override and the template each write a block of their own for the same selector, so the
    // two are looked for separately and not as one merged rule.
    EXPECT_THAT(css, HasSubstr(".LOpage" + id + "{\r\ncolor:red;}"));
    EXPECT_THAT(css, HasSubstr(".LOpage" + id + "{\r\npadding:4px;}"));
    EXPECT_THAT(css, Not(HasSubstr("border")));
}

TEST_F(StyleTest, AResetThatRaisesLeavesTheStyleUnchanged) {
    struct RaisingCSSs : CSSs {
        void ResetFeatureTagDependants(long, long, std::string_view) override { throw Error(445, "CSSs", "refused"); }
    };
    // A second visit, so that the raising factory does not replace the recorder of the fixture's
    // visit.
    auto fresh = Visit();
    fresh->Style()->SetCSSsFactory([] { return std::make_shared<RaisingCSSs>(); });
    const long overrides = Count("override");
    // The error of the reset must come out with its own number, neither swallowed nor changed into
    // another.
    EXPECT_EQ(ErrorNumberOf([&] {
                  fresh->Style()->UpdateTagXml2(
                      login, LoginComponent,
                      "<style><tag name=\".LOpage\"><attribute name=\"color\" value=\"red\"/></tag></style>");
              }),
              445);
    // Compared with the count taken before the call, so the test holds whether the reset comes
    // before the writes or the writes are undone after it.
    EXPECT_EQ(Count("override"), overrides);
    EXPECT_EQ(Count("tag WHERE overrideid <> 0"), 0);
}

TEST_F(StyleTest, ASubOwnersRulesGoTogetherAndTheStyleTextOfAFeature) {
    const std::string zone = PutStyleFile("zone7.xml", "<style><tag name=\".LOzone7\"><attribute name=\"color\" "
                                                       "value=\"teal\"/></tag></style>");
    visit->Style()->ImportStyleXml(login, LoginComponent, zone, "", 7);
    // A rule without a sub-owner, there to prove that deleting the rules of sub-owner 7 leaves it
    // alone.
    visit->Style()->UpdateTagXml2(
        login, LoginComponent, "<style><tag name=\".LOpage\"><attribute name=\"color\" value=\"red\"/></tag></style>");
    // The name is a pattern with % as in SQL. The expected text holds a backslash and an n as two
    // characters, not a line break, and lists the selector a second time below .LOEl.
    EXPECT_THAT(visit->Style()->GetStyleSheetCss(login, LoginComponent, ".LO%", false),
                HasSubstr(".LOzone7, .LOEl .LOzone7{\\ncolor:teal;}"));
    const std::string set = std::to_string(StyleSheetIdOf(login));
    visit->Style()->DeleteSubOwnerTags(login, LoginComponent, 7);
    EXPECT_EQ(Count("tag WHERE subownerid = 7"), 0);
    EXPECT_EQ(Count("tag WHERE overrideid <> 0"), 1);                    // the feature's own rule stays
    EXPECT_FALSE(std::filesystem::exists(GFolder() / (set + "ie.css"))); // its set was dropped

    // A feature without a style override: nothing to delete, nothing dropped.
    const long pageSet = StyleSheetIdOf(pageA);
    // Dropping the set here would be wasted work, and would hit the other pages that share it. The
    // same id and a file still in place show that it was kept.
    visit->Style()->DeleteSubOwnerTags(pageA, SecurePageComponent, 7);
    EXPECT_EQ(StyleSheetIdOf(pageA), pageSet);
    EXPECT_TRUE(std::filesystem::exists(GFolder() / (std::to_string(pageSet) + "ie.css")));
}

TEST_F(StyleTest, EditingAndExportDocuments) {
    // The values are spread over three levels: the template gives padding 4px, the section above
    // adds color navy, and the page itself sets padding 2px. The documents below are told apart by
    // which level each value came from.
    visit->Style()->UpdateTagXml2(
        section, SecurePageComponent,
        "<style><tag name=\".LOpage\"><attribute name=\"color\" value=\"navy\"/></tag></style>");
    visit->Style()->UpdateTagXml2(
        pageA, SecurePageComponent,
        "<style><tag name=\".LOpage\"><attribute name=\"padding\" value=\"2px\"/></tag></style>");
    auto editing = visit->Style()->GetEditTagDom2(pageA, SecurePageComponent, ".LOpage", 0);
    ASSERT_TRUE(editing);
    // Finds a setting by its name, so the checks do not depend on the order of the settings in the
    // document.
    const auto setting = [&](std::string_view name) {
        return editing->selectSingleNode("//setting[@settingname='" + std::string(name) + "']");
    };
    EXPECT_EQ(editing->selectSingleNode("//setting")->getAttribute("settingid"), "SET_0");
    EXPECT_EQ(setting("padding")->selectSingleNode("override")->text(), "2px");
    // What the page would have without its own value: the 4px of the template, shown next to the
    // override of 2px.
    EXPECT_EQ(setting("padding")->selectSingleNode("inherited")->text(), "4px");
    EXPECT_EQ(setting("color")->selectSingleNode("inherited")->text(), "navy");
    // The color comes from the section, so it is inherited only. The width is set nowhere and has
    // no inherited value either.
    EXPECT_FALSE(setting("color")->selectSingleNode("override"));
    EXPECT_FALSE(setting("width")->selectSingleNode("inherited"));
    EXPECT_FALSE(visit->Style()->GetEditTagDom2(0, SecurePageComponent, ".LOpage", 0));

    // The last argument chooses the source: false exports the page's own values, here the padding
    // alone, and true the computed ones, which add the inherited navy. The exported tag carries no
    // name in either case.
    auto own = visit->Style()->GetExportTagDom2(pageA, SecurePageComponent, ".LOpage", 0, false);
    EXPECT_EQ(own->documentElement()->xml(), "<style><tag><attribute name=\"padding\" value=\"2px\"/></tag></style>");
    auto computed = visit->Style()->GetExportTagDom2(pageA, SecurePageComponent, ".LOpage", 0, true);
    EXPECT_EQ(computed->documentElement()->xml(), "<style><tag><attribute name=\"color\" value=\"navy\"/><attribute "
                                                  "name=\"padding\" value=\"2px\"/></tag></style>");
    // For media 1 the pattern % finds BODY alone, with its two font properties. The color seen in
    // the ie file and the whole .LOpage rule are absent.
    auto cached = visit->Style()->GetTagCacheDom(pageA, SecurePageComponent, "%", 1);
    EXPECT_EQ(cached->documentElement()->xml(),
              "<style><tag name=\"BODY\"><attribute name=\"font-family\" value=\"Verdana, Arial, sans-serif\"/>"
              "<attribute name=\"font-size\" value=\"12px\"/></tag></style>");
}

TEST_F(StyleTest, ReferenceValuesStayInTheSetButNeverReachTheFiles) {
    // Marks the template's padding as a reference before the section's set is first asked for,
    // since the set is computed from these rows.
    Admin().Exec("UPDATE " + Db() + ".attribute a INNER JOIN " + Db() +
                 ".tag t ON a.tagid = t.tagid SET a.reference = 1 WHERE t.name = '.LOpage' AND a.name = 'padding'");
    const long set = StyleSheetIdOf(section);
    EXPECT_THAT(Css(std::to_string(set) + "ie.css"), Not(HasSubstr("padding")));
    // The value left out of the file is still in the set, where code can look it up by name.
    auto values = visit->Style()->GetTagDict(set, ".LOpage", 2);
    EXPECT_EQ(platform::CStr(values->Item(platform::Variant("padding"))), "4px");
}

TEST_F(StyleTest, ThePreviewStyleSheetIsWrittenOnce) {
    // The first flag decides the "dtd" part of the file name: true gives preview-tbl-dtd-ie.css,
    // false preview-tbl-ie.css, so each has its own file.
    const std::string url = visit->Style()->GetTextPreviewStyleSheetPath(true, false);
    const std::string set = std::to_string(StyleSheetIdOf(layout));
    EXPECT_EQ(url, "../g/" + set + "/preview-tbl-dtd-ie.css");
    const auto file = GFolder() / set / "preview-tbl-dtd-ie.css";
    const std::string written = FileContents(file);
    EXPECT_THAT(written, HasSubstr(".wqTextPreview{\r\nmargin:0px;}"));
    // The font of BODY is kept, the padding of .LOpage left out.
    EXPECT_THAT(written, HasSubstr("font-family:Verdana, Arial, sans-serif;"));
    EXPECT_THAT(written, HasSubstr("A{\r\ncolor:#0044aa;}"));
    EXPECT_THAT(written, Not(HasSubstr("padding")));
    // A marker in place of the written text: if the next call wrote the file again, the marker
    // would be gone.
    std::ofstream(file, std::ios::binary) << "kept";
    EXPECT_EQ(visit->Style()->GetTextPreviewStyleSheetPath(true, false), url);
    EXPECT_EQ(FileContents(file), "kept");
    EXPECT_EQ(visit->Style()->GetTextPreviewStyleSheetPath(false, false), "../g/" + set + "/preview-tbl-ie.css");
}

TEST_F(StyleTest, DestroyCacheOfEveryComponentDropsEveryStyleSetAndFile) {
    const long loginSet = StyleSheetIdOf(login);
    const long pageSet = StyleSheetIdOf(pageA);
    visit->Features()->GetFeature(pageA)->GetSetting("ShowTitle");
    // Counted after a setting was read. The number has to be the same after the drop, because
    // DestroyCache of the style model must leave the type 1 sets of settings alone.
    const long settingSets = Count("cache WHERE type = 1");
    // A component of -1 stands for every component.
    visit->Style()->DestroyCache(kSite, -1);
    EXPECT_EQ(Count("cache WHERE type = 0"), 0);
    EXPECT_EQ(Count("cacheattribute"), 0);
    // No feature may keep the id of a dropped set, or it would point to files that no longer
    // exist.
    EXPECT_EQ(Count("feature WHERE stylecacheid <> 0"), 0);
    EXPECT_EQ(Count("cache WHERE type = 1"), settingSets);
    for (const long set : {loginSet, pageSet}) {
        EXPECT_FALSE(std::filesystem::exists(GFolder() / (std::to_string(set) + "ie.css")));
    }
}

TEST_F(StyleTest, ARefreshAddsLegacyValuesOnlyAndAnEmptyValueRemovesTheProperty) {
    AddTestComponent(99201, "stylerefresh", "<settings/>",
                     "<style><section name=\"Pages\"><tag name=\".x\"><attribute name=\"color\" value=\"red\"/>"
                     "</tag></section></style>");
    auto templateId = InstallTemplates(*visit, 99201).first;
    // Reads the stored properties of .x as "tag|property|value", sorted by property, so that two
    // readings can be compared as lists.
    const auto rows = [&] {
        return Admin().Rows("SELECT t.name, a.name, a.value FROM " + Db() + ".tag t INNER JOIN " + Db() +
                            ".attribute a ON t.tagid = a.tagid WHERE t.templateid = " + std::to_string(templateId) +
                            " AND t.name = '.x' ORDER BY a.name");
    };
    // The same component again with a changed definition: one value differs, one property is new
    // with a legacy value, and one is new without.
    AddTestComponent(99201, "stylerefresh", "<settings/>",
                     "<style><section name=\"Pages\"><tag name=\".x\"><attribute name=\"color\" value=\"blue\"/>"
                     "<attribute name=\"margin\" value=\"1px\" legacyvalue=\"0\"/><attribute name=\"width\" "
                     "value=\"5px\"/></tag></section></style>");
    auto component = visit->Components()->GetComponent(99201);
    visit->Style()->UpdateTemplates(kSite, *component, false);
    const auto once = rows();
    // The stored color stays red although the definition now says blue. The margin is added with
    // its legacy value 0 and not with 1px, which keeps existing pages as they look. The width has
    // no legacy value and is not added.
    EXPECT_THAT(once, ElementsAre(".x|color|red", ".x|margin|0"));
    // A second refresh finds the margin already stored and changes nothing, so refreshing may be
    // repeated.
    visit->Style()->UpdateTemplates(kSite, *component, false);
    EXPECT_EQ(rows(), once);

    // An empty value removes the property; the last one takes the tag with it.
    auto document = platform::XmlDocument::Create();
    document->loadXML("<style><tag name=\".x\"><attribute name=\"color\" value=\"\"/>"
                      "<attribute name=\"margin\" value=\"\"/></tag></style>");
    visit->Style()->ImportTagDom(kSite, templateId, 0, document.get(), "", false, 0);
    EXPECT_EQ(Count("tag WHERE name = '.x'"), 0);
}

TEST_F(StyleTest, SelectorsAreScopedByTheSuffix) {
    struct Case {
        const char* selector;
        const char* suffix;
        const char* scoped;
    };
    // The suffix follows the first part of a selector, or takes the place of every [suffix] when
    // the selector has any. An empty suffix changes nothing, and a dollar sign in selector or
    // suffix is plain text, not a reference to a match.
    const Case cases[] = {
        {".LOlist a", "12", ".LOlist12 a"},
        {"h1", "12", "h1,h1.ss12"},
        {"h12", "7", "h12,h12.ss7"},
        {"h1 a", "7", "h17 a"},
        {"a.[suffix] b.[suffix]", "3", "a.3 b.3"},
        {".x", "", ".x"},
        {".a$1", "$2", ".a$1$2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        EXPECT_EQ(visit->Style()->ScopeSelector(c.selector, c.suffix), c.scoped);
    }
}

TEST_F(StyleTest, DocumentsAStyleSheetCannotTakeAreRefusedBeforeAnyStatement) {
    struct Case {
        std::string document;
        long error;
    };
    const std::string longName(101, 'n');
    // Error 5 is for text or numbers the model does not accept, such as a brace in a selector, a
    // name of 101 characters, a value of 256 or media 2. Error 13 is for a media or cssorder that
    // is not a number. The XML parser has turned &lt; into < before the check sees it.
    const Case cases[] = {
        {"<style><tag name=\"a{color:red}b\"/></style>", 5},
        {"<style><tag name=\"a\"><attribute name=\"c;d\" value=\"x\"/></tag></style>", 5},
        {"<style><tag name=\"a\"><attribute name=\"c\" value=\"x}&lt;/style>\"/></tag></style>", 5},
        {"<style><tag name=\"a\"><attribute name=\"c\" value=\"x\" legacyvalue=\"&lt;y\"/></tag></style>", 5},
        {"<style><tag name=\"" + longName + "\"/></style>", 5},
        {"<style><tag name=\"a\"><attribute name=\"c\" value=\"" + std::string(256, 'v') + "\"/></tag></style>", 5},
        {"<style><tag name=\"a\" media=\"2\"/></style>", 5},
        {"<style><tag media=\"0\"/></style>", 5},
        {"<style><tag name=\"a\" media=\"print\"/></style>", 13},
        {"<style><tag name=\"a\" cssorder=\"x\"/></style>", 13},
    };
    // Fetched before any log is opened, so that nothing sent while getting it counts as a
    // statement of the import.
    auto style = visit->Style();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        auto document = platform::XmlDocument::Create();
        ASSERT_TRUE(document->loadXML(c.document));
        StatementLog log(Admin());
        // The owner is given as 1, so that an error 5 comes from the document. The call after the
        // loop passes 0 and is refused for the missing owner.
        EXPECT_EQ(ErrorNumberOf([&] { style->ImportTagDom(kSite, 1, 1, document.get(), "", false, 0); }), c.error);
        EXPECT_THAT(log.Statements(), IsEmpty());
    }
    auto fine = platform::XmlDocument::Create();
    fine->loadXML(
        "<style><tag name=\"div > p\"><attribute name=\"background\" value=\"url(data:x;y)\"/></tag></style>");
    StatementLog log(Admin());
    EXPECT_EQ(ErrorNumberOf([&] { style->ImportTagDom(kSite, 0, 1, fine.get(), "", false, 0); }), 5); // no owner
    EXPECT_THAT(log.Statements(), IsEmpty());
    // Only files of the components folder are read, never a URL.
    for (const std::string& source :
         {std::string("http://example.com/a.xml"), (Root() / "wwwroot" / "x.xml").string(), std::string("../x.xml")}) {
        SCOPED_TRACE(source);
        // The three sources are a URL, a full path inside the installation but outside its
        // components folder, and a relative path that climbs out. All end in the same error 75.
        EXPECT_EQ(ErrorNumberOf([&] { style->ImportStyleXml(login, LoginComponent, source, "", 0); }), 75);
    }
    // None of the refused calls, imports of documents or of files, has left an override row
    // behind.
    EXPECT_EQ(Count("override"), 0);
}

} // namespace
} // namespace wq::test
