/*
 * Checks the SQL conditions that Utilities builds, first as exact text and then by what they
 * select on a real server. The text tests go from the small pieces, date masks and literals, up to
 * whole conditions on fields and on record links. The server tests put the same builders' output
 * into a WHERE clause and compare the ids that come back, which catches text that looks right but
 * means something else. Two rules run through both halves: an operator must be on the list for its
 * kind of condition, and without usable values the condition is an empty string that the caller
 * must leave out of its WHERE clause.
 */
#include "core/common/Common.h"
#include "core/common/Utilities.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "tests/platform/ado/ScratchDatabase.h"
#include "tests/support/ErrorNumberOf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wq {
namespace {

using platform::Variant;
using platform::VariantArray;
using test::ErrorNumberOf;

// A condition on one field: the field, kind, operator, values and mask, and what it gives (the
// SQL text, or the ids of the records it selects on the server).
struct FieldCase {
    const char* field;
    // Decides how each value is written and split, so the same text can give different SQL under
    // another kind.
    DataFeedPrimitiveType kind;
    const char* op;
    // Joined by OR or AND depending on the operator.
    VariantArray values;
    // Six 0/1 flags, year to second, that pick the date parts to compare; an empty mask compares
    // the whole value.
    const char* mask;
    const char* expected;
};

// Part numbers run from 1 for the year to 6 for the second, and a lone 0 stands for the whole
// date.
TEST(UtilitiesSqlTest, DatePartsOfAMask) {
    struct Case {
        DataFeedPrimitiveType kind;
        const char* mask;
        std::vector<long> parts;
    };
    // "1-1-0 1:0:1" sets year, month, hour and second and gives 1, 2, 4, 6. Setting all six flags
    // gives 0, the same as setting none, so a full comparison is made on the column itself. A flag
    // other than 0 or 1, a trailing space or a kind that is not a date also falls back to 0
    // without an error.
    const Case cases[] = {
        {DataFeedDatePrimitive, "1-0-0 0:0:0", {1}},          {DataFeedDatePrimitive, "0-1-0 0:0:0", {2}},
        {DataFeedDatePrimitive, "0-0-1 0:0:0", {3}},          {DataFeedDatePrimitive, "0-0-0 1:0:0", {4}},
        {DataFeedDatePrimitive, "0-0-0 0:1:0", {5}},          {DataFeedDatePrimitive, "0-0-0 0:0:1", {6}},
        {DataFeedDatePrimitive, "1-1-0 1:0:1", {1, 2, 4, 6}}, {DataFeedDatePrimitive, "1-1-1 1:1:1", {0}},
        {DataFeedDatePrimitive, "0-0-0 0:0:0", {0}},          {DataFeedDatePrimitive, "", {0}},
        {DataFeedDatePrimitive, "1-0-2 0:0:0", {0}},          {DataFeedDatePrimitive, "1-0-0 0:0:0 ", {0}},
        {DataFeedStringPrimitive, "1-0-0 0:0:0", {0}},
    };
    Utilities u;
    for (const auto& c : cases)
        EXPECT_EQ(u.GetDatePartList(c.kind, c.mask), c.parts) << c.kind << " " << c.mask;
}

// The literal is placed in the SQL as it is, so quoting depends wholly on this step.
TEST(UtilitiesSqlTest, LiteralsOfEachKind) {
    struct Case {
        DataFeedPrimitiveType kind;
        // Matters for dates only: 0 writes the full date and time, 1 to 6 write one part as a bare
        // number, and a part outside that range gives empty text.
        long part;
        Variant value;
        const char* literal;
    };
    const Variant date(platform::Date::FromParts(2010, 5, 6, 7, 8, 9));
    // Quotes and backslashes are doubled, as the server reads both specially inside a string; the
    // four backslashes in the source are two in the SQL. Thousands commas are dropped from
    // amounts. True is written as -1, the value the Boolean column must hold to match. A number is
    // written bare only when the whole text is one, so the leading space in " 42" is enough to
    // turn it into quoted text.
    const Case cases[] = {
        {DataFeedStringPrimitive, 0, Variant("it's"), "'it''s'"},
        {DataFeedStringPrimitive, 0, Variant("a\\b"), "'a\\\\b'"},
        {DataFeedStringPrimitive, 0, Variant("12"), "'12'"},
        {DataFeedDatePrimitive, 0, date, "'2010-05-06 07:08:09'"},
        {DataFeedDatePrimitive, 0, Variant("2010-05-06"), "'2010-05-06 00:00:00'"},
        {DataFeedDatePrimitive, 1, date, "2010"},
        {DataFeedDatePrimitive, 2, date, "5"},
        {DataFeedDatePrimitive, 3, date, "6"},
        {DataFeedDatePrimitive, 4, date, "7"},
        {DataFeedDatePrimitive, 5, date, "8"},
        {DataFeedDatePrimitive, 6, date, "9"},
        {DataFeedDatePrimitive, 7, date, ""},
        // a date part may be given as the whole number of that part
        {DataFeedDatePrimitive, 1, Variant("2010"), "2010"},
        {DataFeedDatePrimitive, 2, Variant(5), "5"},
        {DataFeedBooleanPrimitive, 0, Variant("True"), "-1"},
        {DataFeedBooleanPrimitive, 0, Variant(0), "0"},
        {DataFeedCurrencyPrimitive, 0, Variant("1,234.50"), "1234.50"},
        {DataFeedDoublePrimitive, 0, Variant(-0.5), "-0.5"},
        {DataFeedLongPrimitive, 0, Variant("42"), "42"},
        {DataFeedLongPrimitive, 0, Variant(" 42"), "' 42'"},
        // anything that is no plain number is written as a text literal, never as SQL
        {DataFeedLongPrimitive, 0, Variant("1 OR 1=1"), "'1 OR 1=1'"},
        {DataFeedDoublePrimitive, 0, Variant("1); DROP TABLE x; --"), "'1); DROP TABLE x; --'"},
        {DataFeedUnknownPrimitive, 0, Variant("0x41"), "'0x41'"},
        {DataFeedCurrencyPrimitive, 0, Variant("1e5"), "'1e5'"},
    };
    Utilities u;
    for (const auto& c : cases)
        EXPECT_EQ(u.FormatSqlConditionValue(c.kind, c.part, c.value), c.literal) << platform::CStr(c.value);
    // Dates do not fall back to quoted text as numbers do: what cannot be read as a date raises.
    EXPECT_EQ(ErrorNumberOf([&] { u.FormatSqlConditionValue(DataFeedDatePrimitive, 0, Variant("soon")); }),
              ErrorNumber::TypeMismatch);
    // A date part starting with digits is not enough; the whole text must be a number or a date.
    EXPECT_EQ(ErrorNumberOf([&] { u.FormatSqlConditionValue(DataFeedDatePrimitive, 1, Variant("2010 OR 1=1")); }),
              ErrorNumber::TypeMismatch);
}

// Each value gets its own parentheses, and one outer pair holds them all, so the result can be
// combined with other conditions without changing its meaning.
TEST(UtilitiesSqlTest, ConditionsOnOneField) {
    using Case = FieldCase;
    const Variant may6(platform::Date::FromParts(2010, 5, 6));
    // "<>" and "NOT LIKE" join their values with AND, since a record must differ from all of them;
    // the other operators join with OR. A comma separates values for the Long kind, so "1,2,3"
    // makes three tests, but for the Double kind it is a thousands mark and "1,000.5" stays one.
    // LIKE adds "%" on both sides of the value, whereas NOT LIKE leaves the value's own wildcards
    // in force. With a mask, each chosen part is compared on its own and the parts are joined with
    // AND, so ">" on hour, minute and second requires all three to be greater.
    const Case cases[] = {
        {"t.d", DataFeedDatePrimitive, "=", {Variant(2010)}, "1-0-0 0:0:0", "( ( YEAR(t.d) = 2010 ) )"},
        {"t.s", DataFeedStringPrimitive, "=", {Variant("a"), Variant("b")}, "", "( ( t.s = 'a' ) OR ( t.s = 'b' ) )"},
        {"f", DataFeedLongPrimitive, "<>", {Variant("1,2")}, "", "( ( f <> 1 ) AND ( f <> 2 ) )"},
        {"f", DataFeedLongPrimitive, "=", {Variant("1,2,3")}, "", "( ( f = 1 ) OR ( f = 2 ) OR ( f = 3 ) )"},
        {"f", DataFeedDatePrimitive, "=", {may6}, "1-1-1 1:1:1", "( ( f = '2010-05-06 00:00:00' ) )"},
        {"f", DataFeedDatePrimitive, "=", {may6}, "", "( ( f = '2010-05-06 00:00:00' ) )"},
        {"f", DataFeedStringPrimitive, "LIKE", {Variant("it's")}, "", "( ( f LIKE '%it''s%' ) )"},
        {"f", DataFeedStringPrimitive, "like", {Variant("x")}, "", "( ( f LIKE '%x%' ) )"},
        {"f",
         DataFeedStringPrimitive,
         "NOT LIKE",
         {Variant("a%"), Variant("b_")},
         "",
         "( ( f NOT LIKE 'a%' ) AND ( f NOT LIKE 'b_' ) )"},
        {"f", DataFeedStringPrimitive, "REGEXP", {Variant("^a'b")}, "", "( ( f REGEXP '^a''b' ) )"},
        {"f", DataFeedDoublePrimitive, ">=", {Variant("1,000.5")}, "", "( ( f >= 1000.5 ) )"},
        {"f", DataFeedBooleanPrimitive, "=", {Variant(true)}, "", "( ( f = -1 ) )"},
        {"f", DataFeedLongPrimitive, "<", {Variant("5,x")}, "", "( ( f < 5 ) OR ( f < 'x' ) )"},
        // one value compared by several date parts
        {"f",
         DataFeedDatePrimitive,
         "=",
         {may6},
         "1-1-1 0:0:0",
         "( ( YEAR(f) = 2010 AND MONTH(f) = 5 AND DAY(f) = 6 ) )"},
        {"f",
         DataFeedDatePrimitive,
         ">",
         {may6, Variant("2011-07-08 09:10:11")},
         "0-0-0 1:1:1",
         "( ( HOUR(f) > 0 AND MINUTE(f) > 0 AND SECOND(f) > 0 ) OR ( HOUR(f) > 9 AND MINUTE(f) > 10 AND SECOND(f) > "
         "11 ) )"},
        {"f", DataFeedDatePrimitive, "<=", {may6}, "0-1-1 0:0:0", "( ( MONTH(f) <= 5 AND DAY(f) <= 6 ) )"},
    };
    Utilities u;
    for (const auto& c : cases)
        EXPECT_EQ(u.BuildSqlCondition(c.field, c.kind, c.op, Variant(c.values), c.mask), c.expected) << c.op;
}

// An empty Variant, a single value that is not in an array and an empty array all give no
// condition. A caller with one value must still wrap it in an array.
TEST(UtilitiesSqlTest, NoValuesNoCondition) {
    Utilities u;
    EXPECT_EQ(u.BuildSqlCondition("f", DataFeedStringPrimitive, "=", Variant(), ""), "");
    EXPECT_EQ(u.BuildSqlCondition("f", DataFeedStringPrimitive, "=", Variant("a"), ""), "");
    EXPECT_EQ(u.BuildSqlCondition("f", DataFeedLongPrimitive, "=", Variant(VariantArray{}), ""), "");
}

TEST(UtilitiesSqlTest, OperatorsOutsideTheListAreRefused) {
    Utilities u;
    const Variant values(VariantArray{Variant("a")});
    // The operator goes into the SQL unquoted, so it is compared with a fixed list. Near matches
    // such as "!=" and "==" raise too, and so does the empty string.
    for (const char* op : {"= 1 OR 1 =", "OR", "; DROP TABLE x; --", "IS NOT", "!=", "==", "", "LIKE '%' OR", "RLIKE"})
        EXPECT_EQ(ErrorNumberOf([&] { u.BuildSqlCondition("f", DataFeedStringPrimitive, op, values, ""); }),
                  ErrorNumber::InvalidProcedureCall)
            << op;
    // Each kind of condition has its own list: LIKE is fine for a text field but is refused for a
    // record link.
    EXPECT_EQ(ErrorNumberOf([&] { u.BuildSingleLinkCondition("t", 4, 9, "LIKE", "1"); }),
              ErrorNumber::InvalidProcedureCall);
    EXPECT_EQ(ErrorNumberOf([&] { u.BuildMultiLinkCondition("t", 4, 9, "=1) OR (1", "1"); }),
              ErrorNumber::InvalidProcedureCall);
    EXPECT_EQ(ErrorNumberOf([&] { u.CombineConditions(DataFeedMultiRecordLinkPrimitive, "t", 4, "REGEXP", {"9:1"}); }),
              ErrorNumber::InvalidProcedureCall);
}

// A link field is stored as two columns, the record id and the form it belongs to, and both must
// be tested because record ids repeat between forms.
TEST(UtilitiesSqlTest, SingleLinkConditions) {
    Utilities u;
    EXPECT_EQ(u.BuildSingleLinkCondition("t", 4, 9, "=", "1, 2"),
              "(t.field_4_targetformid = 9 AND t.field_4 IN(1,2)) ");
    // The negation of "this form and one of these records" is "another form or none of these
    // records", hence OR.
    EXPECT_EQ(u.BuildSingleLinkCondition("t", 4, 9, "<>", "3"),
              "(t.field_4_targetformid <> 9 OR t.field_4 NOT IN(3)) ");
    // Each item of the list gives only its leading number, so "1) OR (1=1" becomes 1. An item such
    // as "x" has none and is dropped, and with no ids left there is no condition.
    EXPECT_EQ(u.BuildSingleLinkCondition("t", 4, 9, "=", "1) OR (1=1"),
              "(t.field_4_targetformid = 9 AND t.field_4 IN(1)) ");
    EXPECT_EQ(u.BuildSingleLinkCondition("t", 4, 9, "=", ""), "");
    EXPECT_EQ(u.BuildSingleLinkCondition("t", 4, 9, "=", "x"), "");
}

TEST(UtilitiesSqlTest, MultiLinkConditions) {
    Utilities u;
    // Links to several records are rows in formlink. This shared start ties the rows to one field
    // and, through t.replyid, to the record being tested in the outer query.
    const std::string sub = "SELECT srcrecordid FROM formlink WHERE formfieldid = 4 AND srcrecordid = t.replyid ";
    EXPECT_EQ(u.BuildMultiLinkCondition("t", 4, 9, "=", "1,2"),
              "EXISTS(" + sub + "AND objformid = 9 AND objrecordid IN(1,2)) ");
    // A target form of 0 means any form and leaves out the objformid test. "<>" becomes NOT
    // EXISTS, so a record without links matches as well.
    EXPECT_EQ(u.BuildMultiLinkCondition("t", 4, 0, "<>", "1,2"), "NOT EXISTS(" + sub + "AND objrecordid IN(1,2)) ");
    // With the last argument true every id must be linked. One row holds one id, so this takes an
    // EXISTS for each id; a single IN would accept any of them.
    EXPECT_EQ(u.BuildMultiLinkCondition("t", 4, 0, "=", "1,2", true),
              "(EXISTS(" + sub + "AND objrecordid IN(1)) AND EXISTS(" + sub + "AND objrecordid IN(2))) ");
    // Range operators: for any id the loosest bound, for all of them the strictest.
    EXPECT_EQ(u.BuildMultiLinkCondition("t", 4, 0, "<", "5,3,8"), "EXISTS(" + sub + "AND objrecordid < 8) ");
    EXPECT_EQ(u.BuildMultiLinkCondition("t", 4, 0, "<=", "5,3,8", true), "EXISTS(" + sub + "AND objrecordid <= 3) ");
    EXPECT_EQ(u.BuildMultiLinkCondition("t", 4, 0, ">", "5,3,8"), "EXISTS(" + sub + "AND objrecordid > 3) ");
    EXPECT_EQ(u.BuildMultiLinkCondition("t", 4, 0, ">=", "5,3,8", true), "EXISTS(" + sub + "AND objrecordid >= 8) ");
    EXPECT_EQ(u.BuildMultiLinkCondition("t", 4, 9, "=", " ,"), "");
}

// Each item is "form id:record ids". The items are joined with OR for "=" and with AND for "<>",
// in the same way as the values of a field condition.
TEST(UtilitiesSqlTest, CombinedLinkConditions) {
    Utilities u;
    EXPECT_EQ(u.CombineConditions(DataFeedSingleRecordLinkPrimitive, "t", 4, "=", {"9:1,2", "11:3"}),
              "((t.field_4_targetformid = 9 AND t.field_4 IN(1,2)) OR (t.field_4_targetformid = 11 AND t.field_4 "
              "IN(3)) )");
    // "11:" has no record ids and is skipped, so no stray AND is left behind.
    EXPECT_EQ(u.CombineConditions(DataFeedSingleRecordLinkPrimitive, "t", 4, "<>", {"9:1", "11:"}),
              "((t.field_4_targetformid <> 9 OR t.field_4 NOT IN(1)) )");
    EXPECT_EQ(u.CombineConditions(DataFeedMultiRecordLinkPrimitive, "t", 4, "<>", {"9:1", "0:2"}),
              "(NOT EXISTS(SELECT srcrecordid FROM formlink WHERE formfieldid = 4 AND srcrecordid = t.replyid AND "
              "objformid = 9 AND objrecordid IN(1)) AND NOT EXISTS(SELECT srcrecordid FROM formlink WHERE formfieldid "
              "= 4 AND srcrecordid = t.replyid AND objrecordid IN(2)) )");
    // With no usable item the outer parentheses are left out too, so the result is truly empty.
    EXPECT_EQ(u.CombineConditions(DataFeedSingleRecordLinkPrimitive, "t", 4, "=", {}), "");
    EXPECT_EQ(u.CombineConditions(DataFeedSingleRecordLinkPrimitive, "t", 4, "=", {"9:"}), "");
    // The form id of an item must be a number.
    EXPECT_EQ(
        ErrorNumberOf([&] { u.CombineConditions(DataFeedSingleRecordLinkPrimitive, "t", 4, "=", {"9 OR 1=1:1"}); }),
        ErrorNumber::TypeMismatch);
}

// The conditions run on the real server: each is valid SQL and selects the records it means.
class UtilitiesSqlOnServer : public test::ScratchDatabaseTest {
protected:
    // The connection is inherited, so the base set-up has to run before the tables are made.
    void SetUp() override {
        ScratchDatabaseTest::SetUp();
        // The column names replyid, field_4 and field_4_targetformid are the ones the builders
        // write for field 4, so they cannot be renamed here alone.
        connection->Execute("CREATE TABLE form_7 (replyid INT PRIMARY KEY, s VARCHAR(50), n INT, x DOUBLE, b TINYINT, "
                            "d DATETIME, field_4 INT, field_4_targetformid INT)");
        // Record 3 holds the same id as record 1 in field_4 but under form 12, which shows whether
        // the form is tested. Record 4 links to nothing.
        connection->Execute("INSERT INTO form_7 VALUES "
                            "(1, 'it''s', 1, 1.5, -1, '2010-05-06 07:08:09', 10, 9), "
                            "(2, 'a\\\\b', 2, 1000.5, 0, '2011-07-08 09:10:11', 11, 9), "
                            "(3, 'O''Neil', 3, -0.5, 0, '2010-12-31 23:59:59', 10, 12), "
                            "(4, 'plain', 4, 0, 0, '2012-01-01 00:00:00', 0, 0)");
        // Record links of field 5: 1 to records 100 and 101 of form 9, 2 to 102 of form 9, 3 to
        // 100 of form 12, 4 to none.
        connection->Execute("CREATE TABLE formlink (formfieldid INT, srcrecordid INT, objformid INT, objrecordid INT)");
        // The last row belongs to field 6. If the field test were lost, record 4 would start to
        // match conditions on field 5.
        connection->Execute("INSERT INTO formlink VALUES (5, 1, 9, 100), (5, 1, 9, 101), (5, 2, 9, 102), "
                            "(5, 3, 12, 100), (6, 4, 9, 100)");
    }

    // The ids of the records the condition selects, as "1,3".
    std::string Matching(const std::string& condition) {
        // The builders are given "t" as table name, which is the alias here. The fixed order lets
        // the ids be compared as one string.
        auto rs = connection->Execute("SELECT replyid FROM form_7 t WHERE " + condition + " ORDER BY replyid");
        std::string ids;
        for (; !rs->Eof(); rs->MoveNext())
            ids += (ids.empty() ? "" : ",") + platform::CStr(rs->Fields()["replyid"].Value());
        return ids;
    }

    Utilities u;
};

TEST_F(UtilitiesSqlOnServer, FieldConditionsSelectTheirRecords) {
    using Case = FieldCase;
    // Carries a time, so that the full comparison can equal record 1 exactly.
    const Variant may6(platform::Date::FromParts(2010, 5, 6, 7, 8, 9));
    // A date without a time means midnight: record 3 falls on 2010-12-31 at 23:59:59 and so is not
    // before "2010-12-31". The hour mask ignores the day, so hours 9 and 23 are both past 7 and
    // select records 2 and 3. "NOT LIKE" with "%'%" and "plain" removes 1, 3 and 4 and leaves only
    // the record with the backslash.
    const Case cases[] = {
        {"t.s", DataFeedStringPrimitive, "=", {Variant("it's"), Variant("a\\b")}, "", "1,2"},
        {"t.s", DataFeedStringPrimitive, "LIKE", {Variant("'s")}, "", "1"},
        {"t.s", DataFeedStringPrimitive, "NOT LIKE", {Variant("%'%"), Variant("plain")}, "", "2"},
        {"t.s", DataFeedStringPrimitive, "REGEXP", {Variant("^O'")}, "", "3"},
        {"t.n", DataFeedLongPrimitive, "<>", {Variant("1,2")}, "", "3,4"},
        {"t.n", DataFeedLongPrimitive, "=", {Variant("2,4")}, "", "2,4"},
        {"t.x", DataFeedDoublePrimitive, ">=", {Variant("1,000.5")}, "", "2"},
        {"t.x", DataFeedCurrencyPrimitive, "<", {Variant("0")}, "", "3"},
        {"t.b", DataFeedBooleanPrimitive, "=", {Variant(true)}, "", "1"},
        {"t.d", DataFeedDatePrimitive, "=", {Variant(2010)}, "1-0-0 0:0:0", "1,3"},
        {"t.d", DataFeedDatePrimitive, "=", {Variant("2011-07-08")}, "0-1-1 0:0:0", "2"},
        {"t.d", DataFeedDatePrimitive, "=", {may6}, "1-1-1 1:1:1", "1"},
        {"t.d", DataFeedDatePrimitive, "<", {Variant("2010-12-31")}, "", "1"},
        {"t.d", DataFeedDatePrimitive, ">", {may6}, "0-0-0 1:0:0", "2,3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Matching(u.BuildSqlCondition(c.field, c.kind, c.op, Variant(c.values), c.mask)), c.expected)
            << c.field << " " << c.op;
}

// A visitor's words match what was typed: "%", "_" and the backslash stand for themselves inside the LIKE test's
// own "contains" wildcards; a quote is a quote.
TEST_F(UtilitiesSqlOnServer, TypedWordsMatchThemselvesInALikeTest) {
    connection->Execute("CREATE TABLE words (replyid INT PRIMARY KEY, s VARCHAR(50))");
    // Some rows are there to be wrongly matched: "axb" would answer to "a_b", and "50 percent" to
    // "50%", if the wildcards were still active.
    connection->Execute("INSERT INTO words VALUES (1, 'under_score'), (2, 'fifty 50% off'), (3, '50 percent'), "
                        "(4, 'a_b'), (5, 'axb'), (6, 'back\\\\slash'), (7, 'O''Brien'), (8, 'plain')");
    // Does the same as the fixture's Matching, but on the words table.
    const auto matching = [&](const std::string& condition) {
        auto rs = connection->Execute("SELECT replyid FROM words t WHERE " + condition + " ORDER BY replyid");
        std::string ids;
        for (; !rs->Eof(); rs->MoveNext())
            ids += (ids.empty() ? "" : ",") + platform::CStr(rs->Fields()["replyid"].Value());
        return ids;
    };
    // Empty input selects every row, because the test shrinks to "%%". "%'" must find nothing: no
    // row has those two characters together, though as a wildcard it would match O'Brien.
    const struct {
        const char* typed;
        const char* expected;
    } cases[] = {
        {"_", "1,4"},  {"%", "2"}, {"50%", "2"}, {"a_b", "4"}, {"\\", "6"}, {"O'Brien", "7"}, {"", "1,2,3,4,5,6,7,8"},
        {"k\\s", "6"}, {"%'", ""},
    };
    for (const auto& c : cases) {
        const VariantArray values = {Variant(c.typed)};
        // The builder escapes the word itself, so callers pass it as typed.
        EXPECT_EQ(matching(u.BuildSqlCondition("t.s", DataFeedStringPrimitive, "LIKE", Variant(values), "")),
                  c.expected)
            << c.typed;
        // SqlLikeEscape has to deal with the quote as well as the wildcards, because its result is
        // set between quotes here with no further treatment.
        EXPECT_EQ(matching("t.s LIKE '%" + Common::SqlLikeEscape(c.typed) + "%'"), c.expected) << c.typed;
    }
}

TEST_F(UtilitiesSqlOnServer, LinkConditionsSelectTheirRecords) {
    // Record 3 also holds 10, but for form 12, so only record 1 matches.
    EXPECT_EQ(Matching(u.BuildSingleLinkCondition("t", 4, 9, "=", "10")), "1");
    // Record 4 has no link and still counts as different.
    EXPECT_EQ(Matching(u.BuildSingleLinkCondition("t", 4, 9, "<>", "10")), "2,3,4");
    EXPECT_EQ(Matching(u.CombineConditions(DataFeedSingleRecordLinkPrimitive, "t", 4, "=", {"9:11", "12:10"})), "2,3");

    struct Case {
        long targetFormId;
        const char* op;
        const char* ids;
        // Whether one record must satisfy the test for all the ids or for any of them.
        bool allOf;
        const char* matching;
    };
    // Records 1 and 2 each hold one of 100 and 102, so "any" finds both and "all" finds neither.
    // For "<" with 101 and 103, "any" uses the bound 103 and lets in record 2 with its link 102,
    // while "all" uses 101 and keeps it out. "<>" with 101 and 102 drops a record that has either
    // one, even when all ids are asked for.
    const Case cases[] = {
        {9, "=", "100", false, "1"},       {0, "=", "100", false, "1,3"}, {9, "=", "100,102", false, "1,2"},
        {9, "=", "100,101", true, "1"},    {9, "=", "100,102", true, ""}, {0, "<>", "100", false, "2,4"},
        {0, "<>", "101,102", true, "3,4"}, {0, "<", "101", false, "1,3"}, {0, "<", "101,103", false, "1,2,3"},
        {0, "<", "101,103", true, "1,3"},  {0, ">", "100", false, "1,2"}, {9, ">=", "100,102", true, "2"},
        {0, "<=", "100", false, "1,3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Matching(u.BuildMultiLinkCondition("t", 5, c.targetFormId, c.op, c.ids, c.allOf)), c.matching)
            << c.op << " " << c.ids << (c.allOf ? " all" : "");
    // Record 3 matches only through the second item, as its link to 100 is on form 12; record 1
    // links to 100 on form 9 and stays out.
    EXPECT_EQ(Matching(u.CombineConditions(DataFeedMultiRecordLinkPrimitive, "t", 5, "=", {"9:102", "12:100"})), "2,3");
}

} // namespace
} // namespace wq
