// Moving pages (the watchers that lose or gain a page, moves among siblings, refused moves) and
// removing branches (deepest first, the Response document, refusals, the bank, the removing user,
// a failing single removal, members not built).
#include "tests/core/features/LifeCycleFixture.h"

#include "core/features/Features.h"
#include "core/users/Users.h"
#include "platform/xml/XmlDocument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Drives page moves and branch removals through a visit's Features() object and then reads the
// outcome straight from the site's database through Admin(). SetUp adds a second, empty section
// beside the fixture's section with its pages A and B, so a page has somewhere to move to. Moves
// are judged by parent, sequence and the updates recorded for watchers; removals by the Response
// document, the rows left behind and the calls recorded for the bank. MoveFeature takes navigation
// ids, while RemoveFeature and Watch take feature ids, so the two kinds must not be mixed.
class FeatureMoveTest : public LifeCycleTest {
protected:
    void SetUp() override {
        LifeCycleTest::SetUp();
        // The feature must exist before its navigation entry, which is built from the new id.
        // Parent 0 and the list ",0," put the entry at the top level, beside the section.
        other = AddFeature(SectionComponent, "section = -1, featurename = 'Other'");
        otherNav = AddNavigation(other, 0, 1, 3, ",0,");
    }
    // Joins parent and sequence so that one comparison checks both: an entry standing first below
    // entry 12 gives "12:1".
    static std::string ParentOf(long navigationId) {
        return Admin().Scalar("SELECT CONCAT(parentid, ':', sequence) FROM " + Db() +
                              ".navigation WHERE navigationid = " + N(navigationId));
    }
    // Serialises from the root element, so the expected strings begin at the Response tag.
    static std::string Xml(const platform::XmlDocumentPtr& document) { return document->documentElement()->xml(); }
    static long Features() { return std::stol(Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".feature")); }

    long other = 0, otherNav = 0;
};

TEST_F(FeatureMoveTest, WatchersThatLoseOrGainAPageAreTold) {
    const long loser = AddFeature(SecurePageComponent);
    const long gainer = AddFeature(SecurePageComponent);
    const long everywhere = AddFeature(SecurePageComponent);
    // The first argument is the watching feature, the second the branch it watches; 0 stands for
    // the whole site.
    Watch(loser, section);
    Watch(gainer, other);
    Watch(everywhere, 0);
    auto visit = DoubledVisit();
    // The target section has no pages yet, so the moved page becomes number 1 there.
    visit->Features()->MoveFeature(pageANav, otherNav, 0);
    EXPECT_EQ(ParentOf(pageANav), N(otherNav) + ":1");
    // Page B has to be number 1 once page A has left; the old parent's numbering keeps no gap.
    EXPECT_EQ(ParentOf(pageBNav), N(sectionNav) + ":1");
    // The two notices differ in their middle number: 1 for the watcher whose branch loses the
    // page, 0 for the one whose branch gains it.
    EXPECT_THAT(UpdatesOf(loser), ElementsAre(N(pageA) + "/0/1/0"));
    EXPECT_THAT(UpdatesOf(gainer), ElementsAre(N(pageA) + "/0/0/0"));
    // Both the old and the new place lie below 0, so for this watcher the page neither left nor
    // arrived.
    EXPECT_THAT(UpdatesOf(everywhere), IsEmpty());
}

TEST_F(FeatureMoveTest, AMoveAmongSiblingsIsAnUpdateForEveryWatcherOnThePath) {
    const long watcher = AddFeature(SecurePageComponent);
    const long everywhere = AddFeature(SecurePageComponent);
    const long elsewhere = AddFeature(SecurePageComponent);
    Watch(watcher, section);
    Watch(everywhere, 0);
    Watch(elsewhere, other);
    auto visit = DoubledVisit();
    // The third argument names the sibling that the page is put in front of, so B takes number 1
    // and A shifts to 2.
    visit->Features()->MoveFeature(pageBNav, sectionNav, pageANav);
    EXPECT_EQ(ParentOf(pageBNav), N(sectionNav) + ":1");
    EXPECT_EQ(ParentOf(pageANav), N(sectionNav) + ":2");
    EXPECT_THAT(UpdatesOf(watcher), ElementsAre(N(pageB) + "/0/0/0"));
    EXPECT_THAT(UpdatesOf(everywhere), ElementsAre(N(pageB) + "/0/0/0"));
    EXPECT_THAT(UpdatesOf(elsewhere), IsEmpty());
}

TEST_F(FeatureMoveTest, RefusedMovesChangeNothingAndTellNobody) {
    const long watcher = AddFeature(SecurePageComponent);
    Watch(watcher, section);
    const long subSection = AddFeature(SectionComponent, "section = -1");
    // The sub-section hangs below the section, which gives the section a descendant that it can be
    // moved under further down.
    const long subNav = AddNavigation(subSection, sectionNav, 2, 3, ",0," + N(sectionNav) + ",");
    auto visit = DoubledVisit();
    // The snapshot is taken after the extra rows are in, so a difference at the end can come only
    // from the moves.
    const auto tree = Admin().Rows("SELECT CONCAT(navigationid, parentid, sequence, ancestors) FROM " + Db() +
                                   ".navigation ORDER BY navigationid");
    EXPECT_EQ(ErrorNumberOf([&] { visit->Features()->MoveFeature(pageBNav, loginNav, 0); }), 5)
        << "a parent that is not a section";
    EXPECT_EQ(ErrorNumberOf([&] { visit->Features()->MoveFeature(pageBNav, 999999, 0); }), 5);
    // Accepting this move would make the section its own ancestor. Unlike a bad parent, it raises
    // no error and is simply not carried out.
    visit->Features()->MoveFeature(sectionNav, subNav, 0); // below itself
    visit->Features()->MoveFeature(999999, otherNav, 0);   // no such entry
    EXPECT_EQ(Admin().Rows("SELECT CONCAT(navigationid, parentid, sequence, ancestors) FROM " + Db() +
                           ".navigation ORDER BY navigationid"),
              tree);
    EXPECT_THAT(UpdatesOf(watcher), IsEmpty());
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(FeatureMoveTest, ABranchGoesDeepestFirstAndTheResponseCountsItsComponents) {
    for (const bool toBank : {false, true}) {
        SCOPED_TRACE(toBank ? "into the bank" : "not into the bank");
        // Each pass removes the branch, so the tree is built anew; the ids used below are the ones
        // from this call.
        SetUp();
        // What the pages own goes with them.
        for (const long page : {pageA, section}) {
            Admin().Exec("INSERT INTO " + Db() + ".text(featureid) VALUES(" + N(page) + ")");
            Admin().Exec("INSERT INTO " + Db() + ".directurl(type, intval1, directurl) VALUES(0, " + N(page) +
                         ", 'u')");
        }
        // Page A is the watcher here, so its interest row has to go along with it.
        Watch(pageA, section);
        auto visit = DoubledVisit();
        const auto response = visit->Features()->RemoveFeature(section, toBank);
        EXPECT_EQ(Count("text"), 0);
        EXPECT_EQ(Count("directurl"), 0);
        EXPECT_EQ(Count("featureinterest"), 0);
        EXPECT_EQ(Xml(response), "<Response ok=\"1\" featureid=\"" + N(section) +
                                     "\"><Component quantity=\"2\" componentid=\"400\" componentname=\"Secure "
                                     "Page\"/><Component quantity=\"1\" componentid=\"500\" "
                                     "componentname=\"Section\"/></Response>");
        // Sorted by the log's own id, the rows show the order of removal: both pages come before
        // the section that holds them.
        EXPECT_THAT(Admin().Rows("SELECT featureid FROM " + Db() + ".removedfeature ORDER BY removedfeatureid"),
                    ElementsAre(N(pageA), N(pageB), N(section)));
        EXPECT_EQ(Count("feature WHERE featureid IN (" + N(section) + "," + N(pageA) + "," + N(pageB) + ")"), 0);
        // Five entries existed, four from the tree and one for the other section; the branch takes
        // three of them.
        EXPECT_EQ(Count("navigation"), 2);
        if (toBank) {
            // The bank is called once for each removed feature, while its table adds them up: two
            // calls for 400 become "400:2".
            EXPECT_THAT(bankCalls, ElementsAre("give 400", "give 400", "give 500"));
            EXPECT_THAT(Admin().Rows("SELECT CONCAT(componentid, ':', quantity) FROM " + Db() +
                                     ".componentbank ORDER BY componentid"),
                        ElementsAre("400:2", "500:1"));
        } else {
            EXPECT_THAT(bankCalls, IsEmpty());
            EXPECT_EQ(Count("componentbank"), 0);
        }
        EXPECT_FALSE(std::filesystem::exists(SiteFolder() / N(pageA)));
    }
}

TEST_F(FeatureMoveTest, RefusedRemovalsAnswerOkZeroAndRemoveNothing) {
    {
        // No mandatory page anywhere in the tree: a page without an entry must not take the whole tree with it.
        const long orphan = AddFeature(SecurePageComponent);
        auto visit = DoubledVisit();
        EXPECT_EQ(Xml(visit->Features()->RemoveFeature(orphan, false)),
                  "<Response ok=\"0\" featureid=\"" + N(orphan) + "\"/>");
        EXPECT_EQ(Count("navigation"), 5);
        EXPECT_EQ(Count("removedfeature"), 0);
    }
    const long mandatoryPage = AddFeature(SecurePageComponent, "mandatory = -1");
    // Placing the mandatory page below the section makes the whole branch refuse, although the
    // section itself is not mandatory.
    AddNavigation(mandatoryPage, sectionNav, 2, 3, ",0," + N(sectionNav) + ",");
    const long orphan = AddFeature(SecurePageComponent);
    struct Case {
        const char* what;
        long featureId;
    };
    const Case cases[] = {
        {"a branch holding a mandatory page", section},
        {"a mandatory page", mandatoryPage},
        {"an unknown feature", 999999},
        {"a page without a navigation entry", orphan},
        {"a layout feature", layout},
    };
    auto visit = DoubledVisit();
    // Counted after the extra pages were added; each refusal below must leave this number as it
    // is.
    const long before = Features();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Xml(visit->Features()->RemoveFeature(c.featureId, true)),
                  "<Response ok=\"0\" featureid=\"" + N(c.featureId) + "\"/>");
        EXPECT_EQ(Features(), before);
    }
    EXPECT_EQ(Count("removedfeature"), 0);
    EXPECT_THAT(bankCalls, IsEmpty());
}

// A users manager that hands out the given site's user, whatever site the visit asks for.
struct UsersOfSite : Users {
    long siteId;
    explicit UsersOfSite(long s) : siteId(s) {}
    std::shared_ptr<User> GetUser(long, long userId, std::string_view domainName, std::string_view ip) override {
        // The site id that the caller passes is dropped, so the user comes from the chosen site's
        // table.
        return Users::GetUser(siteId, userId, domainName, ip);
    }
};

TEST_F(FeatureMoveTest, TheRemovalRecordsTheSitesOwnUserAndZeroForAnotherSites) {
    constexpr long kOtherSite = 91078;
    SiteDatabaseFixture::CreateSite(kOtherSite);
    for (const long siteId : {kSite, kOtherSite}) {
        // Both sites get a user 7, so the number alone cannot tell whose user is removing the
        // page.
        Admin().Exec("INSERT INTO wq_" + N(siteId) + ".security(userid, username) VALUES(7, 'editor')");
    }
    for (const long userSite : {kSite, kOtherSite}) {
        SCOPED_TRACE(userSite);
        // Clears the row of the previous pass, so the single value read below belongs to this
        // removal.
        Admin().Exec("DELETE FROM " + Db() + ".removedfeature");
        const long page = AddFeature(SecurePageComponent);
        // The entry is needed because a page without one is refused.
        AddNavigation(page, 0, 1, 9, ",0,");
        auto visit = DoubledVisit();
        // The factory is set before the current user, so that the user is looked up through the
        // replacement manager.
        visit->SetUsersFactory([userSite] { return std::make_shared<UsersOfSite>(userSite); });
        visit->SetCurrentUser2(7, "");
        EXPECT_THAT(Xml(visit->Features()->RemoveFeature(page, false)), ::testing::HasSubstr("ok=\"1\""));
        // Number 7 of another site would point at a different user in this site's table, hence the
        // 0.
        EXPECT_EQ(Admin().Scalar("SELECT userid FROM " + Db() + ".removedfeature"), userSite == kSite ? "7" : "0");
    }
    SiteDatabaseFixture::DropSite(kOtherSite);
}

TEST_F(FeatureMoveTest, AFailedSingleRemovalStopsTheLoopWithOkZero) {
    // Page A goes first, then page B fails, so the section is not reached.
    failRemovalOf = pageB;
    auto visit = DoubledVisit();
    // Work already done is kept: ok is 0, yet page A is still counted in the document and given to
    // the bank.
    EXPECT_EQ(Xml(visit->Features()->RemoveFeature(section, true)),
              "<Response ok=\"0\" featureid=\"" + N(section) +
                  "\"><Component quantity=\"1\" componentid=\"400\" componentname=\"Secure Page\"/></Response>");
    EXPECT_THAT(Admin().Rows("SELECT featureid FROM " + Db() + ".removedfeature"), ElementsAre(N(pageA)));
    EXPECT_EQ(Count("feature WHERE featureid IN (" + N(section) + "," + N(pageB) + ")"), 2);
    EXPECT_THAT(bankCalls, ElementsAre("give 400"));
}

TEST_F(FeatureMoveTest, AMemberNotBuiltStopsTheRemovalBeforeAnythingGoes) {
    // The event row gives page B something that can be deleted only through the events member.
    Admin().Exec("INSERT INTO " + Db() + ".event(featureid) VALUES(" + N(pageB) + ")");
    const long before = Features();
    {
        notBuilt = {"wqEvents.DeleteFeatureEvents"};
        auto visit = DoubledVisit();
        EXPECT_EQ(ErrorNumberOf([&] { visit->Features()->RemoveFeature(section, true); }), 445);
    }
    Admin().Exec("DELETE FROM " + Db() + ".event");
    // Page A comes before page B in the removal order and is still there, so the missing member is
    // noticed before the first removal.
    EXPECT_EQ(Features(), before);
    EXPECT_EQ(Count("removedfeature"), 0);
    EXPECT_EQ(Count("navigation"), 5);
    EXPECT_THAT(bankCalls, IsEmpty());
    // With the events double the page and its events go.
    Admin().Exec("INSERT INTO " + Db() + ".event(featureid) VALUES(" + N(pageB) + ")");
    // With the list empty the double answers again; the new visit below then repeats the same
    // removal to its end.
    notBuilt.clear();
    auto visit = DoubledVisit();
    EXPECT_THAT(Xml(visit->Features()->RemoveFeature(section, false)), ::testing::HasSubstr("ok=\"1\""));
    EXPECT_EQ(Count("event"), 0);
}

} // namespace
} // namespace wq::test
