// The feature entity's property members: writing the editable columns (and lastupdated on a new
// name), name/value rows, the style set id, folders and documents, the day and month arrays of its
// settings, the deletion guard, and the settings the sites issue reads through Features (robots.txt).
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/FeatureTreeFixture.h"

#include "core/common/ColumnLimits.h"
#include "core/common/FieldValues.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/request/files/FileFolder.h"
#include "core/sites/Site.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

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

// A features manager that records the lastupdated calls of the feature life cycle.
struct RecordingFeatures : Features {
    // Points at the test's own vector and does not own it, so the vector has to outlive this
    // manager.
    std::vector<long>* updated;
    explicit RecordingFeatures(std::vector<long>* u) : updated(u) {}
    // Replaces the real stamp: the id is noted and the lastupdated column stays as it was.
    void SetFeatureLastUpdated(long featureId) override { updated->push_back(featureId); }
};

// Adds nothing to the shared tree fixture; it gives these tests a suite name of their own.
class FeaturePropertiesTest : public FeatureTreeTest {};

TEST_F(FeaturePropertiesTest, UpdateWritesTheEditableColumnsAndANewNameOnceSetsLastUpdated) {
    // Declared before the visit, so it is destroyed after it and the recorder's pointer stays
    // valid.
    std::vector<long> updated;
    auto visit = Visit();
    // Set before Features() is first used, so that the feature below reports to the recording
    // manager.
    visit->SetFeaturesFactory([&updated] { return std::make_shared<RecordingFeatures>(&updated); });
    auto feature = visit->Features()->GetFeature(pageA);
    feature->FeatureName("O'Brien's page");
    feature->NavigationStyle("LOnav2");
    feature->DeadLink(true);
    feature->Keywords("");
    feature->Hidden(true);
    feature->InlineChildNav(true);
    feature->RedirectUrl("http://example.org/?a=1&b='2'");
    feature->Standalone(true);
    feature->RedirectType(301);
    feature->RedirectLinkType(2);
    feature->FlyoutLevels(3);
    EXPECT_EQ(Count("feature WHERE featurename = 'Page A'"), 1); // setters change memory only
    feature->Update();
    // True values are stored as -1. CONCAT_WS skips NULL but keeps an empty string, so the two
    // bars in a row show that the cleared keywords were stored as empty text.
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT_WS('|', featurename, navigationstyle, deadlink, keywords, hidden, "
                             "inlinechildnav, redirecturl, standalone, redirecttype, redirectlinktype) FROM " +
                             Db() + ".feature WHERE featureid = " + std::to_string(pageA)),
              "O'Brien's page|LOnav2|-1||-1|-1|http://example.org/?a=1&b='2'|-1|301|2");
    // The flyout levels are kept on the page's navigation entry, not in its feature row, so one
    // Update writes to two tables.
    EXPECT_EQ(
        Admin().Scalar("SELECT flyoutlevels FROM " + Db() + ".navigation WHERE featureid = " + std::to_string(pageA)),
        "3");
    // Many properties changed but one call is recorded, since it depends on the name alone.
    EXPECT_THAT(updated, ElementsAre(pageA));
    feature->Update(); // no further change of the name
    // A change to another column is saved without a second call, so the list still holds one id.
    feature->Keywords("k");
    feature->Update();
    EXPECT_THAT(updated, ElementsAre(pageA));
    feature->FeatureName("o'brien's page"); // case counts
    feature->Update();
    // The new spelling differs from the stored name only in its capitals, and that is enough for a
    // second call.
    EXPECT_THAT(updated, ElementsAre(pageA, pageA));
}

TEST_F(FeaturePropertiesTest, ANewNameAlsoSetsLastUpdated) {
    auto visit = Visit();
    // An old date in every row makes a fresh stamp visible through the year alone.
    Admin().Exec("UPDATE " + Db() + ".feature SET lastupdated = '2001-01-01 00:00:00'");
    auto feature = visit->Features()->GetFeature(pageA);
    feature->FeatureName("Renamed");
    feature->Hidden(true);
    feature->Update();
    // The expected text is three values run together: the name "Renamed", hidden as -1, and 1 for
    // a year after 2001.
    EXPECT_EQ(FeatureColumn(pageA, "CONCAT(featurename, hidden, YEAR(lastupdated) > 2001)"), "Renamed-11");
    // Without a new name nothing needs it.
    auto other = visit->Features()->GetFeature(pageB);
    other->Hidden(true);
    other->Update();
    EXPECT_EQ(FeatureColumn(pageB, "hidden"), "-1");
}

TEST_F(FeaturePropertiesTest, ATypedValueLongerThanItsColumnIsRefusedAndNothingIsWritten) {
    const std::string accent = "\xC3\xA9"; // one character, two bytes
    struct Case {
        const char* what;
        std::string name, style, url;
        // True when Update must save the values, false when it must throw and leave the row alone.
        bool kept;
    };
    // The limit counts characters, not bytes: 254 letters and the accent make 255 characters in
    // 256 bytes and are kept, while 256 plain letters are refused. The long address is 19
    // characters of prefix plus 281 letters, 300 in all.
    const Case cases[] = {
        {"a name of 255 characters", std::string(255, 'n'), "LOnav2", "", true},
        {"a name of 254 letters and a two-byte one", std::string(254, 'n') + accent, "LOnav2", "", true},
        {"a name of 256 characters", std::string(256, 'n'), "LOnav2", "", false},
        {"a navigation style of 51 characters", "Page A", std::string(51, 's'), "", false},
        {"a redirect address of 300 characters", "Page A", "LOnav2", "http://example.org/" + std::string(281, 'u'),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Resets the row because the accepted cases change it. The starting style differs from the
        // one that the cases set, so a style written by mistake would show.
        Admin().Exec("UPDATE " + Db() + ".feature SET featurename = 'Page A', navigationstyle = 'LOnavlink', "
                     "redirecturl = '', hidden = 0 WHERE featureid = " + std::to_string(pageA));
        // A new visit for each case makes the feature load the row just reset, with no values left
        // from the case before.
        auto visit = Visit();
        auto feature = visit->Features()->GetFeature(pageA);
        feature->FeatureName(c.name);
        feature->NavigationStyle(c.style);
        feature->RedirectUrl(c.url);
        // This value is valid in every case, so a refused Update that still wrote part of the row
        // would be seen here.
        feature->Hidden(true);
        if (c.kept) {
            feature->Update();
            EXPECT_EQ(FeatureColumn(pageA, "CONCAT(featurename, '|', hidden)"), c.name + "|-1");
        } else {
            // Stays empty when nothing is thrown, so the check on its text also fails if Update
            // accepts the value.
            std::string message;
            try {
                feature->Update();
            } catch (const ValueTooLong& e) {
                message = e.Description();
            }
            EXPECT_THAT(message, HasSubstr("Nothing was saved."));
            EXPECT_EQ(FeatureColumn(pageA, "CONCAT(featurename, '|', navigationstyle, '|', hidden)"),
                      "Page A|LOnavlink|0");
        }
    }
}

TEST_F(FeaturePropertiesTest, NameValueRowsInSequenceOrder) {
    auto visit = Visit();
    auto feature = visit->Features()->GetFeature(pageA);
    // The rows go in with sequence 2 before sequence 1, so returning them in insertion order would
    // fail.
    feature->AddNameValue(FeatureRequestParamNameValueType, "b", "two's", 2);
    feature->AddNameValue(FeatureRequestParamNameValueType, "a", "one", 1);
    // A row of another type, which must neither show up in the list nor be removed when the first
    // type is cleared.
    feature->AddNameValue(FeatureResponseErrorNameValueType, "e", "x", 1);
    std::vector<std::string> rows;
    for (auto rs = feature->GetNameValueRs(FeatureRequestParamNameValueType); !rs->Eof(); rs->MoveNext()) {
        rows.push_back(FieldText(rs->Fields()["name"]) + "=" + FieldText(rs->Fields()["value"]));
    }
    EXPECT_THAT(rows, ElementsAre("a=one", "b=two's"));
    feature->ClearNameValue(FeatureRequestParamNameValueType);
    // The row left over is the one of the response type.
    EXPECT_EQ(Count("featurenamevalue WHERE featureid = " + std::to_string(pageA)), 1);
    // A feature that does not exist adds nothing.
    visit->Features()->GetFeature(99999)->AddNameValue(FeatureRequestParamNameValueType, "n", "v");
    EXPECT_EQ(Count("featurenamevalue"), 1);
}

TEST_F(FeaturePropertiesTest, StyleSetFoldersAndDocuments) {
    auto visit = Visit();
    InstallTreeTemplates(*visit);
    auto feature = visit->Features()->GetFeature(pageA);
    const long set = feature->StyleSheetId();
    EXPECT_GT(set, 0);
    // The first call may have to find or create the set; asking again must give the same id, not a
    // second set.
    EXPECT_EQ(feature->StyleSheetId(), set);
    // A missing feature answers 0 instead of raising an error.
    EXPECT_EQ(visit->Features()->GetFeature(99999)->StyleSheetId(), 0);

    // All three getters run while this list is built, before the first folder is checked on disk.
    for (auto [folder, name] :
         {std::pair{feature->GetRedirectFileFolder(), "redirect"}, std::pair{feature->GetStyleFileFolder(), "style"},
          std::pair{feature->GetSettingsFileFolder(), "settings"}}) {
        ASSERT_TRUE(folder) << name;
        EXPECT_TRUE(std::filesystem::is_directory(SiteFolder() / std::to_string(pageA) / name)) << name;
    }
    // This changes the row behind the feature's back; without the reload mark below, the object
    // could go on using the values it has already read.
    Admin().Exec("UPDATE " + Db() +
                 ".feature SET componentfile = 'text.wq' WHERE featureid = " + std::to_string(pageA));
    feature->MarkForReload();
    const std::string document = std::to_string(pageA) + "/text.wq";
    EXPECT_EQ(feature->GetDefaultDocument(), document);
    // With true the document must also exist on disk, so the answer stays empty until the file is
    // written below.
    EXPECT_EQ(feature->GetDefaultDocument(true), "");
    std::ofstream(SiteFolder() / document) << "x";
    EXPECT_EQ(feature->GetDefaultDocument(true), document);

    struct Case {
        long navigationId;
        bool descendant;
    };
    // A page counts as a descendant of its section, of the root 0 and of its own entry, but not of
    // its sibling. The last id starts with the section's digits, as 120 does with 12, and must not
    // be taken for it.
    for (const Case& c : {Case{sectionNav, true}, Case{pageANav, true}, Case{0, true}, Case{pageBNav, false},
                          Case{sectionNav * 10, false}}) {
        SCOPED_TRACE(c.navigationId);
        EXPECT_EQ(feature->IsDescendantOf(c.navigationId), c.descendant);
    }
}

TEST_F(FeaturePropertiesTest, TheDayAndMonthArraysOfTheSettingsWithTheirApostrophesEscaped) {
    auto visit = Visit();
    InstallTreeTemplates(*visit);
    // The number in a setting's name counts from 0, so 0ShortDay is Sunday and 11LongMonth is
    // December. An empty value does not blank the month; the default name is used.
    visit->Settings()->UpdateSettingsDom(kSite, pageA, SecurePageComponent,
                                         "<settings><setting name=\"0ShortDay\" type=\"text\">Su'n</setting>"
                                         "<setting name=\"11LongMonth\" type=\"text\" value=\"\"/></settings>");
    auto feature = visit->Features()->GetFeature(pageA);
    // The apostrophe needs a backslash in the script, otherwise it would end the string literal
    // early and break the whole array.
    EXPECT_EQ(feature->GetJsDateStrArrs(),
              "var g_sDayArr = [['Su\\'n', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'], ['Sunday', 'Monday', 'Tuesday', "
              "'Wednesday', 'Thursday', 'Friday', 'Saturday']];var g_sMonthArr = [['Jan', 'Feb', 'Mar', 'Apr', 'May', "
              "'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'], ['January', 'February', 'March', 'April', 'May', "
              "'June', 'July', 'August', 'September', 'October', 'November', 'December']];");
}

TEST_F(FeaturePropertiesTest, AMandatoryOrMissingFeatureIsNeverDeleted) {
    auto visit = Visit();
    const auto before = Admin().Rows("SELECT featureid FROM " + Db() + ".feature ORDER BY featureid");
    // The site feature is the mandatory one here; the next two calls use an id without a row and
    // 0. All of them answer false and raise nothing.
    EXPECT_FALSE(visit->Features()->GetFeature(site)->DeleteFeature(1));
    EXPECT_FALSE(visit->Features()->GetFeature(99999)->DeleteFeature(1));
    EXPECT_FALSE(visit->Features()->GetFeature(0)->DeleteFeature(1));
    EXPECT_EQ(Admin().Rows("SELECT featureid FROM " + Db() + ".feature ORDER BY featureid"), before);
    EXPECT_EQ(Count("removedfeature"), 0);
    // The tree's four entries are the section, its two pages and the login page.
    EXPECT_EQ(Count("navigation"), 4);
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(FeaturePropertiesTest, SettingsThroughTheFeaturesManagerAndTheSiteMapsOfRobotsTxt) {
    auto visit = Visit();
    InstallTreeTemplates(*visit);
    visit->Settings()->UpdateSettingsDom(
        kSite, pageA, SecurePageComponent,
        "<settings><setting name=\"XmlMapDomain\" type=\"text\">http://example.org</setting></settings>");
    EXPECT_EQ(platform::CStr(visit->Features()->GetSetting(pageA, "XmlMapDomain")), "http://example.org");
    // Page B is a sibling of the page that holds the setting, so it gets an empty value and not
    // its neighbour's address.
    EXPECT_TRUE(visit->Features()->GetSetting(pageB, "XmlMapDomain").IsEmpty());

    // A finished site map of the page is announced; one still running is not.
    Admin().Exec("INSERT INTO " + Db() + ".taskstatus(featureid, type, status, statustime) VALUES(" +
                 std::to_string(pageA) + ", 0, 2, NOW()), (" + std::to_string(pageB) + ", 0, 1, NOW())");
    // Page A's task has status 2 and page B's has status 1, so one line is expected.
    visit->Site()->RebuildRobotsTxt();
    // The address joins the page's XmlMapDomain setting with a file name made from its feature id,
    // and the line ends in CR LF.
    EXPECT_EQ(FileContents(SiteFolder() / "robots.txt"),
              "Sitemap: http://example.org/sitemap-" + std::to_string(pageA) + ".xml\r\n");
}

} // namespace
} // namespace wq::test
