/*
 * Checks the statements that two SQL builders write, what those statements do on a real server,
 * and how a command declares its parameters. A test fills a builder, compares its text with the
 * expected SQL, runs it through the fixture's DB and reads the rows back with a query of its own.
 * One builder writes the values into the text, the other leaves a ? for each value and sends it as
 * a parameter. The session's insert counter shows how many statements really went out, and the
 * utility's report list shows which failures were told. The last test needs no database.
 */
#include "core/request/data/DBCommand.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "core/request/data/queryBuilder.h"
#include "platform/ado/Command.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Date.h"
#include "tests/core/request/data/DataAccessFixture.h"
#include "tests/support/ErrorNumberOf.h"

#include <gtest/gtest.h>

#include <functional>

namespace wq::test {
namespace {

// Gives both site databases an empty table T of the same shape, so that a write which lands in the
// wrong site shows up as a missing or extra row.
class QueryBuildersTest : public DataAccessTest {
protected:
    void SetUp() override {
        DataAccessTest::SetUp();
        for (long id : {kSiteId, kOtherSiteId}) {
            // Hits has a default other than NULL, so a row made of defaults can be recognised.
            // Code is unique, so the same code sent twice makes an insert fail, while rows without
            // a code don't clash, as a unique key accepts many NULLs.
            admin.Exec("CREATE TABLE wq_" + std::to_string(id) +
                       ".T (Id INT AUTO_INCREMENT PRIMARY KEY, S VARCHAR(50), N VARCHAR(50), D DATETIME, "
                       "L INT, B TINYINT, F DOUBLE, C DECIMAL(19,4), Hits INT NOT NULL DEFAULT 0, "
                       "Code VARCHAR(20) UNIQUE)");
        }
    }
    // Joins the columns with a bar. CONCAT_WS skips NULL arguments, so a column that may be NULL
    // has to come wrapped in IFNULL, or its place vanishes from the text without a sign.
    std::string Row(long id, const std::string& columns, long site = kSiteId) {
        return AdminValue("SELECT CONCAT_WS('|', " + columns + ") FROM wq_" + std::to_string(site) +
                          ".T WHERE Id=" + std::to_string(id));
    }
    std::shared_ptr<queryBuilder> Builder() { return utility.DataBases()->GetQueryBuilder(); }
};

TEST_F(QueryBuildersTest, QueryBuilderTextsAndValues) {
    auto qb = Builder();
    // The value holds one quote and one backslash. Both are doubled in the SQL text, and the
    // server turns them back into one each, as the row read below shows.
    qb->AddStringField("S", "O'Neil \\ x");
    // The flag turns an empty text into NULL.
    qb->AddStringField("N", "", true);
    qb->AddDateField("D", platform::Date::FromParts(2024, 3, 5, 14, 30, 0));
    qb->AddLongField("L", -42);
    // True is written as -1, not 1, so B has to be a signed column; false is written as 0.
    qb->AddBoolField("B", true);
    // AddField puts its text into the statement as it stands, without quotes.
    qb->AddField("F", "1.5");
    EXPECT_EQ(qb->InsertText("T"), "INSERT INTO T (S, N, D, L, B, F)VALUES('O''Neil \\\\ x', NULL, "
                                   "'2024-03-05 14:30:00', -42, -1, 1.5);");
    qb->ExecuteInsert(db(), "T");
    EXPECT_EQ(Row(1, "S, IFNULL(N, 'null'), D, L, B, F"), "O'Neil \\ x|null|2024-03-05 14:30:00|-42|-1|1.5");

    // The builder keeps its pairs after a run. Without this call the update below would set the
    // six earlier columns too.
    qb->Clear();
    qb->AddStringField("S", ""); // flag off: an empty text, not NULL
    qb->AddBoolField("B", false);
    EXPECT_EQ(qb->UpdateText("T", "Id=1"), "UPDATE T SET S='', B=0 WHERE Id=1;");
    // An empty condition drops the WHERE altogether, so this text would change the whole table;
    // here it is only compared, not run.
    EXPECT_EQ(qb->UpdateText("T", ""), "UPDATE T SET S='', B=0;");
    EXPECT_EQ(qb->ExecuteUpdate(db(), "T", "Id=1"), 1);
    // The brackets make the empty text visible. Had S been NULL, CONCAT would give NULL, CONCAT_WS
    // would skip it, and the result would be just 0.
    EXPECT_EQ(Row(1, "CONCAT('[', S, ']'), B"), "[]|0");
    EXPECT_EQ(qb->ExecuteUpdate(db(), "T", "Id=1"), 1); // matched, although nothing changed
    EXPECT_TRUE(utility.reports.empty());
}

TEST_F(QueryBuildersTest, QueryBuilderUpdateWithoutWhereTouchesEveryRow) {
    admin.Exec("INSERT INTO wq_91001.T (S) VALUES ('a'), ('b'), ('c')");
    auto qb = Builder();
    qb->AddLongField("L", 7);
    EXPECT_EQ(qb->ExecuteUpdate(db(), "T", ""), 3);
    // Three rows at 7 each make 21, so no row was missed.
    EXPECT_EQ(AdminValue("SELECT SUM(L) FROM wq_91001.T"), "21");
}

TEST_F(QueryBuildersTest, QueryBuilderWithoutPairs) {
    auto qb = Builder();
    const long before = SessionStatus("Com_insert");
    qb->ExecuteInsert(db(), "T");
    qb->ExecuteInsertInSite(db(), kOtherSiteId, "T");
    EXPECT_EQ(SessionStatus("Com_insert"), before); // these send nothing

    // An insert that returns the new id makes a row of the column defaults: a new record with
    // nothing set yet.
    admin.Exec("INSERT INTO wq_91002.T (S) VALUES ('first')");
    EXPECT_EQ(qb->InsertText("T"), "INSERT INTO T ()VALUES();");
    // The row 'first' took id 1, so the row of defaults gets 2.
    EXPECT_EQ(qb->ExecuteInsert_WithSiteId(db(), kOtherSiteId, "T"), 2);
    EXPECT_EQ(Row(2, "Id, Hits, IFNULL(S, 'null')", kOtherSiteId), "2|0|null");
    // ExecuteSiteInsert takes no site argument. This utility supplies the site number and shares
    // the open DB, so the insert is counted in the same session.
    TestUtility local;
    local.db = utility.db;
    local.siteId = kSiteId;
    EXPECT_EQ(local.DataBases()->GetQueryBuilder()->ExecuteSiteInsert(db(), "T"), 1);
    // The two are the inserts that returned an id. The admin's insert of 'first' came after the
    // counter was read but isn't in it, because it ran in another session.
    EXPECT_EQ(SessionStatus("Com_insert"), before + 2);
    EXPECT_TRUE(utility.reports.empty());
}

TEST_F(QueryBuildersTest, InsertInSiteReturnsTheNewIdOrZero) {
    admin.Exec("INSERT INTO wq_91002.T (S) VALUES ('first'), ('second')");
    auto qb = Builder();
    qb->AddStringField("S", "third");
    qb->AddStringField("Code", "c1");
    EXPECT_EQ(qb->ExecuteInsert_WithSiteId(db(), kOtherSiteId, "T"), 3);
    EXPECT_EQ(Row(3, "S", kOtherSiteId), "third");
    // The insert into the other site leaves the connection on its own database. Otherwise later
    // statements that name a bare T would land in the wrong site.
    EXPECT_EQ(db().Conn()->DefaultDatabase(), "wq_91001");

    // The insert does not run: no id, and never the id of the insert before.
    EXPECT_EQ(qb->ExecuteInsert_WithSiteId(db(), kMissingSiteId, "T"), 0);
    // A site that doesn't exist is answered with 0 and no report, unlike the duplicate key that
    // follows.
    EXPECT_EQ(utility.reportCalls, 0);
    // The pairs are still in the builder, so the same Code 'c1' is sent a second time.
    EXPECT_EQ(qb->ExecuteInsert_WithSiteId(db(), kOtherSiteId, "T"), 0); // duplicate Code: fails, reported
    EXPECT_EQ(utility.reports.size(), 1u);

    // The current site's insert, and an insert into another site without an id.
    TestUtility local;
    local.db = utility.db;
    local.siteId = kSiteId;
    auto site = local.DataBases()->GetQueryBuilder();
    site->AddStringField("S", "mine");
    EXPECT_EQ(site->ExecuteSiteInsert(db(), "T"), 1);
    site->ExecuteInsertInSite(db(), kOtherSiteId, "T");
    EXPECT_EQ(AdminValue("SELECT COUNT(*) FROM wq_91002.T WHERE S='mine'"), "1");

    auto update = local.DataBases()->GetQueryBuilder();
    update->AddLongField("L", 5);
    // The rows first, second and third match; 'mine', just inserted there, is left out by the
    // condition.
    EXPECT_EQ(update->ExecuteUpdate_WithSiteId(db(), kOtherSiteId, "T", "S<>'mine'"), 3);
    EXPECT_EQ(update->ExecuteUpdate_WithSiteId(db(), kMissingSiteId, "T", ""), 0);
}

TEST_F(QueryBuildersTest, InsertFromRsCopiesEveryRowInBatches) {
    admin.Exec("CREATE TABLE wq_91001.Src (Id INT PRIMARY KEY, S VARCHAR(50), D DATETIME, F DOUBLE, "
               "C DECIMAL(19,4), Bin VARBINARY(10), Flag TINYINT)");
    admin.Exec("CREATE TABLE wq_91001.Dst LIKE wq_91001.Src");
    // Each row tests several conversions at once: quotes and a backslash in S, a NULL S in every
    // seventh row, and bytes in Bin that aren't plain text. Row 7, for example, has S NULL, F
    // 0.875, C 8.6415 and Flag -1. Eighths are exact in a DOUBLE, so the comparison below can use
    // plain equality. The seq_1_to_250 table comes from MariaDB's Sequence engine.
    admin.Exec("INSERT INTO wq_91001.Src SELECT seq, IF(seq % 7 = 0, NULL, CONCAT('it''s \\\\ ', seq)), "
               "'2024-01-02 03:04:05' + INTERVAL seq MINUTE, seq / 8, seq * 1.2345, X'00FF41', -(seq % 2) "
               "FROM wq_91001.seq_1_to_250");
    auto rs = db().RunQuery("SELECT * FROM Src ORDER BY Id;");
    ASSERT_NE(rs, nullptr);
    // Read after the SELECT and just before the copy, so the difference counts the copy's own
    // batches.
    const long before = SessionStatus("Com_insert");
    Builder()->InsertFromRs(db(), "Dst", *rs);
    EXPECT_EQ(SessionStatus("Com_insert") - before, 3); // 100 + 100 + 50 rows
    EXPECT_TRUE(utility.reports.empty());
    // Counts source rows without an exact twin in Dst. S is compared with <=> because NULL = NULL
    // isn't true, and every seventh row would otherwise count as different.
    const std::string diff = "SELECT COUNT(*) FROM wq_91001.Src s LEFT JOIN wq_91001.Dst d ON d.Id = s.Id AND "
                             "d.S <=> s.S AND d.D = s.D AND d.F = s.F AND d.C = s.C AND d.Bin = s.Bin AND "
                             "d.Flag = s.Flag WHERE d.Id IS NULL";
    EXPECT_EQ(AdminValue(diff), "0");
    // The join starts from Src and can't see surplus rows in Dst; the total rules them out.
    EXPECT_EQ(AdminValue("SELECT COUNT(*) FROM wq_91001.Dst"), "250");
}

TEST_F(QueryBuildersTest, InsertFromRsNamesTheBuildersColumns) {
    // A copy of child rows under a new parent: the target has its own id, which the copy leaves to
    // the server; the builder names the columns that the record set's fields fill, by position.
    admin.Exec("CREATE TABLE wq_91001.attribute (attributeid INT AUTO_INCREMENT PRIMARY KEY, "
               "tagid INT NOT NULL DEFAULT 0, name VARCHAR(50) NOT NULL DEFAULT '', value VARCHAR(50))");
    admin.Exec("INSERT INTO wq_91001.attribute (tagid, name, value) VALUES (4, 'color', 'red'), "
               "(4, 'font', 'it''s'), (5, 'other', 'x')");
    // The new parent's number comes in as a constant field, and the sort order decides which copy
    // gets the lower new id.
    auto rs = db().RunQuery("SELECT 9 AS tagid, name, value FROM attribute WHERE tagid = 4 ORDER BY attributeid;");
    ASSERT_NE(rs, nullptr);
    auto qb = Builder();
    // Only the names matter here. The values 0 and '' aren't written: the copies end up with tagid
    // 9 and the source's texts.
    qb->AddLongField("tagid", 0);
    qb->AddStringField("name", "");
    qb->AddStringField("value", "");
    qb->InsertFromRs(db(), "attribute", *rs);
    EXPECT_TRUE(utility.reports.empty());
    // The three source rows hold ids 1 to 3, so the copies get 4 and 5. The row of tag 5 isn't
    // copied.
    EXPECT_EQ(AdminValue("SELECT GROUP_CONCAT(CONCAT_WS(':', attributeid, tagid, name, value) ORDER BY attributeid) "
                         "FROM wq_91001.attribute WHERE tagid = 9"),
              "4:9:color:red,5:9:font:it's");
}

TEST_F(QueryBuildersTest, InsertUpdateBuilderTextsAndParameters) {
    admin.Exec("INSERT INTO wq_91001.T (S, Hits) VALUES ('a', 10), ('b', 20)");
    auto update = utility.DataBases()->GetInsertUpdateQueryBuilder();
    update->TableName("T");
    update->WhereClause("Id=1");
    update->AddStringUpdateParam("S", "it's");
    // The third argument stands before the ? in the update, so Hits goes from 10 to 15. The insert
    // text leaves it out.
    update->AddLongUpdateParam("Hits", 5, "Hits + ");
    EXPECT_EQ(update->UpdateText(), "UPDATE T SET S = ?, Hits = Hits + ? WHERE Id=1;");
    EXPECT_EQ(update->InsertText(), "INSERT INTO T(S, Hits) VALUES(?, ?);");
    EXPECT_EQ(update->ExecuteUpdateQuery(db()), 1);
    EXPECT_FALSE(update->ErrorOccurred());
    EXPECT_EQ(Row(1, "S, Hits"), "it's|15");

    auto all = utility.DataBases()->GetInsertUpdateQueryBuilder();
    all->TableName("T");
    // No WhereClause is set, so both rows are updated.
    all->AddBoolUpdateParam("B", true);
    all->AddLongStringUpdateParam("N", "");
    EXPECT_EQ(all->UpdateText(), "UPDATE T SET B = ?, N = ? ;");
    EXPECT_EQ(all->ExecuteUpdateQuery(db()), 2);
    // N must be an empty text here. A NULL would make the inner CONCAT NULL, and GROUP_CONCAT
    // would drop the row.
    EXPECT_EQ(AdminValue("SELECT GROUP_CONCAT(CONCAT(B, '[', N, ']') ORDER BY Id) FROM wq_91001.T"), "-1[],-1[]");

    auto insert = utility.DataBases()->GetInsertUpdateQueryBuilder();
    insert->TableName("T");
    insert->AddStringUpdateParam("S", "new");
    insert->AddDateUpdateParam("D", platform::Date::FromParts(2025, 12, 31, 23, 59, 58));
    insert->AddDoubleUpdateParam("F", 0.1, "F * ");
    // The scaled number counts ten-thousandths: 123456789 is 12345.6789, which fits the four
    // decimals of column C.
    insert->AddCurrencyUpdateParam("C", platform::Currency::FromScaled(123456789));
    insert->AddLongUpdateParam("L", 2147483647);
    insert->AddBoolUpdateParam("B", false);
    EXPECT_EQ(insert->InsertText(), "INSERT INTO T(S, D, F, C, L, B) VALUES(?, ?, ?, ?, ?, ?);");
    EXPECT_EQ(insert->ExecuteInsertQuery(db()), 1); // records affected, not the id
    // Two rows existed before, so the new id 3 can't be confused with the count of 1 returned
    // above.
    EXPECT_EQ(db().GetLastInsertId(), 3);
    EXPECT_EQ(Row(3, "S, D, F, C, L, B"), "new|2025-12-31 23:59:58|0.1|12345.6789|2147483647|0");

    // Without any value the insert makes a row of the column defaults.
    auto empty = utility.DataBases()->GetInsertUpdateQueryBuilder();
    empty->TableName("T");
    EXPECT_EQ(empty->InsertText(), "INSERT INTO T() VALUES();");
    EXPECT_EQ(empty->ExecuteInsertQuery(db()), 1);
    EXPECT_EQ(Row(4, "Hits, IFNULL(S, 'null')"), "0|null");
    EXPECT_TRUE(utility.reports.empty());
}

TEST_F(QueryBuildersTest, InsertUpdateBuilderInsertsSeveralRowsOfTheSameColumnsInOneStatement) {
    auto insert = utility.DataBases()->GetInsertUpdateQueryBuilder();
    insert->TableName("T");
    for (const auto& [s, hits] : {std::pair<const char*, long>{"x", 1}, {"it's", 2}, {"z", 3}}) {
        if (hits > 1) {
            // Called between rows, not before the first: it needs a row with columns to follow.
            insert->NextInsertRow();
        }
        insert->AddStringUpdateParam("S", s);
        insert->AddLongUpdateParam("Hits", hits, "Hits + "); // the prefix belongs to the update form only
    }
    EXPECT_EQ(insert->InsertText(), "INSERT INTO T(S, Hits) VALUES(?, ?), (?, ?), (?, ?);");
    const long before = SessionStatus("Com_insert");
    EXPECT_EQ(insert->ExecuteInsertQuery(db()), 3);
    // For an insert of several rows the server gives the id of the first one; the ids 2 and 3
    // follow it.
    EXPECT_EQ(db().LastGeneratedId(), 1); // the first row's
    EXPECT_EQ(SessionStatus("Com_insert"), before + 1);
    EXPECT_EQ(AdminValue("SELECT GROUP_CONCAT(CONCAT(Id, ':', S, ':', Hits) ORDER BY Id) FROM wq_91001.T"),
              "1:x:1,2:it's:2,3:z:3");

    // A later row names the first row's columns, in their order, and all of them; an update has one row.
    struct Case {
        const char* what;
        // Fills the second row, after a first row of S and Hits.
        std::function<void(InsertUpdateQueryBuilder&)> build;
    };
    const Case cases[] = {
        {"another column", [](auto& b) { b.AddStringUpdateParam("B", "1"); }},
        {"the columns swapped",
         [](auto& b) {
             // Same columns, other order. The values are matched to the column list by position,
             // so accepting this row would put 1 into S and 'a' into Hits.
             b.AddLongUpdateParam("Hits", 1);
             b.AddStringUpdateParam("S", "a");
         }},
        {"one column more",
         [](auto& b) {
             b.AddStringUpdateParam("S", "a");
             b.AddLongUpdateParam("Hits", 1);
             b.AddLongUpdateParam("Hits", 1);
         }},
        {"a column short", [](auto& b) { b.AddStringUpdateParam("S", "a"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto builder = utility.DataBases()->GetInsertUpdateQueryBuilder();
        builder->TableName("T");
        builder->AddStringUpdateParam("S", "first");
        builder->AddLongUpdateParam("Hits", 1);
        builder->NextInsertRow();
        // Adding and running are checked together because the cases can fail at different moments.
        // A row that is a column short can't be told from an unfinished one until the insert is
        // run.
        EXPECT_EQ(ErrorNumberOf([&] {
                      c.build(*builder);
                      builder->ExecuteInsertQuery(db());
                  }),
                  5);
        // The second row has been started in each case, and that alone rules out an update.
        EXPECT_EQ(ErrorNumberOf([&] { builder->ExecuteUpdateQuery(db()); }), 5);
    }
    auto empty = utility.DataBases()->GetInsertUpdateQueryBuilder();
    EXPECT_EQ(ErrorNumberOf([&] { empty->NextInsertRow(); }), 5);
    // Still the three rows from above: the refused inserts didn't even leave their valid 'first'
    // row behind.
    EXPECT_EQ(AdminValue("SELECT COUNT(*) FROM wq_91001.T"), "3");

    // A NULL column is a column of the row like any other.
    auto nulls = utility.DataBases()->GetInsertUpdateQueryBuilder();
    nulls->TableName("T");
    nulls->AddStringUpdateParam("S", "n1");
    nulls->AddNullUpdateParam("N");
    nulls->NextInsertRow();
    nulls->AddStringUpdateParam("S", "n2");
    nulls->AddNullUpdateParam("N");
    // NULL is written into the text and takes no ?, so each row has two columns but only one
    // parameter.
    EXPECT_EQ(nulls->InsertText(), "INSERT INTO T(S, N) VALUES(?, NULL), (?, NULL);");
    EXPECT_EQ(nulls->ExecuteInsertQuery(db()), 2);
    EXPECT_EQ(AdminValue("SELECT COUNT(*) FROM wq_91001.T WHERE N IS NULL AND S LIKE 'n_'"), "2");
    EXPECT_TRUE(utility.reports.empty());
}

TEST_F(QueryBuildersTest, InsertUpdateBuilderErrorWithoutShutDown) {
    auto builder = utility.DataBases()->GetInsertUpdateQueryBuilder();
    builder->TableName("NoSuchTable");
    builder->AddStringUpdateParam("PasswordHash", "h4sh");
    builder->ShutDownOnError(false);
    // With the flag off a failure is silent: the result is 0 and nothing is reported, so the
    // caller has to ask ErrorOccurred.
    EXPECT_EQ(builder->ExecuteInsertQuery(db()), 0);
    EXPECT_TRUE(builder->ErrorOccurred());
    EXPECT_EQ(utility.reportCalls, 0);

    // The same builder runs the same statement again; only the flag differs, and now the failure
    // is reported.
    builder->ShutDownOnError(true);
    EXPECT_EQ(builder->ExecuteInsertQuery(db()), 0);
    EXPECT_TRUE(builder->ErrorOccurred());
    ASSERT_EQ(utility.reports.size(), 1u);
    // The report carries the statement and its parameter, but with *** in place of the hash value.
    EXPECT_EQ(utility.reports[0].message,
              "ComandText: INSERT INTO NoSuchTable(PasswordHash) VALUES(?);\r\nParameter: ? = ***\r\n");
}

TEST(DBCommandTest, ParametersAreDeclaredInOrderWithTheirTypes) {
    DBCommand command;
    // An empty text is declared with size 1, not 0, while its value stays empty.
    command.AddStringInputParam("");
    // The size counts characters: 3 here, although the text takes 4 bytes in UTF-8.
    command.AddStringInputParam("äbc");
    command.AddLongStringInputParam("long");
    command.AddBoolInputParam(true);
    command.AddLongInputParam(7);
    command.AddDoubleInputParam(2.5);
    command.AddCurrencyInputParam(platform::Currency::FromWhole(3));
    command.AddDateInputParam(platform::Date::FromParts(2024, 1, 2));
    struct Expected {
        platform::DataTypeEnum type;
        long size;
        platform::Variant value;
    };
    const Expected expected[] = {
        {platform::adVarChar, 1, platform::Variant("")},
        {platform::adVarChar, 3, platform::Variant("äbc")},
        {platform::adLongVarChar, 4, platform::Variant("long")},
        {platform::adTinyInt, 1, platform::Variant(std::int16_t{-1})},
        {platform::adInteger, 4, platform::Variant(7)},
        {platform::adDouble, 8, platform::Variant(2.5)},
        {platform::adNumeric, 8, platform::Variant(platform::Currency::FromWhole(3))},
        {platform::adDBTimeStamp, 16, platform::Variant(platform::Date::FromParts(2024, 1, 2))},
    };
    const auto& parameters = command.Command()->Parameters();
    // Stops the test if the count is off, since the loop below indexes eight parameters.
    ASSERT_EQ(parameters.Count(), 8);
    for (std::size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        // All parameters share the name ?, so only their order ties them to the placeholders.
        EXPECT_EQ(parameters[i].Name(), "?");
        EXPECT_EQ(parameters[i].Direction(), platform::adParamInput);
        EXPECT_EQ(parameters[i].Type(), expected[i].type);
        EXPECT_EQ(parameters[i].Size(), expected[i].size);
        EXPECT_EQ(parameters[i].Value(), expected[i].value);
    }
    command.ShutDown();
    // ShutDown lets go of the command, and adding a parameter afterwards throws instead of being
    // ignored.
    EXPECT_EQ(command.Command(), nullptr);
    EXPECT_THROW(command.AddLongInputParam(1), Error);
}

} // namespace
} // namespace wq::test
