// The text entries a component declares (missing, malformed and broken declarations, a second run,
// default texts with their placeholder), the single-row helpers, the deletion of a feature's texts,
// and the friendly-URL rows of a new and of a deleted feature.
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/FeatureTreeFixture.h"
#include "tests/support/StatementLog.h"

#include "core/features/Features.h"
#include "core/texts/DirectURLs.h"
#include "core/texts/Texts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Each test works on real tables and on real files in a component folder. SetUp leaves both empty,
// so the tests may count whole tables and compare complete row lists.
class TextsTest : public FeatureTreeTest {
protected:
    void SetUp() override {
        FeatureTreeTest::SetUp();
        for (const char* table : {"text", "textembed", "textembedproperty", "directurl"}) {
            Admin().Exec("DELETE FROM " + Db() + "." + table);
        }
        // The folder is emptied so that no declaration of an earlier test is read again. It is
        // then made anew because an output stream does not create missing folders, and a failed
        // write would look like a missing declaration.
        std::filesystem::remove_all(Folder());
        std::filesystem::create_directories(Folder());
    }
    static std::filesystem::path Folder() { return Root() / "components" / "lifetexts"; }
    // The stream is a temporary, so the file is closed and complete on disk before the next
    // statement runs the code that reads it. Opening it also cuts off the old contents, so a
    // second Write replaces a declaration. Binary mode keeps the bytes as given.
    static void Write(const std::string& name, const std::string& contents) {
        std::ofstream(Folder() / name, std::ios::binary) << contents;
    }
    // CONCAT_WS skips NULL arguments, which would shift the later values, while an empty string
    // keeps its place between two bars. The HTML goes through COALESCE so that a NULL text shows
    // as "NULL" and cannot pass for an empty one.
    static std::vector<std::string> TextRows(long featureId) {
        return Admin().Rows("SELECT CONCAT_WS('|', subfeatureid, editpermission, publishpermission, "
                            "publishfuturepermission, approvalrequestemailsetting, texttype, COALESCE(text, 'NULL')) "
                            "FROM " +
                            Db() + ".text WHERE featureid = " + std::to_string(featureId) + " ORDER BY subfeatureid");
    }
    static std::string N(long value) { return std::to_string(value); }
};

TEST_F(TextsTest, AComponentsDeclarationMakesEachBlockOnceAndBringsItsSettingsInLine) {
    // The second block has spaces around its number, an apostrophe in a permission and no default
    // file. The first has no PublishFuturePermission. All of these are valid and must be stored as
    // the number 2, the text as written, and empty values.
    Write("text.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?><Texts>"
                      "<Text SubFeatureId=\"0\" EditPermission=\"E\" PublishPermission=\"P\" "
                      "ApprovalRequestEmailSetting=\"A\" TextType=\"9\" DefaultFileName=\"default.htm\"/>"
                      "<Text SubFeatureId=\" 2 \" EditPermission=\"\" PublishPermission=\"It's\" "
                      "PublishFuturePermission=\"F\" ApprovalRequestEmailSetting=\"\" TextType=\"20\"/></Texts>");
    // The placeholder stands in the file twice, so replacing just the first one would fail the
    // check. The umlaut checks that the text reaches the database as UTF-8.
    Write("default.htm", "Grüße <a href=\"../<#wqTextFeatureId#>/\"><#wqTextFeatureId#></a>");
    auto visit = Visit();
    auto texts = visit->Features()->Texts();
    texts->CreateFeatureTextEntries(kSite, "LifeTexts", pageA); // the folder is found without regard to case
    const std::string id = N(pageA);
    EXPECT_THAT(TextRows(pageA),
                ElementsAre("0|E|P||A|9|Grüße <a href=\"../" + id + "/\">" + id + "</a>", "2||It's|F||20|"));
    // A second run after the declaration changed: settings follow it, the HTML stays, new blocks come.
    Admin().Exec("UPDATE " + Db() + ".text SET text = 'edited' WHERE subfeatureid = 0");
    // Block 2 is no longer declared and block 5 is new, with a default file that does not exist.
    // The first must be kept, and the second must still be made, with empty text.
    Write("text.xml", "<Texts><Text SubFeatureId=\"0\" EditPermission=\"E2\" PublishPermission=\"P2\" "
                      "ApprovalRequestEmailSetting=\"\" TextType=\"10\" DefaultFileName=\"default.htm\"/>"
                      "<Text SubFeatureId=\"5\" EditPermission=\"\" PublishPermission=\"\" "
                      "ApprovalRequestEmailSetting=\"\" TextType=\"0\" DefaultFileName=\"missing.htm\"/></Texts>");
    texts->UpdateFeatureTextEntries(kSite, "lifetexts", pageA);
    // Block 0 takes the new permissions and type 10 but keeps the text "edited", although its
    // default file is still declared. Default files are used when a block is made, never to
    // overwrite the HTML of an existing one.
    EXPECT_THAT(TextRows(pageA), ElementsAre("0|E2|P2|||10|edited", "2||It's|F||20|", "5|||||0|"));
    EXPECT_GT(texts->FindTextId(kSite, pageA, 5), 0);
    // An id of 0 means that the block does not exist.
    EXPECT_EQ(texts->FindTextId(kSite, pageA, 6), 0);
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(TextsTest, NoDeclarationOrAMalformedOneWritesNothing) {
    auto visit = Visit();
    auto texts = visit->Features()->Texts();
    // The folder is still empty at this point, so this call covers a component without a
    // declaration, which is normal and not an error.
    texts->CreateFeatureTextEntries(kSite, "lifetexts", pageA);
    // The XML breaks off inside an element. The call reports the file by its full path and returns
    // without raising, unlike the well-formed but wrong elements of the next test.
    Write("text.xml", "<Texts><Text SubFeatureId=\"0\"");
    texts->CreateFeatureTextEntries(kSite, "lifetexts", pageA);
    EXPECT_EQ(Count("text"), 0);
    EXPECT_THAT(SiteDatabaseFixture::ErrorReports(),
                HasSubstr("dom error loading file: " + (Folder() / "text.xml").string()));
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(TextsTest, ABrokenElementRaisesBeforeTheFirstRow) {
    // This valid element comes first in each declaration. Finding no rows afterwards therefore
    // shows that the whole declaration is checked before anything is written, not that the first
    // element happened to fail.
    const std::string good = "<Text SubFeatureId=\"0\" EditPermission=\"\" PublishPermission=\"\" "
                             "ApprovalRequestEmailSetting=\"\" TextType=\"0\"/>";
    struct Case {
        const char* what;
        std::string element;
        const char* folder;
        long error;
    };
    // The expected number tells the kinds of failure apart: 94 for an attribute that is missing,
    // 13 for a value that is no whole number, 75 for a path that leads out of its folder. The last
    // case has no second element, so its declaration is valid and only the folder name is at
    // fault.
    const Case cases[] = {
        {"no PublishPermission",
         "<Text SubFeatureId=\"1\" EditPermission=\"\" ApprovalRequestEmailSetting=\"\" TextType=\"0\"/>", "lifetexts",
         94},
        {"no TextType",
         "<Text SubFeatureId=\"1\" EditPermission=\"\" PublishPermission=\"\" "
         "ApprovalRequestEmailSetting=\"\"/>",
         "lifetexts", 94},
        {"a SubFeatureId that is no whole number",
         "<Text SubFeatureId=\"1.5\" EditPermission=\"\" PublishPermission=\"\" ApprovalRequestEmailSetting=\"\" "
         "TextType=\"0\"/>",
         "lifetexts", 13},
        {"a TextType that is no number",
         "<Text SubFeatureId=\"1\" EditPermission=\"\" PublishPermission=\"\" ApprovalRequestEmailSetting=\"\" "
         "TextType=\"x\"/>",
         "lifetexts", 13},
        {"a default file outside the component folder",
         "<Text SubFeatureId=\"1\" EditPermission=\"\" PublishPermission=\"\" ApprovalRequestEmailSetting=\"\" "
         "TextType=\"0\" DefaultFileName=\"../layout/settings.xml\"/>",
         "lifetexts", 75},
        {"a folder outside components/", "", "../../lifetexts", 75},
    };
    auto visit = Visit();
    auto texts = visit->Features()->Texts();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("text.xml", "<Texts>" + good + c.element + "</Texts>");
        EXPECT_EQ(ErrorNumberOf([&] { texts->CreateFeatureTextEntries(kSite, c.folder, pageA); }), c.error);
        EXPECT_EQ(Count("text"), 0);
    }
    // One visit went through all the cases, so a raised error must leave it usable for the next
    // call.
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(TextsTest, TheSingleRowHelpersAndTheDeletionOfAFeaturesTexts) {
    auto visit = Visit();
    auto texts = visit->Features()->Texts();
    const long first = texts->InsertText(kSite, pageA, 1, "E", "P", "", "<p>x</p>", "", 0);
    const long second = texts->InsertText(kSite, pageA, 2, "", "", "", "", "", 0);
    // The text of the other feature is the control: it must come through the deletion with its
    // embed and its property.
    const long kept = texts->InsertText(kSite, pageB, 1, "", "", "", "", "", 0);
    ASSERT_GT(first, 0);
    texts->UpdateTextSettings(kSite, first, "E2", "P2", "F2", "A2", 7);
    // The settings change in the first row only and its HTML stays. The second row shows that the
    // update is limited to one text id.
    EXPECT_THAT(TextRows(pageA), ElementsAre("1|E2|P2|F2|A2|7|<p>x</p>", "2|||||0|"));
    Admin().Exec("INSERT INTO " + Db() + ".textembed(textid, major, minor) VALUES(" + N(first) + ", 5, 1), (" +
                 N(kept) + ", 5, 2)");
    // Each of the two embeds gets one property, so exactly one property must be left once the
    // texts of the first page are gone.
    Admin().Exec("INSERT INTO " + Db() + ".textembedproperty(embedid, propertytype) SELECT embedid, 1 FROM " + Db() +
                 ".textembed");
    texts->DeleteFeatureTexts(pageA);
    EXPECT_THAT(Admin().Rows("SELECT textid FROM " + Db() + ".text"), ElementsAre(N(kept)));
    EXPECT_THAT(Admin().Rows("SELECT textid FROM " + Db() + ".textembed"), ElementsAre(N(kept)));
    EXPECT_EQ(Count("textembedproperty"), 1);
    (void)second;
    // The log starts after the real deletion. A feature without texts must cost a single SELECT
    // and send no DELETE at all.
    StatementLog log(Admin());
    texts->DeleteFeatureTexts(pageA);
    EXPECT_EQ(log.Statements("SELECT").size(), 1u);
    EXPECT_THAT(log.Statements("DELETE"), IsEmpty());
}

TEST_F(TextsTest, TheFriendlyUrlsOfANewAndOfADeletedFeature) {
    auto visit = Visit();
    auto urls = visit->DirectURLs();
    // The apostrophe must reach the row as part of the URL.
    urls->InsertSiteDirectUrl(kSite, pageA, "news/it's");
    urls->InsertSiteDirectUrl(kSite, pageB, "other");
    EXPECT_THAT(Admin().Rows("SELECT CONCAT_WS('|', type, intval1, intval2, directurl, sequence) FROM " + Db() +
                             ".directurl ORDER BY intval1"),
                ElementsAre("0|" + N(pageA) + "|0|news/it's|0", "0|" + N(pageB) + "|0|other|0"));
    // Without form fields only the feature's own rows go.
    urls->DeleteFeatureDirectUrls(kSite, pageA);
    EXPECT_EQ(Count("directurl"), 1);
    // With form fields, the record URLs that lead to the feature go as well and their fields lead nowhere.
    Admin().Exec("CREATE TABLE " + Db() + ".formfield(formfieldid INT PRIMARY KEY, directurlfeatureid INT)");
    Admin().Exec("INSERT INTO " + Db() + ".formfield VALUES(31, " + N(pageB) + "), (32, " + N(pageA) + ")");
    // In a row of type 1 the first number is a form field; in a row of type 0 it is a feature. The
    // row "feature 31" shares its number with field 31, so a delete that forgets to compare the
    // type would take it by mistake.
    Admin().Exec("INSERT INTO " + Db() +
                 ".directurl(type, intval1, intval2, directurl) VALUES(1, 31, 5, 'r5'), "
                 "(1, 32, 6, 'r6'), (0, 31, 0, 'feature 31')");
    urls->DeleteFeatureDirectUrls(kSite, pageB);
    // "other" goes as the feature's own row and "r5" because field 31 leads to that feature. "r6"
    // stays, since field 32 leads to the other page.
    EXPECT_THAT(Admin().Rows("SELECT directurl FROM " + Db() + ".directurl ORDER BY directurl"),
                ElementsAre("feature 31", "r6"));
    EXPECT_THAT(Admin().Rows("SELECT CONCAT(formfieldid, ':', directurlfeatureid) FROM " + Db() +
                             ".formfield ORDER BY formfieldid"),
                ElementsAre("31:0", "32:" + N(pageA)));
    // SetUp does not clear this table, so it is dropped here. Left in place, it would make a later
    // CREATE TABLE fail and would change the case without form fields.
    Admin().Exec("DROP TABLE " + Db() + ".formfield");
    EXPECT_FALSE(visit->IsShutDown());
}

} // namespace
} // namespace wq::test
