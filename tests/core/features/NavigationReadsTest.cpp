// Next and previous page skip hidden, dead-link and ungranted pages for a user, and only hidden and
// dead-link pages for the webmaster; a deny grant of one group does not hide a page that another
// group of the user may view. Breadcrumb rows come in level order; lists holding no id give none.
#include "tests/core/features/NavigationFixture.h"

#include "tests/support/StatementLog.h"

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

class NavigationReadsTest : public NavigationTest {};

TEST_F(NavigationReadsTest, NextAndPreviousSkipWhatTheUserMayNotSee) {
    struct Case {
        const char* name;
        long NavigationReadsTest::*user;
        long NavigationReadsTest::*page;
        long NavigationReadsTest::*next;     // nullptr: 0
        long NavigationReadsTest::*previous; // nullptr: 0
    };
    using T = NavigationReadsTest;
    const Case cases[] = {
        // A section's first visible child comes first; the hidden B is skipped both ways.
        {"member S1", &T::memberId, &T::s1, &T::a, nullptr},
        {"member A", &T::memberId, &T::a, &T::c, &T::s1},
        {"member C", &T::memberId, &T::c, &T::s2, &T::a},
        // S2's children are a dead link, a staff page and a page denied to members: on to T.
        {"member S2", &T::memberId, &T::s2, &T::t, &T::c},
        {"member T", &T::memberId, &T::t, nullptr, &T::s2},
        // Staff's grant wins over the members' deny on F.
        {"both S2", &T::bothId, &T::s2, &T::e, &T::c},
        {"both E", &T::bothId, &T::e, &T::f, &T::s2},
        {"both T", &T::bothId, &T::t, nullptr, &T::f},
        // The webmaster passes every permission but never sees hidden or dead-link pages.
        {"webmaster S2", &T::webmasterId, &T::s2, &T::e, &T::c},
        {"webmaster A", &T::webmasterId, &T::a, &T::c, &T::s1},
        {"webmaster T", &T::webmasterId, &T::t, nullptr, &T::f},
    };
    auto visit = Visit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto user = UserOf(*visit, this->*c.user);
        auto page = FeatureOf(*visit, this->*c.page);
        EXPECT_EQ(visit->Navigation()->GetNextFeatureId(*page, user.get()), c.next ? this->*c.next : 0);
        EXPECT_EQ(visit->Navigation()->GetPreviousFeatureId(*page, user.get()), c.previous ? this->*c.previous : 0);
    }
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(NavigationReadsTest, AVisitorWithoutGroupsSeesNothingGrantedToGroups) {
    auto visit = Visit();
    auto page = FeatureOf(*visit, a);
    EXPECT_EQ(visit->Navigation()->GetNextFeatureId(*page, nullptr), 0);
    EXPECT_EQ(visit->Navigation()->GetPreviousFeatureId(*page, nullptr), 0);
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(NavigationReadsTest, TheVisibleFilterJoinsPermissionsOnlyForOthersThanTheWebmaster) {
    auto visit = Visit();
    auto member = UserOf(*visit, memberId);
    auto webmaster = UserOf(*visit, webmasterId);
    const auto nav = visit->Navigation();
    EXPECT_EQ(nav->BuildVisiblePageFilter(member.get(), "n", "O'Neil", "FROM navigation n ", "WHERE n.parentid = 3 "),
              "FROM navigation n INNER JOIN feature f ON n.featureid = f.featureid "
              "INNER JOIN cachegrantpermission cgp ON f.permissioncacheid = cgp.cacheid "
              "INNER JOIN grantpermission gp ON cgp.grantpermissionid = gp.grantpermissionid "
              "INNER JOIN permission p ON gp.permissionid = p.permissionid "
              "WHERE n.parentid = 3 AND gp.deny = 0 AND gp.groupid IN(0," +
                  Id(members) +
                  ") AND p.permissionname = 'O''Neil' "
                  "AND f.deadlink = 0 AND f.hidden = 0 ");
    EXPECT_EQ(nav->BuildVisiblePageFilter(webmaster.get(), "sn", "View Page", "FROM x ", "WHERE y "),
              "FROM x INNER JOIN feature f ON sn.featureid = f.featureid WHERE y AND f.deadlink = 0 AND f.hidden = 0 ");
}

TEST_F(NavigationReadsTest, BreadcrumbRowsComeTopLevelFirst) {
    auto visit = Visit();
    const auto nav = visit->Navigation();
    const std::string ancestors = nav->GetAncestorsFromId(f, false);
    EXPECT_EQ(ancestors, ",0," + Id(s2Nav) + "," + Id(fNav) + ",");
    EXPECT_EQ(nav->GetAncestorsFromId(fNav, true), ancestors);
    // Given bottom first, the rows still come in level order, hidden and dead-link rows with their flags.
    EXPECT_THAT(RowsOf(nav->GetAncestorsRs("," + Id(dNav) + "," + Id(s2Nav) + ","),
                       {"featurename", "deadlink", "navigationid"}),
                ElementsAre("S2|0|" + Id(s2Nav), "D|-1|" + Id(dNav)));
    for (const char* missing : {"", ",", "abc", ",0,", ";DROP TABLE feature"}) {
        SCOPED_TRACE(missing);
        EXPECT_THAT(RowsOf(nav->GetAncestorsRs(missing), {"featureid"}), ElementsAre());
    }
    EXPECT_EQ(nav->GetAncestorsFromId(999999, true), "");
    EXPECT_EQ(nav->GetAncestorsFromId(999999, false), "");
    EXPECT_FALSE(visit->IsShutDown());
}

} // namespace
} // namespace wq::test
