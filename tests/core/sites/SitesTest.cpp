// The site registry on a small tree of sites: the site of a binding, the three lists of a site's
// children and the owner's child list, the pages of the whole site list, GUID texts and the
// purge of template sites' owners.
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/SiteDatabaseFixture.h"
#include "tests/support/StatementLog.h"

#include "core/common/NotBuilt.h"
#include "core/sites/Sites.h"
#include "core/users/UserGroups.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;

AdminConnection& Admin() {
    return SiteDatabaseFixture::Admin();
}

// The column names of a record set, then each row's fields as text joined by "|".
std::vector<std::string> Columns(platform::Recordset& rs) {
    std::vector<std::string> names;
    for (auto& field : rs.Fields()) {
        names.push_back(field.Name());
    }
    return names;
}

// Leaves the record set on its end, so a second call on the same set gives no rows. A null pointer
// gives an empty list and no failure.
std::vector<std::string> Rows(const std::shared_ptr<platform::Recordset>& rs) {
    std::vector<std::string> rows;
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        std::string row;
        for (auto& field : rs->Fields()) {
            // The separator depends on the field's position, not on the text so far, so an empty
            // first field still gets its "|" and the later columns keep their places.
            row += (field.Index() == 0 ? "" : "|") + platform::CStr(field.Value());
        }
        rows.push_back(row);
    }
    return rows;
}

// The first field of each row.
std::vector<std::string> Ids(const std::shared_ptr<platform::Recordset>& rs) {
    std::vector<std::string> ids;
    for (const std::string& row : Rows(rs)) {
        // With a single column there is no "|", and substr then takes the whole row.
        ids.push_back(row.substr(0, row.find('|')));
    }
    return ids;
}

// Takes the place of the visit's groups service and notes the site numbers instead of emptying
// groups. The vector belongs to the test and must outlive each visit that uses this object.
struct RecordingUserGroups : UserGroups {
    std::vector<long>* emptied;
    explicit RecordingUserGroups(std::vector<long>* calls) : emptied(calls) {}
    void EmptyOwnerAndResellerGroups(long siteId) override { emptied->push_back(siteId); }
};

class SitesTest : public SiteDatabaseTest {
protected:
    // Cleans up before the test rather than after it, so what an earlier test left behind cannot
    // matter. The row of 91001 stays, because the tests use it as the parent and as the first
    // entry of the whole list.
    void SetUp() override {
        Admin().Exec({"DELETE FROM wq_wendquill.site WHERE siteid <> 91001", "DELETE FROM wq_wendquill.domain",
                      "DELETE FROM wq_91001.security"});
    }

    // Children of 91001 owned by its users Ann (501) and Bob (502), in every state the lists tell
    // apart, with grandchildren, and a site of another parent.
    static void AddTree() {
        // Flags are -1 for true and 0 for false. Most rows differ from a plain live site in one or
        // two marks: Beta is expired and not started, Gamma recycled and auto-suspended, Delta
        // hard-deleted, Epsilon in a transaction. Eta names user 99, who has no row in security.
        // Iota names owner 501 under parent 91002, so a list that ignored the parent would show
        // it. Alpha has two live children and a hard-deleted one; Beta's only child is
        // hard-deleted.
        Admin().Exec({
            "INSERT INTO wq_91001.security(userid, firstname, lastname, username) VALUES(501, 'Ann', 'Able', 'ann'), "
            "(502, 'Bob', 'Best', 'bob')",
            "INSERT INTO wq_wendquill.site(siteid, sitename, parentsiteid, parentsiteuserid, sitemanagerfeatureid, "
            "sitestarted, template, deleted, harddeleted, transaction, autosuspended, expirydate) VALUES "
            "(92001, 'Alpha', 91001, 501, 31, -1, 0, 0, 0, 0, 0, '3000-01-01'), "
            "(92002, 'Beta', 91001, 502, 0, 0, 0, 0, 0, 0, 0, '2000-01-01'), "
            "(92003, 'Gamma', 91001, 501, 0, -1, 0, -1, 0, 0, -1, '3000-01-01'), "
            "(92004, 'Delta', 91001, 501, 0, -1, 0, -1, -1, 0, 0, '3000-01-01'), "
            "(92005, 'Epsilon', 91001, 501, 0, -1, 0, 0, 0, -1, 0, '3000-01-01'), "
            "(92006, 'Zeta', 91001, 0, 0, -1, -1, 0, 0, 0, 0, '3000-01-01'), "
            "(92007, 'Eta', 91001, 99, 0, -1, 0, 0, 0, 0, 0, '3000-01-01'), "
            "(92008, 'Theta', 91001, 0, 0, -1, -1, -1, 0, 0, 0, '3000-01-01'), "
            "(92009, 'Iota', 91002, 501, 0, -1, 0, 0, 0, 0, 0, '3000-01-01'), "
            "(92010, 'Kappa', 91001, 0, 0, -1, -1, 0, 0, -1, 0, '3000-01-01'), "
            "(92101, 'Alpha 1', 92001, 0, 0, -1, 0, 0, 0, 0, 0, '3000-01-01'), "
            "(92102, 'Alpha 2', 92001, 0, 0, -1, 0, -1, -1, 0, 0, '3000-01-01'), "
            "(92103, 'Beta 1', 92002, 0, 0, -1, 0, -1, -1, 0, 0, '3000-01-01'), "
            "(92104, 'Alpha 3', 92001, 0, 0, -1, 0, 0, 0, 0, 0, '3000-01-01')",
        });
    }
};

TEST_F(SitesTest, TheSiteOfABindingNeedsDomainAddressAndPort) {
    Admin().Exec("INSERT INTO wq_wendquill.domain(siteid, domainname, ipaddress, tcpport) VALUES(91001, "
                 "'www.example.com', '10.0.0.1', 8080)");
    struct Case {
        const char* ip;
        long port;
        const char* domain;
        long siteId;
    };
    // The first case matches the stored row, and each later one changes a single part of it; 0
    // means that no site was found. The last name carries quotes of its own and has to be compared
    // as plain text, which matches no domain.
    const Case cases[] = {
        {"10.0.0.1", 8080, "www.example.com", 91001},
        {"10.0.0.1", 80, "www.example.com", 0},
        {"10.0.0.2", 8080, "www.example.com", 0},
        {"10.0.0.1", 8080, "example.com", 0},
        {"10.0.0.1", 8080, "www.example.com' OR '1'='1", 0},
    };
    auto visit = SiteDatabaseFixture::MasterVisit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.domain + std::string(":") + std::to_string(c.port) + "@" + c.ip);
        EXPECT_EQ(visit->Sites()->GetSiteId(c.ip, c.port, c.domain), c.siteId);
    }
    // Finding no site is an ordinary answer and must leave the visit running.
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(SitesTest, TheListsOfASitesChildrenGiveExactlyTheirRowsAndColumns) {
    AddTree();
    auto visit = SiteDatabaseFixture::MasterVisit();
    auto sites = visit->Sites();

    auto users = sites->GetUserSiteRs(91001);
    ASSERT_NE(users, nullptr);
    EXPECT_THAT(Columns(*users),
                ElementsAre("userid", "firstname", "lastname", "username", "siteid", "sitename", "sitemanagerfeatureid",
                            "sitestarted", "template", "deleted", "currentlysuspended", "haschildsite"));
    // Alpha comes once although it has two live children; haschildsite is 1 for them, and 0 for
    // Beta, whose only child is hard-deleted. Beta counts as suspended although its autosuspended
    // is 0. Recycled sites, templates, sites in a transaction and Eta, whose owner does not exist,
    // stay out.
    EXPECT_THAT(Rows(users),
                ElementsAre("501|Ann|Able|ann|92001|Alpha|31|-1|0|0|0|1", "502|Bob|Best|bob|92002|Beta|0|0|0|0|1|0"));

    auto recycled = sites->GetRecycleSiteRs(91001);
    ASSERT_NE(recycled, nullptr);
    EXPECT_THAT(Columns(*recycled),
                ElementsAre("siteid", "sitename", "sitestarted", "template", "deleted", "currentlysuspended"));
    // Delta is missing because it is hard-deleted as well as deleted. Gamma's expiry date lies far
    // ahead, so its suspended mark comes from autosuspended. A recycled template such as Theta
    // belongs here.
    EXPECT_THAT(Rows(recycled), ElementsAre("92003|Gamma|-1|0|-1|1", "92008|Theta|-1|-1|-1|0"));

    auto templates = sites->GetTemplateSiteRs(91001);
    ASSERT_NE(templates, nullptr);
    EXPECT_THAT(Columns(*templates), ElementsAre("siteid", "sitename", "sitestarted", "currentlysuspended"));
    // Of the three templates, Theta is left to the recycled list and Kappa is skipped while its
    // transaction mark is set.
    EXPECT_THAT(Rows(templates), ElementsAre("92006|Zeta|-1|0"));

    // The owner's own list takes every state.
    EXPECT_EQ(sites->GetUsersChildSiteList(91001, 501), "92001,92003,92004,92005");
    EXPECT_EQ(sites->GetUsersChildSiteList(91001, 502), "92002");
    // A user number that owns nothing gives an empty text, not an error.
    EXPECT_EQ(sites->GetUsersChildSiteList(91001, 503), "");
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(SitesTest, TheSiteListComesWholeOrInPages) {
    std::string values;
    // Builds one multi-row insert, with the first row opening without a comma. 93005 becomes
    // "(93005, -1, 0, 0)", 93010 "(93010, -1, -1, 0)" and 93015 "(93015, 0, 0, -1)".
    for (long id = 93001; id <= 93040; ++id) {
        const bool deleted = id == 93005 || id == 93010;
        values += (values.empty() ? "(" : ", (") + std::to_string(id) + ", " + (deleted ? "-1" : "0") + ", " +
                  (id == 93010 ? "-1" : "0") + ", " + (id == 93015 ? "-1" : "0") + ")";
    }
    Admin().Exec("INSERT INTO wq_wendquill.site(siteid, deleted, harddeleted, transaction) VALUES " + values);
    // The expected ids in ascending order: 91001 and the 37 new sites without a mark, 38 in all.
    std::vector<std::string> live{"91001"};
    for (long id = 93001; id <= 93040; ++id) {
        if (id != 93005 && id != 93010 && id != 93015) {
            live.push_back(std::to_string(id));
        }
    }
    auto visit = SiteDatabaseFixture::MasterVisit();
    auto sites = visit->Sites();
    {
        // The log lives only for this block, so the check below sees the statement of one call and
        // not those of the paged calls after it.
        StatementLog log(Admin());
        auto whole = sites->GetSiteListPageRs(false, false, 0, 0);
        ASSERT_NE(whole, nullptr);
        EXPECT_THAT(Columns(*whole), ElementsAre("siteid", "parentsiteid"));
        EXPECT_THAT(Ids(whole), ElementsAreArray(live));
        // A page size of 0 asks for everything, so exactly one statement must run and it must
        // carry no LIMIT clause.
        EXPECT_THAT(log.Statements("SELECT siteid, parentsiteid"), ElementsAre(Not(HasSubstr("LIMIT"))));
    }
    // The arguments are the rows to skip and the rows to take. Entry 0 is 91001 and three ids are
    // left out, so entries 20 to 29 are 93023 to 93032.
    EXPECT_THAT(Ids(sites->GetSiteListPageRs(false, false, 20, 10)),
                ElementsAreArray(std::vector<std::string>(live.begin() + 20, live.begin() + 30)));
    EXPECT_THAT(Ids(sites->GetSiteListRs(false, false)), ElementsAreArray(live));

    struct Case {
        bool includeDeleted;
        bool includeHardDeleted;
        std::vector<std::string> added;
    };
    // 93010 carries both deletion marks, so asking for hard-deleted sites alone adds nothing; it
    // needs both flags. 93015, in a transaction, appears in none of the cases.
    const Case cases[] = {
        {true, false, {"93005"}},
        {false, true, {}},
        {true, true, {"93005", "93010"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.includeDeleted) + std::to_string(c.includeHardDeleted));
        std::vector<std::string> expected = live;
        expected.insert(expected.end(), c.added.begin(), c.added.end());
        // The added ids were put at the end, while the list comes by id. Sorting them as text
        // gives the numeric order because all of them have five digits.
        std::sort(expected.begin(), expected.end());
        EXPECT_THAT(Ids(sites->GetSiteListRs(c.includeDeleted, c.includeHardDeleted)), ElementsAreArray(expected));
    }
}

TEST_F(SitesTest, GuidsComeInBothFormsAndNeverRepeat) {
    auto visit = SiteDatabaseFixture::MasterVisit();
    auto sites = visit->Sites();
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string compact = sites->GetGUID(false);
        const std::string dashed = sites->GetGUID(true);
        // The form is asserted before the text is cut up below, since substr throws when its start
        // lies past the end.
        ASSERT_THAT(compact, MatchesRegex("[0-9A-F]{32}"));
        ASSERT_THAT(dashed, MatchesRegex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"));
        seen.insert(compact);
        // Takes the dashes out at positions 8, 13, 18 and 23, so that a value repeated across the
        // two forms is noticed too. 1000 rounds with two values each must leave 2000 different
        // entries.
        seen.insert(dashed.substr(0, 8) + dashed.substr(9, 4) + dashed.substr(14, 4) + dashed.substr(19, 4) +
                    dashed.substr(24));
    }
    EXPECT_EQ(seen.size(), 2000U);
}

TEST_F(SitesTest, TemplateUsersArePurgedOncePerLiveTemplateSite) {
    AddTree();
    // Declared before the visit, so it is destroyed after it; the recording service keeps a
    // pointer to it.
    std::vector<long> emptied;
    auto visit = SiteDatabaseFixture::MasterVisit();
    visit->SetUserGroupsFactory([&emptied] { return std::make_shared<RecordingUserGroups>(&emptied); });
    visit->Sites()->PurgeTemplateUsers();
    // Theta is deleted and is passed over. Kappa is purged although its transaction mark keeps it
    // out of the template list.
    EXPECT_THAT(emptied, ElementsAre(92006, 92010));

    // The visit's own groups service passes over template sites that have no database.
    auto plain = SiteDatabaseFixture::MasterVisit();
    plain->Sites()->PurgeTemplateUsers();
    EXPECT_FALSE(plain->IsShutDown());
}

} // namespace
} // namespace wq::test
