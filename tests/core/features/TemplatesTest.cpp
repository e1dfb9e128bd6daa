// Property templates: installing a component's three templates once (the permissions model a
// double, then the real one that is not built yet), and the links between features and templates.
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/FeatureTreeFixture.h"

#include "core/features/Templates.h"
#include "core/styles/Permissions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// A permissions model that makes an empty permissions template and counts the calls.
struct TemplatePermissions : Permissions {
    // Points at a counter owned by the test, because the model itself is made inside the factory.
    // The counter has to outlive the visit.
    int* calls;
    explicit TemplatePermissions(int* c) : calls(c) {}
    // The row has to be written for real: a permissions template found in the table is what stops
    // the next check from installing again.
    long CreateTemplate(long siteId, Component& component) override {
        ++*calls;
        return Utility()->Templates()->InsertTemplateRow(siteId, component.ComponentId(), SettingType::Permissions);
    }
};

// Reads template and link rows straight from the database, so the tests see what was stored and
// not what the visit's objects remember.
class TemplatesTest : public FeatureTreeTest {
protected:
    std::vector<std::string> TemplatesOf(long componentId) {
        return Admin().Rows("SELECT type FROM " + Db() +
                            ".template WHERE componentid = " + std::to_string(componentId) + " ORDER BY type");
    }
    // Shows links as template types. The inner join hides a link whose template row is gone, while
    // two links to one template give two entries.
    std::vector<std::string> LinksOf(long featureId) {
        return Admin().Rows("SELECT t.type FROM " + Db() + ".featuretemplate ft INNER JOIN " + Db() +
                            ".template t ON ft.templateid = t.templateid WHERE ft.featureid = " +
                            std::to_string(featureId) + " ORDER BY t.type");
    }
};

TEST_F(TemplatesTest, AComponentGetsItsThreeTemplatesOnceLinkedToTheSiteFeature) {
    // Declared before the visit, so it is destroyed after it and the pointer in the model stays
    // valid.
    int calls = 0;
    auto visit = Visit();
    visit->SetPermissionsFactory([&calls] { return std::make_shared<TemplatePermissions>(&calls); });
    visit->Templates()->CheckTemplatesInstalled(SecurePageComponent);
    // Exact lists: one template of each type, and each of them linked to the site feature.
    EXPECT_THAT(TemplatesOf(SecurePageComponent), ElementsAre("0", "1", "2"));
    EXPECT_THAT(LinksOf(site), ElementsAre("0", "1", "2"));
    // Only the presence of tags and settings is tested, so a change in how many a component
    // defines does not break this.
    EXPECT_GT(Count("tag t INNER JOIN " + Db() + ".template tp ON t.templateid = tp.templateid WHERE tp.type = 0"), 0);
    EXPECT_GT(Count("setting s INNER JOIN " + Db() + ".template tp ON s.templateid = tp.templateid WHERE tp.type = 1"),
              0);

    // The second check finds the permissions template and stops, hence still one call and no
    // duplicate rows.
    visit->Templates()->CheckTemplatesInstalled(SecurePageComponent);
    EXPECT_EQ(calls, 1);
    EXPECT_THAT(TemplatesOf(SecurePageComponent), ElementsAre("0", "1", "2"));

    // Only the permissions template is looked for.
    Admin().Exec("INSERT INTO " + Db() + ".template(type, componentid) VALUES(2, 500)");
    // The lone type 2 row counts as a full installation: types 0 and 1 are not added and the model
    // is not called.
    visit->Templates()->CheckTemplatesInstalled(SectionComponent);
    EXPECT_EQ(calls, 1);
    EXPECT_THAT(TemplatesOf(SectionComponent), ElementsAre("2"));
}

// Error 445 must reach the caller unchanged, and whatever the installation had written must be
// gone. The counts cover whole tables, so the test relies on them being empty at the start.
TEST_F(TemplatesTest, APermissionsModelThatRaisesLeavesNoTemplateBehind) {
    struct RaisingPermissions : Permissions {
        long CreateTemplate(long, Component&) override { throw Error(445, "Permissions", "refused"); }
    };
    auto visit = Visit();
    visit->SetPermissionsFactory([] { return std::make_shared<RaisingPermissions>(); });
    EXPECT_EQ(ErrorNumberOf([&] { visit->Templates()->CheckTemplatesInstalled(SecurePageComponent); }), 445);
    EXPECT_EQ(Count("template"), 0);
    EXPECT_EQ(Count("tag"), 0);
    EXPECT_EQ(Count("setting"), 0);
    EXPECT_EQ(Count("featuretemplate"), 0);
}

TEST_F(TemplatesTest, LinksReplaceTheComponentsOtherTemplatesOfTheType) {
    auto visit = Visit();
    auto templates = visit->Templates();
    // Two rivals of the same component and type, then one template that differs only in type and
    // one that differs only in component. Each refusal below can so be blamed on a single
    // mismatch.
    const long first = templates->InsertTemplateRow(kSite, SecurePageComponent, SettingType::Settings);
    const long second = templates->InsertTemplateRow(kSite, SecurePageComponent, SettingType::Settings);
    const long style = templates->InsertTemplateRow(kSite, SecurePageComponent, SettingType::Style);
    const long otherComponent = templates->InsertTemplateRow(kSite, SectionComponent, SettingType::Settings);
    // Asks again at each use, so it follows the changes below; 0 means no link.
    const auto linked = [&] {
        return templates->GetFeatureTemplateId(pageA, SecurePageComponent, SettingType::Settings);
    };
    EXPECT_EQ(linked(), 0);

    templates->SetFeatureTemplate_WithSiteId(kSite, pageA, SecurePageComponent, first, SettingType::Settings);
    templates->SetFeatureTemplate_WithSiteId(kSite, pageA, SecurePageComponent, style, SettingType::Style);
    EXPECT_EQ(linked(), first);
    // Not a template of the component and type: nothing changes.
    templates->SetFeatureTemplate_WithSiteId(kSite, pageA, SecurePageComponent, otherComponent, SettingType::Settings);
    // The style template belongs to the right component but is offered as a settings template. The
    // 0 in the next call does not clear the link either.
    templates->SetFeatureTemplate_WithSiteId(kSite, pageA, SecurePageComponent, style, SettingType::Settings);
    templates->SetFeatureTemplate_WithSiteId(kSite, pageA, SecurePageComponent, 0, SettingType::Settings);
    EXPECT_EQ(linked(), first);
    // Linking the other one replaces the link; linking it twice keeps two equal rows.
    templates->SetFeatureTemplate_WithSiteId(kSite, pageA, SecurePageComponent, second, SettingType::Settings);
    templates->SetFeatureTemplate_WithSiteId(kSite, pageA, SecurePageComponent, second, SettingType::Settings);
    EXPECT_EQ(linked(), second);
    // The raw rows are read because the getter returns one id and would hide the doubled link. The
    // style link survives, since replacement stays within one type.
    EXPECT_THAT(
        Admin().Rows("SELECT templateid FROM " + Db() + ".featuretemplate WHERE featureid = " + std::to_string(pageA)),
        UnorderedElementsAre(std::to_string(style), std::to_string(second), std::to_string(second)));
    // Existence depends on the template row alone: the section's settings template was never
    // linked to a feature, yet it counts.
    EXPECT_TRUE(templates->TemplateExists_WithSiteId(kSite, SectionComponent, SettingType::Settings));
    EXPECT_FALSE(templates->TemplateExists_WithSiteId(kSite, SectionComponent, SettingType::Style));
}

} // namespace
} // namespace wq::test
