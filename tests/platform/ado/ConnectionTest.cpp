/*
 * Checks, on a scratch MySQL database, what a connection makes of the server's answers: the type
 * and value of columns, row counts, session settings, insert ids and error numbers. Tests run SQL
 * through Execute and read the record set it returns, whose Fields show the current row and follow
 * MoveNext. A connection must be opened before use and raises when used closed, while a record set
 * already returned stays readable without it. After a failed statement or a procedure with several
 * results, a further query proves that the next answer belongs to the next statement.
 */
#include "platform/ado/Connection.h"

#include "platform/ado/Recordset.h"
#include "tests/platform/ado/ScratchDatabase.h"
#include "tests/support/ErrorNumberOf.h"

#include <gtest/gtest.h>

#include <cmath>

namespace wq::platform {
namespace {

using ConnectionTest = test::ScratchDatabaseTest;

using wq::test::ErrorNumberOf;

TEST_F(ConnectionTest, EveryColumnKindHasItsTypeAndValue) {
    // Columns other than id accept NULL so that a row can be inserted with the id alone; TIMESTAMP
    // says so explicitly, because some server settings make it NOT NULL by default.
    connection->Execute("CREATE TABLE kinds (id INT AUTO_INCREMENT PRIMARY KEY, t TINYINT, s SMALLINT, m MEDIUMINT, "
                        "i INT, b BIGINT, bu BIGINT UNSIGNED, f FLOAT, d DOUBLE, de DECIMAL(19,4), dt DATETIME, "
                        "ts TIMESTAMP NULL, da DATE, tm TIME, c CHAR(10), v VARCHAR(20), e ENUM('x','y'), "
                        "st SET('p','q'), tx TEXT, bi BINARY(4), vb VARBINARY(8), bl BLOB, bt BIT(1))");
    // The integers from SMALLINT on sit at a limit of their type. 18446744073709551615 is 2^64 -
    // 1, which no signed 64-bit integer holds, so BIGINT UNSIGNED is expected as a Decimal.
    connection->Execute("INSERT INTO kinds VALUES (NULL, -1, -32768, 8388607, -2147483648, 9223372036854775807, "
                        "18446744073709551615, 1.5, 0.1, 922337203685477.5807, '2024-02-29 13:45:10', "
                        "'2024-01-02 03:04:05', '1850-06-15', '12:30:15', 'ab', 'h\xC3\xA9llo', 'y', 'p,q', "
                        "'long text', 'ab', X'00FF', 'blob', b'1')");
    connection->Execute("INSERT INTO kinds (id) VALUES (NULL)");
    // The server takes zero dates because the session's sql_mode has neither strict mode nor
    // NO_ZERO_DATE.
    connection->Execute("INSERT INTO kinds (id, dt, da) VALUES (NULL, '0000-00-00 00:00:00', '0000-00-00')");

    auto rs = connection->Execute("SELECT * FROM kinds ORDER BY id");
    ASSERT_EQ(rs->RecordCount(), 3);
    struct Expected {
        const char* name;
        DataTypeEnum type;
        VarType kind;
    };
    // Same order as in CREATE TABLE: the loops below pair entries and fields by position.
    const Expected columns[] = {
        {"id", adInteger, VarType::Long},
        {"t", adTinyInt, VarType::Integer},
        {"s", adSmallInt, VarType::Integer},
        {"m", adInteger, VarType::Long},
        {"i", adInteger, VarType::Long},
        {"b", adBigInt, VarType::LongLong},
        {"bu", adUnsignedBigInt, VarType::Decimal},
        {"f", adSingle, VarType::Single},
        {"d", adDouble, VarType::Double},
        {"de", adNumeric, VarType::Decimal},
        {"dt", adDBTimeStamp, VarType::Date},
        {"ts", adDBTimeStamp, VarType::Date},
        {"da", adDBDate, VarType::Date},
        {"tm", adDBTime, VarType::Date},
        {"c", adChar, VarType::String},
        {"v", adVarChar, VarType::String},
        {"e", adVarChar, VarType::String},
        {"st", adVarChar, VarType::String},
        {"tx", adLongVarChar, VarType::String},
        {"bi", adBinary, VarType::Bytes},
        {"vb", adVarBinary, VarType::Bytes},
        {"bl", adLongVarBinary, VarType::Bytes},
        {"bt", adBoolean, VarType::Boolean},
    };
    ASSERT_EQ(rs->Fields().Count(), static_cast<long>(std::size(columns)));
    for (std::size_t i = 0; i < std::size(columns); ++i) {
        Field& f = rs->Fields()[i];
        EXPECT_EQ(f.Name(), columns[i].name);
        EXPECT_EQ(f.Type(), columns[i].type) << columns[i].name;
        EXPECT_EQ(f.Value().Type(), columns[i].kind) << columns[i].name;
    }
    // A reference, not a copy: after each MoveNext it reads the new row.
    auto& F = rs->Fields();
    EXPECT_EQ(F["t"].Value().AsInteger(), -1);
    EXPECT_EQ(F["s"].Value().AsInteger(), -32768);
    EXPECT_EQ(F["m"].Value().AsLong(), 8388607);
    EXPECT_EQ(F["i"].Value().AsLong(), -2147483648LL);
    EXPECT_EQ(F["b"].Value().AsLongLong(), 9223372036854775807LL);
    EXPECT_EQ(F["bu"].Value().AsDecimal().text, "18446744073709551615");
    EXPECT_EQ(F["f"].Value().AsSingle(), 1.5f);
    EXPECT_EQ(F["d"].Value().AsDouble(), 0.1);
    EXPECT_EQ(F["de"].Value().AsDecimal().text, "922337203685477.5807");
    EXPECT_EQ(F["dt"].Value().AsDate(), Date::FromParts(2024, 2, 29, 13, 45, 10));
    EXPECT_EQ(F["ts"].Value().AsDate(), Date::FromParts(2024, 1, 2, 3, 4, 5));
    EXPECT_EQ(F["da"].Value().AsDate(), Date::FromParts(1850, 6, 15));
    // Dates count in days from 1899-12-30, so 1850 lies below zero.
    EXPECT_LT(F["da"].Value().AsDate().value, 0);
    // A TIME is a fraction of a day: 12:30:15 is 45015 seconds, and 45015 / 86400 is about 0.521.
    EXPECT_NEAR(F["tm"].Value().AsDate().value, (12 * 3600 + 30 * 60 + 15) / 86400.0, 1e-9);
    EXPECT_EQ(F["c"].Value().AsString(), "ab");
    EXPECT_EQ(F["v"].Value().AsString(), "h\xC3\xA9llo");
    // Sizes of text count characters: the value takes 6 bytes in UTF-8 but has 5 characters.
    EXPECT_EQ(F["v"].ActualSize(), 5);
    EXPECT_EQ(F["v"].DefinedSize(), 20);
    EXPECT_EQ(F["c"].DefinedSize(), 10);
    EXPECT_EQ(F["e"].Value().AsString(), "y");
    EXPECT_EQ(F["st"].Value().AsString(), "p,q");
    EXPECT_EQ(F["tx"].Value().AsString(), "long text");
    // BINARY(4) is padded with zero bytes and keeps them, whereas CHAR(10) came back as ab without
    // its padding.
    EXPECT_EQ(F["bi"].Value().AsBytes(), (Bytes{'a', 'b', 0, 0}));
    EXPECT_EQ(F["vb"].Value().AsBytes(), (Bytes{0, 0xFF}));
    EXPECT_EQ(F["vb"].ActualSize(), 2);
    EXPECT_EQ(F["bl"].Value().AsBytes(), (Bytes{'b', 'l', 'o', 'b'}));
    EXPECT_TRUE(F["bt"].Value().AsBoolean());

    rs->MoveNext(); // the row of NULLs
    for (std::size_t i = 1; i < std::size(columns); ++i) {
        EXPECT_TRUE(F[i].Value().IsNull()) << columns[i].name;
        EXPECT_EQ(F[i].ActualSize(), 0);
    }
    rs->MoveNext(); // zero dates read as Null
    EXPECT_TRUE(F["dt"].Value().IsNull());
    EXPECT_TRUE(F["da"].Value().IsNull());

    // DESCRIBE sends its Type column as a BLOB in a text character set: it is text.
    auto describe = connection->Execute("DESCRIBE kinds");
    EXPECT_TRUE(describe->Fields()["Type"].Value().IsString());
    EXPECT_EQ(describe->Fields()["Field"].Value().AsString(), "id");
}

// A TIME is a span that can be negative or longer than a day, and it is counted from midnight of
// 1899-12-30: 36 hours give noon of the following day.
TEST_F(ConnectionTest, TimeValuesCountFromMidnightOfDayZeroBothWays) {
    connection->Execute("CREATE TABLE times (id INT PRIMARY KEY, t TIME(3))");
    connection->Execute("INSERT INTO times VALUES (1, '-01:00:00'), (2, '36:00:00'), (3, '10:20:30.250')");
    auto rs = connection->Execute("SELECT t FROM times ORDER BY id");
    auto& t = rs->Fields()["t"];
    // An OLE date counts its fraction forward even on negative days, so this moment is -1.9583; a
    // plain -1/24 would read as 01:00 on day zero.
    EXPECT_EQ(t.Value().AsDate().Parts(), (DateParts{1899, 12, 29, 23})); // an hour before day 0
    rs->MoveNext();
    EXPECT_EQ(t.Value().AsDate().Parts(), (DateParts{1899, 12, 31, 12}));
    rs->MoveNext();
    EXPECT_EQ(t.Value().AsDate().Parts(), (DateParts{1899, 12, 30, 10, 20, 30, 250}));
}

TEST_F(ConnectionTest, CountsAreMatchedRowsAndReturnedRows) {
    connection->Execute("CREATE TABLE t (id INT PRIMARY KEY, name VARCHAR(5))");
    // Starts at a value no statement reports, so a count left unset would show.
    long n = -5;
    connection->Execute("INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, 'c')", &n);
    EXPECT_EQ(n, 3);
    // An UPDATE that changes nothing still counts the row it matched.
    connection->Execute("UPDATE t SET name = 'a' WHERE id = 1", &n);
    EXPECT_EQ(n, 1);
    connection->Execute("UPDATE t SET name = 'z' WHERE id = 99", &n);
    EXPECT_EQ(n, 0);
    // A statement that returns rows reports their number.
    auto rs = connection->Execute("SELECT * FROM t WHERE id >= 2", &n);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(rs->RecordCount(), 2);
    connection->Execute("SHOW TABLES", &n);
    EXPECT_EQ(n, 1);
    connection->Execute("OPTIMIZE TABLE t", &n);
    // Depending on the storage engine the server answers with one row or more.
    EXPECT_GE(n, 1);
    // A statement without rows gives a closed record set.
    auto none = connection->Execute("DELETE FROM t WHERE id = 3", &n);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(none->State(), adStateClosed);
}

TEST_F(ConnectionTest, OverLongValueIsCutAndLooseGroupByIsAllowed) {
    connection->Execute("CREATE TABLE t (id INT PRIMARY KEY, name VARCHAR(5), k INT)");
    connection->Execute("INSERT INTO t VALUES (1, 'abcdefghij', 1), (2, 'x', 1)");
    // Without strict mode the server shortens the ten letters to the column's five instead of
    // refusing the row.
    auto rs = connection->Execute("SELECT name FROM t WHERE id = 1");
    EXPECT_EQ(rs->Fields()["name"].Value().AsString(), "abcde");
    // id and name are neither grouped nor aggregated, which ONLY_FULL_GROUP_BY would refuse; both
    // rows share k = 1 and form one group.
    auto grouped = connection->Execute("SELECT id, name, COUNT(*) AS n FROM t GROUP BY k");
    EXPECT_EQ(grouped->RecordCount(), 1);
    auto mode = connection->Execute("SELECT @@SESSION.sql_mode AS m, @@character_set_client AS cs");
    EXPECT_EQ(mode->Fields()["m"].Value().AsString(), "NO_ENGINE_SUBSTITUTION");
    EXPECT_EQ(mode->Fields()["cs"].Value().AsString(), "utf8mb4");
}

TEST_F(ConnectionTest, ClientCharsetFollowsTheSessionWhateverCharsetTheStringNames) {
    // The session always speaks utf8mb4; escaping and column sizes must use the same character
    // set, or a multi-byte set of the string (GBK) would let a quote through its escaping.
    Connection gbk;
    gbk.Open(ConnectionStringFor() + "Charset=gbk;");
    gbk.Execute("CREATE TABLE cs (v VARCHAR(20))");
    // Escaped as GBK, the bytes AC 5C would count as one character and the backslash would stay
    // single. The server, reading utf8mb4, would then take it together with the backslash added
    // before the quote as one escaped backslash, and the quote would end the text.
    const std::string tricky = "\xE2\x82\xAC\\' OR 1=1 -- "; // GBK pairs the euro's last byte with "\\"
    gbk.Execute("INSERT INTO cs VALUES ('" + gbk.EscapeString(tricky) + "')");
    auto rs = gbk.Execute("SELECT v, @@character_set_client AS c FROM cs");
    ASSERT_EQ(rs->RecordCount(), 1);
    EXPECT_EQ(rs->Fields()["v"].Value().AsString(), tricky);
    // The server gives the length in bytes, 80 for 20 characters of utf8mb4; divided by the two
    // bytes of GBK it would come out as 40.
    EXPECT_EQ(rs->Fields()["v"].DefinedSize(), 20);
    EXPECT_EQ(rs->Fields()["c"].Value().AsString(), "utf8mb4");
}

TEST_F(ConnectionTest, DefaultDatabaseSwitchesAndUnknownOneRaises) {
    EXPECT_EQ(connection->DefaultDatabase(), DatabaseName());
    connection->DefaultDatabase("mysql");
    EXPECT_EQ(connection->DefaultDatabase(), "mysql");
    EXPECT_EQ(ErrorNumberOf([&] { connection->DefaultDatabase("wq_no_such_database"); }), 1049);
    // The failed switch leaves the previous database selected.
    EXPECT_EQ(connection->DefaultDatabase(), "mysql");
    connection->DefaultDatabase(DatabaseName());
    EXPECT_EQ(connection->DefaultDatabase(), DatabaseName());

    Connection noDatabase;
    noDatabase.Open(test::BaseConnectionString());
    EXPECT_EQ(noDatabase.DefaultDatabase(), "");
}

TEST_F(ConnectionTest, LastInsertIdIsTheSessionsNewestId) {
    EXPECT_EQ(connection->LastInsertId(), 0);
    // Ids start beyond 32 bits, so one cut to 32 bits anywhere on the way would fail the check.
    connection->Execute("CREATE TABLE ids (id BIGINT AUTO_INCREMENT PRIMARY KEY, n INT) AUTO_INCREMENT = 5000000000");
    connection->Execute("INSERT INTO ids (n) VALUES (1)");
    connection->Execute("INSERT INTO ids (n) VALUES (2)");
    EXPECT_EQ(connection->LastInsertId(), 5000000001LL);
}

TEST_F(ConnectionTest, ServerErrorsCarryTheirNumberAndMessage) {
    // Caught by hand, since ErrorNumberOf gives the number alone and the description and source
    // are checked too.
    try {
        connection->Execute("SELEC 1");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.Number(), 1064);
        EXPECT_NE(e.Description().find("SQL syntax"), std::string::npos) << e.Description();
        EXPECT_EQ(e.Source(), "ADODB.Connection");
    }
    EXPECT_EQ(ErrorNumberOf([&] { connection->Execute("SELECT * FROM no_such_table"); }), 1146);
    // The connection stays usable after a failed statement.
    EXPECT_EQ(connection->Execute("SELECT 7 AS x")->Fields()["x"].Value().AsLong(), 7);

    Connection bad;
    // 1049 comes from the server. 3704 (object is closed) and 3705 (object is open) are ADO's own
    // numbers, raised for calls that do not fit the connection's state.
    EXPECT_EQ(ErrorNumberOf([&] { bad.Open(test::BaseConnectionString() + "Database=wq_no_such_database;"); }), 1049);
    EXPECT_FALSE(bad.IsOpen());
    EXPECT_EQ(ErrorNumberOf([&] { bad.Execute("SELECT 1"); }), 3704);
    EXPECT_EQ(ErrorNumberOf([&] { connection->Open(ConnectionStringFor()); }), 3705);
    connection->Close();
    EXPECT_EQ(ErrorNumberOf([&] { connection->Execute("SELECT 1"); }), 3704);
    EXPECT_EQ(ErrorNumberOf([&] { connection->Close(); }), 3704);
}

TEST_F(ConnectionTest, RecordSetOutlivesItsConnection) {
    connection->Execute("CREATE TABLE t (id INT PRIMARY KEY, name VARCHAR(20))");
    connection->Execute("INSERT INTO t VALUES (1, 'one'), (2, 'two')");
    auto rs = connection->Execute("SELECT id, name FROM t ORDER BY id");
    connection->Close();
    // The rows are still readable after this, so they must have been fetched before the connection
    // closed.
    connection.reset();
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(rs->Fields()["NAME"].Value().AsString(), "one");
    rs->MoveNext();
    EXPECT_EQ(rs->Fields()[1].Value().AsString(), "two");
    rs->MoveNext();
    EXPECT_TRUE(rs->Eof());
    // Past the last row there is no current record: reading a value raises, and so does a further
    // MoveNext.
    EXPECT_EQ(ErrorNumberOf([&] { rs->Fields()["name"].Value(); }), 3021);
    EXPECT_EQ(ErrorNumberOf([&] { rs->MoveNext(); }), 3021);
    EXPECT_EQ(ErrorNumberOf([&] { rs->Fields()["nope"]; }), 3265);
    EXPECT_EQ(ErrorNumberOf([&] { rs->Fields()[2]; }), 3265);
    rs->Close();
    EXPECT_EQ(ErrorNumberOf([&] { rs->Eof(); }), 3704);
    // Once closed, even a column that exists raises 3704 rather than being found.
    EXPECT_EQ(ErrorNumberOf([&] { rs->Fields()["name"]; }), 3704);
}

TEST_F(ConnectionTest, FieldNamesIgnoreCaseAndTheFirstOfANameWins) {
    auto rs = connection->Execute("SELECT 1 AS Amount, 2 AS amount, 'x' AS `Long Name`");
    EXPECT_EQ(rs->Fields().Count(), 3);
    EXPECT_EQ(rs->Fields()["AMOUNT"].Value().AsLong(), 1);
    EXPECT_EQ(rs->Fields()["amount"].Index(), 0u);
    EXPECT_EQ(rs->Fields()["long name"].Value().AsString(), "x");
    // A numeric Variant is a position counted from zero, which reaches the second column although
    // its name finds the first.
    EXPECT_EQ(rs->Fields().Item(Variant(1)).Value().AsLong(), 2);
}

TEST_F(ConnectionTest, LastInsertIdEscapingAndSeveralResults) {
    connection->Execute("CREATE TABLE t (id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(50))");
    // Quotes, a backslash, line breaks and byte 1A must all survive. The blank after \x1a ends the
    // escape, which would otherwise take the e as another hex digit.
    const std::string tricky = "O'Neil \\ \"q\"\r\n\x1a end";
    connection->Execute("INSERT INTO t (name) VALUES ('" + connection->EscapeString(tricky) + "')");
    EXPECT_EQ(connection->LastInsertId(), 1);
    connection->Execute("INSERT INTO t (name) VALUES ('b')");
    connection->Execute("SELECT * FROM t");
    EXPECT_EQ(connection->LastInsertId(), 2); // a SELECT in between does not change it
    auto rs = connection->Execute("SELECT name FROM t WHERE id = 1");
    EXPECT_EQ(rs->Fields()["name"].Value().AsString(), tricky);

    // A procedure returns several row sets and a status: all are read, the connection stays in step.
    connection->Execute("CREATE PROCEDURE two() BEGIN SELECT 1 AS a; SELECT 'x' AS b, 'y' AS c; END");
    long n = 0;
    auto first = connection->Execute("CALL two()", &n);
    // The count is that of the first row set, 1, and not the 2 rows of both sets together.
    EXPECT_EQ(n, 1);
    EXPECT_EQ(first->Fields()["a"].Value().AsLong(), 1);
    auto second = first->NextRecordset();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Fields()["c"].Value().AsString(), "y");
    // The closing status of the CALL is not handed out as a record set.
    EXPECT_EQ(second->NextRecordset(), nullptr);
    EXPECT_EQ(connection->Execute("SELECT 5 AS v")->Fields()["v"].Value().AsLong(), 5);
}

TEST_F(ConnectionTest, AFailureInsideABatchLeavesTheConnectionInStep) {
    connection->Execute("CREATE PROCEDURE broken() BEGIN SELECT 1 AS a; SELECT * FROM no_such_table; END");
    // The first SELECT succeeds, yet Execute raises: it has to read on to the later results before
    // it returns, or the error would surface in an unrelated statement.
    EXPECT_EQ(ErrorNumberOf([&] { connection->Execute("CALL broken()"); }), 1146);
    EXPECT_EQ(connection->Execute("SELECT 3 AS v")->Fields()["v"].Value().AsLong(), 3);

    // Recordset.Open runs its source on the connection; a statement without rows leaves it closed.
    Recordset rs;
    rs.Open("SELECT 4 AS v", *connection);
    EXPECT_EQ(rs.Fields()["v"].Value().AsLong(), 4);
    // An open Recordset must be closed before it can be opened again.
    EXPECT_EQ(ErrorNumberOf([&] { rs.Open("SELECT 1", *connection); }), 3705);
    Recordset none;
    none.Open("DO 1", *connection);
    EXPECT_EQ(none.State(), adStateClosed);
}

} // namespace
} // namespace wq::platform
