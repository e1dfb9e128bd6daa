// Watchers and their content-update lists: who is told of a change (the branch, the whole site,
// the group filter), form records, seeding and removing interests, a removed feature, and reading
// and clearing a list by pages and dates.
#include "tests/core/features/LifeCycleFixture.h"

#include "core/common/FieldValues.h"
#include "core/features/Features.h"
#include "platform/ado/Fields.h"
#include "platform/automation/Date.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class FeatureInterestsTest : public LifeCycleTest {
protected:
    void SetUp() override {
        LifeCycleTest::SetUp();
        // section > sub (500) > deep (400)
        sub = AddFeature(SectionComponent, "section = -1");
        subNav = AddNavigation(sub, sectionNav, 2, 3, ",0," + N(sectionNav) + ",");
        deep = AddFeature(SecurePageComponent);
        deepNav = AddNavigation(deep, subNav, 3, 1, ",0," + N(sectionNav) + "," + N(subNav) + ",");
        Admin().Exec("DROP TABLE IF EXISTS " + Db() + ".form_" + N(kForm));
    }
    void TearDown() override { Admin().Exec("DROP TABLE IF EXISTS " + Db() + ".form_" + N(kForm)); }

    static constexpr long kForm = 20;
    static void MakeForm(int records) {
        Admin().Exec("CREATE TABLE " + Db() + ".form_" + N(kForm) + "(replyid INT AUTO_INCREMENT PRIMARY KEY)");
        for (int i = 0; i < records; ++i) {
            Admin().Exec("INSERT INTO " + Db() + ".form_" + N(kForm) + "() VALUES()");
        }
    }
    long sub = 0, subNav = 0, deep = 0, deepNav = 0;
};

TEST_F(FeatureInterestsTest, AChangeReachesTheWatchersOnItsPathThroughTheirGroups) {
    struct Case {
        const char* what;
        long object; // -1: the site feature
        const char* groups;
        bool told;
    };
    GrantView(deep, 4);
    GrantView(deep, 9, true);
    const Case cases[] = {
        {"a watcher two sections up", 0, "", true},
        {"a watcher of the whole site (object 0)", 0, "", true},
        {"a watcher of the site feature", -1, "", true},
        {"a watcher of the branch's own section", 0, "", true},
        {"a watcher of another branch", 0, "", false},
        {"groups 4,7 with 4 granted", 0, "4,7", true},
        {"a trailing comma", 0, "7,4,", true},
        {"groups without the grant", 0, "5,7", false},
        {"a denied group", 0, "9", false},
        {"a list of junk lets nothing through", 0, "x;y", false},
        {"blanks are no filter", 0, "  ", true},
    };
    const long objects[] = {section, 0, site, sub, login, section, section, section, section, section, section};
    std::vector<long> watchers;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        watchers.push_back(AddFeature(SecurePageComponent));
        Watch(watchers.back(), cases[i].object == -1 ? site : objects[i], cases[i].groups);
    }
    auto visit = DoubledVisit();
    visit->Features()->ReportContentUpdate(deep, 0, FeatureInterestTypeContent, ContentUpdateTypeUpdate);
    ASSERT_FALSE(visit->IsShutDown());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        if (cases[i].told) {
            EXPECT_THAT(UpdatesOf(watchers[i]), ElementsAre(N(deep) + "/0/0/0"));
        } else {
            EXPECT_THAT(UpdatesOf(watchers[i]), IsEmpty());
        }
    }
}

TEST_F(FeatureInterestsTest, FormRecordsAreReportedOneByOneOrAllAtOnce) {
    MakeForm(3);
    const long watcher = AddFeature(SecurePageComponent);
    const long pageWatcher = AddFeature(SecurePageComponent);
    Watch(watcher, kForm, "", FeatureInterestTypeFormContent);
    Watch(pageWatcher, section);
    auto visit = DoubledVisit();
    auto features = visit->Features();
    features->ReportFormRecordUpdate(kForm, 17);
    EXPECT_THAT(UpdatesOf(watcher), ElementsAre("20/17/0/1"));
    features->ReportFormRecordDelete(kForm, 2);
    features->ReportFeatureRemoval(kForm, FormComponent);
    EXPECT_THAT(UpdatesOf(watcher), ElementsAre("20/1/1/1", "20/2/1/1", "20/2/1/1", "20/3/1/1", "20/17/0/1"));
    EXPECT_THAT(UpdatesOf(pageWatcher), IsEmpty());
    // The removed form is watched no more.
    EXPECT_EQ(Count("featureinterest WHERE objfeatureid = " + N(kForm)), 0);
    // A form without its record table fails like any statement.
    Admin().Exec("DROP TABLE " + Db() + ".form_" + N(kForm));
    Watch(watcher, kForm, "", FeatureInterestTypeFormContent);
    features->ReportContentUpdate(kForm, 0, FeatureInterestTypeFormContent, ContentUpdateTypeDelete);
    EXPECT_TRUE(visit->IsShutDown());
}

TEST_F(FeatureInterestsTest, AddingSeedsWhatTheWatcherSeesAndRemovingTellsOfEverything) {
    for (const long page : {pageA, pageB, deep}) {
        GrantView(page, 4);
    }
    const long watcher = AddFeature(SecurePageComponent);
    auto visit = DoubledVisit();
    auto features = visit->Features();
    features->AddFeatureInterest(kSite, watcher, section, "4", FeatureInterestTypeContent);
    // The section's visible pages: A, B, deep; the sections themselves hold no grant for group 4.
    EXPECT_THAT(UpdatesOf(watcher), ElementsAre(N(pageA) + "/0/0/0", N(pageB) + "/0/0/0", N(deep) + "/0/0/0"));
    features->AddFeatureInterest(kSite, watcher, section, "7", FeatureInterestTypeContent);
    EXPECT_EQ(UpdatesOf(watcher).size(), 3u) << "the same source, object and type again writes nothing";
    EXPECT_EQ(Count("featureinterest"), 1);
    features->AddFeatureInterest(kSite, 0, section, "", FeatureInterestTypeContent);
    EXPECT_EQ(Count("featureinterest"), 1) << "a source of 0 writes nothing";

    Admin().Exec("DELETE FROM " + Db() + ".contentupdate");
    features->RemoveFeatureInterests(watcher, FeatureInterestTypeContent);
    EXPECT_THAT(UpdatesOf(watcher), ElementsAre(N(section) + "/0/1/0", N(pageA) + "/0/1/0", N(pageB) + "/0/1/0",
                                                N(sub) + "/0/1/0", N(deep) + "/0/1/0"));
    EXPECT_EQ(Count("featureinterest"), 0);
    // A whole-site interest covers every page of the site.
    Admin().Exec("DELETE FROM " + Db() + ".contentupdate");
    features->AddFeatureInterest(kSite, watcher, 0, "", FeatureInterestTypeContent);
    EXPECT_EQ(UpdatesOf(watcher).size(), 5u);
}

TEST_F(FeatureInterestsTest, ARemovedFeatureTellsItsWatchersAndLeavesNoInterestBehind) {
    const long watcher = AddFeature(SecurePageComponent);
    Watch(watcher, sub);
    Watch(deep, section); // the removed page watches too
    Watch(watcher, deep);
    auto visit = DoubledVisit();
    visit->Features()->ReportFeatureRemoval(deep, SecurePageComponent);
    EXPECT_THAT(UpdatesOf(watcher), ElementsAre(N(deep) + "/0/1/0", N(deep) + "/0/1/0"));
    EXPECT_EQ(Count("featureinterest WHERE srcfeatureid = " + N(deep) + " OR objfeatureid = " + N(deep)), 0);
    EXPECT_EQ(Count("featureinterest"), 1);
    EXPECT_EQ(UpdatesOf(deep).size(), 6u)
        << "told of itself, then its own interest went with Delete rows for the section's pages";
}

TEST_F(FeatureInterestsTest, APermissionChangeRetellsTheWatchersOfThePagesBranch) {
    GrantView(pageA, 4);
    const long watcher = AddFeature(SecurePageComponent);
    Watch(watcher, section, "4");
    auto visit = DoubledVisit();
    visit->Features()->RefreshFeatureInterests(pageA, SecurePageComponent);
    EXPECT_THAT(UpdatesOf(watcher), ElementsAre(N(pageA) + "/0/0/0", N(pageA) + "/0/1/0"));
    Admin().Exec("DELETE FROM " + Db() + ".contentupdate");
    visit->Features()->RefreshFeatureInterests(login, LoginComponent);
    EXPECT_THAT(UpdatesOf(watcher), IsEmpty());
}

TEST_F(FeatureInterestsTest, AListIsReadInPagesAndClearedUpToADate) {
    const long watcher = AddFeature(SecurePageComponent);
    const std::string table = Db() + ".contentupdate";
    for (int i = 1; i <= 40; ++i) {
        Admin().Exec("INSERT INTO " + table + "(featureid, contentfeatureid, type, interesttype, updatetime) VALUES(" +
                     N(watcher) + ", " + N(i) + ", 0, 0, '2020-01-01 00:00:00' + INTERVAL " + N(i) + " MINUTE)");
    }
    // A Delete comes before an Update of the same second; other lists and types are not read.
    Admin().Exec("INSERT INTO " + table + "(featureid, contentfeatureid, type, interesttype, updatetime) VALUES(" +
                 N(watcher) + ", 99, 1, 0, '2020-01-01 00:01:00'), (" + N(watcher) +
                 ", 98, 0, 1, '2020-01-01 00:01:00'), (1, 97, 0, 0, '2020-01-01 00:01:00')");
    auto visit = DoubledVisit();
    auto features = visit->Features();
    const auto until = platform::Date::FromParts(2020, 1, 1, 0, 35, 0);
    const auto read = [&](long offset, long count) {
        std::vector<std::string> ids;
        for (auto rs = features->GetContentUpdateRs2(kSite, watcher, 0, until, offset, count); !rs->Eof();
             rs->MoveNext()) {
            ids.push_back(FieldText(rs->Fields()["contentfeatureid"]));
        }
        return ids;
    };
    EXPECT_THAT(read(0, 3), ElementsAre("99", "1", "2"));
    EXPECT_THAT(read(20, 10), ElementsAre("20", "21", "22", "23", "24", "25", "26", "27", "28", "29"));
    EXPECT_EQ(read(0, 100).size(), 36u);
    EXPECT_EQ(features->GetContentUpdateRs(kSite, watcher, 0, until), nullptr);
    features->DeleteContentUpdates(kSite, watcher, 0, until);
    EXPECT_EQ(Count("contentupdate WHERE featureid = " + N(watcher) + " AND interesttype = 0"), 5);
    EXPECT_EQ(Count("contentupdate"), 7);
}

} // namespace
} // namespace wq::test
