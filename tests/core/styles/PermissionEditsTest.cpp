// Editing a group's permissions on a feature: deny true, false and empty on the override, the
// user's own rights as a filter, unknown names, the visibility refresh, the refusals that change
// neither rows nor sets, and the copy of an override.
#include "tests/core/styles/PermissionsFixture.h"
#include "tests/support/ErrorNumberOf.h"

#include "core/common/NotBuilt.h"
#include "core/styles/Overrides.h"
#include "core/users/User.h"
#include "core/users/Users.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Records the visibility refreshes the edits ask for.
struct RecordingFeatures : Features {
    // The vector is borrowed from the test, so refreshes are counted across every model the
    // factory makes.
    explicit RecordingFeatures(std::vector<std::string>* calls) : calls_(calls) {}
    void RefreshFeatureInterests(long featureId, long componentId) override {
        calls_->push_back(std::to_string(featureId) + "/" + std::to_string(componentId));
    }
    std::vector<std::string>* calls_;
};

// Adds a user to the permission tree. Edits are made in her name, and her group decides what she
// may change: owner by default, editors in the test of the limits.
class PermissionEditsTest : public PermissionsTreeTest {
protected:
    void SetUp() override {
        PermissionsTreeTest::SetUp();
        Admin().Exec("INSERT INTO " + Db() + ".security(username, password, created) VALUES('ann', 'x', NOW())");
        // The highest userid is the row just inserted, so no other user may be added between these
        // two statements.
        ann = std::stol(Admin().Scalar("SELECT MAX(userid) FROM " + Db() + ".security"));
        // The period of validity is made wide enough to cover any day on which the test runs.
        Admin().Exec("INSERT INTO " + Db() + ".usergroup(userid, groupid, validfrom, validuntil) VALUES(" + Id(ann) +
                     ", " + Id(owner) + ", '1000-01-01', '3000-01-01')");
    }
    // deny of the group's override rows on the feature, by permission name.
    static std::vector<std::string> OverrideRows(long featureId, long groupId) {
        // A deny of -1 refuses the permission and 0 grants it. No row at all means that the
        // override says nothing and the feature follows what it inherits.
        return Admin().Rows("SELECT CONCAT(p.permissionname, ':', gp.deny) FROM " + Db() + ".grantpermission gp " +
                            "INNER JOIN " + Db() + ".override o ON o.overrideid = gp.overrideid INNER JOIN " + Db() +
                            ".permission p ON p.permissionid = gp.permissionid WHERE o.featureid = " + Id(featureId) +
                            " AND gp.groupid = " + Id(groupId) + " ORDER BY p.permissionname");
    }
    static std::string Edit(const std::string& name, const std::string& deny) {
        return "<permissions><permission name=\"" + name + "\" deny=\"" + deny + "\"/></permissions>";
    }
    void Update(wq::Visit& visit, long featureId, long groupId, const std::string& xml) {
        // The local pointer owns the user during the call, which receives a plain pointer.
        auto user = visit.Users()->GetUser(kSite, ann);
        visit.Permissions()->UpdatePermissionsByXmlString(featureId, SecurePageComponent, groupId, xml, user.get());
    }
    long ann = 0;
};

TEST_F(PermissionEditsTest, DenyTrueFalseAndEmpty) {
    std::vector<std::string> refreshes;
    auto visit = Visit();
    // The recorder goes in before any edit, so no refresh is missed in the counts.
    visit->SetFeaturesFactory([&refreshes] { return std::make_shared<RecordingFeatures>(&refreshes); });
    InstallPermissionTemplates(*visit);
    // The starting point: the group holds the permission on the child page with no override in
    // place, so the losses below come from the edit.
    EXPECT_TRUE(Holds(*visit, visitor, child, SecurePageComponent, "View Page"));

    Update(*visit, pageA, visitor, Edit("View Page", "true"));
    EXPECT_THAT(OverrideRows(pageA, visitor), ElementsAre("View Page:-1"));
    EXPECT_FALSE(Holds(*visit, visitor, pageA, SecurePageComponent, "View Page"));
    // The child has no override of its own and follows pageA, while pageB, outside that branch,
    // keeps the permission.
    EXPECT_FALSE(Holds(*visit, visitor, child, SecurePageComponent, "View Page"));
    EXPECT_TRUE(Holds(*visit, visitor, pageB, SecurePageComponent, "View Page"));
    EXPECT_THAT(refreshes, ElementsAre(Id(pageA) + "/400"));

    Update(*visit, pageA, visitor, Edit("View Page", "false"));
    // False stores a row with 0 rather than deleting the row, so it is an explicit grant and
    // differs from an empty deny.
    EXPECT_THAT(OverrideRows(pageA, visitor), ElementsAre("View Page:0"));
    EXPECT_TRUE(Holds(*visit, visitor, child, SecurePageComponent, "View Page"));

    // The number -1 is read as true, just like the word in the first edit.
    Update(*visit, pageA, visitor, Edit("View Page", "-1"));
    EXPECT_THAT(OverrideRows(pageA, visitor), ElementsAre("View Page:-1"));
    Update(*visit, pageA, visitor, Edit("View Page", ""));
    // An empty deny deletes the row, and the child gets its permission back from the template.
    EXPECT_THAT(OverrideRows(pageA, visitor), IsEmpty());
    EXPECT_TRUE(Holds(*visit, visitor, child, SecurePageComponent, "View Page"));
    // The four edits of "View Page" asked for one refresh each, including the one that only
    // deleted a row.
    EXPECT_EQ(refreshes.size(), 4u);
    // Two elements, one of them "View Page": one refresh at the end.
    Update(*visit, pageA, visitor,
           "<permissions><permission name=\"View Page\" deny=\"0\"/><permission name=\"Edit Style\" deny=\"0\"/>"
           "<permission name=\"No such name\" deny=\"0\"/></permissions>");
    // The unknown name is passed over without an error, and the valid elements of the same
    // document are still stored.
    EXPECT_THAT(OverrideRows(pageA, visitor), ElementsAre("Edit Style:0", "View Page:0"));
    EXPECT_EQ(refreshes.size(), 5u);
    EXPECT_EQ(Count("permission WHERE permissionname = 'No such name'"), 0);
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(PermissionEditsTest, AUserChangesOnlyWhatHeHolds) {
    // Takes the user out of the owner group, whose rights would otherwise let both edits through.
    Admin().Exec("DELETE FROM " + Db() + ".usergroup WHERE userid = " + Id(ann));
    Admin().Exec("INSERT INTO " + Db() + ".usergroup(userid, groupid, validfrom, validuntil) VALUES(" + Id(ann) + ", " +
                 Id(editors) + ", '1000-01-01', '3000-01-01')");
    std::vector<std::string> refreshes;
    auto visit = Visit();
    visit->SetFeaturesFactory([&refreshes] { return std::make_shared<RecordingFeatures>(&refreshes); });
    InstallPermissionTemplates(*visit);
    // She now holds "Edit Style" through her group, but not "Edit Keywords", so one document can
    // show both outcomes.
    AddGrant("templateid", TemplateOf(SecurePageComponent), editors, "Edit Style");
    Update(*visit, pageA, visitor,
           "<permissions><permission name=\"Edit Keywords\" deny=\"true\"/><permission name=\"Edit Style\" "
           "deny=\"false\"/></permissions>");
    // The element she may not change comes first and is dropped quietly; the one after it is still
    // applied.
    EXPECT_THAT(OverrideRows(pageA, visitor), ElementsAre("Edit Style:0"));
    // "Edit Style" does not bear on visibility, so unlike "View Page" it asks for no refresh.
    EXPECT_THAT(refreshes, IsEmpty());
}

TEST_F(PermissionEditsTest, RefusalsChangeNeitherRowsNorSets) {
    auto visit = Visit();
    InstallPermissionTemplates(*visit);
    // Leaves one known row, so a refused edit that touched it would show up as a changed deny.
    Update(*visit, pageA, visitor, Edit("Edit Style", "false"));
    EXPECT_TRUE(Holds(*visit, visitor, child, SecurePageComponent, "Edit Style"));
    const long grants = Count("grantpermission");
    // Counted after the Holds call, so a row stored by that call is part of the starting number
    // and not taken for a change.
    const long caches = Count("cache");
    auto permissions = visit->Permissions();
    struct Case {
        const char* what;
        long groupId;
        std::string xml;
        // False passes a null user, which must be refused and not treated as a user with full
        // rights.
        bool withUser;
        long error;
    };
    // Two cases put a valid "Edit Keywords" before the faulty element. The row count stays the
    // same only if the whole document is checked before the first write. A bad implicit raises a
    // type mismatch, while a bad deny raises the invalid call error.
    const std::vector<Case> cases = {
        {"no user", visitor, Edit("Edit Style", "true"), false, ErrorNumber::InvalidProcedureCall},
        {"a group of no site", 987654, Edit("Edit Style", "true"), true, ErrorNumber::InvalidProcedureCall},
        {"no deny", visitor,
         "<permissions><permission name=\"Edit Keywords\" deny=\"true\"/><permission name=\"Edit Style\"/>"
         "</permissions>",
         true, ErrorNumber::InvalidProcedureCall},
        {"a deny that is no Boolean", visitor,
         "<permissions><permission name=\"Edit Keywords\" deny=\"true\"/><permission name=\"Edit Style\" "
         "deny=\"maybe\"/></permissions>",
         true, ErrorNumber::InvalidProcedureCall},
        {"an implicit that is no Boolean", visitor,
         "<permissions><permission name=\"Edit Style\" deny=\"true\" implicit=\"x\"/></permissions>", true,
         ErrorNumber::TypeMismatch},
    };
    auto user = visit->Users()->GetUser(kSite, ann);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ErrorNumberOf([&] {
                      permissions->UpdatePermissionsByXmlString(pageA, SecurePageComponent, c.groupId, c.xml,
                                                                c.withUser ? user.get() : nullptr);
                  }),
                  c.error);
        EXPECT_EQ(Count("grantpermission"), grants);
        EXPECT_EQ(Count("cache"), caches);
        // The count alone would miss a row whose deny was changed from 0 to -1, so the value is
        // compared as well.
        EXPECT_THAT(OverrideRows(pageA, visitor), ElementsAre("Edit Style:0"));
    }
    EXPECT_FALSE(visit->IsShutDown());
    // Text that does not parse writes nothing either.
    permissions->UpdatePermissionsByXmlString(pageA, SecurePageComponent, visitor, "<permissions>", user.get());
    // Unlike the cases above, text that does not parse raises nothing, so the count is the only
    // sign to check.
    EXPECT_EQ(Count("cache"), caches);
}

TEST_F(PermissionEditsTest, TemplateEditsAndOverrideCopies) {
    auto visit = Visit();
    InstallPermissionTemplates(*visit);
    auto permissions = visit->Permissions();
    auto document = platform::XmlDocument::Create();
    document->loadXML(Edit("Edit Style", "false"));
    const long templateId = TemplateOf(SecurePageComponent);
    // With a template id and override 0 the grant is written to the template's own rows, as the
    // count below shows, and no user is passed.
    permissions->ApplyPermissionDom(editors, templateId, 0, *document, 0, SecurePageComponent);
    EXPECT_EQ(Count("grantpermission WHERE templateid = " + Id(templateId) + " AND groupid = " + Id(editors)), 1);
    // The same document is refused when the template id is 0 and an override id is given in its
    // place.
    EXPECT_EQ(ErrorNumberOf([&] { permissions->ApplyPermissionDom(editors, 0, 1, *document, pageA, 400); }),
              ErrorNumber::InvalidProcedureCall);

    Update(*visit, pageA, visitor, Edit("Edit Style", "true"));
    auto overrides = visit->Overrides();
    // The edit above created this override itself, so a plain lookup is enough to find it.
    const long source = overrides->GetOverrideId(kSite, pageA, SecurePageComponent, SettingType::Permissions);
    // CopyOverride works on two ids, so the target has to exist first; it starts without any
    // grants.
    const long target = overrides->GetOrCreateOverrideId(kSite, pageB, SecurePageComponent, SettingType::Permissions);
    permissions->CopyOverride(source, target);
    EXPECT_THAT(OverrideRows(pageB, visitor), ElementsAre("Edit Style:-1"));
    // Source 0 means there is no override to copy. The target must keep its row rather than be
    // emptied to match.
    permissions->CopyOverride(0, target);
    EXPECT_THAT(OverrideRows(pageB, visitor), ElementsAre("Edit Style:-1"));
    // The same copy through the Overrides model, which finds the source and creates the target for
    // child by itself.
    overrides->CopyFeatureOverrides(pageA, child);
    EXPECT_THAT(OverrideRows(child, visitor), ElementsAre("Edit Style:-1"));
}

} // namespace
} // namespace wq::test
