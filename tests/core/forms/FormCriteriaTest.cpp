// Criteria of form records by field-type group: which operator and value make a criterion, the value as SQL (run by
// the server where it reaches SQL, refused with no SQL where it is not valid), the same test in memory (money beyond
// 32 bits, multi-form link lists, the current user), and relative dates per unit and at month ends.
#include "tests/core/forms/FormsFixture.h"

#include "core/users/User.h"
#include "tests/support/LocalTime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace wq::test {
namespace {

class FormCriteriaTest : public FormsTest {};

// Each group is tried with accepted and refused operators and values, because validity depends on
// all three together: an empty value is fine for memo and for CURRENTUSER but refused for integer
// and ddloption.
TEST_F(FormCriteriaTest, ValidCriteriaByGroup) {
    // Relative dates are counted from the present time, so the clock is held still for the whole
    // test and the object must outlive the loop.
    const FrozenClock clock(2024, 3, 10, 12, 0, 0);
    struct Case {
        // The operator is taken as one whole text: "<" and "<=" are operators, but "<,<=" is
        // refused and not split at the comma.
        const char *type, *op, *value;
        bool valid;
    };
    // Two dates fail for different reasons: 99999999999 days is an amount beyond 32 bits, while
    // 2000000000 fits but leads far past the year 9999. Relative dates also depend on case, so
    // "now minus 7 days" is refused. For a boolean -1 is refused as input, although the next test
    // shows that 1 is written to SQL as -1.
    const Case cases[] = {
        // numeric: a comparison operator and a number
        {"integer", "<", "5", true},
        {"float", ">=", "-1.5", true},
        {"currency", "=", "1,000", true},
        {"recordid", "<>", "abc", false},
        {"integer", "LIKE", "5", false},
        {"integer", "<,<=", "5", false},
        {"integer", "=", "", false},
        {"integer", "=", "&H1F", false},
        // boolean: "=" and a number above -1 and below 2
        {"boolean", "=", "1", true},
        {"boolean", "=", "0", true},
        {"boolean", "=", "-1", false},
        {"boolean", "=", "2", false},
        {"boolean", "<>", "1", false},
        {"boolean", "=", "yes", false},
        // text-like: LIKE, = or <> with any value
        {"text", "LIKE", "anything", true},
        {"memo", "=", "", true},
        {"creationip", "<>", "x", true},
        {"text", "<", "a", false},
        {"email", "CURRENTUSER", "", false},
        // date: a comparison operator and a date, or a relative date that expands
        {"date", ">=", "Now Minus 7 Days", true},
        {"date", ">=", "now minus 7 days", false},
        {"created", "<", "2024-03-05", true},
        {"updated", "=", "Now", true},
        {"date", "LIKE", "2024-03-05", false},
        {"date", "<", "Now Plus 99999999999 Days", false},
        {"date", "<", "Now Plus 2000000000 Days", false},
        {"date", "=", "yesterday", false},
        // link: = or <> and form_record
        {"formlink", "=", "12_345", true},
        {"formlink", "=", "345", false},
        {"multiformlink", "<>", "1_2", true},
        {"productfamily", "<", "1_2", false},
        {"formlink", "=", "12_", false},
        // option: = or <> and a number
        {"ddloption", "=", "3", true},
        {"radiooption", "<>", "3", true},
        {"ddloption", "=", "", false},
        {"ddloption", ">", "3", false},
        {"radiooption", "=", "x", false},
        // user: the current user with no value, = or <> with a number
        {"username", "CURRENTUSER", "", true},
        {"updatedby", "NOTCURRENTUSER", "", true},
        {"username", "CURRENTUSER", "5", false},
        {"username", "=", "5", true},
        {"username", "=", "bob", false},
        {"username", "<", "5", false},
        // other: never
        {"timespan", "=", "1", false},
        {"undefined", "=", "", false},
        {"itemtype", "=", "1", false},
        {"", "=", "1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.op + " " + c.value);
        // The check is static and gets no visit, so CURRENTUSER is judged by its form alone,
        // without there being a user.
        EXPECT_EQ(wqForms::IsValidCriteria(c.type, c.op, c.value), c.valid);
    }
}

// The SQL text is built from the value that was read, not passed through: "1,000" loses its comma,
// "1e3" becomes 1000 and "-2.50" becomes -2.5. Texts that cannot be read as a finite decimal
// number, such as "&H1F" or "1e999", are refused.
TEST_F(FormCriteriaTest, CriteriaValuesAsSqlAndTheRefusalsThatSendNone) {
    // With now at noon on 10 March 2024, "Now Minus 7 Days" has to give noon on 3 March.
    const FrozenClock clock(2024, 3, 10, 12, 0, 0);
    struct Case {
        const char *type, *value;
        std::optional<std::string> sql; // nothing: refused with 5
    };
    // Dates are written with a full time whatever form they came in: "2024-03-05" gets midnight
    // and 2:30 PM becomes 14:30:00. A day that does not exist, such as 30 February, is refused and
    // not moved into March.
    const Case cases[] = {
        {"integer", "1,000", "1000"},
        {"integer", " 5 ", "5"},
        {"float", "-2.50", "-2.5"},
        {"currency", "1e3", "1000"},
        {"recordid", "-7", "-7"},
        {"integer", "&H1F", std::nullopt},
        {"integer", "(5)", std::nullopt},
        {"integer", "", std::nullopt},
        {"integer", "1e999", std::nullopt},
        {"boolean", "1", "-1"},
        {"boolean", "0", "0"},
        {"boolean", "2", std::nullopt},
        {"text", "a", "'a'"},
        {"date", "Now Minus 7 Days", "'2024-03-03 12:00:00'"},
        {"date", "2024-03-05", "'2024-03-05 00:00:00'"},
        {"created", "3/5/2024 2:30 PM", "'2024-03-05 14:30:00'"},
        {"date", "Now Minus 7 days", std::nullopt},
        {"updated", "2024-02-30", std::nullopt},
        {"formlink", "12_345", "12_345"},
        {"formlink", "12-345", std::nullopt},
        {"multiformlink", "12_345", "NULL"},
        {"productfamily", "x", std::nullopt},
        {"ddloption", "4", "4"},
        {"ddloption", "", std::nullopt},
        {"username", "5", "5"},
        {"updatedby", "", std::nullopt},
        {"timespan", "1", std::nullopt},
        {"undefined", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.value);
        // An absent expectation means a refusal, which is different from the text "NULL": a valid
        // multi-form link returns that text without an error.
        if (c.sql) {
            EXPECT_EQ(wqForms::GetCriteriaValueSql(c.type, c.value), *c.sql);
        } else {
            // The result of the call is dropped, because only the number of the error it raises is
            // of interest.
            EXPECT_EQ(ErrorNumberOf([&] { wqForms::GetCriteriaValueSql(c.type, c.value); }), 5);
        }
    }
}

// Sends every value through each kind of conversion. Text may be anything and has to survive the
// trip to the server and back; the other groups have to turn it into a value of their own kind or
// raise error 5.
TEST_F(FormCriteriaTest, HostileValuesReachTheServerOnlyAsLiteralsOrNotAtAll) {
    // The text with a NUL inside is built with its length of 3, because a string made from the
    // bare pointer would end at the NUL and test just "a".
    const std::vector<std::string> hostile = {"'",
                                              "\"",
                                              "\\",
                                              "%",
                                              "_",
                                              "<",
                                              "</script>",
                                              "\r",
                                              "\n",
                                              "a'); DROP TABLE form; --",
                                              std::string("a\0b", 3),
                                              "123456789012345678901234567890",
                                              "-5",
                                              ""};
    for (const std::string& value : hostile) {
        SCOPED_TRACE(value);
        // A text-like value comes back from the server as it was.
        EXPECT_EQ(Admin().Scalar("SELECT " + wqForms::GetCriteriaValueSql("text", value)), value);
        // A number reaches SQL as the number's own text, anything else not at all.
        const bool number = value == "123456789012345678901234567890" || value == "-5";
        // Options and users are stored as ids, so they go by the same number rule as the integer
        // field.
        for (const char* type : {"integer", "ddloption", "username"}) {
            if (number) {
                const std::string sql = wqForms::GetCriteriaValueSql(type, value);
                // The server does the comparison, so the way the number is written does not
                // matter. The value of thirty digits is expected rounded to fifteen significant
                // ones: 1.23456789012345678... becomes 1.23456789012346E+29.
                EXPECT_EQ(Admin().Scalar("SELECT " + sql + " = " + (value == "-5" ? "-5" : "1.23456789012346E+29")),
                          "1");
            } else {
                EXPECT_EQ(ErrorNumberOf([&] { wqForms::GetCriteriaValueSql(type, value); }), 5) << type;
            }
        }
        // These groups refuse even the two numbers: neither is a date or a form_record pair, a
        // boolean takes 0 or 1, and a timespan takes no criterion at all.
        for (const char* type : {"date", "formlink", "multiformlink", "boolean", "timespan"}) {
            EXPECT_EQ(ErrorNumberOf([&] { wqForms::GetCriteriaValueSql(type, value); }), 5) << type;
            // The check and the conversion have to agree, so that a criterion refused by one is
            // not turned into SQL by the other.
            EXPECT_FALSE(wqForms::IsValidCriteria(type, "=", value)) << type;
        }
        // An unsuitable text gives an empty result here and not an error, unlike the conversion to
        // SQL.
        EXPECT_EQ(wqForms::ExpandRelativeDate(value), "");
    }
}

// Numeric equality goes by the texts and ordering by the numbers, so "10" is not equal to "10.0"
// and yet "<=" holds between them. For ordering, both sides are first rounded to whole numbers
// with halves going to the even one: 2.5 becomes 2 and is below 3, 3.5 becomes 4 and is above 3.
TEST_F(FormCriteriaTest, RecordValuesMatchInMemoryByGroup) {
    // The rows with "Now Minus 7 Days" compare with noon on 3 March, so 9 March matches ">=" and 1
    // March does not.
    const FrozenClock clock(2024, 3, 10, 12, 0, 0);
    struct Case {
        // The stored value stands before the operator and the criterion after it, so a row reads
        // as the comparison it makes.
        const char *type, *value, *op, *criteria;
        bool matches;
    };
    // A link list is compared item by item: "7" finds "13_7" by its record id but not "12_57", and
    // ".*" is plain text, not a pattern. "0" and "0_0" stand for the empty list. For a boolean,
    // "0" with "<>" and "0" matches because both sides are false and the operator is ignored.
    const Case cases[] = {
        // numeric: comparisons of whole numbers (half to even), = and <> of the texts
        {"integer", "10", "=", "10.0", false},
        {"integer", "10", "<=", "10.0", true},
        {"currency", "3000000000.00", ">", "2999999999", true},
        {"currency", "3000000000.00", "<", "2999999999", false},
        {"currency", "-3000000000", ">=", "-3000000000.4", true},
        {"integer", "2.5", "<", "3", true},
        {"integer", "3.5", ">", "3", true},
        {"integer", "2.5", ">=", "3", false},
        {"integer", "abc", "<", "3", false},
        {"integer", "5", "LIKE", "5", false},
        {"float", "7", "<>", "7", false},
        {"float", "7", "<>", "7.0", true},
        // boolean: the value read as a boolean against c = "1"; the operator does not count
        {"boolean", "-1", "=", "1", true},
        {"boolean", "0", "=", "1", false},
        {"boolean", "0", "<>", "0", true},
        {"boolean", "True", "=", "1", true},
        {"boolean", "maybe", "=", "1", false},
        // text-like: LIKE is case-sensitive containment
        {"text", "Hello", "LIKE", "hell", false},
        {"text", "Hello", "LIKE", "ell", true},
        {"memo", "Hello", "=", "Hello", true},
        {"text", "Hello", "<>", "hello", true},
        {"text", "a", "<", "b", false},
        // date: dates and relative dates
        {"date", "2024-03-05 10:00:00", "<", "2024-03-06", true},
        {"date", "2024-03-05", "=", "2024-03-05 00:00:00", true},
        {"created", "2024-03-09 12:00:00", ">=", "Now Minus 7 Days", true},
        {"created", "2024-03-01", ">=", "Now Minus 7 Days", false},
        {"date", "", "<", "2024-01-01", false},
        {"date", "2024-03-05", "LIKE", "2024", false},
        // option: exact texts
        {"ddloption", "3", "=", "3", true},
        {"ddloption", "3", "=", "03", false},
        {"radiooption", "3", "<>", "4", true},
        {"ddloption", "3", ">", "1", false},
        // multi-form links: the items of the list
        {"multiformlink", "12_5,13_7", "=", "7", true},
        {"multiformlink", "12_5,13_7", "=", "13_7", true},
        {"multiformlink", "12_5,13_7", "=", "0", false},
        {"multiformlink", "", "=", "0", true},
        {"multiformlink", "", "=", "0_0", true},
        {"multiformlink", "12_5", "<>", "0", true},
        {"multiformlink", "12_5, 13_7", "=", "13_7", true},
        {"multiformlink", "12_5,13_7", "<>", "8", true},
        {"productfamily", "12_5,13_7", "=", "3_7", false},
        {"multiformlink", "12_5,13_7", "=", ".*", false},
        {"multiformlink", "12_57", "=", "7", false},
        {"multiformlink", "12_5", "<", "7", false},
        // form link: the record id alone when c is a number
        {"formlink", "12_345", "=", "345", true},
        {"formlink", "12_345", "=", "12_345", true},
        {"formlink", "12_345", "<>", "345", false},
        {"formlink", "345", "=", "345", true},
        {"formlink", "12_345", "<", "400", false},
        // user: = and <> of the texts
        {"username", "5", "=", "5", true},
        {"updatedby", "5", "<>", "5", false},
        // other
        {"timespan", "1", "=", "1", false},
    };
    // Built without a visit, which is enough because no row here uses an operator for the current
    // user.
    wqForms forms;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.value + " " + c.op + " " + c.criteria);
        EXPECT_EQ(forms.ValueMatchesCriteria(c.type, c.value, c.op, c.criteria), c.matches);
    }
}

// The operators for the current user compare the stored value with the id of the visit's user, so
// this test needs a user in the database and a forms object that belongs to a visit.
TEST_F(FormCriteriaTest, TheCurrentUserIsTheVisitors) {
    // Emptied before the insert so that no earlier row can clash with the user id, and again at
    // the end so that the user does not stay behind.
    Admin().Exec("DELETE FROM " + Db() + ".security");
    Admin().Exec("INSERT INTO " + Db() + ".security(userid, username) VALUES(4242, 'alice')");
    auto visit = Visit();
    visit->SetCurrentUser2(4242, "192.0.2.1");
    // Stops here if the user was not taken over, since every expectation below depends on the id
    // being 4242.
    ASSERT_EQ(visit->CurrentUser()->UserId(), 4242);
    auto forms = Forms(*visit);
    struct Case {
        const char *value, *op;
        bool matches;
    };
    // The value is compared as a number, so "4242.0" is the current user. One that is no number,
    // such as the user's name or an empty text, matches neither operator; NOTCURRENTUSER is
    // therefore not simply the opposite of CURRENTUSER.
    const Case cases[] = {
        {"4242", "CURRENTUSER", true},      {"4242.0", "CURRENTUSER", true},   {"17", "CURRENTUSER", false},
        {"17", "NOTCURRENTUSER", true},     {"4242", "NOTCURRENTUSER", false}, {"alice", "CURRENTUSER", false},
        {"alice", "NOTCURRENTUSER", false}, {"", "NOTCURRENTUSER", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " " + c.op);
        EXPECT_EQ(forms->ValueMatchesCriteria("username", c.value, c.op, ""), c.matches);
    }
    Admin().Exec("DELETE FROM " + Db() + ".security");
}

// Months and years keep the day where they can and otherwise take the last day of the month: 31
// January plus one month is 29 February in 2024 and 28 February in 2023, and 29 February plus one
// year is 28 February.
TEST_F(FormCriteriaTest, RelativeDatesPerUnitAndAtMonthEnds) {
    struct Case {
        int year, month, day; // now, at 10:20:30
        const char* value;
        const char* expanded;
    };
    // The limits are tried from both sides. 2147483647 seconds is the largest signed 32-bit amount
    // and works, one more does not. 2024 plus 7975 years is 9999 and works, while 7976 would give
    // 10000 and minus 1025 would give 999. The unit must be plural and the amount a bare run of
    // digits, so "1 Day", "-1 Days" and "1.5 Days" expand to nothing.
    const Case cases[] = {
        {2024, 1, 31, "Now", "2024-01-31 10:20:30"},
        {2024, 1, 31, "Now Plus 30 Seconds", "2024-01-31 10:21:00"},
        {2024, 1, 31, "Now Minus 21 Minutes", "2024-01-31 09:59:30"},
        {2024, 1, 31, "Now Plus 14 Hours", "2024-02-01 00:20:30"},
        {2024, 1, 31, "Now Minus 31 Days", "2023-12-31 10:20:30"},
        {2024, 1, 31, "Now Plus 1 Months", "2024-02-29 10:20:30"},
        {2023, 1, 31, "Now Plus 1 Months", "2023-02-28 10:20:30"},
        {2024, 3, 31, "Now Minus 2 Months", "2024-01-31 10:20:30"},
        {2024, 5, 31, "Now Minus 1 Months", "2024-04-30 10:20:30"},
        {2024, 2, 29, "Now Plus 1 Years", "2025-02-28 10:20:30"},
        {2024, 1, 31, "Now Plus 0 Days", "2024-01-31 10:20:30"},
        {2024, 1, 31, "Now Plus 2147483647 Seconds", "2092-02-18 13:34:37"},
        {2024, 1, 31, "Now Plus 7975 Years", "9999-01-31 10:20:30"},
        // an amount beyond 32 bits, a result outside the years 1000 to 9999, and texts that are no relative date
        {2024, 1, 31, "Now Plus 2147483648 Seconds", ""},
        {2024, 1, 31, "Now Minus 1025 Years", ""},
        {2024, 1, 31, "Now Plus 7976 Years", ""},
        {2024, 1, 31, "Now Plus 99999999999999999999 Days", ""},
        {2024, 1, 31, "Yesterday", ""},
        {2024, 1, 31, "now", ""},
        {2024, 1, 31, "Now ", ""},
        {2024, 1, 31, "Now Plus 1 Day", ""},
        {2024, 1, 31, "Now Plus -1 Days", ""},
        {2024, 1, 31, "Now Plus 1.5 Days", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day) + " " +
                     c.value);
        // Made anew in every round and released at its end, so each row has its own present time.
        const FrozenClock clock(c.year, c.month, c.day, 10, 20, 30);
        EXPECT_EQ(wqForms::ExpandRelativeDate(c.value), c.expanded);
    }
    // The patterns, new objects on every call.
    EXPECT_NE(wqForms::GetRelativeDateRegExp(), wqForms::GetRelativeDateRegExp());
    EXPECT_TRUE(wqForms::GetRelativeDateRegExp()->Test("Now Minus 3 Hours"));
    // The pattern has to cover the whole text: a list of two links contains a valid one, and a
    // search for a part would accept it.
    EXPECT_FALSE(wqForms::GetLinkValueRegExp()->Test("12_34,5_6"));
    EXPECT_TRUE(wqForms::GetLinkValueRegExp()->Test("12_34"));
}

} // namespace
} // namespace wq::test
