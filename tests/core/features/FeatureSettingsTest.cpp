// The three stores that hang off a feature: typed settings, plain texts (the site feature's
// becomes the site's robots.txt) and the per-feature upload and view-field folders.
#include "tests/core/features/FeaturesFixture.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/StatementLog.h"
#include "tests/support/TempFolder.h"

#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/request/files/FileFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Stores settings, texts and folders for features of the fixture site and reads them back, through
// Features and, where the stored form matters, by SQL or from the disk. A setting is found by
// site, feature and type, a plain text by feature and part number. Writing the site feature's text
// also rewrites robots.txt in the site folder, so that test links the feature to the site before
// it opens a visit. Refused input is checked by the absence of rows and statements.
class FeatureSettingsTest : public FeaturesTestBase {
protected:
    static std::vector<std::string> SettingRows() {
        return Admin().Rows("SELECT featureid, type, valuetype, integer_value, string_value FROM "
                            "wq_91001.featuresetting ORDER BY featureid, type");
    }
};

TEST_F(FeatureSettingsTest, TypedSettingsRoundTrip) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto f = visit->Features();
    const long site = SiteId();
    EXPECT_EQ(f->GetStandardLongSetting_WithSiteId(site, 5, FeatureSettingTypeVersion), 0) << "never stored";
    EXPECT_EQ(f->GetStandardStringSetting_WithSiteId(site, 5, FeatureSettingTypeKey), "") << "never stored";

    f->SetStandardLongSetting_WithSiteId(site, 5, FeatureSettingTypeVersion, 42);
    // In MySQL an UPDATE that changes nothing can report zero affected rows, which must not be
    // taken for a missing row. The single row found below shows that no second one was inserted.
    f->SetStandardLongSetting_WithSiteId(site, 5, FeatureSettingTypeVersion, 42); // the same value again updates
    EXPECT_EQ(f->GetStandardLongSetting_WithSiteId(site, 5, FeatureSettingTypeVersion), 42);
    EXPECT_EQ(f->GetStandardLongSetting(5, FeatureSettingTypeVersion), 42) << "the current site's";

    // A text over the integer of the same type: the integer stays, the value type turns to text.
    f->SetStandardStringSetting_WithSiteId(site, 5, FeatureSettingTypeVersion, "v2");
    // The fields are feature, type, value type, integer and text. Value type 1 marks a text and 0
    // an integer; a write fills its own column and leaves the other, so 42 is still there beside
    // v2.
    EXPECT_THAT(SettingRows(), ElementsAre("5|9|1|42|v2"));
    f->SetStandardLongSetting_WithSiteId(site, 5, FeatureSettingTypeVersion, 43);
    EXPECT_THAT(SettingRows(), ElementsAre("5|9|0|43|v2"));

    // The texts mix quotes, back slashes and line breaks, which need escaping in SQL, with two of
    // the full 255 characters. The accented one takes 510 bytes, so it passes only if the limit
    // counts characters and not bytes.
    const std::string texts[] = {"it's", "a \\ back slash", "two\r\nlines\nand \"quotes\"", std::string(255, 'x'), [] {
                                     std::string accents;
                                     for (int i = 0; i < 255; ++i) {
                                         accents += "\xC3\xA9"; // 255 characters of two bytes each
                                     }
                                     return accents;
                                 }()};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 20));
        // The same feature and type take each text in turn, so from the second pass on a stored
        // text is replaced.
        f->SetStandardStringSetting_WithSiteId(site, 6, FeatureSettingTypeRequestUrl, text);
        EXPECT_EQ(f->GetStandardStringSetting_WithSiteId(site, 6, FeatureSettingTypeRequestUrl), text);
    }
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(FeatureSettingsTest, SettingsOfNoFeatureOrNoSiteAndOverlongTextsWriteNothing) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto f = visit->Features();
    StatementLog log(Admin());
    for (const long featureId : {0L, -2L}) {
        SCOPED_TRACE(featureId);
        f->SetStandardLongSetting_WithSiteId(SiteId(), featureId, FeatureSettingTypeKey, 1);
        f->SetStandardStringSetting_WithSiteId(SiteId(), featureId, FeatureSettingTypeKey, "a");
    }
    // A site id below 1 names no database: nothing is run.
    f->SetStandardLongSetting_WithSiteId(0, 5, FeatureSettingTypeKey, 1);
    EXPECT_EQ(f->GetStandardLongSetting_WithSiteId(0, 5, FeatureSettingTypeKey), 0);
    EXPECT_EQ(f->GetStandardStringSetting_WithSiteId(-1, 5, FeatureSettingTypeKey), "");
    EXPECT_EQ(f->GetPlainText_WithSiteId(0, 5, 0), "");
    // Covers the feature ids 0 and -2 from the loop as well: they are turned away before any
    // statement on the settings table is run.
    EXPECT_THAT(log.Containing("featuresetting"), IsEmpty());

    // One character more than the longest text that round trips raises error 5. The text is not
    // cut to fit, as the empty table below shows, and the visit stays usable.
    EXPECT_EQ(ErrorNumberOf([&] {
                  f->SetStandardStringSetting_WithSiteId(SiteId(), 5, FeatureSettingTypeKey, std::string(256, 'y'));
              }),
              5);
    EXPECT_THAT(SettingRows(), IsEmpty());
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(FeatureSettingsTest, PlainTextsRoundTrip) {
    const long id = AddFeature(400);
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto f = visit->Features();
    auto feature = f->GetFeature(id);
    EXPECT_EQ(f->GetPlainText(*feature, 0), "") << "never stored";
    const std::string text = "It's \"one\" \\ line\r\nand another\n";
    f->SetPlainText(*feature, 0, text);
    // The number picks a part of the feature's text, and parts are kept in rows of their own:
    // changing part 0 later leaves part 2 alone.
    f->SetPlainText(*feature, 2, "second part");
    EXPECT_EQ(f->GetPlainText(*feature, 0), text);
    EXPECT_EQ(f->GetPlainText(*feature, 2), "second part");
    f->SetPlainText(*feature, 2, "second part");
    f->SetPlainText(*feature, 0, "changed");
    EXPECT_EQ(f->GetPlainText_WithSiteId(SiteId(), id, 0), "changed");
    // Four writes to two parts leave two rows, so writing a part again, even with the same text,
    // updates its row.
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM wq_91001.plaintext"), "2");

    // A feature that does not exist gets no text.
    auto missing = f->GetFeature(id + 100);
    // GetFeature hands back an object for an unknown id too, so the check for a real feature has
    // to come when the text is written.
    f->SetPlainText(*missing, 0, "lost");
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM wq_91001.plaintext"), "2");
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(FeatureSettingsTest, TheSiteFeaturesPlainTextIsTheSitesRobotsTxt) {
    const long siteFeature = AddFeature(0);
    const long page = AddFeature(400);
    Admin().Exec("UPDATE wq_wendquill.site SET sitefeatureid = " + std::to_string(siteFeature) +
                 " WHERE siteid = 91001");
    // Site maps that are not finished, and a finished task of another type, add no line.
    Admin().Exec("INSERT INTO wq_91001.taskstatus(featureid, type, status, statustime) VALUES(" + std::to_string(page) +
                 ", 0, 1, NOW()), (" + std::to_string(page) + ", 3, 2, NOW())");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto f = visit->Features();
    const auto robots = SiteFolder() / "robots.txt";

    // Blanks at both ends are trimmed, a lone line feed and a full line break both come out as CR
    // LF, and the last line gets one too.
    f->SetPlainText(*f->GetFeature(siteFeature), 0, "  User-agent: *\nDisallow: /private\r\nAllow: /  ");
    EXPECT_EQ(FileContents(robots), "User-agent: *\r\nDisallow: /private\r\nAllow: /\r\n");

    f->SetPlainText(*f->GetFeature(page), 0, "Not for robots");
    EXPECT_EQ(FileContents(robots), "User-agent: *\r\nDisallow: /private\r\nAllow: /\r\n");

    // Only blanks means nothing is left after trimming; the file is then removed instead of being
    // written empty.
    f->SetPlainText(*f->GetFeature(siteFeature), 0, "   ");
    EXPECT_FALSE(std::filesystem::exists(robots));
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(SiteFolder())) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_THAT(left, IsEmpty()) << "no temporary file stays behind";
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(FeatureSettingsTest, OnlyUploadFeaturesGetAnUploadFolder) {
    const long upload = AddFeature(4500);
    const long page = AddFeature(400);
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto f = visit->Features();
    auto folder = f->GetUploadComponentFileFolder(upload);
    // The folder is dereferenced below, so a null result has to end the test here.
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(SiteFolder() / std::to_string(upload) / "files"));
    EXPECT_EQ(std::filesystem::path(folder->FolderPath()), SiteFolder() / std::to_string(upload) / "files");
    EXPECT_EQ(f->GetUploadComponentFileFolder(upload)->FolderPath(), folder->FolderPath());

    EXPECT_EQ(f->GetUploadComponentFileFolder(page), nullptr);
    // Not even the parent folder named after the feature may appear, so the refusal comes before
    // anything is created. The view-field call below then makes both levels.
    EXPECT_FALSE(std::filesystem::exists(SiteFolder() / std::to_string(page)));

    // Any id gets its view-field folder.
    ASSERT_NE(f->GetViewFieldFileFolder(page), nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(SiteFolder() / std::to_string(page) / "fieldfiles"));
}

} // namespace
} // namespace wq::test
