/*
 * Runs commands with ? parameters against a scratch MySQL database and checks what lands in the
 * columns, what the command reports back and which SQL literal a value turns into. The fixture
 * creates a table and a command tied to the shared connection; a test sets the text, appends
 * parameters in the order of the markers, executes, and reads the rows back through the
 * connection. The marker and literal test stops at the bound text and executes nothing. The date
 * test at the end needs no database at all.
 */
#include "platform/ado/Command.h"

#include "platform/ado/Connection.h"
#include "platform/ado/FieldValue.h"
#include "platform/ado/Recordset.h"
#include "tests/platform/ado/ScratchDatabase.h"
#include "tests/support/ErrorNumberOf.h"

#include <gtest/gtest.h>

#include <functional>

namespace wq::platform {
namespace {

using wq::test::ErrorNumberOf;

class CommandTest : public test::ScratchDatabaseTest {
protected:
    void SetUp() override {
        ScratchDatabaseTest::SetUp();
        // DECIMAL(19,4) holds 15 digits before the point and 4 after it, just enough for the
        // largest Currency, and a signed TINYINT takes the -1 of a true flag.
        connection->Execute("CREATE TABLE v (id INT AUTO_INCREMENT PRIMARY KEY, dbl DOUBLE, flag TINYINT, "
                            "name VARCHAR(255), body LONGTEXT, n INT, amount DECIMAL(19,4), stamp DATETIME)");
        command.ActiveConnection(connection);
    }
    // Appends a parameter the way the data-access classes do: name "?", input, size, value.
    void Add(DataTypeEnum type, long size, Variant value) {
        // Every parameter added here carries the same name, so only its position ties it to a
        // marker, and the Add calls must follow the order of the column list.
        command.Parameters().Append(command.CreateParameter("?", type, adParamInput, size, std::move(value)));
    }
    Command command;
};

TEST_F(CommandTest, ParametersOfEveryTypeReachTheServerExactly) {
    const Currency maxCurrency = Currency::FromScaled(9223372036854775807LL);
    const Date early = Date::FromParts(1850, 6, 15, 12, 30, 45);
    const std::string text = "O'Neil \\ \"x\" ? -- not a comment\r\n\xE2\x80\xB2";
    // 70000 bytes are more than a TEXT column can hold (65535), which is why body is a LONGTEXT.
    const std::string longText(70000, 'L');
    command.CommandText("INSERT INTO v (dbl, flag, name, body, n, amount, stamp) VALUES (?, ?, ?, ?, ?, ?, ?)");
    // The sum is 0.30000000000000004, which needs 17 significant digits; a literal with fewer
    // would fail the exact comparison below.
    Add(adDouble, 8, Variant(0.1 + 0.2));
    Add(adTinyInt, 1, Variant(static_cast<std::int16_t>(-1)));
    Add(adVarChar, static_cast<long>(text.size()), Variant(text));
    Add(adLongVarChar, 1, Variant(longText)); // a size is a declaration and never cuts
    Add(adInteger, 4, Variant(-2147483647 - 1));
    Add(adNumeric, 8, Variant(maxCurrency));
    Add(adDBTimeStamp, 16, Variant(early));
    long n = 0;
    // An INSERT yields no rows, yet the caller still gets a record set object, in the closed
    // state.
    auto none = command.Execute(&n);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(none->State(), adStateClosed);
    EXPECT_EQ(connection->LastInsertId(), 1);

    auto rs = connection->Execute("SELECT * FROM v");
    auto& f = rs->Fields();
    EXPECT_EQ(f["dbl"].Value().AsDouble(), 0.1 + 0.2);
    EXPECT_EQ(f["flag"].Value().AsInteger(), -1);
    EXPECT_EQ(f["name"].Value().AsString(), text);
    EXPECT_EQ(f["body"].Value().AsString(), longText);
    EXPECT_EQ(f["n"].Value().AsLong(), -2147483647 - 1);
    EXPECT_EQ(f["amount"].Value().AsDecimal().text, "922337203685477.5807");
    EXPECT_EQ(f["stamp"].Value().AsDate(), early);

    // The parameter list stays readable for a report after the command ran.
    ASSERT_EQ(command.Parameters().Count(), 7);
    EXPECT_EQ(command.Parameters()[0].Name(), "?");
    EXPECT_EQ(command.Parameters()[2].Value().AsString(), text);
    EXPECT_EQ(command.Parameters()[5].Value().AsCurrency(), maxCurrency);
}

// Null has to stay Null for each column type that gets one here, while an empty string must arrive
// as a text of length zero and not as Null.
TEST_F(CommandTest, NullsNegativeCurrencyAndEmptyText) {
    command.CommandText("INSERT INTO v (dbl, name, n, amount, stamp, body) VALUES (?, ?, ?, ?, ?, ?)");
    Add(adDouble, 8, Variant::Null());
    Add(adVarChar, 1, Variant(""));
    Add(adInteger, 4, Variant::Null());
    // The lowest 64-bit value has no positive counterpart, so formatting it by negating it first
    // would overflow; expected is -922337203685477.5808.
    Add(adNumeric, 8, Variant(Currency::FromScaled(-9223372036854775807LL - 1)));
    Add(adDBTimeStamp, 16, Variant::Null());
    Add(adLongVarChar, 1, Variant::Null());
    command.Execute();
    auto rs = connection->Execute("SELECT * FROM v");
    EXPECT_TRUE(rs->Fields()["dbl"].Value().IsNull());
    EXPECT_EQ(rs->Fields()["name"].Value().AsString(), "");
    EXPECT_TRUE(rs->Fields()["n"].Value().IsNull());
    EXPECT_EQ(rs->Fields()["amount"].Value().AsDecimal().text, "-922337203685477.5808");
    EXPECT_TRUE(rs->Fields()["stamp"].Value().IsNull());
    EXPECT_TRUE(rs->Fields()["body"].Value().IsNull());
}

TEST_F(CommandTest, WholeNumbersAndExactAmountsKeepEveryDigit) {
    // Past 2^53 a whole number no longer fits a double; amounts given as Currency, Decimal or
    // text reach a DECIMAL column digit for digit.
    connection->Execute("CREATE TABLE big (b BIGINT, a DECIMAL(19,4), c DECIMAL(19,4), d DECIMAL(19,4))");
    command.CommandText("INSERT INTO big VALUES (?, ?, ?, ?)");
    // This is 2^53 + 1; on its way through a double it would come out as 9007199254740992.
    Add(adBigInt, 8, Variant(9007199254740993LL));
    Add(adNumeric, 8, Variant("922337203685477.5807"));
    Add(adNumeric, 8, Variant(Decimal{"12345678901234.5678"}));
    Add(adNumeric, 8, Variant(0.1 + 0.2)); // a Double carries its 15 significant digits
    command.Execute();
    auto rs = connection->Execute("SELECT * FROM big");
    EXPECT_EQ(rs->Fields()["b"].Value().AsLongLong(), 9007199254740993LL);
    EXPECT_EQ(rs->Fields()["a"].Value().AsDecimal().text, "922337203685477.5807");
    EXPECT_EQ(rs->Fields()["c"].Value().AsDecimal().text, "12345678901234.5678");
    EXPECT_EQ(rs->Fields()["d"].Value().AsDecimal().text, "0.3000");
}

TEST_F(CommandTest, ReturnsRowsOrTheMatchedCount) {
    connection->Execute("INSERT INTO v (name, n) VALUES ('a', 1), ('b', 2), ('c', 2)");
    // The quoted question mark is plain text, so one parameter is enough; rows b and c match.
    command.CommandText("SELECT name FROM v WHERE n = ? AND name <> '?' ORDER BY name");
    Add(adInteger, 4, Variant(2));
    long n = 0;
    auto rs = command.Execute(&n);
    EXPECT_EQ(n, 2);
    ASSERT_EQ(rs->RecordCount(), 2);
    EXPECT_EQ(rs->Fields()["name"].Value().AsString(), "b");

    Command update;
    update.ActiveConnection(connection);
    update.CommandText("UPDATE v SET n = ? WHERE name = ?");
    update.Parameters().Append(update.CreateParameter("?", adInteger, adParamInput, 4, Variant(1)));
    update.Parameters().Append(update.CreateParameter("?", adVarChar, adParamInput, 1, Variant("a")));
    update.Execute(&n);
    EXPECT_EQ(n, 1); // matched, though nothing changed
}

// A wrong number of parameters raises, whether too few or too many, and the same command runs once
// its list fits the text.
TEST_F(CommandTest, MismatchedMarkersAndMissingConnectionRaise) {
    command.CommandText("SELECT ? + ?");
    Add(adInteger, 4, Variant(1));
    EXPECT_EQ(ErrorNumberOf([&] { command.Execute(); }), AdoError::MissingParameters);
    Add(adInteger, 4, Variant(2));
    Add(adInteger, 4, Variant(3));
    EXPECT_EQ(ErrorNumberOf([&] { command.Execute(); }), 3001);
    // Positions count from zero, so this drops the third parameter and leaves 1 + 2.
    command.Parameters().Delete(2);
    EXPECT_EQ(FieldValue::ToText(command.Execute()->Fields()[0].Value()), "3");

    Command bad;
    bad.CommandText("SELECT ?");
    bad.Parameters().Append(bad.CreateParameter("?", adInteger, adParamInput, 4, Variant("not a number")));
    // Without a connection this error comes first; the unusable value is only reported once there
    // is one.
    EXPECT_EQ(ErrorNumberOf([&] { bad.Execute(); }), 3709);
    bad.ActiveConnection(connection);
    EXPECT_EQ(ErrorNumberOf([&] { bad.Execute(); }), 3001);

    command.CommandText("SELECT * FROM missing_table WHERE id = ?");
    // One parameter must go to fit the single marker, otherwise the count would raise before the
    // server could report the unknown table.
    command.Parameters().Delete(1);
    EXPECT_EQ(ErrorNumberOf([&] { command.Execute(); }), 1146);
}

} // namespace
} // namespace wq::platform

namespace wq::platform {
namespace {

TEST_F(CommandTest, MarkersInTextsNamesAndCommentsStayAndValuesBecomeLiterals) {
    // Each text has exactly one real marker, which becomes 5. Other question marks sit in a quoted
    // text, a quoted name or a comment and stay as they are, also after a doubled quote or a quote
    // escaped by a backslash, neither of which ends the text.
    const struct {
        const char* text;
        const char* bound;
    } markers[] = {
        {"SELECT ?", "SELECT 5"},
        {"SELECT '?', ?", "SELECT '?', 5"},
        {"SELECT 'it''s ?', ?", "SELECT 'it''s ?', 5"},
        {"SELECT 'a\\'?', ?", "SELECT 'a\\'?', 5"},
        {"SELECT \"?\", `a?b`, ?", "SELECT \"?\", `a?b`, 5"},
        {"SELECT ? -- ?\n", "SELECT 5 -- ?\n"},
        {"SELECT /* ? */ ? # ?", "SELECT /* ? */ 5 # ?"},
    };
    for (const auto& m : markers) {
        Command c;
        c.CommandText(m.text);
        c.Parameters().Append(c.CreateParameter("?", adInteger, adParamInput, 4, Variant(5)));
        EXPECT_EQ(c.BoundText(*connection), m.bound) << m.text;
    }
    // The parameter's type decides the form of the literal: 42 bound as text is quoted, and a Date
    // bound as adDBDate loses its time. A whole Double is written 1e0, since MySQL would read a
    // bare 1 as an integer. Under adNumeric a Currency drops trailing zeros, while a Decimal keeps
    // the digits it was given.
    const struct {
        DataTypeEnum type;
        Variant value;
        const char* literal;
    } values[] = {
        {adDouble, Variant(1.0), "1e0"},
        {adDouble, Variant(-2.5), "-2.5"},
        {adTinyInt, Variant(true), "-1"},
        {adTinyInt, Variant(false), "0"},
        {adInteger, Variant(2.5), "2"}, // whole numbers round half to even
        {adNumeric, Variant(Currency::FromScaled(-1000)), "-0.1"},
        {adNumeric, Variant(Decimal{"12.3400"}), "12.3400"},
        {adDBTimeStamp, Variant(Date::FromParts(1000, 1, 1, 6, 0, 0)), "'1000-01-01 06:00:00'"},
        {adDBDate, Variant(Date::FromParts(2024, 2, 29, 13, 0, 0)), "'2024-02-29'"},
        {adVarBinary, Variant(Bytes{0x00, 0xAB}), "X'00AB'"},
        {adVarChar, Variant("x'); DROP TABLE v; --"), "'x\\'); DROP TABLE v; --'"},
        {adLongVarChar, Variant(42), "'42'"},
        {adVarChar, Variant::Null(), "NULL"},
    };
    for (const auto& v : values) {
        Command c;
        c.CommandText("?");
        // Size is 1 for every row, even for longer texts, which must still come out whole.
        c.Parameters().Append(c.CreateParameter("?", v.type, adParamInput, 1, v.value));
        EXPECT_EQ(c.BoundText(*connection), v.literal) << v.literal;
    }
}

// Year 100 must become 0100 to keep the four-digit form, dateOnly leaves the time off, and OLE day
// 0 is 1899-12-30.
TEST(SqlDateTime, EveryPartZeroPaddedInPlace) {
    struct Case {
        Date date;
        bool dateOnly;
        const char* text;
    } cases[] = {
        {Date::FromParts(2027, 1, 1, 0, 0, 0), false, "2027-01-01 00:00:00"},
        {Date::FromParts(1999, 12, 31, 23, 59, 59), false, "1999-12-31 23:59:59"},
        {Date::FromParts(100, 2, 3, 4, 5, 6), false, "0100-02-03 04:05:06"},
        {Date::FromParts(9999, 12, 31, 23, 59, 59), false, "9999-12-31 23:59:59"},
        {Date::FromParts(2024, 2, 29, 13, 7, 0), true, "2024-02-29"},
        {Date::FromOle(0), false, "1899-12-30 00:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FieldValue::SqlDateTime(c.date, c.dateOnly), c.text);
    }
}

} // namespace
} // namespace wq::platform
