// The rules beside memberships: groups a visitor gets by the domain name he came by (only a name
// bound to the site) and by his address, AllUserGroups built from both, domain rules set and
// listed, guest addresses parsed, and control rules: resolved transitively, ending on a cycle,
// refused where they would invert the ranking, and the ranking moved as a new rule needs.

#include "tests/core/users/UsersFixture.h"

#include "core/users/UserTypes.h"

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class GroupRulesTest : public UsersTest {
protected:
    static void BindDomain(const std::string& name, long siteId = SiteId()) {
        Admin().Exec("INSERT INTO wq_wendquill.domain(siteid, domainname) VALUES(" + Id(siteId) + ", '" + name + "')");
    }
    static std::vector<std::string> Ranking() {
        return Admin().Rows("SELECT CONCAT(sequence, ' ', groupname) FROM wq_91001.group_table ORDER BY sequence, "
                            "groupid");
    }
    static void Controls(long controlling, long controlled) {
        Admin().Exec("INSERT INTO wq_91001.controlgroup(groupid, overgroupid) VALUES(" + Id(controlling) + ", " +
                     Id(controlled) + ")");
    }
    std::shared_ptr<User> Visitor(ScopedVisit& visit, long userId, const std::string& domain, const std::string& ip) {
        return visit->Users()->GetUser(SiteId(), userId, domain, ip);
    }
};

TEST_F(GroupRulesTest, ADomainRuleGivesItsGroupUnderABoundNameOnly) {
    const long club = AddGroup("club");
    BindDomain("www.example.com");
    BindDomain("shop.example.com");
    BindDomain("elsewhere.example.com", 91005); // bound to another site
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto groups = visit->UserGroups();
    ASSERT_TRUE(groups->UpdateDomainGroupRules(club, VisitorDomainGroup, " WWW.example.com, ,elsewhere.example.com"));
    // The site's rule row exists for the listed bound name only.
    EXPECT_THAT(Admin().Rows("SELECT d.domainname FROM wq_91001.domain d INNER JOIN wq_91001.domaingroup dg ON "
                             "d.domainid = dg.domainid"),
                ElementsAre("www.example.com"));
    // A rule row of a name the site is no longer bound to gives nothing.
    Admin().Exec({"INSERT INTO wq_91001.domain(domainname) VALUES('elsewhere.example.com')",
                  "INSERT INTO wq_91001.domaingroup(domainid, groupid) SELECT domainid, " + Id(club) +
                      " FROM wq_91001.domain WHERE domainname = 'elsewhere.example.com'"});
    const std::string visitor = Id(GroupId("visitor"));
    EXPECT_EQ(groups->GetVisitorUserGroupsList("www.example.com", ""), visitor + "," + Id(club));
    EXPECT_EQ(groups->GetVisitorUserGroupsList("shop.example.com", ""), visitor);
    EXPECT_EQ(groups->GetVisitorUserGroupsList("elsewhere.example.com", ""), visitor);
    EXPECT_EQ(groups->GetVisitorUserGroupsList("", ""), visitor);
    EXPECT_THAT(RowsOf(groups->GetDomainGroupRulesRs(club, VisitorDomainGroup), {"domainname", "enabled"}),
                ElementsAre("shop.example.com|", "www.example.com|" + Id(club)));
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(GroupRulesTest, ASiteDomainRowStaysWhileAnotherRuleUsesIt) {
    const long club = AddGroup("club");
    const long team = AddGroup("team");
    BindDomain("www.example.com");
    BindDomain("shop.example.com");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto groups = visit->UserGroups();
    ASSERT_TRUE(groups->UpdateDomainGroupRules(club, VisitorDomainGroup, "www.example.com,shop.example.com"));
    ASSERT_TRUE(groups->UpdateDomainGroupRules(team, VisitorDomainGroup, "www.example.com"));
    ASSERT_TRUE(groups->UpdateDomainGroupRules(club, VisitorDomainGroup, "www.example.com,shop.example.com"));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wq_91001.domaingroup"), "3"); // no rule twice

    ASSERT_TRUE(groups->UpdateDomainGroupRules(club, VisitorDomainGroup, ""));
    EXPECT_THAT(Admin().Rows("SELECT domainname FROM wq_91001.domain"), ElementsAre("www.example.com"));
    EXPECT_THAT(Admin().Rows("SELECT groupid FROM wq_91001.domaingroup"), ElementsAre(Id(team)));
    ASSERT_TRUE(groups->UpdateDomainGroupRules(team, VisitorDomainGroup, ""));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wq_91001.domain"), "0");
}

TEST_F(GroupRulesTest, GuestAddressesAreTakenAtTheStartOrAfterACommaAndMustBeAddresses) {
    const long guests = AddGroup("guests");
    struct Case {
        const char* text;
        std::vector<std::string> stored;
    };
    const std::vector<Case> cases = {
        {"10.0.0.1,10.0.0.2", {"10.0.0.1", "10.0.0.2"}},
        {"10.0.0.1, 10.0.0.2", {"10.0.0.1"}},
        {"10.0.0.256,255.255.255.255", {"255.255.255.255"}},
        {"1.2.3.4567", {}}, // the column would keep 1.2.3.456 of it
        {"1.2.3.4x,junk", {"1.2.3.4"}},
        {"", {}},
    };
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        visit->UserGroups()->SetGuestIpAddresses(guests, c.text);
        EXPECT_EQ(RowsOf(visit->UserGroups()->GetIpAddressRs(guests), {"ipaddress"}), c.stored);
    }
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(GroupRulesTest, AllUserGroupsAreOwnGroupsThenTheVisitorGroupsWithoutRepeats) {
    const long guests = AddGroup("guests");
    const long ann = AddUser("ann@example.com", "pw");
    AddMember(ann, "registeredvisitor");
    AddMember(ann, "guests");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    visit->UserGroups()->SetGuestIpAddresses(guests, "192.0.2.7");
    const std::string registered = Id(GroupId("registeredvisitor"));
    const std::string visitor = Id(GroupId("visitor"));

    // His own guests membership is not repeated among the visitor groups.
    EXPECT_EQ(Visitor(visit, ann, "", "192.0.2.7")->AllUserGroups(),
              "0," + registered + "," + Id(guests) + "," + visitor);
    // A visitor without an account gets "visitor" and the groups of his address.
    EXPECT_EQ(Visitor(visit, -3, "", "192.0.2.7")->AllUserGroups(), "0," + visitor + "," + Id(guests));
    EXPECT_EQ(Visitor(visit, -3, "", "192.0.2.8")->AllUserGroups(), "0," + visitor);
    // A site without a "visitor" group gives no visitor groups, and the list ends without a comma.
    Admin().Exec("UPDATE wq_91001.group_table SET groupname = 'guest' WHERE groupname = 'visitor'");
    EXPECT_EQ(Visitor(visit, -3, "", "")->AllUserGroups(), "0");
    EXPECT_EQ(Visitor(visit, ann, "", "")->AllUserGroups(), "0," + registered + "," + Id(guests));
}

TEST_F(GroupRulesTest, ControlRulesResolveTransitivelyAndEndOnACycle) {
    const long a = AddGroup("a");
    const long b = AddGroup("b");
    const long c = AddGroup("c");
    const long d = AddGroup("d");
    Controls(a, b);
    Controls(b, c);
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto groups = visit->UserGroups();
    EXPECT_EQ(groups->ExpandControlledGroups(Id(a)), Id(b) + "," + Id(c));
    EXPECT_EQ(groups->ExpandControlledGroups(Id(c)), "");
    EXPECT_EQ(groups->ExpandControlledGroups(""), "");
    Controls(c, a);
    EXPECT_EQ(groups->ExpandControlledGroups(Id(a)), Id(b) + "," + Id(c) + "," + Id(a));
    EXPECT_TRUE(groups->GetUserGroup(b)->ControlsGroup(a));
    EXPECT_FALSE(groups->GetUserGroup(b)->ControlsGroup(d));

    // A member of a's controls what a controls; one of a fixed top group every group ranked after it.
    const long ann = AddUser("ann@example.com", "pw");
    AddMember(ann, "a");
    auto annUser = visit->Users()->GetUser(SiteId(), ann);
    EXPECT_TRUE(annUser->CanEditUserGroup(c));
    EXPECT_FALSE(annUser->CanEditUserGroup(d));
    const long boss = AddUser("boss@example.com", "pw");
    AddMember(boss, "reseller");
    auto bossUser = visit->Users()->GetUser(SiteId(), boss);
    EXPECT_EQ(bossUser->GroupsUserControls(), Id(GroupId("owner")) + "," + Id(GroupId("registeredvisitor")) + "," +
                                                  Id(GroupId("visitor")) + "," + Id(a) + "," + Id(b) + "," + Id(c) +
                                                  "," + Id(d));
    EXPECT_FALSE(bossUser->CanEditUserGroup(GroupId("webmaster")));
    EXPECT_TRUE(visit->Users()->GetUser(SiteId(), webmasterId)->CanEditUserGroup(GroupId("webmaster")));
}

TEST_F(GroupRulesTest, ARuleIsRefusedForFixedTopGroupsAndAgainstAnExistingControl) {
    const long a = AddGroup("a");
    const long b = AddGroup("b");
    Controls(a, b);
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto groups = visit->UserGroups();
    EXPECT_FALSE(groups->CreateControlRule(b, a));
    EXPECT_FALSE(groups->CreateControlRule(GroupId("owner"), a));
    EXPECT_FALSE(groups->CreateControlRule(a, GroupId("reseller")));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wq_91001.controlgroup"), "1");
    // A rule that exists already is not doubled.
    EXPECT_TRUE(groups->CreateControlRule(a, b));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wq_91001.controlgroup"), "1");
    groups->DeleteControlRule(a, b);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wq_91001.controlgroup"), "0");
}

TEST_F(GroupRulesTest, ANewRuleMovesTheControlledGroupsAfterTheirController) {
    // Ranks 6 to 10: x, obj, sub (controlled by obj), y, src.
    AddGroup("x");
    const long obj = AddGroup("obj");
    const long sub = AddGroup("sub");
    AddGroup("y");
    const long src = AddGroup("src");
    Controls(obj, sub);
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    ASSERT_TRUE(visit->UserGroups()->CreateControlRule(src, obj));
    // obj and sub follow src in their order; every other group after src moves by the two moved plus one.
    EXPECT_THAT(Ranking(), ElementsAre("1 webmaster", "2 reseller", "3 owner", "4 registeredvisitor", "5 visitor",
                                       "6 x", "9 y", "10 src", "11 obj", "12 sub"));
    EXPECT_EQ(visit->UserGroups()->ExpandControlledGroups(Id(src)), Id(obj) + "," + Id(sub));
    auto rs = visit->UserGroups()->GetRelationshipRsByGroupIds(Id(src) + "," + Id(obj) + "," + Id(sub));
    EXPECT_EQ(rs->RecordCount(), 2);
}

TEST_F(GroupRulesTest, FlushingRemovesTheRulesOfUnsavedGroupsOnly) {
    Admin().Exec({"INSERT INTO wq_91001.domaingroup(domainid, groupid) VALUES(1, -4), (1, 4)",
                  "INSERT INTO wq_91001.groupguestipaddress(groupid, ipaddress) VALUES(-4, '10.0.0.1'), (4, "
                  "'10.0.0.2')"});
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    visit->UserGroups()->FlushDomainRules();
    visit->UserGroups()->FlushGuestIpAddresses();
    EXPECT_THAT(Admin().Rows("SELECT groupid FROM wq_91001.domaingroup"), ElementsAre("4"));
    EXPECT_THAT(Admin().Rows("SELECT groupid FROM wq_91001.groupguestipaddress"), ElementsAre("4"));
}

} // namespace
} // namespace wq::test
