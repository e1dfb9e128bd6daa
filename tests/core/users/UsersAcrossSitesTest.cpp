// Users across sites, editing locks and referrals: a copy of a user logs in to the other site with
// his password; the owner of an ancestor site is found only while he is a current, live owner; the
// locks of the editing pages follow their holder and the force flag; a referral is recorded
// only for an associate with an account at the site, and read back from the visit's cookie.

#include "tests/core/users/UsersFixture.h"

#include "core/request/visit/SignedCookies.h"
#include "core/request/visit/Visit.h"
#include "core/users/UserTypes.h"
#include "platform/asp/FakeScriptingContext.h"
#include "tests/support/StatementLog.h"

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The id also stands written out in the SQL texts below, as wq_91002 and in the ancestors list, so
// a change here has to be made there too.
constexpr long kChild = 91002;

// The child site is created once for the suite and emptied before each test. Users of both sites
// can then be added without one test seeing those of another.
class UsersAcrossSitesTest : public UsersTest {
protected:
    // GoogleTest calls only the function found in this class, which hides the one of the base. It
    // has to call that one itself, and first; the teardown goes the other way round.
    static void SetUpTestSuite() {
        UsersTest::SetUpTestSuite();
        SiteDatabaseFixture::CreateSite(kChild);
    }
    static void TearDownTestSuite() {
        SiteDatabaseFixture::DropSite(kChild);
        UsersTest::TearDownTestSuite();
    }
    void SetUp() override {
        UsersTest::SetUp();
        ResetSite(kChild);
        // The link to the parent is written for each test again, as one of them empties the
        // ancestors column. The list holds the site itself as well, with a comma on both sides of
        // every id.
        Admin().Exec(
            "UPDATE wq_wendquill.site SET parentsiteid = 91001, ancestors = ',0,91001,91002,' WHERE siteid = " +
            Id(kChild));
    }
};

TEST_F(UsersAcrossSitesTest, ACopiedUserLogsInToTheOtherSiteWithHisPassword) {
    const long ann = AddUser("ann@example.com", "Ann-pass1", "firstname = 'Ann', town = 'York', telephone = '123'");
    AddMember(ann, "registeredvisitor");
    const long club = AddGroup("club", kChild);
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto users = visit->Users();
    // The groups are ids of the child site, one ordinary and one fixed top group, so that the copy
    // shows which of them is filtered out.
    const std::string groups = Id(club) + "," + Id(GroupId("owner", kChild));

    auto copy = users->CopyUserIntoSiteById(SiteId(), ann, kChild, groups);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(users->GetUserId(kChild, "ann@example.com", "Ann-pass1", true), copy->UserId());
    // The telephone number '123' is not taken along, while the first name and the town are.
    // CONCAT_WS keeps the empty field, hence the bar at the end.
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', firstname, town, telephone) FROM wq_91002.security WHERE userid = " +
                     Id(copy->UserId())),
              "Ann|York|");
    EXPECT_THAT(GroupsOf(copy->UserId(), kChild), ElementsAre("club")); // fixed top groups are left out

    // Not again, not the webmaster, not without a group of the object site.
    EXPECT_EQ(users->CopyUserIntoSiteById(SiteId(), ann, kChild, groups), nullptr);
    EXPECT_EQ(users->CopyUserIntoSiteById(SiteId(), webmasterId, kChild, groups), nullptr);
    const long bob = AddUser("bob@example.com", "pw");
    // Owner is dropped from the list, which leaves no group, so the result is the same as for an
    // empty list. The count below is still 1: a refused copy leaves no row behind.
    EXPECT_EQ(users->CopyUserIntoSiteById(SiteId(), bob, kChild, Id(GroupId("owner", kChild))), nullptr);
    EXPECT_EQ(users->CopyUserIntoSiteById(SiteId(), bob, kChild, ""), nullptr);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wq_91002.security"), "1");
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(UsersAcrossSitesTest, CopyUserIntoSiteOverwritesTheUserOfThatName) {
    const long ann = AddUser("ann@example.com", "New-pass1", "lastname = 'Able'");
    const long there = AddUser("ann@example.com", "old", "lastname = 'Old'", kChild);
    AddMember(there, "registeredvisitor", "1000-01-01", "3000-01-01", kChild);
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto users = visit->Users();
    // This way of copying takes a loaded user and no groups, and a user of the same name at the
    // target is overwritten. He keeps his id there, so the rows that refer to it still belong to
    // him.
    auto copy = users->CopyUserIntoSite(*users->GetUser(SiteId(), ann), kChild);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->UserId(), there);
    EXPECT_EQ(users->GetUserId(kChild, "ann@example.com", "New-pass1", true), there);
    EXPECT_EQ(Scalar("SELECT lastname FROM wq_91002.security WHERE userid = " + Id(there)), "Able");
    // With no user of that name at the target a new one is made, and the password he has here
    // works there at once.
    auto fresh = users->CopyUserIntoSite(*users->GetUser(SiteId(), AddUser("bob@example.com", "Bob-1")), kChild);
    EXPECT_EQ(users->GetUserId(kChild, "bob@example.com", "Bob-1", true), fresh->UserId());
}

TEST_F(UsersAcrossSitesTest, OnlyACurrentLiveOwnerOfAnAncestorSiteCounts) {
    const long owner = AddUser("owner@example.com", "Own-1");
    AddMember(owner, "owner");
    const long former = AddUser("former@example.com", "Own-1");
    AddMember(former, "owner", "1000-01-01", "2000-01-01");
    const long gone = AddUser("gone@example.com", "Own-1", "removed = -1");
    AddMember(gone, "owner");
    const long childOwner = AddUser("child@example.com", "Own-1", {}, kChild);
    AddMember(childOwner, "owner", "1000-01-01", "3000-01-01", kChild);
    struct Case {
        const char* name;
        const char* password;
        long site;
        bool owner;
    };
    // The name is compared without regard to letter case, the password exactly. An ended
    // membership and a removed user do not count, nor does the owner of the site asked about: only
    // the sites above it are searched, so the child's owner fails for the child and the parent's
    // owner for the parent.
    const Case cases[] = {
        {"owner@example.com", "Own-1", kChild, true},    {"OWNER@example.com", "Own-1", kChild, true},
        {"owner@example.com", "own-1", kChild, false},   {"former@example.com", "Own-1", kChild, false},
        {"gone@example.com", "Own-1", kChild, false},    {"child@example.com", "Own-1", kChild, false},
        {"owner@example.com", "Own-1", SiteId(), false},
    };
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.password + " " + Id(c.site));
        EXPECT_EQ(visit->Users()->UserIsAncestorSiteOwner(c.site, c.name, c.password), c.owner);
    }
    // Only the ancestors column is emptied while parentsiteid still names the parent. The answer
    // turns to false, so the search follows the list and not the parent link.
    Admin().Exec("UPDATE wq_wendquill.site SET ancestors = '' WHERE siteid = " + Id(kChild));
    EXPECT_FALSE(visit->Users()->UserIsAncestorSiteOwner(kChild, "owner@example.com", "Own-1"));
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(UsersAcrossSitesTest, TheResellerAndWebmasterOfASiteAreFound) {
    const long reseller = AddUser("reseller@example.com", "pw", {}, kChild);
    AddMember(reseller, "reseller", "1000-01-01", "3000-01-01", kChild);
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    EXPECT_EQ(visit->Users()->GetResellerUserId(kChild), reseller);
    // 0 means that the site has no such user. Each site is searched by itself: the child's
    // reseller is not found for the parent, nor the parent's webmaster for the child.
    EXPECT_EQ(visit->Users()->GetResellerUserId(SiteId()), 0);
    EXPECT_EQ(visit->Users()->GetWebmasterUserId(SiteId()), webmasterId);
    EXPECT_EQ(visit->Users()->GetWebmasterUserId(kChild), 0);
}

TEST_F(UsersAcrossSitesTest, LocksFollowTheirHolderAndTheForceFlag) {
    const long editors = AddGroup("editors");
    const long team = AddGroup("team");
    const long editor = AddUser("editor@example.com", "pw");
    const long member = AddUser("member@example.com", "pw");
    AddMember(editor, "editors");
    AddMember(member, "team");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto users = visit->Users();
    auto editorUser = users->GetUser(SiteId(), editor);
    auto memberUser = users->GetUser(SiteId(), member);
    const long lock = EditLayoutPagesUserLockType;

    EXPECT_EQ(users->GetLockUserId2(12, lock), 0);
    // CreateLock2 gives the id of whoever holds the lock after the call. A caller has the lock
    // only if that is his own id; a different id names the holder who kept it.
    EXPECT_EQ(users->CreateLock2(*memberUser, 12, lock, false), member);
    {
        StatementLog log(Admin());
        EXPECT_EQ(users->CreateLock2(*memberUser, 12, lock, true), member); // the holder himself
        EXPECT_THAT(log.Statements("INSERT"), IsEmpty());
    }
    EXPECT_EQ(users->CreateLock2(*editorUser, 12, lock, false), member);
    EXPECT_EQ(users->CreateLock2(*editorUser, 12, lock, true), member); // he may not edit the member yet
    // This puts the editors over the team group and so lets the editor edit the member. The user
    // is then fetched again, so that the next calls do not rest on rights read before this row
    // existed.
    Admin().Exec("INSERT INTO wq_91001.controlgroup(groupid, overgroupid) VALUES(" + Id(editors) + ", " + Id(team) +
                 ")");
    editorUser = users->GetUser(SiteId(), editor);
    // Taking over needs both the right and the force flag. With the right alone the member keeps
    // the lock; with both it passes to the editor, and the old row is replaced, since one row is
    // left.
    EXPECT_EQ(users->CreateLock2(*editorUser, 12, lock, false), member);
    EXPECT_EQ(users->CreateLock2(*editorUser, 12, lock, true), editor);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wq_91001.userlock"), "1");

    // A visitor's lock goes to whoever may edit the visitor group, when forced.
    Admin().Exec("INSERT INTO wq_91001.userlock(userid, locktype, featureid) VALUES(-5, " + Id(lock) + ", 13)");
    // The negative id is a visitor's. The editors have been put over the team group only, so even
    // a forced call leaves this lock alone, while the webmaster may take it.
    EXPECT_EQ(users->CreateLock2(*editorUser, 13, lock, true), -5);
    EXPECT_EQ(users->CreateLock2(*users->GetUser(SiteId(), webmasterId), 13, lock, true), webmasterId);

    // Releasing: one lock, all of a feature's sub-items, all of a user's but one feature.
    users->DeleteLock2(*editorUser, 12, lock);
    EXPECT_EQ(users->GetLockUserId2(12, lock), 0);
    auto admin = users->GetUser(SiteId(), webmasterId);
    // Locks on sub-items of one feature are separate, so three are held on feature 20 at once. The
    // one on feature 21 must outlast the deletions for feature 20.
    for (long sub : {1, 2, 3}) {
        users->CreateLock(*admin, EditFormRecordUserLockType, 20, false, sub);
    }
    users->CreateLock(*admin, EditFormRecordUserLockType, 21, false, 1);
    users->DeleteFeatureLocks(20, EditFormRecordUserLockType, 2);
    EXPECT_EQ(users->GetLockUserId(EditFormRecordUserLockType, 20, 2), 0);
    EXPECT_EQ(users->GetLockUserId(EditFormRecordUserLockType, 20, 3), webmasterId);
    // -999 stands for every sub-item of the feature, whereas the call before removed sub-item 2
    // and left 3 in place.
    users->DeleteFeatureLocks(20, EditFormRecordUserLockType, -999);
    EXPECT_EQ(users->GetLockUserId(EditFormRecordUserLockType, 20, 1), 0);
    // The second argument is the feature to keep. The webmaster's lock on feature 13 goes and the
    // one on 21 stays; without that argument the next call removes this one too.
    users->DeleteLocks(webmasterId, 21);
    EXPECT_THAT(Admin().Rows("SELECT featureid FROM wq_91001.userlock"), ElementsAre("21"));
    users->DeleteLocks(webmasterId);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wq_91001.userlock"), "0");
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(UsersAcrossSitesTest, AReferralIsRecordedForAnAssociateAndReadFromTheCookie) {
    const long associate = AddUser("associate@example.com", "pw");
    const long plain = AddUser("plain@example.com", "pw");
    // The account row for this site is what makes the user an associate. The other user has none,
    // so his referral gives 0 and stores nothing.
    Admin().Exec("INSERT INTO wq_wendquill.account(siteid, userid) VALUES(91001, " + Id(associate) + ")");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    EXPECT_EQ(visit->Users()->CreateAssociateReferal(plain), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wq_91001.referal"), "0");
    const long referal = visit->Users()->CreateAssociateReferal(associate);
    EXPECT_GT(referal, 0);
    EXPECT_EQ(Scalar("SELECT associateid FROM wq_91001.referal WHERE referalid = " + Id(referal)), Id(associate));
    EXPECT_EQ(visit->Users()->GetWebVisitAssociateId(), 0); // not a web request

    struct Case {
        std::string cookie;
        long associate;
    };
    // The referral cookie counts only signed: an unsigned or altered one names no associate.
    const std::string signedReferal = SignedCookies::Sign("91001-7", Id(referal));
    // The signature covers the cookie's name as well as its value, so one made for "91002-7" does
    // not hold under "91001-7". The value one higher is properly signed but names no stored
    // referral. Each of these ends in 0, not in an error.
    const Case cases[] = {{signedReferal, associate},
                          {Id(referal), 0},
                          {SignedCookies::Sign("91001-7", Id(referal + 1)), 0},
                          {SignedCookies::Sign("91002-7", Id(referal)), 0},
                          {signedReferal.substr(0, signedReferal.size() - 1), 0},
                          {"junk", 0},
                          {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cookie);
        auto context = std::make_shared<platform::asp::FakeScriptingContext>();
        // For the empty case no cookie is added at all, so it stands for a request without one.
        if (!c.cookie.empty()) {
            context->Request().AddCookie("91001-7", c.cookie);
        }
        auto web = std::make_shared<Visit>();
        web->OnStartPage(context);
        web->Configure2(SiteId());
        EXPECT_EQ(web->Users()->GetWebVisitAssociateId(), c.associate);
        // This visit is not held by a ScopedVisit, so it is shut down by hand at the end of each
        // round.
        web->ShutDown();
    }
}

} // namespace
} // namespace wq::test
