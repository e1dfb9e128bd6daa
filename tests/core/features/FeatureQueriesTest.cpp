// The feature and component queries (their statements as the server received them, their columns
// and rows), the temporary assignments and update notifications, the last-update stamp and the
// text entries of a component's features.
#include "tests/core/features/LifeCycleFixture.h"

#include "core/common/FieldValues.h"
#include "core/features/Features.h"
#include "platform/ado/Fields.h"
#include "tests/support/StatementLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using RsPtr = std::shared_ptr<platform::Recordset>;

// "col,col,...": the record set's columns, then one "value|value" line per row.
std::vector<std::string> Dump(const RsPtr& rs) {
    std::vector<std::string> lines;
    std::string header;
    // The column names are read before any row, so an empty record set still gives one line. Sizes
    // checked against this result therefore include the header.
    for (auto& field : rs->Fields()) {
        header += (header.empty() ? "" : ",") + field.Name();
    }
    lines.push_back(header);
    // Moves the record set to its end, so the same set cannot be dumped a second time.
    for (; !rs->Eof(); rs->MoveNext()) {
        std::string line;
        for (auto& field : rs->Fields()) {
            // An empty last value leaves its bar standing, which is why the expected rows for a
            // page without a file end in one.
            line += (line.empty() ? "" : "|") + FieldText(field);
        }
        lines.push_back(line);
    }
    return lines;
}

class FeatureQueriesTest : public LifeCycleTest {
protected:
    void SetUp() override {
        LifeCycleTest::SetUp();
        Admin().Exec("UPDATE " + Db() + ".feature SET widget = -1 WHERE featureid = " + N(pageB));
        // This table lies in the database shared by the sites, not in the test site's own, so rows
        // for 400 may already be there and are removed first.
        Admin().Exec("DELETE FROM wq_wendquill.componenttype WHERE componentid = 400");
        // Component 400 gets two types, so a join that does not filter by type would return each
        // of its features twice.
        Admin().Exec("INSERT INTO wq_wendquill.componenttype(componenttype, componentid) VALUES(3, 400), (5, 400)");
    }
    // The type rows are outside the site's database and would otherwise stay behind for other
    // tests.
    void TearDown() override { Admin().Exec("DELETE FROM wq_wendquill.componenttype WHERE componentid = 400"); }
};

TEST_F(FeatureQueriesTest, StatementsColumnsAndRows) {
    auto visit = DoubledVisit();
    auto features = visit->Features();
    const std::string a = N(pageA), b = N(pageB), s = N(section);
    struct Case {
        const char* what;
        std::function<RsPtr()> call;
        std::string statement;
        // Left empty when the row order is not fixed by the statement; then only the header and
        // the number of lines are checked.
        std::vector<std::string> rows;
    };
    // The commas around the id in the ancestors pattern keep entry 2 from matching 12. An entry's
    // own id is in its list, so the section appears among the results below itself. For the site
    // feature the filter is left out, as everything belongs to it. A page without an entry asks
    // for component -1, which yields no rows but still the right columns.
    const Case cases[] = {
        {"widgets",
         [&] { return features->GetWidgetFeatureRs(); },
         "SELECT featureid, componentid, featurename FROM feature WHERE widget=-1 ORDER BY featurename",
         {"featureid,componentid,featurename", b + "|400|Page B"}},
        {"every feature",
         [&] { return features->GetSiteFeaturesRs_WithSiteId(kSite); },
         "SELECT f.featureid, f.componentid, f.featurename, f.settingcacheid FROM feature f",
         {}},
        {"a component's features",
         [&] { return features->GetFeatureByComponentIdRs(SecurePageComponent); },
         "SELECT f.featureid, f.featurename, f.componentfile FROM feature f WHERE componentid=400 ORDER BY "
         "f.featurename",
         {"featureid,featurename,componentfile", a + "|Page A|", b + "|Page B|"}},
        {"below an entry, the entry's own feature included",
         [&] { return features->GetFeatureByComponentIdRs_WithSiteId(kSite, SectionComponent, sectionNav); },
         "SELECT f.featureid, f.featurename, f.componentfile FROM feature f INNER JOIN navigation n ON f.featureid = "
         "n.featureid WHERE componentid=500 AND n.ancestors LIKE '%," +
             N(sectionNav) + ",%' ORDER BY f.featurename",
         {"featureid,featurename,componentfile", s + "|Section|"}},
        {"a type, once per type row",
         [&] { return features->GetFeatureByComponentTypeRs(5); },
         "SELECT f.featureid, f.componentid, f.featurename FROM feature f INNER JOIN wq_wendquill.componenttype ct ON "
         "f.componentid=ct.componentid WHERE ct.componenttype=5 ORDER BY f.featurename",
         {"featureid,componentid,featurename", a + "|400|Page A", b + "|400|Page B"}},
        {"a component below the site feature",
         [&] { return features->GetComponentFeatureIdsRs(site, 400); },
         "SELECT f.featureid FROM feature f INNER JOIN navigation n ON f.featureid = n.featureid WHERE f.componentid "
         "= 400",
         {"featureid", a, b}},
        {"a component below a page",
         [&] { return features->GetComponentFeatureIdsRs(section, 500); },
         "SELECT f.featureid FROM feature f INNER JOIN navigation n ON f.featureid = n.featureid WHERE f.componentid "
         "= 500 AND n.ancestors LIKE '%," +
             N(sectionNav) + ",%'",
         {"featureid", s}},
        {"the components of the whole site",
         [&] { return features->GetDescendantComponentRs(site); },
         "SELECT c.componentid, c.componentname, c.layoutcomponent FROM feature f INNER JOIN wq_wendquill.component "
         "c ON f.componentid = c.componentid GROUP BY c.componentid ORDER BY c.componentname",
         {"componentid,componentname,layoutcomponent", "300|Layout|-1", "100|Login|0", "500|Section|0",
          "400|Secure Page|0", "0|Site|-1"}},
        {"the components at and below a page",
         [&] { return features->GetDescendantComponentRs(section); },
         "SELECT c.componentid, c.componentname, c.layoutcomponent FROM navigation n INNER JOIN feature f ON "
         "n.featureid = f.featureid INNER JOIN wq_wendquill.component c ON f.componentid = c.componentid WHERE "
         "n.ancestors LIKE '%," +
             N(sectionNav) + ",%' GROUP BY c.componentid ORDER BY c.componentname",
         {"componentid,componentname,layoutcomponent", "500|Section|0", "400|Secure Page|0"}},
        {"a page without an entry",
         [&] { return features->GetDescendantComponentRs(layout); },
         "SELECT c.componentid, c.componentname, c.layoutcomponent FROM wq_wendquill.component c WHERE c.componentid "
         "= -1",
         {"componentid,componentname,layoutcomponent"}},
        {"the installed components",
         [&] { return features->GetInstalledComponentRs(); },
         "SELECT DISTINCT c.componentid, c.componentname, c.section FROM feature f INNER JOIN "
         "wq_wendquill.component c ON f.componentid = c.componentid ORDER BY c.componentname",
         {"componentid,componentname,section", "300|Layout|0", "100|Login|0", "500|Section|-1", "400|Secure Page|0",
          "0|Site|0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Opened for each case just before the call, so the statements of one case are not matched
        // against another.
        StatementLog log(Admin());
        auto rs = c.call();
        ASSERT_TRUE(rs);
        const auto rows = Dump(rs);
        if (!c.rows.empty()) {
            EXPECT_THAT(rows, ElementsAreArray(c.rows));
        } else {
            EXPECT_EQ(rows.front(), "featureid,componentid,featurename,settingcacheid");
            // Six features and the header line: the site, the layout, the login page, the section
            // and the two pages.
            EXPECT_EQ(rows.size(), 7u);
        }
        // The parent's navigation look-up may come first.
        EXPECT_THAT(log.Statements("SELECT"), ::testing::Contains(c.statement));
    }
}

TEST_F(FeatureQueriesTest, TheYesNoQuestions) {
    auto visit = DoubledVisit();
    auto features = visit->Features();
    {
        // Each log lives in its own block, so it holds the statements of one call and the exact
        // list can be compared.
        StatementLog log(Admin());
        // One matching row settles the question, hence the LIMIT 1 in the expected statement.
        EXPECT_TRUE(features->ComponentIdIsInstalled_WithSiteId(kSite, SecurePageComponent));
        EXPECT_THAT(log.Statements("SELECT"),
                    ElementsAre("SELECT featureid FROM wq_91001.feature WHERE componentid = 400 LIMIT 1"));
    }
    {
        StatementLog log(Admin());
        // Despite its name, this compares the component id and does not look at the type table;
        // the expected statement shows it.
        EXPECT_TRUE(features->GetComponentTypeInstalled(SectionComponent));
        EXPECT_THAT(log.Statements("SELECT"),
                    ElementsAre("SELECT componentid FROM wq_91001.feature WHERE componentid=500 LIMIT 1"));
    }
    // The tree holds no feature of this component, so both forms of the question must say no.
    EXPECT_FALSE(features->ComponentIdIsInstalled(FormComponent));
    EXPECT_FALSE(features->GetComponentTypeInstalled_WithSiteId(kSite, FormComponent));
    {
        StatementLog log(Admin());
        // Type 3 is one of the two types that SetUp gave to component 400, so the pages make this
        // true; type 2 below has no such match.
        EXPECT_TRUE(features->HasFeatureOfComponentType(3));
        EXPECT_THAT(log.Statements("SELECT"),
                    ElementsAre("SELECT featureid FROM feature f INNER JOIN wq_wendquill.componenttype ct ON "
                                "f.componentid = ct.componentid WHERE ct.componenttype = 3"));
    }
    EXPECT_FALSE(features->HasFeatureOfComponentType(2));
    EXPECT_EQ(features->GetFeatureComponentId(pageA), SecurePageComponent);
    // The row is deleted directly, after its component was already asked for once. The 0 that
    // follows shows that the earlier answer is not reused.
    Admin().Exec("DELETE FROM " + Db() + ".feature WHERE featureid = " + N(pageA));
    EXPECT_EQ(features->GetFeatureComponentId(pageA), 0) << "a removed feature";
    // Kinds other than Settings ignore the settings cache.
    Admin().Exec("UPDATE " + Db() + ".feature SET settingcacheid = 5 WHERE featureid = " + N(pageB));
    // Page A is gone, so page B is the one page of component 400 left: the header and one row make
    // 2.
    EXPECT_EQ(Dump(features->GetFeaturesWithoutSettingCacheRs(kSite, 400, SettingType::Style, 0, 10)).size(), 2u);
    EXPECT_EQ(Dump(features->GetFeaturesWithoutSettingCacheRs(kSite, 400, SettingType::Permissions, 0, 10)).size(), 2u);
    // Page B now has a settings cache id, so this kind leaves it out and only the header remains.
    EXPECT_EQ(Dump(features->GetFeaturesWithoutSettingCacheRs(kSite, 400, SettingType::Settings, 0, 10)).size(), 1u);
}

TEST_F(FeatureQueriesTest, TemporaryAssignments) {
    auto visit = DoubledVisit();
    auto features = visit->Features();
    // The arguments are the type, the assigned id and the owner. Three rows belong to owner 5
    // under different types, and the fourth shares its type with the third but belongs to owner 6.
    features->AddTempAssign(EventEmailTempAssignType, 11, 5);
    features->AddTempAssign(EventDelayTempAssignType, 12, 5);
    features->AddTempAssign(EventPartTempAssignType, 13, 5);
    features->AddTempAssign(EventPartTempAssignType, 14, 6);
    EXPECT_TRUE(features->TempAssignExists(EventDelayTempAssignType, 12, 5));
    // The type and the id match but the owner does not; all three have to agree.
    EXPECT_FALSE(features->TempAssignExists(EventDelayTempAssignType, 12, 6));
    const auto owned = [&](const std::vector<long>& types) {
        std::vector<std::string> ids;
        for (auto rs = features->GetTempAssignByOwnerRs(5, types); !rs->Eof(); rs->MoveNext()) {
            ids.push_back(FieldText(rs->Fields()["assignid"]));
        }
        return ids;
    };
    // Id 11 is left out because of its type, and 14 because of its owner.
    EXPECT_THAT(owned({2, 3}), ElementsAre("12", "13"));
    {
        StatementLog log(Admin());
        // The call still returns a record set, already at its end, so the loop above needs no
        // special case for an empty list.
        EXPECT_THAT(owned({}), IsEmpty());
        EXPECT_THAT(log.Statements("SELECT"), IsEmpty()) << "no types, no statement";
    }
    EXPECT_TRUE(features->DeleteTempAssign(EventPartTempAssignType, 13, 5));
    // The result tells whether a row was removed, so repeating the same call gives false.
    EXPECT_FALSE(features->DeleteTempAssign(EventPartTempAssignType, 13, 5));
    // Four were added and one deleted; the refused second deletion took nothing else.
    EXPECT_EQ(Count("tempassign"), 3);
}

TEST_F(FeatureQueriesTest, UpdateNotifications) {
    Admin().Exec("INSERT INTO " + Db() + ".security(userid, username, firstname, lastname) VALUES(7, 'u7', 'F', 'L')");
    auto visit = DoubledVisit();
    auto features = visit->Features();
    features->AddUpdateNotification(pageA, 7, ForumPostingNotificationType);
    // Asking twice for the same page, user and type keeps one row, so the three calls leave two.
    features->AddUpdateNotification(pageA, 7, ForumPostingNotificationType);
    features->AddUpdateNotification(pageA, 8, ForumPostingNotificationType); // no security row
    EXPECT_EQ(Count("updatenotification"), 2);
    EXPECT_TRUE(features->HasUpdateNotification(pageA, 7, 0));
    // User 8 has a notification but no security row, so the list of users holds user 7 alone.
    EXPECT_THAT(Dump(features->GetUpdateNotificationUserRs(kSite, pageA, 0)),
                ElementsAre("userid,username,firstname,lastname", "7|u7|F|L"));
    features->RemoveUpdateNotification(pageA, 7, 0);
    EXPECT_FALSE(features->HasUpdateNotification(pageA, 7, 0));
}

TEST_F(FeatureQueriesTest, LastUpdatedAndTheTextEntriesOfAComponentsFeatures) {
    // The watcher is itself a feature of component 400 and has no navigation entry; both facts
    // matter for the text entries below.
    const long watcher = AddFeature(SecurePageComponent);
    Watch(watcher, section);
    // Set after the features exist, so all of them start from the same old year and a new stamp
    // stands out.
    Admin().Exec("UPDATE " + Db() + ".feature SET lastupdated = '2001-01-01 00:00:00'");
    auto visit = DoubledVisit();
    auto features = visit->Features();
    features->SetFeatureLastUpdated(pageA);
    EXPECT_EQ(FeatureColumn(pageA, "YEAR(lastupdated) > 2001"), "1");
    EXPECT_EQ(FeatureColumn(pageB, "YEAR(lastupdated)"), "2001");
    // Stamping a page also tells the watchers of the section above it, with the same notice as an
    // ordinary update.
    EXPECT_THAT(UpdatesOf(watcher), ElementsAre(N(pageA) + "/0/0/0"));
    features->SetFeatureLastUpdated(999999); // no row: nothing changes, the fan-out still runs
    // The stamp on page A is still the only new one, so the unknown id touched no other row.
    EXPECT_EQ(Count("feature WHERE YEAR(lastupdated) > 2001"), 1);
    EXPECT_FALSE(visit->IsShutDown());

    Admin().Exec("UPDATE " + Db() + ".feature SET foldername = 'text' WHERE componentid = 400");
    features->UpdateFeatureTextEntries(kSite, SecurePageComponent);
    // Each of the three features gets an entry with sub-feature 0. The watcher is among them, so a
    // place in the navigation is not required.
    EXPECT_THAT(Admin().Rows("SELECT CONCAT(featureid, ':', subfeatureid) FROM " + Db() + ".text ORDER BY featureid"),
                ElementsAre(N(pageA) + ":0", N(pageB) + ":0", N(watcher) + ":0"));
    // Opened after the first run, so that it records the second one alone. That component has no
    // features, and the look-up is the one SELECT sent.
    StatementLog log(Admin());
    features->UpdateFeatureTextEntries(kSite, FormComponent);
    EXPECT_THAT(log.Statements("SELECT"), ElementsAre("SELECT f.featureid, f.foldername FROM feature f WHERE "
                                                      "f.componentid = 900"));
}

} // namespace
} // namespace wq::test
