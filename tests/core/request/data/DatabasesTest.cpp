/*
 * Runs the Databases helpers against real scratch tables on the test server. SetUp builds the
 * tables over the admin connection, and the tests then call Databases, which works through the
 * visit's own DB. Results are read back over the admin connection. Where a call must send no
 * statement, a session counter of the DB's connection is compared before and after. An empty
 * utility.reports at the end of a test shows that no step along the way failed with a report.
 */
#include "core/request/data/Databases.h"
#include "core/request/data/ByteArrSafeRs.h"
#include "core/search/SearchString.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Date.h"
#include "tests/core/request/data/DataAccessFixture.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/SchemaProbe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::test {
namespace {

using ::testing::HasSubstr;

class DatabasesTest : public DataAccessTest {
protected:
    // The base SetUp must run first: it creates both site databases and binds the DB to wq_91001.
    void SetUp() override {
        DataAccessTest::SetUp();
        // Src and Dst share Id, Name and Order, spelled and ordered differently, and each has a
        // column the other lacks. Order is a reserved word, so a helper that builds SQL from
        // column names has to quote it.
        admin.Exec("CREATE TABLE wq_91001.Src (Id INT PRIMARY KEY, Name VARCHAR(20), `Order` INT, OnlySrc INT, "
                   "Created DATETIME, Active TINYINT)");
        // Order runs against Id, so sorting by it reverses the names. Active holds -1 for true,
        // and Created is NULL in rows 2 and 3.
        admin.Exec("INSERT INTO wq_91001.Src VALUES (1, 'a', 3, 9, '2024-05-06 07:08:09', -1), "
                   "(2, 'b', 2, 9, NULL, 0), (3, 'c', 1, 9, NULL, 0)");
        // OnlyDst is NOT NULL with a default, so a copy that leaves it out still inserts, and the
        // 5 shows that it was left out.
        admin.Exec("CREATE TABLE wq_91001.Dst (Id INT PRIMARY KEY, OnlyDst INT NOT NULL DEFAULT 5, "
                   "`ORDER` INT, name VARCHAR(20))");
        admin.Exec("CREATE TABLE wq_91002.Elsewhere (Id INT)");
        databases = utility.DataBases();
    }
    std::shared_ptr<Databases> databases;
};

TEST_F(DatabasesTest, TablesAndDatabasesExist) {
    EXPECT_TRUE(databases->TableExists("", "Src")); // the connection's database
    EXPECT_FALSE(databases->TableExists("", "Elsewhere"));
    EXPECT_TRUE(databases->TableExists("wq_91002", "Elsewhere", &db()));
    // Src exists in the connection's database, so a false here shows that a named database is
    // looked up without falling back to that one.
    EXPECT_FALSE(databases->TableExists("wq_91002", "Src"));
    EXPECT_TRUE(databases->DatabaseExists("wq_91002"));
    EXPECT_FALSE(databases->DatabaseExists("wq_91003"));
    EXPECT_TRUE(utility.reports.empty());
}

TEST_F(DatabasesTest, SearchStringParsersComeFromTheFactoryOrAreTheBuiltParser) {
    auto parser = databases->GetSearchString();
    ASSERT_NE(parser, nullptr);
    parser->AddField("text", "t.text", false, 0, "");
    parser->SetSearchString("apple");
    EXPECT_EQ(parser->Parse(), "((t.text REGEXP '[[:<:]]apple[[:>:]]' ))");

    struct FixedCondition : SearchString {
        std::string Parse() override { return "1 = 1"; }
    };
    // Once a factory is set, GetSearchString hands out what it makes instead of the built parser.
    databases->SetSearchStringFactory([] { return std::make_shared<FixedCondition>(); });
    EXPECT_EQ(databases->GetSearchString()->Parse(), "1 = 1");
}

TEST_F(DatabasesTest, ColumnsAreAddedAndDroppedOnlyWhenNeeded) {
    const long before = SessionStatus("Com_alter_table");
    databases->AddColumnIfMissing("Src", "Name", "VARCHAR(99)");
    databases->AddColumnIfMissing("Src", "NAME", "VARCHAR(99)"); // names are case-insensitive
    databases->DropColumn("Src", "NoSuchColumn");
    EXPECT_EQ(SessionStatus("Com_alter_table"), before); // no ALTER sent

    databases->AddColumnIfMissing("Src", "Extra", "INT NOT NULL DEFAULT 4");
    EXPECT_TRUE(databases->ColumnExists("Src", "Extra"));
    // The three existing rows take the new column's default: 3 * 4 = 12.
    EXPECT_EQ(AdminValue("SELECT SUM(Extra) FROM wq_91001.Src"), "12");
    databases->DropColumn("Src", "Extra");
    EXPECT_FALSE(databases->ColumnExists("Src", "Extra"));
    // One ALTER for the add and one for the drop.
    EXPECT_EQ(SessionStatus("Com_alter_table"), before + 2);
    EXPECT_TRUE(utility.reports.empty());
}

TEST_F(DatabasesTest, IndexesAreAddedOnceAndDropped) {
    databases->AddIndexIfMissing("Src", "ixName", "Name, Id", false);
    databases->AddIndexIfMissing("Src", "ftName", "Name", true);
    // Read after both indexes are made, so the comparison covers just the repeated add.
    const long before = SessionStatus("Com_alter_table");
    // The name alone decides: ixName exists on other columns, and it is still left as it is.
    databases->AddIndexIfMissing("Src", "ixName", "Name", false);
    EXPECT_EQ(SessionStatus("Com_alter_table"), before);
    EXPECT_TRUE(databases->IndexExists("Src", "ixName"));
    EXPECT_EQ(SchemaProbe().Index("wq_91001", "Src", "ftName"), "fulltext Name");
    databases->DropIndex("Src", "ixName");
    EXPECT_FALSE(databases->IndexExists("Src", "ixName"));
    databases->DropIndex("Src", "ftName", &db());
    EXPECT_FALSE(databases->IndexExists("Src", "ftName", &db()));
    EXPECT_TRUE(utility.reports.empty());
}

TEST_F(DatabasesTest, RowCopiesTakeTheSharedColumnsOnly) {
    const auto copy = databases->CopyTableRows2("Src", "Dst", "Id>1");
    // Names and order follow the destination: Dst spells them ORDER and name, and has ORDER first.
    EXPECT_EQ(copy.columns, (std::vector<std::string>{"Id", "ORDER", "name"}));
    EXPECT_EQ(copy.copied, 2);
    // Row 2 reads as Id 2, OnlyDst 5 from its default, Order 2, name b.
    EXPECT_EQ(AdminValue("SELECT GROUP_CONCAT(CONCAT_WS(':', Id, OnlyDst, `Order`, name) ORDER BY Id) "
                         "FROM wq_91001.Dst"),
              "2:5:2:b,3:5:1:c");
    EXPECT_EQ(databases->CopyTableRows("Src", "Dst", "Id=1"), 1);
    EXPECT_EQ(AdminValue("SELECT COUNT(*) FROM wq_91001.Dst"), "3");

    // Nothing in common: nothing copied, nothing sent.
    admin.Exec("CREATE TABLE wq_91001.Other (Foo INT)");
    const long before = SessionStatus("Com_insert_select");
    const auto none = databases->CopyTableRows2("Src", "Other", "");
    EXPECT_TRUE(none.columns.empty());
    EXPECT_EQ(none.copied, 0);
    EXPECT_EQ(SessionStatus("Com_insert_select"), before);

    databases->CopyTable("Src", "SrcCopy");
    EXPECT_EQ(AdminValue("SELECT COUNT(*) FROM wq_91001.SrcCopy"), "3");
    EXPECT_TRUE(utility.reports.empty());
}

TEST_F(DatabasesTest, RowCopiesWithinATableTakeNewIdsAndOverrides) {
    // Child rows copied to a new parent in the same table: new ids from the server, the parent column
    // overridden, the copied-id column holding the row each copy came from.
    admin.Exec("CREATE TABLE wq_91001.field (fieldid INT AUTO_INCREMENT PRIMARY KEY, featureid INT NOT NULL, "
               "prompt VARCHAR(20), `Key` INT, copiedfieldid INT NOT NULL DEFAULT 0)");
    admin.Exec("INSERT INTO wq_91001.field (featureid, prompt, `Key`) VALUES (7, 'Name', 1), (7, 'Mail', 2), "
               "(8, 'Other', 3)");
    Databases::RowCopyOptions options;
    // An override is an SQL expression, not a plain value: 9 is a number, the text further down
    // brings its own quotes, and the joined copy names a column.
    options.overrides = {{"featureid", "9"}};
    options.idColumn = "fieldid";
    options.copiedIdColumn = "copiedfieldid";
    // An empty source means the destination table itself.
    const auto copy = databases->CopyTableRows2("", "field", "featureid=7", nullptr, options);
    EXPECT_EQ(copy.copied, 2);
    // The overridden column, the id column and the copied-id column are missing from the list,
    // which names just what was copied unchanged.
    EXPECT_EQ(copy.columns, (std::vector<std::string>{"prompt", "Key"}));
    // The new ids are compared with 3, the last original id, because the server picks them. The
    // last number is the source row: 1 for Name, 2 for Mail.
    EXPECT_EQ(AdminValue("SELECT GROUP_CONCAT(CONCAT_WS(':', fieldid > 3, featureid, prompt, `Key`, copiedfieldid) "
                         "ORDER BY fieldid) FROM wq_91001.field WHERE featureid=9"),
              "1:9:Name:1:1,1:9:Mail:2:2");

    // The auto-increment key goes to the server also when no id column is named; a lone id column is
    // only left out.
    EXPECT_EQ(databases->CopyTableRows("field", "field", "fieldid=3", nullptr, {{{"prompt", "'it''s'"}}, "", "", ""}),
              1);
    const long newId = db().GetLastInsertId();
    EXPECT_GT(newId, 5);
    Databases::RowCopyOptions idOnly;
    idOnly.idColumn = "fieldid";
    // With no copied-id column named, copiedfieldid is copied like other columns and keeps its 0.
    EXPECT_EQ(databases->CopyTableRows("", "field", "fieldid=" + std::to_string(newId), nullptr, idOnly), 1);
    EXPECT_GT(db().GetLastInsertId(), newId);
    EXPECT_EQ(AdminValue("SELECT GROUP_CONCAT(CONCAT_WS(':', featureid, prompt, `Key`, copiedfieldid)) "
                         "FROM wq_91001.field WHERE fieldid>5"),
              "8:it's:3:0,8:it's:3:0");

    // A joined source: its alias before every copied column, an override taken from the other table.
    admin.Exec("CREATE TABLE wq_91001.fieldref (refid INT AUTO_INCREMENT PRIMARY KEY, groupid INT, fieldid INT, "
               "weight INT)");
    admin.Exec("INSERT INTO wq_91001.fieldref (groupid, fieldid, weight) VALUES (1, 1, 10), (1, 2, 20), (2, 1, 30)");
    Databases::RowCopyOptions joined;
    // Each copied reference moves to group 5 and points at the copy of its field: the join finds
    // the field whose copiedfieldid is the old fieldid. refid is left to the server.
    joined.overrides = {{"groupid", "5"}, {"fieldid", "f.fieldid"}};
    joined.tablePrefix = "r";
    EXPECT_EQ(databases->CopyTableRows("fieldref r INNER JOIN field f ON r.fieldid = f.copiedfieldid", "fieldref",
                                       "r.groupid = 1 AND f.featureid = 9", nullptr, joined),
              2);
    // Weights 10 and 20 come from the two rows of group 1; the row with 30 belongs to group 2 and
    // stays out.
    EXPECT_EQ(AdminValue("SELECT GROUP_CONCAT(CONCAT_WS(':', r.groupid, f.prompt, r.weight) ORDER BY r.refid) "
                         "FROM wq_91001.fieldref r JOIN wq_91001.field f ON f.fieldid = r.fieldid "
                         "WHERE r.groupid=5 AND f.featureid=9"),
              "5:Name:10,5:Mail:20");
    // Checked before the failing copy, whose report would stay in the list.
    EXPECT_TRUE(utility.reports.empty());

    // A failed copy is reported and counts -1.
    EXPECT_EQ(databases->CopyTableRows("", "field", "nosuchcolumn=1"), -1);
    // The utility keeps the first report and drops later ones, so this shows that the failure was
    // reported, not how often.
    EXPECT_EQ(utility.reports.size(), 1u);
}

TEST_F(DatabasesTest, SingleValuesAndLists) {
    EXPECT_EQ(databases->GetCommaSeparatedListFromQuery("SELECT Name FROM Src ORDER BY `Order`;", "Name"), "c,b,a");
    EXPECT_EQ(databases->GetCommaSeparatedListFromQuery("SELECT Name FROM Src WHERE Id>9;", "Name"), "");
    EXPECT_EQ(databases->GetStringFromQuery("SELECT Name FROM Src WHERE Id=2;", "Name"), "b");
    EXPECT_EQ(databases->GetStringFromQuery("SELECT Name FROM Src WHERE Id=9;", "Name"), "");
    EXPECT_EQ(databases->GetLongFromQuery("SELECT `Order` FROM Src WHERE Id=1;", "Order", nullptr, -1), 3);
    // No row matches, so the caller's default comes back.
    EXPECT_EQ(databases->GetLongFromQuery("SELECT `Order` FROM Src WHERE Id=9;", "Order", nullptr, -1), -1);
    const auto fallback = platform::Date::FromParts(2000, 1, 1);
    EXPECT_EQ(databases->GetDateFromQuery("SELECT Created FROM Src WHERE Id=1;", "Created", &db(), fallback),
              platform::Date::FromParts(2024, 5, 6, 7, 8, 9));
    // The row exists but Created is NULL, which gives the fallback just as a missing row would.
    EXPECT_EQ(databases->GetDateFromQuery("SELECT Created FROM Src WHERE Id=2;", "Created", &db(), fallback), fallback);
    EXPECT_TRUE(databases->GetBoolFromQuery("SELECT Active FROM Src WHERE Id=1;", "Active", nullptr, false));
    // The default is the opposite of the stored value, here and in the check above, so neither
    // result can come from the default.
    EXPECT_FALSE(databases->GetBoolFromQuery("SELECT Active FROM Src WHERE Id=2;", "Active", nullptr, true));
    EXPECT_TRUE(databases->GetBoolFromQuery("SELECT Active FROM Src WHERE Id=9;", "Active", nullptr, true));
    EXPECT_TRUE(utility.reports.empty());
}

} // namespace
} // namespace wq::test
