// Groups and memberships: the fixed groups made and renamed out of the way, groups created (with the
// rows kept under their temporary id), removed and deleted with what hangs on them, the ranking kept
// without gaps, memberships set by an editor, groups emptied, display names checked, the
// group-editing lock, group lists and joins.

#include "tests/core/users/UsersFixture.h"

#include "core/users/UserTypes.h"
#include "tests/support/LocalTime.h"
#include "tests/support/StatementLog.h"

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Tests put rows in place through Admin(), act through a separate site visit, and read the outcome
// back from the database, so they check what was stored and not just what a call returned. The
// counts and ranks expected here build on the five fixed groups being the only ones when a test
// starts: the first group added takes rank 6.
class UserGroupsTest : public UsersTest {
protected:
    // The sequence is printed with the name so that a gap or a repeated number shows up in the
    // comparison. Ordering by groupid after sequence gives a steady result should two groups share
    // a rank.
    static std::vector<std::string> Ranking() {
        return Admin().Rows("SELECT CONCAT(sequence, ' ', groupname) FROM wq_91001.group_table ORDER BY sequence, "
                            "groupid");
    }
};

// True is stored as -1 and false as 0 in these columns. All five groups are mandatory, but only
// the first three are fixed top groups, a difference the tests on editing rights and group lists
// depend on. CONCAT_WS skips NULLs, so a column left NULL would shorten its line and fail the
// match.
TEST_F(UserGroupsTest, TheFixedGroupsAreMandatoryAndRankedInOrder) {
    EXPECT_THAT(Admin().Rows("SELECT CONCAT_WS('|', sequence, groupname, displayname, mandatory, fixedtopgroup) FROM "
                             "wq_91001.group_table ORDER BY sequence"),
                ElementsAre("1|webmaster|Webmaster|-1|-1", "2|reseller|Reseller|-1|-1", "3|owner|Site Owner|-1|-1",
                            "4|registeredvisitor|Registered Visitor|-1|0", "5|visitor|Visitor|-1|0"));
}

TEST_F(UserGroupsTest, EnsuringAGroupMakesWayOrHandsOutTheOneThereIs) {
    // The time goes into the names of groups that have to differ from an existing one, so it is
    // held still to let the full names be compared.
    FrozenClock clock(2026, 3, 4, 12, 0, 0);
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto groups = visit->UserGroups();
    const long visitorId = GroupId("visitor");

    // A mandatory group that exists as mandatory: nothing written, that group handed out.
    {
        // The log lives in a block of its own, which keeps it to this one call; the groups made
        // further down do write rows.
        StatementLog log(Admin());
        auto group = groups->EnsureGroup_WithSiteId(SiteId(), "visitor", "Visitor", true, false);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->GroupId(), visitorId);
        EXPECT_THAT(log.Statements("INSERT"), IsEmpty());
        EXPECT_THAT(log.Statements("UPDATE"), IsEmpty());
    }
    // A plain group of the name gives way to the mandatory one.
    Admin().Exec("UPDATE wq_91001.group_table SET mandatory = 0 WHERE groupid = " + Id(visitorId));
    auto made = groups->EnsureGroup_WithSiteId(SiteId(), "visitor", "Visitor", true, false);
    ASSERT_NE(made, nullptr);
    // The same call as before now makes a new group, because the flag of the old one was cleared
    // straight in the table. A mandatory request is met only by a group that is itself mandatory.
    EXPECT_NE(made->GroupId(), visitorId);
    EXPECT_TRUE(made->Mandatory());
    EXPECT_EQ(made->GroupName(), "visitor");
    // The old group is renamed, not deleted: its row keeps the id and gets the date appended to
    // its name.
    EXPECT_EQ(Scalar("SELECT groupname FROM wq_91001.group_table WHERE groupid = " + Id(visitorId)),
              "visitor2026-03-04 12:00:00");
    // A plain group asked for under a name in use takes the name with the date; a long name is shortened
    // so that both fit the column.
    auto plain = groups->EnsureGroup_WithSiteId(SiteId(), "owner", "Owners' club", false, false);
    // Here the existing group stays as it is and the new one carries the date, the reverse of the
    // mandatory case. The caller therefore has to read the name from the group returned and can't
    // count on the one it asked for.
    EXPECT_EQ(plain->GroupName(), "owner2026-03-04 12:00:00");
    EXPECT_EQ(plain->DisplayName(), "Owners' club");
    const std::string longName(45, 'n');
    groups->EnsureGroup_WithSiteId(SiteId(), longName, "Long", false, false);
    auto again = groups->EnsureGroup_WithSiteId(SiteId(), longName, "Long", false, false);
    // The date takes 19 characters and the name may have 50, so 31 are left for the start: the 45
    // n's lose their last 14. The date is kept whole, since it is what sets the two names apart.
    EXPECT_EQ(again->GroupName(), std::string(31, 'n') + "2026-03-04 12:00:00");
    // Renaming leaves a group at its rank, so the old visitor group stays fifth while its
    // replacement goes to the end as sixth. The first group with the long name found it free and
    // took it without a date.
    EXPECT_THAT(Ranking(), ElementsAre("1 webmaster", "2 reseller", "3 owner", "4 registeredvisitor",
                                       "5 visitor2026-03-04 12:00:00", "6 visitor", "7 owner2026-03-04 12:00:00",
                                       "8 " + longName, "9 " + std::string(31, 'n') + "2026-03-04 12:00:00"));
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(UserGroupsTest, CreatingAGroupMovesTheRowsOfItsTemporaryId) {
    FrozenClock clock(2026, 3, 4, 12, 0, 0);
    // A group that is still being edited has no row yet, and what belongs to it is stored under a
    // negative id. The row of -8 belongs to another such group and must be left alone when -7 is
    // saved. In the access codes the temporary id appears once as source and once as object.
    Admin().Exec({"INSERT INTO wq_91001.domaingroup(domainid, groupid) VALUES(1, -7), (2, -8)",
                  "INSERT INTO wq_91001.groupguestipaddress(groupid, ipaddress) VALUES(-7, '10.0.0.1')",
                  "INSERT INTO wq_91001.groupaccesscode(sourcegroupid, objectgroupid) VALUES(-7, 4), (4, -7)"});
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    const long id = visit->UserGroups()->CreateUserGroup("Members' lounge", -7);
    ASSERT_GT(id, 0);
    // The text given becomes the display name, and the group name is made from it by adding the
    // time. The new group ranks after the five fixed ones and is not mandatory.
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', groupname, displayname, sequence, mandatory) FROM wq_91001.group_table "
                     "WHERE groupid = " +
                     Id(id)),
              "Members' lounge2026-03-04 12:00:00|Members' lounge|6|0");
    EXPECT_THAT(Admin().Rows("SELECT groupid FROM wq_91001.domaingroup ORDER BY domainid"), ElementsAre(Id(id), "-8"));
    EXPECT_EQ(Scalar("SELECT groupid FROM wq_91001.groupguestipaddress"), Id(id));
    // Both columns have to follow the new id; moving just the source would leave the second code
    // pointing at -7.
    EXPECT_THAT(Admin().Rows("SELECT CONCAT(sourcegroupid, '>', objectgroupid) FROM wq_91001.groupaccesscode ORDER BY "
                             "codeid"),
                ElementsAre(Id(id) + ">4", "4>" + Id(id)));
}

TEST_F(UserGroupsTest, AGroupNameThatIsTakenEmptyOrTooLongIsRefused) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    // The first name differs from the display name "Site Owner" only in case, so the comparison
    // ignores case. Two spaces count as empty, and 51 characters are one more than allowed.
    for (const std::string& name :
         {std::string("site owner"), std::string(), std::string("  "), std::string(51, 'x')}) {
        SCOPED_TRACE("'" + name + "'");
        // A refusal is reported as id 0, and the count below shows that it leaves no row behind.
        EXPECT_EQ(visit->UserGroups()->CreateUserGroup(name, -3), 0);
    }
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wq_91001.group_table"), "5");
    // The longest name allowed is accepted although the date is still to be added to it. Without a
    // second argument there is no temporary id to take rows from.
    EXPECT_GT(visit->UserGroups()->CreateUserGroup(std::string(50, 'x')), 0);
}

TEST_F(UserGroupsTest, ACreatedGroupRenumbersARankingThatRanAway) {
    // The ranks become 5000 to 25000, in the same order but with wide gaps.
    Admin().Exec("UPDATE wq_91001.group_table SET sequence = sequence * 5000");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    // Creating the group closes the gaps first or along with it: the five old groups come out as 1
    // to 5 in their former order and the new one as 6, not 25001.
    ASSERT_GT(visit->UserGroups()->CreateUserGroup("late"), 0);
    // The stored name is the display name followed by the time of its creation.
    const std::string stamp = Scalar("SELECT SUBSTRING(groupname, 5) FROM wq_91001.group_table "
                                     "WHERE displayname = 'late'");
    // The clock runs freely in this test, so only the form of the date can be checked. SUBSTRING
    // counts from 1 and "late" has four letters, hence the start at 5.
    EXPECT_THAT(stamp, testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"));
    EXPECT_THAT(Ranking(), ElementsAre("1 webmaster", "2 reseller", "3 owner", "4 registeredvisitor", "5 visitor",
                                       "6 late" + stamp));
}

TEST_F(UserGroupsTest, RemovingAGroupTakesWhatHangsOnItAndClosesTheRanking) {
    const long ann = AddUser("ann@example.com", "pw");
    const long first = AddGroup("first");
    const long middle = AddGroup("middle");
    AddGroup("last");
    AddMember(ann, "middle");
    AddMember(ann, "first");
    const std::string m = Id(middle);
    // The group stands on both sides of controlgroup, once as the group that edits and once as the
    // one edited, so a removal that looked at one column alone would leave a row. Each row
    // inserted here names this group, which is why the tables can be expected to be empty
    // afterwards.
    Admin().Exec({"INSERT INTO wq_91001.controlgroup(groupid, overgroupid) VALUES(" + m + ", " + Id(first) + "), (" +
                      Id(first) + ", " + m + ")",
                  "INSERT INTO wq_91001.grantpermission(groupid) VALUES(" + m + ")",
                  "INSERT INTO wq_91001.domaingroup(domainid, groupid) VALUES(1, " + m + ")",
                  "INSERT INTO wq_91001.groupguestipaddress(groupid, ipaddress) VALUES(" + m + ", '10.1.1.1')",
                  "INSERT INTO wq_91001.groupaccesscode(sourcegroupid, objectgroupid) VALUES(4, " + m + ")"});
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    visit->UserGroups()->RemoveGroup(middle);
    // The three added groups ranked 6, 7 and 8; with the middle one gone, the last moves up from 8
    // to 7.
    EXPECT_THAT(Ranking(), ElementsAre("1 webmaster", "2 reseller", "3 owner", "4 registeredvisitor", "5 visitor",
                                       "6 first", "7 last"));
    EXPECT_THAT(GroupsOf(ann), ElementsAre("first"));
    for (const char* table : {"controlgroup", "grantpermission", "domaingroup", "groupguestipaddress"}) {
        EXPECT_EQ(Scalar(std::string("SELECT COUNT(*) FROM wq_91001.") + table), "0") << table;
    }
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wq_91001.groupaccesscode"), "1"); // codes stay

    // A mandatory or unknown group is not removed.
    visit->UserGroups()->RemoveGroup(GroupId("owner"));
    visit->UserGroups()->RemoveGroup(424242);
    // Neither call removed anything: the five fixed groups, "first" and "last" are still there.
    EXPECT_EQ(Ranking().size(), 7U);
    EXPECT_FALSE(visit->IsShutDown());
}

// The four users cover the cases of the sweep that follows a deletion: one whose only group is
// deleted, one with a second group, one who had no group to begin with, and a removed one who must
// not be given any.
TEST_F(UserGroupsTest, DeletingAGroupPutsUsersLeftWithoutGroupsIntoVisitor) {
    const long alone = AddUser("alone@example.com", "pw");
    const long both = AddUser("both@example.com", "pw");
    const long none = AddUser("none@example.com", "pw");
    AddUser("gone@example.com", "pw", "removed = -1");
    const long club = AddGroup("club");
    AddMember(alone, "club");
    AddMember(both, "club");
    AddMember(both, "registeredvisitor");
    Admin().Exec("INSERT INTO wq_91001.groupaccesscode(sourcegroupid, objectgroupid) VALUES(" + Id(club) + ", 4)");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    // The mandatory group is refused with false, yet the sweep for users without a group runs all
    // the same.
    EXPECT_FALSE(visit->UserGroups()->DeleteUserGroup(GroupId("owner")));
    EXPECT_THAT(GroupsOf(none), ElementsAre("visitor")); // put into visitor even so
    Admin().Exec("DELETE FROM wq_91001.usergroup WHERE userid = " + Id(none));

    // The membership that the refused call made was taken away just before, so this call has to
    // make it again itself.
    EXPECT_TRUE(visit->UserGroups()->DeleteUserGroup(club));
    EXPECT_THAT(GroupsOf(alone), ElementsAre("visitor"));
    // A user with a group left is not added to visitor as well.
    EXPECT_THAT(GroupsOf(both), ElementsAre("registeredvisitor"));
    EXPECT_THAT(GroupsOf(none), ElementsAre("visitor"));
    // The removed user has no membership either, but the sweep passes him over.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wq_91001.usergroup ug INNER JOIN wq_91001.security s ON ug.userid = "
                     "s.userid WHERE s.removed = -1"),
              "0");
    // Deleting a group takes its access codes along, whereas RemoveGroup leaves them in place.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wq_91001.groupaccesscode"), "0");

    // A site without a "visitor" group has nowhere to put them: no membership of group 0 is made.
    Admin().Exec({"UPDATE wq_91001.group_table SET groupname = 'guest' WHERE groupname = 'visitor'",
                  "DELETE FROM wq_91001.usergroup WHERE userid = " + Id(none)});
    // The user without groups is bare again and "visitor" can't be found by name, so the sweep has
    // someone to place and no group for him. Writing the missing id as 0 would create a membership
    // of a group that doesn't exist.
    visit->UserGroups()->DeleteUserGroup(GroupId("registeredvisitor"));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wq_91001.usergroup WHERE groupid = 0"), "0");
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(UserGroupsTest, AnEditorSetsOnlyTheMembershipsOfGroupsHeMayEdit) {
    const long editor = AddUser("editor@example.com", "pw");
    const long ann = AddUser("ann@example.com", "pw");
    const long editors = AddGroup("editors");
    const long team = AddGroup("team");
    const long crew = AddGroup("crew");
    const long other = AddGroup("other");
    AddMember(editor, "editors");
    AddMember(ann, "other");
    AddMember(ann, "crew");
    // Each row gives the members of groupid the right to edit the memberships of overgroupid:
    // editors may edit team and crew, but not other.
    Admin().Exec("INSERT INTO wq_91001.controlgroup(groupid, overgroupid) VALUES(" + Id(editors) + ", " + Id(team) +
                 "), (" + Id(editors) + ", " + Id(crew) + ")");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto editing = visit->Users()->GetUser(SiteId(), editor);
    // With true the list also carries the number of members: ann is in crew, and nobody is in
    // team.
    EXPECT_THAT(RowsOf(visit->UserGroups()->GetEditableGroupRs(*editing, true), {"displayname", "usercount"}),
                ElementsAre("crew|1", "team|0"));
    // Asked: team and other. Crew goes (he may edit it), other stays as it was (he may not).
    visit->UserGroups()->AssignUserGroups(*editing, ann, Id(team) + ", " + Id(other));
    // Ann started in other and crew. Team is added and crew dropped because both are editable;
    // other would have stayed even if the list had not named it, as the next call shows.
    EXPECT_THAT(GroupsOf(ann), ElementsAre("team", "other"));
    visit->UserGroups()->AssignUserGroups(*editing, ann, "");
    // An empty list clears what the editor may edit and nothing beyond it.
    EXPECT_THAT(GroupsOf(ann), ElementsAre("other"));

    // A member of a fixed top group edits every group but those.
    const long boss = AddUser("boss@example.com", "pw");
    AddMember(boss, "owner");
    // There are nine groups by now, five fixed and four added. Without the three fixed top groups
    // six remain, and owner needs no controlgroup row for that.
    EXPECT_EQ(RowsOf(visit->UserGroups()->GetEditableGroupRs(*visit->Users()->GetUser(SiteId(), boss), false),
                     {"displayname"})
                  .size(),
              6U);
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(UserGroupsTest, EmptyingOwnerAndResellerKeepsEveryoneInAGroup) {
    const long owner = AddUser("owner@example.com", "pw");
    const long reseller = AddUser("reseller@example.com", "pw");
    AddMember(owner, "owner");
    AddMember(reseller, "reseller");
    AddMember(reseller, "registeredvisitor");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    visit->UserGroups()->EmptyOwnerAndResellerGroups(SiteId());
    // Losing the only membership puts the owner into visitor, while the reseller still has
    // registeredvisitor and gets nothing new.
    EXPECT_THAT(GroupsOf(owner), ElementsAre("visitor"));
    EXPECT_THAT(GroupsOf(reseller), ElementsAre("registeredvisitor"));
    // The webmaster group is never emptied.
    visit->UserGroups()->EmptyGroupByName(SiteId(), "webmaster");
    // The group is protected by both routes, by name and by id.
    visit->UserGroups()->RemoveAllMembers(SiteId(), GroupId("webmaster"));
    EXPECT_THAT(GroupsOf(webmasterId), ElementsAre("webmaster"));
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(UserGroupsTest, DisplayNamesAreCheckedBeforeTheyAreWritten) {
    const long club = AddGroup("club");
    // One attempt at a new display name: the name, the code Update returns for it, where 1 means
    // written, and the name stored afterwards.
    struct Case {
        std::string name;
        long expected;
        const char* stored;
    };
    // The cases work on the same row in turn, so the order matters: the refused names have to
    // leave "club" behind. Giving a group the name it already has is not a duplicate, and the
    // apostrophe in the last name has to reach the table intact.
    const Case cases[] = {{"Site Owner", UserGroupUpdateErrorDuplicateDisplayName, "club"},
                          {"", UserGroupUpdateErrorNoDisplayName, "club"},
                          {std::string(51, 'c'), UserGroupUpdateErrorNoDisplayName, "club"},
                          {"club", 1, "club"},
                          {"The club's room", 1, "The club's room"}};
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The group is read anew for each case, so that a refused name does not linger in the
        // object and affect the next one.
        auto group = visit->UserGroups()->GetUserGroup(club);
        group->DisplayName(c.name);
        EXPECT_EQ(group->Update(), c.expected);
        EXPECT_EQ(Scalar("SELECT displayname FROM wq_91001.group_table WHERE groupid = " + Id(club)), c.stored);
    }
    // No group has the id -1, so the name is compared with every group, ignoring case. With the
    // group's own id, as in the next check, its own name is no obstacle.
    EXPECT_FALSE(visit->UserGroups()->ValidateGroupName(-1, "the club's ROOM"));
    EXPECT_TRUE(visit->UserGroups()->ValidateGroupName(club, "The club's room"));
    // Updating the display name left the group name alone, and the lookup goes by the group name.
    EXPECT_EQ(visit->UserGroups()->GetUserGroupByName(SiteId(), "club")->GroupId(), club);
    // An unknown id yields a group object with id 0, not a null pointer.
    EXPECT_EQ(visit->UserGroups()->GetUserGroup(424242)->GroupId(), 0);
}

TEST_F(UserGroupsTest, TheEditingLockIsTakenFreelyAndFreedByItsHolder) {
    const long ann = AddUser("ann@example.com", "pw");
    const long bob = AddUser("bob@example.com", "pw");
    // The rows under -2 belong to an unsaved group, while the domain rule of group 5 belongs to a
    // saved one and has to outlive the flush.
    Admin().Exec(
        {"INSERT INTO wq_91001.domaingroup(domainid, groupid) VALUES(1, -2), (1, 5)",
         "INSERT INTO wq_91001.groupguestipaddress(groupid, ipaddress) VALUES(-2, '10.0.0.9')",
         "INSERT INTO wq_91001.groupaccesscode(sourcegroupid, objectgroupid, conditiontextid) VALUES(-2, 4, 0)"});
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto groups = visit->UserGroups();
    auto annUser = visit->Users()->GetUser(SiteId(), ann);
    auto bobUser = visit->Users()->GetUser(SiteId(), bob);
    // The id 0 means that nobody holds the lock.
    EXPECT_EQ(groups->GetUserGroupsLocked(), 0);
    EXPECT_TRUE(groups->LockUserGroups(*annUser));
    EXPECT_TRUE(groups->LockUserGroups(*bobUser)); // taken from ann
    EXPECT_EQ(groups->GetUserGroupsLocked(), bob);
    // Ann lost the lock when bob took it, so her attempt to free it fails and must not release
    // his.
    EXPECT_FALSE(groups->UnlockUserGroups(*annUser));
    EXPECT_EQ(groups->GetUserGroupsLocked(), bob);
    // Unlocking flushes the codes and domain rules of unsaved groups either way; guest addresses stay.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wq_91001.domaingroup"), "1");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wq_91001.groupaccesscode"), "0");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wq_91001.groupguestipaddress"), "1");
    EXPECT_TRUE(groups->UnlockUserGroups(*bobUser));
    EXPECT_EQ(groups->GetUserGroupsLocked(), 0);
}

TEST_F(UserGroupsTest, GroupListsOrderByAColumnOnly) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto groups = visit->UserGroups();
    // The ids are given against the ranking order and with an entry that is no number; the entry
    // is dropped and the rest is still used.
    const std::string ids = Id(GroupId("visitor")) + "," + Id(GroupId("owner")) + ",x";
    EXPECT_THAT(RowsOf(groups->GetUserGroupRsByGroupIdList(ids), {"groupname"}), ElementsAre("owner", "visitor"));
    // The name of the column to order by is accepted in any case.
    EXPECT_THAT(RowsOf(groups->GetUserGroupRsByGroupIdList(ids, "SEQUENCE"), {"groupname"}),
                ElementsAre("owner", "visitor"));
    // Text that is not just a column name is never run as part of the statement; the rows still
    // come back. The true leaves out owner, the one fixed top group in the list.
    EXPECT_THAT(
        RowsOf(groups->GetUserGroupRsByGroupIdList(ids, "groupid DESC; DROP TABLE group_table", true), {"groupname"}),
        ElementsAre("visitor"));
    // An empty list means no groups, not all of them.
    EXPECT_THAT(RowsOf(groups->GetUserGroupRsByGroupIdList(""), {"groupname"}), IsEmpty());
    // The fixed top groups are left out unless they are asked for.
    EXPECT_THAT(RowsOf(groups->GetSiteUserGroupRs(SiteId()), {"groupname"}),
                ElementsAre("registeredvisitor", "visitor"));
    // Naming ids narrows the list to them, but webmaster stays out even when named.
    EXPECT_THAT(
        RowsOf(groups->GetSiteUserGroupRs(SiteId(), true, Id(GroupId("owner")) + "," + Id(GroupId("webmaster"))),
               {"groupname"}),
        ElementsAre("owner"));
    // The ids come in ranking order, separated by commas without spaces.
    EXPECT_EQ(groups->GetFixedTopGroupIdList(SiteId()),
              Id(GroupId("webmaster")) + "," + Id(GroupId("reseller")) + "," + Id(GroupId("owner")));
    EXPECT_TRUE(groups->IsFixedTopGroup(GroupId("owner")));
    EXPECT_FALSE(groups->IsFixedTopGroup(GroupId("visitor")));
    // An unknown name gives 0, and the apostrophe in it must not break the query.
    EXPECT_EQ(groups->GetGroupIdByGroupName(SiteId(), "it's"), 0);
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(UserGroupsTest, ThePermittedGroupsComeFromThePermissionsService) {
    // Writes down what it was asked, as parent feature, feature, permission and the group list in
    // brackets, which makes an empty list visible. It keeps only a pointer to the string, so the
    // string has to outlive it.
    struct AskedPermissions : Permissions {
        std::string* asked;
        explicit AskedPermissions(std::string* a) : asked(a) {}
        std::shared_ptr<platform::Recordset> GetPermittedGroupRs(long parentFeatureId, long featureId,
                                                                 std::string_view permissionName,
                                                                 std::string_view restrictToGroupIds) override {
            *asked = std::to_string(parentFeatureId) + " " + std::to_string(featureId) + " " +
                     std::string(permissionName) + " [" + std::string(restrictToGroupIds) + "]";
            return nullptr;
        }
    };
    // Declared before the visit, and so destroyed after it, because the factory and the service it
    // makes both hold its address.
    std::string asked;
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    visit->SetPermissionsFactory([&asked] { return std::make_shared<AskedPermissions>(&asked); });
    SettingsFeature feature;
    visit->UserGroups()->GetGroupsWithPermissionRs(feature, "View Page");
    // Empty brackets mean that no restriction to certain groups was passed on.
    EXPECT_EQ(asked, "3 7 View Page []");
    visit->UserGroups()->GetGroupsWithPermissionRs(feature, "View Page", "4, 5");
    // The list is tidied before it is handed over: "4, 5" arrives without its space.
    EXPECT_EQ(asked, "3 7 View Page [4,5]");
    visit->UserGroups()->GetGroupsWithPermissionRs(feature, "View Page", "none");
    EXPECT_EQ(asked, "3 7 View Page [0]"); // a list without ids asks for no group, not for all
}

TEST_F(UserGroupsTest, GroupJoinsAreMadeListedAndRemoved) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto groups = visit->UserGroups();
    const long owner = GroupId("owner");
    const long visitor = GroupId("visitor");
    // The two groups are joined to different objects, 31 and 32, so that a query or deletion that
    // ignored the object would be noticed.
    groups->CreateGroupJoin(SiteId(), DataFeedJoinGroup, owner, 31);
    groups->CreateGroupJoin(SiteId(), DataFeedJoinGroup, visitor, 32);
    EXPECT_EQ(groups->GetJoinedGroupIdList(DataFeedJoinGroup, 31), Id(owner));
    // The id list decides which groups are returned, and the join only sets the flag: visitor
    // shows 0 because its join is with 32.
    EXPECT_THAT(
        RowsOf(groups->GetJoinedGroupRs(SiteId(), Id(owner) + "," + Id(visitor), 31), {"displayname", "joined"}),
        ElementsAre("Site Owner|1", "Visitor|0"));
    groups->DeleteGroupJoin(SiteId(), DataFeedJoinGroup, owner, 31);
    // With its only join gone the list is an empty string, and the join of visitor with 32 is
    // untouched.
    EXPECT_EQ(groups->GetJoinedGroupIdList(DataFeedJoinGroup, 31), "");
    EXPECT_EQ(groups->GetJoinedGroupIdList(DataFeedJoinGroup, 32), Id(visitor));
}

} // namespace
} // namespace wq::test
