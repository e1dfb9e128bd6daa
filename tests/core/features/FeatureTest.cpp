// The Feature entity's load: the feature row, its component's catalogue flags and its navigation
// row read by one statement on first use, the features that do not exist, and a reload.
#include "tests/core/features/FeaturesFixture.h"
#include "tests/support/StatementLog.h"

#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "platform/automation/Date.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::test {
namespace {

using ::testing::IsEmpty;

// Rows are written in SQL over the admin connection, read through a visit of the site and compared
// with what the Feature's getters answer. A look-up sends no load: the first getter does, later
// ones answer from the values held, and MarkForReload has the row read again. A row therefore has
// to be complete before the first getter, unless a test is about stale values. The base fixture
// empties both tables before each test.
class FeatureTest : public FeaturesTestBase {};

// The columns hold values other than 0 and the empty text, so a getter that never got its column
// shows up. Flags are stored as -1 and read as true.
TEST_F(FeatureTest, LoadsTheFeatureItsComponentAndItsNavigation) {
    // Secure page (400): the catalogue allows copies of it.
    const long id = AddFeature(
        400, "featurename = 'Home', componentfile = 'text.wq', layoutcomponent = -1, suspended = -1, servername = "
             "'srv', foldername = 'text', section = -1, abstracttextid = 17, standalone = -1, redirecturl = '/r', "
             "redirecttype = 301, redirectlinktype = 2, creationdate = '2020-01-02 03:04:05', lastupdated = "
             "'2021-02-03 04:05:06', inlinechildnav = -1, deadlink = -1, navigationstyle = 'Nav', mandatory = -1, "
             "widget = -1, keywords = 'k1 k2', hidden = -1, blankcontent = -1");
    // Written by hand because AddNavigation sets neither navigationid, flyoutlevels nor directurl.
    // The parent 30 needs no row of its own.
    Admin().Exec("INSERT INTO wq_91001.navigation(navigationid, featureid, parentid, ancestors, flyoutlevels, "
                 "sequence, directurl, level) VALUES(40, " +
                 std::to_string(id) + ", 30, ',0,30,40,', 3, 5, 'home', 2)");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    StatementLog log(Admin());
    auto feature = visit->Features()->GetFeature(id);
    // Has to stand before the first getter, which sends the load. The match is on the statement's
    // text: if its first column changed, this would still count 0, and the check at the end of the
    // test would fail instead.
    EXPECT_EQ(log.Count("SELECT f.featurename"), 0U) << "configuring reads nothing";
    EXPECT_EQ(feature->FeatureId(), id);
    EXPECT_EQ(feature->SiteId(), SiteId());
    EXPECT_EQ(feature->FeatureName(), "Home");
    EXPECT_EQ(feature->ComponentId(), 400);
    EXPECT_EQ(feature->ComponentFile(), "text.wq");
    EXPECT_TRUE(feature->LayoutComponent());
    EXPECT_TRUE(feature->Suspended());
    EXPECT_EQ(feature->ServerName(), "srv");
    EXPECT_EQ(feature->folderName(), "text");
    EXPECT_TRUE(feature->Section());
    EXPECT_EQ(feature->AbstractTextId(), 17);
    EXPECT_TRUE(feature->Standalone());
    EXPECT_EQ(feature->RedirectUrl(), "/r");
    EXPECT_EQ(feature->RedirectType(), 301);
    EXPECT_EQ(feature->RedirectLinkType(), 2);
    EXPECT_EQ(feature->CreationDate(), platform::Date::FromParts(2020, 1, 2, 3, 4, 5));
    EXPECT_EQ(feature->LastUpdated(), platform::Date::FromParts(2021, 2, 3, 4, 5, 6));
    EXPECT_TRUE(feature->InlineChildNav());
    EXPECT_TRUE(feature->DeadLink());
    EXPECT_EQ(feature->NavigationStyle(), "Nav");
    EXPECT_TRUE(feature->Mandatory());
    EXPECT_TRUE(feature->Widget());
    EXPECT_EQ(feature->Keywords(), "k1 k2");
    EXPECT_TRUE(feature->Hidden());
    EXPECT_TRUE(feature->BlankContent());
    EXPECT_TRUE(feature->AllowCopy());
    EXPECT_TRUE(feature->AllowCopyWithoutData());
    EXPECT_EQ(feature->NavigationId(), 40);
    EXPECT_EQ(feature->ParentId(), 30);
    EXPECT_EQ(feature->Ancestors(), "0,30,40,");
    EXPECT_EQ(feature->FlyoutLevels(), 3);
    EXPECT_EQ(feature->Sequence(), 5);
    EXPECT_EQ(feature->DirectURL(), "home");
    EXPECT_EQ(feature->level(), 2);
    // One for the whole run of getters: the first sent the load, the others answered from what it
    // brought.
    EXPECT_EQ(log.Count("SELECT f.featurename"), 1U);
}

// Without a navigation row and with NULL texts the feature must still load. FeatureId tells it
// from a feature that does not exist, which reads 0 there; component 0 is no such sign.
TEST_F(FeatureTest, AFeatureWithoutNavigationReadsEmptyNavigationValues) {
    const long id = AddFeature(0, "featurename = NULL, componentfile = NULL, foldername = NULL");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto feature = visit->Features()->GetFeature(id);
    EXPECT_EQ(feature->FeatureId(), id);
    EXPECT_EQ(feature->ComponentId(), 0);
    EXPECT_EQ(feature->FeatureName(), "");
    EXPECT_EQ(feature->ComponentFile(), "");
    EXPECT_EQ(feature->NavigationId(), 0);
    EXPECT_EQ(feature->ParentId(), 0);
    EXPECT_EQ(feature->level(), 0);
    EXPECT_EQ(feature->Sequence(), 0);
    EXPECT_EQ(feature->FlyoutLevels(), 0);
    EXPECT_EQ(feature->Ancestors(), "");
    EXPECT_EQ(feature->DirectURL(), "");
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(FeatureTest, AncestorsLoseTheLeadingCommaOfTheTable) {
    struct Case {
        const char* stored;
        const char* held;
    };
    // A lone comma is kept, so the rule is not simply to drop a leading comma: ",0,5,9," gives
    // "0,5,9,", while "," stays "," and an empty text stays empty.
    const Case cases[] = {{",0,5,9,", "0,5,9,"}, {",", ","}, {"", ""}};
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const long id = AddFeature(400);
        AddNavigation(id, 0, 1, 1, c.stored);
        EXPECT_EQ(visit->Features()->GetFeature(id)->Ancestors(), c.held);
    }
}

TEST_F(FeatureTest, BlankContentOnlyForSecurePagesAndSections) {
    struct Case {
        long componentId;
        const char* blankContent;
        bool expected;
    };
    // The stored flag counts for components 400 and 500: -1 reads true, and 400 with 0 reads
    // false. For 0, 100, 900 and 4500 the answer is false although the row holds -1.
    const Case cases[] = {
        {400, "-1", true},  {500, "-1", true},  {400, "0", false},   {0, "-1", false},
        {100, "-1", false}, {900, "-1", false}, {4500, "-1", false},
    };
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.componentId) + " with " + c.blankContent);
        const long id = AddFeature(c.componentId, std::string("blankcontent = ") + c.blankContent);
        EXPECT_EQ(visit->Features()->GetFeature(id)->BlankContent(), c.expected);
    }
}

TEST_F(FeatureTest, MarkForReloadReadsTheRowAgain) {
    const long id = AddFeature(400, "featurename = 'Before'");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto feature = visit->Features()->GetFeature(id);
    EXPECT_EQ(feature->FeatureName(), "Before");
    // The statement has no WHERE and renames whatever the table holds, here this one feature.
    Admin().Exec("UPDATE wq_91001.feature SET featurename = 'After'");
    AddNavigation(id, 0, 1, 4, ",0,1,");
    EXPECT_EQ(feature->FeatureName(), "Before");
    feature->MarkForReload();
    EXPECT_EQ(feature->FeatureName(), "After");
    // The navigation row was added after the first load, so 4 shows that the reload brings the
    // navigation too.
    EXPECT_EQ(feature->Sequence(), 4);
}

TEST_F(FeatureTest, FeaturesThatDoNotExistReadAsNotFound) {
    // A row with another id, so the look-up below misses because of its id and not because the
    // table is empty.
    AddFeature(400);
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto features = visit->Features();
    {
        auto missing = features->GetFeature(987654);
        EXPECT_EQ(missing->FeatureId(), 0);
        EXPECT_EQ(missing->ComponentId(), NoSuchComponent);
        EXPECT_EQ(missing->ComponentFile(), "");
    }
    {
        // No site database is named by a site id below 1: no statement, and the visit goes on.
        StatementLog log(Admin());
        for (const long siteId : {0L, -3L}) {
            auto feature = features->GetFeature_WithSiteId(siteId, 1);
            EXPECT_EQ(feature->FeatureId(), 0);
            EXPECT_EQ(feature->ComponentId(), NoSuchComponent);
        }
        // The log is opened within this block, so the statements of the look-up above stay out of
        // it.
        EXPECT_THAT(log.Containing("feature f"), IsEmpty());
        EXPECT_FALSE(visit->IsShutDown());
    }
}

} // namespace
} // namespace wq::test
