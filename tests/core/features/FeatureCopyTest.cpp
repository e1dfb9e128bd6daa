// Copying pages: refused copy types and bank units, what a copy takes from its source (folder,
// properties, overrides, settings, texts and the abstract text) and what it does not get (text
// entries, templates), members not built, and the names of copies.
#include "tests/core/features/LifeCycleFixture.h"

#include "core/features/Features.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class FeatureCopyTest : public LifeCycleTest {
protected:
    static long Features() { return std::stol(Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".feature")); }
};

TEST_F(FeatureCopyTest, RefusedCopiesReturnZeroAndWriteNothing) {
    struct Case {
        const char* what;
        long navId;
        const char* copyType;
        bool bank;
    };
    const Case cases[] = {
        {"another copy type", pageANav, "all", false},
        {"a copy type in other case", pageANav, "WithData", false},
        {"an empty copy type", pageANav, "", false},
        {"a page its component lets nobody copy", loginNav, "withdata", false},
        {"an unknown entry", 999999, "withdata", false},
        {"no unit in the bank", pageANav, "withoutdata", true},
    };
    auto visit = DoubledVisit();
    const long before = Features();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(visit->Features()->CopyFeature2(c.navId, sectionNav, 0, c.copyType, c.bank), 0);
        EXPECT_EQ(Features(), before);
        EXPECT_EQ(Count("navigation"), 4);
    }
    EXPECT_THAT(bankCalls, ElementsAre("take 400"));
}

TEST_F(FeatureCopyTest, ACopyTakesItsSourcesFolderPropertiesOverridesSettingsAndTexts) {
    const std::string db = Db();
    std::ofstream(SiteFolder() / N(pageA) / "page.htm") << "source page";
    Admin().Exec("UPDATE " + db +
                 ".feature SET keywords = 'k''s', redirecturl = '/r', navigationstyle = 'n', "
                 "deadlink = -1 WHERE featureid = " +
                 N(pageA));
    Admin().Exec("INSERT INTO " + db + ".featuresetting(featureid, type, integer_value) VALUES(" + N(pageA) +
                 ", 3, 42)");
    Admin().Exec("INSERT INTO " + db + ".override(featureid, type, componentid) VALUES(" + N(pageA) + ", 1, 400)");
    Admin().Exec("INSERT INTO " + db +
                 ".setting(overrideid, name, text) SELECT MAX(overrideid), 'PageIcon', 'i' FROM " + db + ".override");
    Admin().Exec("INSERT INTO " + db + ".text(featureid, subfeatureid, text) VALUES(" + N(pageA) + ", 0, 'body'), (" +
                 N(pageA) + ", -1, 'abstract')");
    const std::string abstract =
        Admin().Scalar("SELECT textid FROM " + db + ".text WHERE subfeatureid = -1 AND featureid = " + N(pageA));
    Admin().Exec("UPDATE " + db + ".feature SET abstracttextid = " + abstract + " WHERE featureid = " + N(pageA));
    Admin().Exec("INSERT INTO " + db + ".componentbank(componentid, quantity) VALUES(400, 2)");
    const long templates = Count("template");

    auto visit = DoubledVisit();
    const long copy = visit->Features()->CopyFeature2(pageANav, sectionNav, pageBNav, "withdata", true);
    ASSERT_GT(copy, 0);
    EXPECT_FALSE(visit->IsShutDown());
    EXPECT_EQ(FeatureColumn(copy, "CONCAT(featurename, '|', componentid, '|', keywords, '|', redirecturl, '|', "
                                  "navigationstyle, '|', deadlink)"),
              "Copy of Page A|400|k's|/r|n|-1");
    EXPECT_EQ(FileContents(SiteFolder() / N(copy) / "page.htm"), "source page");
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT(parentid, ':', sequence) FROM " + db +
                             ".navigation WHERE featureid = " + N(copy)),
              N(sectionNav) + ":2");
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT(type, ':', integer_value) FROM " + db +
                             ".featuresetting WHERE featureid = " + N(copy)),
              "3:42");
    EXPECT_EQ(
        Admin().Scalar("SELECT s.text FROM " + db + ".setting s INNER JOIN " + db +
                       ".override o ON s.overrideid = o.overrideid WHERE o.type = 1 AND o.featureid = " + N(copy)),
        "i");
    // The texts came from the source (no entries from text.xml), and the abstract points at its copy.
    EXPECT_THAT(Admin().Rows("SELECT CONCAT(subfeatureid, ':', text, ':', copiedtextid > 0) FROM " + db +
                             ".text WHERE featureid = " + N(copy) + " ORDER BY subfeatureid"),
                ElementsAre("-1:abstract:1", "0:body:1"));
    EXPECT_EQ(FeatureColumn(copy, "abstracttextid"),
              Admin().Scalar("SELECT textid FROM " + db + ".text WHERE copiedtextid = " + abstract));
    EXPECT_EQ(Count("template"), templates);
    EXPECT_EQ(Admin().Scalar("SELECT quantity FROM " + db + ".componentbank"), "1");
    EXPECT_THAT(bankCalls, ElementsAre("take 400"));
}

TEST_F(FeatureCopyTest, AMemberNotBuiltStopsTheCopyBeforeTheBankAndTheRow) {
    Admin().Exec("INSERT INTO " + Db() + ".componentbank(componentid, quantity) VALUES(400, 1)");
    const long before = Features();
    // A navigation override would reach the query instances, which are not built.
    Admin().Exec("INSERT INTO " + Db() + ".override(featureid, type, componentid) VALUES(" + N(pageA) + ", 1, 400)");
    Admin().Exec("INSERT INTO " + Db() +
                 ".setting(overrideid, name) SELECT MAX(overrideid), 'NavigationOverride' FROM " + Db() + ".override");
    notBuilt = {"FormTemplateInstances.DeleteUnreferencedInstances"};
    auto visit = DoubledVisit();
    EXPECT_EQ(ErrorNumberOf([&] { visit->Features()->CopyFeature2(pageANav, sectionNav, 0, "withdata", true); }), 445);
    EXPECT_EQ(ErrorNumberOf([&] { visit->Features()->CopyFeature2(pageANav, loginNav, 0, "withdata", true); }), 5)
        << "a parent that is not a section";
    EXPECT_EQ(Features(), before);
    EXPECT_EQ(Count("componentbank WHERE quantity = 1"), 1);
    EXPECT_THAT(bankCalls, IsEmpty());
}

TEST_F(FeatureCopyTest, CopyNamesAreTheFirstFreeOneUnderTheParent) {
    const auto place = [](const std::string& name) {
        const long id = AddFeature(SecurePageComponent, "featurename = '" + name + "'");
        AddNavigation(id, 0, 1, 50, ",0,");
    };
    auto visit = DoubledVisit();
    auto features = visit->Features();
    EXPECT_EQ(features->GetCopyFeatureName("News", 0), "News");
    place("News");
    EXPECT_EQ(features->GetCopyFeatureName("News", 0), "Copy of News");
    EXPECT_EQ(features->GetCopyFeatureName("News", sectionNav), "News") << "only siblings count";
    place("Copy of News");
    EXPECT_EQ(features->GetCopyFeatureName("News", 0), "Copy (2) of News");
    for (int n = 2; n <= 100; ++n) {
        place("Copy (" + std::to_string(n) + ") of News");
    }
    EXPECT_EQ(features->GetCopyFeatureName("News", 0), "Copy (100) of News") << "all taken: the last one tried";
    EXPECT_EQ(features->GetCopyFeatureName("It's", 0), "It's");
}

} // namespace
} // namespace wq::test
