// The permission sets on the page tree: template grants reaching every page, override denies and
// grants, shared sets, template-owning features, rebuilt sets, the user's dictionary with
// over-group grants, the group readers, the permitted-group questions, and the faults a walk
// reports.
#include "tests/core/styles/PermissionsFixture.h"

#include "core/features/Navigation.h"
#include "core/styles/Overrides.h"
#include "core/users/User.h"
#include "core/users/UserGroups.h"
#include "core/users/Users.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "tests/support/StatementLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

using PermissionSetsTest = PermissionsTreeTest;

// Writes grants and denies straight into the tables, asks about them through a visit, and compares
// the answers with the stored sets. A question builds a missing set as a side effect, so set ids
// and counts are read only after a question has been asked. AddGrant finds a permission by its
// name, so the templates are installed first, except where their absence is the point. Rows
// written after a set was built need ClearCaches before they count. ReaderRows flattens a reader's
// recordset to "name|deny|overgroupid", with a null recordset giving the same empty list as one
// without rows.
std::vector<std::string> ReaderRows(const std::shared_ptr<platform::Recordset>& rs) {
    std::vector<std::string> rows;
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        rows.push_back(platform::CStr(rs->Fields()["permissionname"].Value()) + "|" +
                       platform::CStr(rs->Fields()["deny"].Value()) + "|" +
                       platform::CStr(rs->Fields()["overgroupid"].Value()));
    }
    return rows;
}

// Grants for a single feature hang on the id returned here, which goes to AddGrant as the owner in
// the "overrideid" column.
long OverrideOf(wq::Visit& visit, long featureId, long componentId) {
    return visit.Overrides()->GetOrCreateOverrideId(91001, featureId, componentId, SettingType::Permissions);
}

TEST_F(PermissionSetsTest, TemplateGrantsOverridesAndSharedSetsFollowTheTree) {
    auto visit = Visit();
    InstallPermissionTemplates(*visit);
    // A template grant reaches every page of the component.
    for (const long page : {pageA, pageB, child}) {
        SCOPED_TRACE(page);
        EXPECT_TRUE(Holds(*visit, visitor, page, SecurePageComponent, "View Page"));
        EXPECT_FALSE(Holds(*visit, visitor, page, SecurePageComponent, "Edit Style"));
        EXPECT_TRUE(Holds(*visit, owner, page, SecurePageComponent, "Edit Style"));
    }
    // Pages without override rows share the site feature's set: no cache row of their own.
    const std::string shared = CacheOf(site, SecurePageComponent);
    EXPECT_EQ(CacheOf(pageA, SecurePageComponent), shared);
    EXPECT_EQ(CacheOf(child, SecurePageComponent), shared);
    EXPECT_EQ(Count("cache WHERE type = 2 AND componentid = 400"), 1);
    EXPECT_EQ(FeatureColumn(pageA, "permissioncacheid"), shared);

    // Page A denies the visitors "View Page" and grants them "Edit Style".
    const long overrideId = OverrideOf(*visit, pageA, SecurePageComponent);
    AddGrant("overrideid", overrideId, visitor, "View Page", -1);
    AddGrant("overrideid", overrideId, visitor, "Edit Style");
    // The two rows were written past the visit, so the set built by the first loop does not
    // contain them. Clearing from page A makes the next questions build its set again with the
    // override applied.
    visit->Cache()->ClearCaches(kSite, pageA, SecurePageComponent, SettingType::Permissions, 0);
    for (const long page : {pageA, child}) {
        SCOPED_TRACE(page);
        EXPECT_FALSE(Holds(*visit, visitor, page, SecurePageComponent, "View Page"));
        EXPECT_TRUE(Holds(*visit, visitor, page, SecurePageComponent, "Edit Style"));
        EXPECT_TRUE(Holds(*visit, owner, page, SecurePageComponent, "View Page"));
    }
    EXPECT_TRUE(Holds(*visit, visitor, pageB, SecurePageComponent, "View Page"));
    EXPECT_TRUE(Holds(*visit, visitor, section, SectionComponent, "View Page"));
    // Page A's set holds every inherited row but the replaced one, plus the new pair; the child shares it.
    const std::string own = CacheOf(pageA, SecurePageComponent);
    const std::string rebuilt = CacheOf(site, SecurePageComponent);
    EXPECT_NE(own, rebuilt);
    EXPECT_EQ(CacheOf(child, SecurePageComponent), own);
    EXPECT_EQ(CacheOf(pageB, SecurePageComponent), rebuilt);
    // The deny takes the place of the visitors' inherited "View Page" row and "Edit Style" comes
    // on top: with 10 inherited rows, 10 - 1 + 2 = 11, one more than the site's set.
    EXPECT_EQ(Count("cachegrantpermission WHERE cacheid = " + own),
              Count("cachegrantpermission WHERE cacheid = " + rebuilt) + 1);

    // A feature owning a template ignores its ancestors.
    auto templates = visit->Templates();
    // The new template starts without grants and gets a single one. Anything else found on the
    // pages below the section would therefore have come from the site's template.
    const long sectionTemplate = templates->InsertTemplateRow(kSite, SecurePageComponent, SettingType::Permissions);
    templates->SetFeatureTemplate_WithSiteId(kSite, section, SecurePageComponent, sectionTemplate,
                                             SettingType::Permissions);
    AddGrant("templateid", sectionTemplate, owner, "Edit Keywords");
    // Cleared from the site downwards, since sets built before the section had its own template
    // still carry the site's grants.
    visit->Cache()->ClearCaches(kSite, site, SecurePageComponent, SettingType::Permissions, 0);
    EXPECT_THAT(Held(*visit, owner, pageB, SecurePageComponent), ElementsAre("Edit Keywords"));
    EXPECT_THAT(Held(*visit, visitor, pageB, SecurePageComponent), IsEmpty());
    // Page A lies below the section too, but keeps its override: the section's template offers the
    // visitors nothing, the deny adds no name, and only the granted "Edit Style" remains.
    EXPECT_THAT(Held(*visit, visitor, pageA, SecurePageComponent), ElementsAre("Edit Style"));
    // The section's template is for the page component alone, so the login component still answers
    // from its own.
    EXPECT_TRUE(Holds(*visit, visitor, login, LoginComponent, "View Page"));
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(PermissionSetsTest, UserAnswersFromTheDictionaryWithOverGroupGrantsUnderTheirOwnName) {
    // The comma operator runs the insert before the id is read, all within one expression. SetUp
    // emptied the table, so the highest id is the user just added.
    const long ann = std::stol(
        (Admin().Exec("INSERT INTO " + Db() + ".security(username, password, created) VALUES('ann', 'x', NOW())"),
         Admin().Scalar("SELECT MAX(userid) FROM " + Db() + ".security")));
    Admin().Exec("INSERT INTO " + Db() + ".usergroup(userid, groupid, validfrom, validuntil) VALUES(" + Id(ann) + ", " +
                 Id(editors) + ", '1000-01-01', '3000-01-01')");
    auto visit = Visit();
    InstallPermissionTemplates(*visit);
    // These rows go in before the first question, so the sets are built with them and nothing has
    // to be cleared. The 7 is the over-group, which becomes part of the name: "Edit Style" + "7".
    AddGrant("templateid", TemplateOf(SecurePageComponent), editors, "Edit Style", 0, 7);
    AddGrant("templateid", TemplateOf(SecurePageComponent), editors, "Edit Settings");
    AddGrant("templateid", TemplateOf(SecurePageComponent), editors, "View Page", -1);
    auto user = visit->Users()->GetUser(kSite, ann);
    EXPECT_TRUE(user->HasPermission(pageA, "Edit Style7"));
    EXPECT_FALSE(user->HasPermission(pageA, "Edit Style"));
    EXPECT_TRUE(user->HasComponentPermission(child, "Edit Settings", SecurePageComponent));
    EXPECT_FALSE(user->HasPermission(pageA, "Edit Keywords"));

    // The permitted-group questions agree: over-group and denied rows do not count.
    auto groupsOf = [&](const std::string& name, const std::string& restrict) {
        std::vector<std::string> ids;
        auto rs = visit->Permissions()->GetPermittedGroupRs(sectionNav, pageA, name, restrict);
        for (; rs && !rs->Eof(); rs->MoveNext()) {
            ids.push_back(platform::CStr(rs->Fields()["groupid"].Value()));
        }
        return ids;
    };
    EXPECT_THAT(groupsOf("View Page", ""), ElementsAre(Id(owner), Id(visitor)));
    EXPECT_THAT(groupsOf("Edit Settings", ""), ElementsAre(Id(owner), Id(editors)));
    // The editors do have an "Edit Style" row, but it is bound to an over-group, so only the owner
    // is left.
    EXPECT_THAT(groupsOf("Edit Style", ""), ElementsAre(Id(owner)));
    EXPECT_THAT(groupsOf("View Page", Id(editors) + "," + Id(visitor)), ElementsAre(Id(visitor)));
    // A restriction that is given but matches no group must narrow the answer to nobody. Treating
    // it like the empty string would return the owner and the visitors.
    EXPECT_THAT(groupsOf("View Page", "x, y"), IsEmpty());
    EXPECT_THAT(groupsOf("View Page", "0 OR 1=1"), IsEmpty());
    auto permissions = visit->Permissions();
    // One permitted group in the list is enough: the visitors' grant carries the answer although
    // the editors are denied. On their own, the editors fail on the next line.
    EXPECT_TRUE(permissions->GroupsCanViewPage(Id(editors) + "," + Id(visitor), pageA, sectionNav));
    EXPECT_FALSE(permissions->GroupsCanViewPage(Id(editors), pageA, sectionNav));
    EXPECT_FALSE(permissions->GroupsCanViewPage(Id(editors), login, 0));
    EXPECT_TRUE(permissions->GroupsCanViewPage(Id(visitor), login, 0));
    // A list without ids finds nothing.
    EXPECT_THAT(Held(*visit, 0, pageA, SecurePageComponent), IsEmpty());
    platform::Dictionary junk;
    // Called directly because Held takes the group as a number and could not pass such a text.
    permissions->FillPermissionDict(junk, ") OR (1=1", pageA, SecurePageComponent);
    EXPECT_EQ(junk.Count(), 0);
}

TEST_F(PermissionSetsTest, ASecondQuestionOnTheFeatureSendsNoStatement) {
    const long ann = std::stol(
        (Admin().Exec("INSERT INTO " + Db() + ".security(username, password, created) VALUES('ann', 'x', NOW())"),
         Admin().Scalar("SELECT MAX(userid) FROM " + Db() + ".security")));
    auto visit = Visit();
    InstallPermissionTemplates(*visit);
    // Page A has no override, so the id returned must be that of the site's shared set.
    const long cacheId = visit->Permissions()->GetPermissionCacheId(pageA, SecurePageComponent, SecurePageComponent);
    EXPECT_EQ(cacheId, std::stol(CacheOf(site, SecurePageComponent)));
    auto user = visit->Users()->GetUser(kSite, ann);
    // Called before the log starts, so that whatever it sends to fetch the groups is not counted.
    // This user has been put in no group, hence the negative answers.
    user->AllUserGroups();
    EXPECT_FALSE(user->HasComponentPermission(pageA, "Edit Style", SecurePageComponent));
    // The log begins only after the first question, which is allowed to send statements while it
    // fills the user's dictionary.
    StatementLog log(Admin());
    // Asks for a name not asked before. A missing permission must be answered from memory as well,
    // not just a repeat of the earlier question.
    EXPECT_FALSE(user->HasComponentPermission(pageA, "Edit Keywords", SecurePageComponent));
    EXPECT_FALSE(user->HasComponentPermission(pageA, "Edit Style", SecurePageComponent));
    EXPECT_THAT(log.Statements(), IsEmpty());
}

TEST_F(PermissionSetsTest, GroupReadersShowOverrideTemplateAndParentRows) {
    auto visit = Visit();
    InstallPermissionTemplates(*visit);
    auto permissions = visit->Permissions();
    const long overrideId = OverrideOf(*visit, pageA, SecurePageComponent);
    // The override gets rows for two groups, so a reader that failed to filter by group would
    // return the owner's row as well.
    AddGrant("overrideid", overrideId, visitor, "View Page", -1);
    AddGrant("overrideid", overrideId, owner, "Edit Style");
    // Unlike Held, which lists only what a group holds, the readers return denies as rows, with -1
    // in the second place.
    EXPECT_THAT(ReaderRows(permissions->GetGroupOverridePermissionRs(visitor, pageA, SecurePageComponent)),
                ElementsAre("View Page|-1|0"));
    EXPECT_THAT(ReaderRows(permissions->GetGroupOverridePermissionRs(visitor, pageB, SecurePageComponent)), IsEmpty());
    // The site feature owns the template: its rows.
    EXPECT_THAT(ReaderRows(permissions->GetGroupInheritedPermissionRs(visitor, site, SecurePageComponent)),
                ElementsAre("View Page|0|0"));
    // The child takes page A's set, where the override replaced the template's grant.
    EXPECT_THAT(ReaderRows(permissions->GetGroupInheritedPermissionRs(visitor, child, SecurePageComponent)),
                ElementsAre("View Page|-1|0"));
    // For page A itself, inherited means what comes from above: its own deny is left out and the
    // template's grant shows with deny 0.
    EXPECT_THAT(ReaderRows(permissions->GetGroupInheritedPermissionRs(visitor, pageA, SecurePageComponent)),
                ElementsAre("View Page|0|0"));
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(PermissionSetsTest, ClearedSetsComeBackOnTheNextQuestion) {
    auto visit = Visit();
    InstallPermissionTemplates(*visit);
    const long overrideId = OverrideOf(*visit, pageA, SecurePageComponent);
    AddGrant("overrideid", overrideId, visitor, "Edit Style");
    EXPECT_TRUE(Holds(*visit, visitor, child, SecurePageComponent, "Edit Style"));
    // Component 0 clears the sets of all components here, as the next count, which names no
    // component, confirms.
    visit->Cache()->ClearCaches(kSite, site, 0, SettingType::Permissions, 0);
    EXPECT_EQ(Count("cache WHERE type = 2"), 0);
    // The feature row keeps the id of its set, so it has to be reset along with the set; otherwise
    // it would point at a deleted one.
    EXPECT_EQ(FeatureColumn(pageA, "permissioncacheid"), "0");
    // The same visit asks again and must rebuild the sets rather than fail on the missing ones.
    EXPECT_TRUE(Holds(*visit, visitor, child, SecurePageComponent, "Edit Style"));
    EXPECT_TRUE(Holds(*visit, visitor, pageB, SecurePageComponent, "View Page"));
    // Two sets come back: the site's, used by page B, and page A's with the override, used by the
    // child.
    EXPECT_EQ(Count("cache WHERE type = 2 AND componentid = 400"), 2);
}

// Each fault ends its visit, so every step opens a new one in its own block, and the error log is
// read once that visit is gone.
TEST_F(PermissionSetsTest, AWalkWithoutATemplateReportsAndEndsTheVisit) {
    {
        auto visit = Visit();
        EXPECT_EQ(visit->Permissions()->CreateCache(0, 400, 400), 0);
        EXPECT_TRUE(visit->IsShutDown());
    }
    EXPECT_THAT(ErrorLog(), HasSubstr("attempting to create cache for non-positive featureid"));
    {
        auto visit = Visit();
        // No template of component 400 anywhere: the walk reaches the site feature, its own parent.
        EXPECT_FALSE(Holds(*visit, visitor, pageA, SecurePageComponent, "View Page"));
        EXPECT_TRUE(visit->IsShutDown());
    }
    // Both ids in the message are the site's although page A was asked about, which shows that the
    // walk climbed to the top before giving up.
    EXPECT_THAT(ErrorLog(), HasSubstr("attempting to create cache for parentid = 0 or self p_lFeatureId: " + Id(site) +
                                      "; lParentFeatureId: " + Id(site) + ";"));
    // A failed walk must leave no set behind; a stored empty one would answer later questions as
    // if nothing were granted.
    EXPECT_EQ(Count("cache WHERE type = 2"), 0);
    {
        auto visit = Visit();
        // The site has no other feature above it to read from, so the result is a null recordset
        // rather than an empty one, and callers have to test for it.
        EXPECT_EQ(visit->Permissions()->GetGroupParentPermissionRs(visitor, site, SecurePageComponent), nullptr);
        EXPECT_TRUE(visit->IsShutDown());
    }
    EXPECT_THAT(ErrorLog(), HasSubstr("from parentfeatureid = 0 or self as parent Featureid:" + Id(site)));
}

} // namespace
} // namespace wq::test
