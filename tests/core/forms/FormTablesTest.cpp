// The form tables of a site: the nine shared tables made in the named site's database whichever site the visit is
// bound to, in the shape the upgrade steps give existing sites, and left alone when they exist; a form's row and its
// record table, refused whole when either exists; and a form page inserted through the feature life cycle.
#include "tests/core/forms/FormsFixture.h"

#include "tests/support/StatementLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

class FormTablesTest : public FormsTest {
protected:
    static constexpr long kOtherSite = 91073;

    // GoogleTest also calls this after a failed ASSERT, so the second site's database does not
    // stay behind for the next test. It runs after tests that never made that site too, so
    // dropping a database that is not there has to be harmless.
    void TearDown() override {
        FormsTest::TearDown();
        SiteDatabaseFixture::DropDatabase("wq_" + N(kOtherSite));
    }
};

// Columns ("name|type|default|nullable[|extra]") and indexes (by name) of each shared table, as the forms' schema gives
// them.
const std::map<std::string, std::vector<std::string>> kShapes = {
    {"formfield",
     {"formfieldid|int(11)|<none>|NO|auto_increment",
      "featureid|int(11)|0|NO",
      "prompt|varchar(255)|''|NO",
      "type|varchar(20)|''|NO",
      "sequence|int(11)|0|NO",
      "moderatoronly|tinyint(1)|0|NO",
      "recreateforsaveas|tinyint(1)|-1|NO",
      "targetformfeatureid|int(11)|0|NO",
      "targetformtextfieldid|int(11)|0|NO",
      "targetformorderbyfieldid|int(11)|0|NO",
      "targetformorderbytype|varchar(10)|''|NO",
      "targetformquantityfieldid|int(11)|0|NO",
      "targetformitemtypefieldid|int(11)|0|NO",
      "restricttoownedrecords|tinyint(1)|0|NO",
      "copiedformfieldid|int(11)|0|NO",
      "defaultvalue|longtext|''|NO",
      "maxlength|int(11)|0|NO",
      "blankoptiontext|varchar(255)|''|NO",
      "options|mediumint(9)|0|NO",
      "maxoptions|int(11)|50|NO",
      "multiplesaleviewoption|tinyint(1)|0|NO",
      "directurlfeatureid|int(11)|0|NO",
      "directurlprefix|varchar(50)|''|NO",
      "directurlreplacementchar|char(1)|'-'|NO",
      "directurlreplacedotandq|tinyint(1)|0|NO",
      "indexed|tinyint(1)|0|NO",
      "targetqueryfeatureid|int(11)|0|NO",
      "targetqueryvaluefieldid|int(11)|0|NO",
      "targetquerytextfieldid|int(11)|0|NO",
      "pageparamcompletion|int(11)|0|NO",
      "pageparamtype|int(11)|0|NO",
      "integer_value|int(11)|0|NO",
      "linkoutreftype|int(11)|0|NO",
      "linkinreftype|int(11)|0|NO",
      "index featureid_idx|featureid",
      "index PRIMARY|unique formfieldid"}},
    {"formlink",
     {"formfieldid|int(11)|0|NO", "srcrecordid|int(11)|0|NO", "objrecordid|int(11)|0|NO", "objformid|int(11)|0|NO",
      "productlinkprice|decimal(17,2)|0.00|NO", "productlinkdefault|tinyint(1)|0|NO", "sequence|int(11)|0|NO",
      "index formfieldid_idx|formfieldid", "index objformid_idx|objformid", "index objrecordid_idx|objrecordid",
      "index srcrecordid_idx|srcrecordid"}},
    {"formfieldoption",
     {"formfieldoptionid|int(11)|<none>|NO|auto_increment", "formfieldid|int(11)|0|NO", "value|varchar(100)|''|NO",
      "sequence|int(11)|0|NO", "copiedformfieldoptionid|int(11)|0|NO", "index PRIMARY|unique formfieldoptionid"}},
    {"form",
     {"formfeatureid|int(11)|0|NO", "formnavigationfieldtype|mediumint(9)|0|NO",
      "navigationfieldformfieldid|int(11)|0|NO", "navigationfieldformfieldexpressionid|int(11)|0|NO",
      "recreateuseridforsaveas|tinyint(1)|-1|NO", "securefiles|tinyint(1)|0|NO", "index PRIMARY|unique formfeatureid"}},
    {"formfieldexpression",
     {"formfieldexpressionid|int(11)|<none>|NO|auto_increment", "formfieldexpressiontype|mediumint(9)|0|NO",
      "index PRIMARY|unique formfieldexpressionid"}},
    {"formfieldexpressionfield",
     {"formfieldexpressionid|int(11)|0|NO", "formfeatureid|int(11)|0|NO", "formfieldid|int(11)|0|NO",
      "prefix|varchar(50)|''|NO", "prefixlen|int(11)|0|NO", "suffix|varchar(50)|''|NO", "suffixlen|int(11)|0|NO",
      "sequence|int(11)|0|NO", "operator|varchar(10)|''|NO", "index PRIMARY|unique formfieldexpressionid,sequence"}},
    {"formlinkfilter",
     {"formfieldid|int(11)|0|NO", "level|int(11)|0|NO", "filterformfieldid|int(11)|0|NO", "prompt|varchar(50)|''|NO",
      "defaultoptiontext|varchar(50)|''|NO", "index PRIMARY|unique formfieldid,level"}},
    {"formmappingproperty",
     {"featureid|int(11)|0|NO", "propertytype|int(11)|0|NO", "type|int(11)|0|NO", "value|int(11)|0|NO",
      "index PRIMARY|unique featureid,propertytype,type"}},
    {"formrecorddelete",
     {"guid|varchar(32)|<none>|NO", "formid|int(11)|<none>|NO", "recordid|int(11)|<none>|NO", "index formid_idx|formid",
      "index guid_idx|guid(15)", "index recordid_idx|recordid"}},
};

// The comparison is by position, so a column added to the record table or moved within it must
// change at the same place here. These are the columns of a form that has no fields yet; both ways
// of making a form, the direct call and the inserted page, are held to this list.
const std::vector<std::string> kRecordTableShape = {
    "replyid|int(11)|<none>|NO|auto_increment",
    "userid|int(11)|0|NO",
    "navigationfield|varchar(255)|''|NO",
    "created|datetime|'1000-01-01 00:00:00'|NO",
    "updated|datetime|'1000-01-01 00:00:00'|NO",
    "updatedby|int(11)|0|NO",
    "viewhash|varchar(50)|''|NO",
    "edithash|varchar(50)|''|NO",
    "index PRIMARY|unique replyid",
};

// The table's columns in order, then its indexes by name.
std::vector<std::string> ShapeOf(const std::string& db, const std::string& table) {
    SchemaProbe probe;
    std::vector<std::string> shape = probe.Columns(db, table);
    // The prefix keeps indexes apart from columns in the one list and matches the "index" entries
    // of the expected shapes.
    for (const std::string& index : probe.Indexes(db, table)) {
        shape.push_back("index " + index);
    }
    return shape;
}

TEST_F(FormTablesTest, TheNineTablesGoIntoTheNamedSiteOnceAndExistingOnesStayAsTheyAre) {
    SiteDatabaseFixture::CreateSite(kOtherSite);
    const std::string other = "wq_" + N(kOtherSite);
    // An older formlink, without objformid, with a row.
    Admin().Exec({"CREATE TABLE " + other +
                      ".formlink (formfieldid INT DEFAULT 0 NOT NULL, srcrecordid INT DEFAULT 0 NOT NULL, objrecordid "
                      "INT DEFAULT 0 NOT NULL)",
                  "INSERT INTO " + other + ".formlink VALUES(1, 2, 3)"});
    // The old table's shape is read from the server before CreateTables runs, so the later
    // comparison shows any change to it, including a missing column being added.
    const std::vector<std::string> oldLink = ShapeOf(other, "formlink");
    {
        auto visit = Visit(); // bound to the tree's site
        // The site passed in differs from the one the visit is bound to. Tables made through the
        // visit's own site would turn up in Db() and fail the first check of the loop below.
        Forms(*visit)->CreateTables(kOtherSite);
        ASSERT_FALSE(visit->IsShutDown()) << ErrorLog();
    }
    for (const auto& [table, shape] : kShapes) {
        SCOPED_TRACE(table);
        EXPECT_FALSE(SchemaProbe().HasTable(Db(), table));
        // The older formlink must still have the shape it had before, while the other eight must
        // have the full one. Both arms give the same matcher type, as the conditional operator
        // requires.
        EXPECT_THAT(ShapeOf(other, table), table == "formlink" ? ElementsAreArray(oldLink) : ElementsAreArray(shape));
    }
    // The row proves that the table was not dropped and made again, and its three values that no
    // column was added: with objformid there would be a fourth.
    EXPECT_THAT(Admin().Rows("SELECT * FROM " + other + ".formlink"), ElementsAre("1|2|3"));

    // The shape of the whole database is kept here, so the second run is checked against tables
    // beyond the nine as well.
    const std::vector<std::string> before = SchemaProbe().Shape(other);
    {
        StatementLog log(Admin());
        auto visit = Visit();
        Forms(*visit)->CreateTables(kOtherSite);
        EXPECT_FALSE(visit->IsShutDown());
        // The statements are sent for all nine tables even though they exist by now. It is IF NOT
        // EXISTS that leaves the existing ones alone, not a check made beforehand.
        EXPECT_EQ(log.Count("CREATE TABLE IF NOT EXISTS " + other + "."), 9u);
    }
    EXPECT_EQ(SchemaProbe().Shape(other), before);
}

TEST_F(FormTablesTest, AFormGetsItsRowAndAnEmptyRecordTableAndASecondOneIsRefusedWhole) {
    const long formId = AddFeature(FormComponent, "featurename = 'F'");
    auto visit = Visit();
    auto forms = Forms(*visit);
    // CreateForm adds a row to the shared form table, so the shared tables are made first.
    forms->CreateTables(kSite);
    forms->CreateForm(kSite, formId);
    ASSERT_FALSE(visit->IsShutDown()) << ErrorLog();
    // The values follow the column order of the form table: the feature id, three zeros for the
    // navigation columns, -1 for recreateuseridforsaveas and 0 for securefiles. Apart from the id
    // they equal the column defaults.
    EXPECT_THAT(Admin().Rows("SELECT * FROM " + Db() + ".form"), ElementsAre(N(formId) + "|0|0|0|-1|0"));
    EXPECT_THAT(ShapeOf(Db(), Table(formId)), ElementsAreArray(kRecordTableShape));
    EXPECT_EQ(Count(Table(formId)), 0);

    // Again for the same feature, and for a feature whose record table some earlier failure left behind: refused
    // before anything is written.
    const long leftOver = AddFeature(FormComponent, "featurename = 'G'");
    // This feature has a record table but no row in form, so the table alone must be enough for
    // the refusal.
    Admin().Exec("CREATE TABLE " + Db() + "." + Table(leftOver) + " (replyid INT)");
    for (const long id : {formId, leftOver}) {
        SCOPED_TRACE(id);
        // A log for each id keeps the statements of the two refusals apart, so the trace names the
        // one that wrote something.
        StatementLog log(Admin());
        EXPECT_EQ(ErrorNumberOf([&] { forms->CreateForm(kSite, id); }), 5);
        EXPECT_THAT(log.Statements("INSERT"), IsEmpty());
        EXPECT_THAT(log.Statements("CREATE"), IsEmpty());
    }
    // Only the first form's row is there: the refused calls neither doubled it nor added one for
    // the feature with the leftover table.
    EXPECT_EQ(Count("form"), 1);
    // A refusal reaches the caller as an error and leaves the visit running, so the same visit can
    // serve the calls that follow.
    EXPECT_FALSE(visit->IsShutDown());

    // Ids that name no database or table.
    EXPECT_EQ(ErrorNumberOf([&] { forms->CreateTables(0); }), 5);
    EXPECT_EQ(ErrorNumberOf([&] { forms->CreateForm(kSite, -3); }), 5);
}

TEST_F(FormTablesTest, AFormPageInsertedThroughTheLifeCycleHasItsTablesRowAndFolder) {
    auto visit = FormsVisit();
    // The test calls neither CreateTables nor CreateForm itself; the checks below look at what
    // inserting the page leaves behind.
    const long formId = InsertForm(*visit, "Orders");
    ASSERT_FALSE(visit->IsShutDown()) << ErrorLog();
    EXPECT_EQ(FeatureColumn(formId, "CONCAT(componentid, '|', featurename, '|', foldername)"), "900|Orders|form");
    // Only the presence of the shared tables is checked here, since their columns and indexes are
    // compared in the first test.
    for (const auto& [table, shape] : kShapes) {
        EXPECT_TRUE(SchemaProbe().HasTable(Db(), table)) << table;
    }
    EXPECT_THAT(Admin().Rows("SELECT formfeatureid FROM " + Db() + ".form"), ElementsAre(N(formId)));
    EXPECT_THAT(ShapeOf(Db(), Table(formId)), ElementsAreArray(kRecordTableShape));
    // The page's folder is named after its feature id. The comparison covers the whole file,
    // including the line break at its end.
    EXPECT_EQ(FileContents(SiteFolder() / N(formId) / "form.wq"), "PageType=0\n");

    // A second form page: the shared tables stay, the new form gets its own row and table.
    const long second = InsertForm(*visit, "Customers");
    // Without ORDER BY the server may return the rows in any order. Sorted by id, the form
    // inserted first is expected first.
    EXPECT_THAT(Admin().Rows("SELECT formfeatureid FROM " + Db() + ".form ORDER BY formfeatureid"),
                ElementsAre(N(formId), N(second)));
    EXPECT_TRUE(SchemaProbe().HasTable(Db(), Table(second)));
}

} // namespace
} // namespace wq::test
