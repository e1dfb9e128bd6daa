// Permission templates from the security documents: the defaults merged with a component's own
// file, the rules of a document (excluded elements, trailing commas, revokes, child grants for
// some components, Boolean kinds), idempotent applying, template reloads, the installed defaults,
// and the refusals (a kind that is no Boolean, a folder outside the components folder).
#include "tests/core/styles/PermissionsFixture.h"
#include "tests/support/ErrorNumberOf.h"

#include "core/features/Component.h"
#include "core/features/Components.h"
#include "platform/xml/XmlDocument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Feeds security documents to the permission templates and reads back the grant rows they leave. A
// document comes either from a security.xml written for a scratch component or from a string
// loaded in memory; Permissions turns it into rows of one template, and Grants lists those rows
// through the admin connection, independently of the visit under test. The inherited SetUp empties
// the permission and grant tables, so exact counts hold in tests that install no defaults. A
// component's file has to be written before its templates are created or reloaded, and TearDown
// takes the scratch component away again.
constexpr long kTestComponent = 91200;
constexpr long kNewsTickerComponent = 1500;

class PermissionTemplatesTest : public PermissionsTreeTest {
protected:
    // The component row lies in a schema named outright and the folder lies on disk, so neither
    // goes with the tables that SetUp empties. Tests that never wrote a file pass through here
    // too: remove_all on a missing path simply removes nothing.
    void TearDown() override {
        Admin().Exec("DELETE FROM wq_wendquill.component WHERE componentid = " + Id(kTestComponent));
        std::filesystem::remove_all(Root() / "components" / "permtest");
    }
    // The component is added first because an output stream does not create folders: "permtest"
    // must exist when the file is opened. A second call truncates the file, which is how a test
    // changes the rules midway. The temporary stream closes at the end of its statement, so the
    // full text is on disk on return.
    static void WriteSecurity(const std::string& xml) {
        AddTestComponent(kTestComponent, "permtest", "<settings/>");
        std::ofstream(Root() / "components" / "permtest" / "security.xml", std::ios::binary) << xml;
    }
    // group:permission of the template's rows, by group name and permission name.
    static std::vector<std::string> Grants(long templateId) {
        // There is no DISTINCT, so two rows that differ only in the permission's kind appear as
        // two equal strings. The inner joins leave out a row whose group or permission does not
        // exist. Expected lists must follow the same sort order, for example "editors:P" before
        // "owner:P".
        return Admin().Rows("SELECT CONCAT(g.groupname, ':', p.permissionname) FROM " + Db() + ".grantpermission gp " +
                            "INNER JOIN " + Db() + ".group_table g ON g.groupid = gp.groupid INNER JOIN " + Db() +
                            ".permission p ON p.permissionid = gp.permissionid WHERE gp.templateid = " +
                            Id(templateId) + " ORDER BY g.groupname, p.permissionname");
    }
    // A document that fails to parse marks the test as failed but is still returned, since
    // EXPECT_TRUE does not stop the caller.
    static platform::XmlDocumentPtr Document(const std::string& xml) {
        auto document = platform::XmlDocument::Create();
        EXPECT_TRUE(document->loadXML(xml));
        return document;
    }
};

TEST_F(PermissionTemplatesTest, AFreshTemplateFromTheInstalledDefaults) {
    auto visit = Visit();
    visit->Templates()->CheckTemplatesInstalled(SecurePageComponent);
    // This list is a snapshot taken before the other components are installed; the checks that
    // must notice later changes call Grants again.
    const std::vector<std::string> grants = Grants(TemplateOf(SecurePageComponent));
    EXPECT_THAT(grants, ::testing::Contains("visitor:View Page"));
    for (const char* name : {"Edit Abstract", "Edit Keywords", "Edit Settings", "Edit Style", "EditDirectURLs"}) {
        EXPECT_THAT(grants, ::testing::Contains(std::string("owner:") + name));
        EXPECT_THAT(grants, ::testing::Not(::testing::Contains(std::string("visitor:") + name)));
    }
    // The layout component's own file adds its permission.
    visit->Templates()->CheckTemplatesInstalled(LayoutComponent);
    EXPECT_THAT(Grants(TemplateOf(LayoutComponent)), ::testing::Contains("owner:Edit Layout"));
    // Read anew after the layout component was installed, so a grant that leaked into the page
    // component's template would show here.
    EXPECT_THAT(Grants(TemplateOf(SecurePageComponent)), ::testing::Not(::testing::Contains("owner:Edit Layout")));
    // Visitors see an embedded news ticker; an embedded feature of another component stays the owners'.
    visit->Templates()->CheckTemplatesInstalled(kNewsTickerComponent);
    EXPECT_THAT(Grants(TemplateOf(kNewsTickerComponent)),
                ::testing::IsSupersetOf({"owner:View When Embedded", "visitor:View When Embedded"}));
    EXPECT_THAT(grants, ::testing::Not(::testing::Contains("visitor:View When Embedded")));
}

TEST_F(PermissionTemplatesTest, TheDefaultsAreMergedWithTheComponentsFileWithoutExcludedElements) {
    // Three elements try the exclusion from both sides for component 91200: "Own" names no
    // excluded component and stays, "Mine only" excludes 400 and stays, "Not mine" excludes 91200
    // itself and must vanish from the merged document.
    WriteSecurity("<security><permissions>"
                  "<permission name=\"Own\" implicit=\"0\" grant=\"editors\"/>"
                  "<permission name=\"Mine only\" implicit=\"0\" grant=\"editors\" ExcludeComponentId=\"400\"/>"
                  "<permission name=\"Not mine\" implicit=\"0\" grant=\"editors\" ExcludeComponentId=\"" +
                  Id(kTestComponent) +
                  "\"/>"
                  "</permissions></security>");
    auto visit = Visit();
    auto component = visit->Components()->GetComponent(kTestComponent);
    auto document = visit->Permissions()->GetComponentSecurityDom(*component);
    const auto names = document->selectNodes("/security/permissions/permission/@name");
    std::vector<std::string> listed;
    for (long i = 0; i < names.length(); ++i) {
        listed.push_back(names.item(i)->text());
    }
    // The order matters as well as the content: the defaults come first and the component's
    // elements follow in file order. As "Not mine" is dropped, the last two names are "Own" and
    // "Mine only".
    EXPECT_EQ(listed.front(), "View Page");
    EXPECT_EQ(listed[listed.size() - 2], "Own");
    EXPECT_EQ(listed.back(), "Mine only");
    EXPECT_THAT(listed, ::testing::Not(::testing::Contains("Not mine")));
    // CreateTemplate receives only the component, not the document read above, so this shows that
    // the same merge reaches the stored rows. A superset is enough because the defaults bring
    // further grants.
    const long templateId = visit->Permissions()->CreateTemplate(kSite, *component);
    EXPECT_THAT(Grants(templateId), ::testing::IsSupersetOf({"editors:Mine only", "editors:Own", "visitor:View Page"}));
}

TEST_F(PermissionTemplatesTest, DocumentRules) {
    struct Case {
        const char* what;
        long componentId;
        std::string xml;
        // Compared for exact equality, so the entries must be in the order Grants sorts them and
        // an unexpected extra row fails the case.
        std::vector<std::string> grants;
    };
    const std::string start = "<security><permissions>";
    const std::string end = "</permissions></security>";
    // Component lists match by whole items: "100,1200" contains the texts "200" and "10", yet
    // components 200 and 10 get nothing. Revokes act on what was granted before them: the first
    // element gives editors and owner, the second takes editors away, leaving "owner:P". Within
    // one element the grant attribute takes effect before the child elements; in the other order
    // the child's revoke would find nothing and "editors:P" would remain.
    const std::vector<Case> cases = {
        {"a trailing comma",
         400,
         start + "<permission name=\"P\" grant=\"editors,owner,\"/>" + end,
         {"editors:P", "owner:P"}},
        {"unknown group names are skipped",
         400,
         start + "<permission name=\"P\" grant=\"nobody,visitor\"/>" + end,
         {"visitor:P"}},
        {"group names without case", 400, start + "<permission name=\"P\" grant=\"Editors\"/>" + end, {"editors:P"}},
        {"child grant, listed component",
         1200,
         start + "<permission name=\"P\"><grant componentids=\"100,1200\" usergroups=\"editors\"/></permission>" + end,
         {"editors:P"}},
        {"child grant, first of the list",
         100,
         start + "<permission name=\"P\"><grant componentids=\"100,1200\" usergroups=\"editors\"/></permission>" + end,
         {"editors:P"}},
        {"child grant, 200 is no item",
         200,
         start + "<permission name=\"P\"><grant componentids=\"100,1200\" usergroups=\"editors\"/></permission>" + end,
         {}},
        {"child grant, 10 is no item",
         10,
         start + "<permission name=\"P\"><grant componentids=\"100,1200\" usergroups=\"editors\"/></permission>" + end,
         {}},
        {"revoke",
         400,
         start +
             "<permission name=\"P\" grant=\"editors,owner\"/><permission name=\"P\" grant=\"editors\" "
             "revoke=\"1\"/>" +
             end,
         {"owner:P"}},
        {"revoke of a child grant",
         400,
         start +
             "<permission name=\"P\" grant=\"editors\"><grant componentids=\"400\" usergroups=\"editors\" "
             "revoke=\"1\"/></permission>" +
             end,
         {}},
        {"revoke other than 1 grants",
         400,
         start + "<permission name=\"P\" grant=\"editors\" revoke=\"true\"/>" + end,
         {"editors:P"}},
    };
    auto visit = Visit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own template row, so grants left by earlier cases, which use the same
        // permission name, stay out of the comparison.
        const long templateId = visit->Templates()->InsertTemplateRow(kSite, c.componentId, SettingType::Permissions);
        visit->Permissions()->ApplySecurityDom(kSite, c.componentId, templateId, *Document(c.xml));
        EXPECT_EQ(Grants(templateId), c.grants);
    }
    // Unknown groups, empty list items and unlisted components are passed over quietly; none of
    // them ends the visit.
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(PermissionTemplatesTest, ApplyingTwiceKeepsOneRowAndKindsMakeTwoPermissions) {
    auto visit = Visit();
    // A permission is identified by name and kind together. The elements ask for 2 + 1 + 1 = 4
    // grants on three permissions: P with 0, P with -1 and Q, whose "true" is stored as -1.
    const auto document = Document("<security><permissions>"
                                   "<permission name=\"P\" implicit=\"0\" grant=\"editors,owner\"/>"
                                   "<permission name=\"P\" implicit=\"-1\" grant=\"editors\"/>"
                                   "<permission name=\"Q\" implicit=\"true\" grant=\"editors\"/>"
                                   "</permissions></security>");
    const long templateId = visit->Templates()->InsertTemplateRow(kSite, 400, SettingType::Permissions);
    visit->Permissions()->ApplySecurityDom(kSite, 400, templateId, *document);
    visit->Permissions()->ApplySecurityDom(kSite, 400, templateId, *document);
    EXPECT_EQ(Grants(templateId), (std::vector<std::string>{"editors:P", "editors:P", "editors:Q", "owner:P"}));
    // Counts the bare rows without the joins of Grants, so a row pointing at a missing group or
    // permission would be noticed too.
    EXPECT_EQ(Count("grantpermission WHERE templateid = " + Id(templateId)), 4);
    EXPECT_THAT(Admin().Rows("SELECT CONCAT(permissionname, ':', implicit) FROM " + Db() +
                             ".permission ORDER BY permissionname, implicit"),
                ElementsAre("P:-1", "P:0", "Q:-1"));
}

TEST_F(PermissionTemplatesTest, RefusalsWriteNothing) {
    auto visit = Visit();
    const long templateId = visit->Templates()->InsertTemplateRow(kSite, 400, SettingType::Permissions);
    // The valid element stands before the faulty one on purpose: if P were stored before Q's kind
    // is refused, the empty tables expected below would not be empty.
    const auto badKind =
        Document("<security><permissions><permission name=\"P\" grant=\"owner\"/>"
                 "<permission name=\"Q\" implicit=\"maybe\" grant=\"owner\"/></permissions></security>");
    EXPECT_EQ(ErrorNumberOf([&] { visit->Permissions()->ApplySecurityDom(kSite, 400, templateId, *badKind); }),
              ErrorNumber::TypeMismatch);
    // The same faulty document gives a different error here, which shows that the template id is
    // checked before the kinds are converted.
    EXPECT_EQ(ErrorNumberOf([&] { visit->Permissions()->ApplySecurityDom(kSite, 400, 0, *badKind); }),
              ErrorNumber::InvalidProcedureCall);
    EXPECT_EQ(Count("permission"), 0);
    EXPECT_EQ(Count("grantpermission"), 0);
    // A folder name that leads out of the components folder.
    Admin().Exec("REPLACE INTO wq_wendquill.component(componentid, componentname, foldername, componentfile, "
                 "available, published) VALUES(" +
                 Id(kTestComponent) + ", 'Outside', '../../outside', 'x.wq', -1, -1)");
    auto component = visit->Components()->GetComponent(kTestComponent);
    // Only this call is inside the lambda: the folder name is accepted when the component is
    // loaded and refused when its security file is to be read.
    EXPECT_EQ(ErrorNumberOf([&] { visit->Permissions()->GetComponentSecurityDom(*component); }), 75);
}

TEST_F(PermissionTemplatesTest, UpdateTemplatesReloadsEveryTemplateAndDropsTheSets) {
    WriteSecurity("<security><permissions><permission name=\"Own\" grant=\"editors\"/></permissions></security>");
    // Page B is turned into a page of the scratch component before the visit starts, so the
    // permission questions below have a feature of that component to ask about.
    Admin().Exec("UPDATE " + Db() + ".feature SET componentid = " + Id(kTestComponent) +
                 " WHERE featureid = " + Id(pageB));
    auto visit = Visit();
    visit->Templates()->CheckTemplatesInstalled(kTestComponent);
    auto component = visit->Components()->GetComponent(kTestComponent);
    // Gives the component a further template. TemplateOf returns the one with the lowest id, so
    // the two checks after the reload look at different templates.
    const long second = visit->Permissions()->CreateTemplate(kSite, *component);
    // The question is needed for its side effect: it builds the set whose removal is checked after
    // the reload. Without it the count of 0 would prove nothing.
    EXPECT_TRUE(Holds(*visit, editors, pageB, kTestComponent, "Own"));
    EXPECT_EQ(Count("cache WHERE type = 2 AND componentid = " + Id(kTestComponent)), 1);

    WriteSecurity("<security><permissions><permission name=\"Own\" grant=\"editors\"/>"
                  "<permission name=\"Later\" grant=\"editors\"/></permissions></security>");
    // The component object was loaded before the file was rewritten, yet "Later" must arrive, so
    // the reload has to work from the current file.
    visit->Permissions()->UpdateTemplates(kSite, *component, true);
    EXPECT_EQ(Count("cache WHERE type = 2 AND componentid = " + Id(kTestComponent)), 0);
    EXPECT_THAT(Grants(TemplateOf(kTestComponent)), ::testing::IsSupersetOf({"editors:Later", "editors:Own"}));
    EXPECT_THAT(Grants(second), ::testing::IsSupersetOf({"editors:Later", "editors:Own"}));
    // No set is left at this point, so the answer has to come from one built anew out of the
    // reloaded template.
    EXPECT_TRUE(Holds(*visit, editors, pageB, kTestComponent, "Later"));

    // The component's file that does not parse adds nothing.
    WriteSecurity("<security><permissions>");
    // Equality works in both directions: the reload must not take away the "Own" and "Later" rows
    // that the earlier, readable file brought.
    const long before = Count("grantpermission");
    visit->Permissions()->UpdateTemplates(kSite, *component, false);
    EXPECT_EQ(Count("grantpermission"), before);
    EXPECT_FALSE(visit->IsShutDown());
}

} // namespace
} // namespace wq::test
