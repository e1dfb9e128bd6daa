/*
 * Pins down how numbers become text and text becomes numbers, mostly through tables of cases run
 * against a fresh Utilities object. The formatting tests cover US and Dutch marks, the parsing
 * tests cover invariant text with a point and optional thousands commas, and the later tests read
 * amounts and other cells out of a Recordset built in memory. Amounts are compared by their scaled
 * integer, in ten-thousandths, so that no floating point rounding can hide a difference. Where a
 * call should fail, ErrorNumberOf turns the failure into a number that can be compared.
 */
#include "core/common/Utilities.h"

#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "tests/support/ErrorNumberOf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace wq {
namespace {

using platform::Currency;
using platform::Variant;
using test::ErrorNumberOf;

// One FormatNumeric call and its result. A dps of zero or more fixes the number of decimals, -1
// keeps those the text has, and anything lower drops them.
struct FormatCase {
    const char* value;
    long dps;
    NumericFormatTypeEnum type;
    const char* expected;
};

// The type picks the marks and whether thousands are grouped, while dps alone decides the
// decimals. Extra digits are cut: "2.999" with two decimals stays at "2.99", and "0.5" with none
// gives "0".
TEST(UtilitiesNumbersTest, FormatNumericByDecimalsAndFormatType) {
    const FormatCase cases[] = {
        {"1234567.891", 2, NumericFormatUs, "1,234,567.89"},
        {"1234567.891", 2, NumericFormatDutch, "1.234.567,89"},
        {"1234567.891", 2, NumericFormatUsNoKs, "1234567.89"},
        {"1234567.891", 2, NumericFormatDutchNoKs, "1234567,89"},
        {"-1234", -1, NumericFormatUs, "-1,234"},
        {"-1234567.5", -1, NumericFormatDutch, "-1.234.567,5"},
        {"0.5", 0, NumericFormatUs, "0"},
        {"2.999", 2, NumericFormatUs, "2.99"},         // truncated, never rounded
        {"2.5", 3, NumericFormatUs, "2.500"},          // padded
        {"12.5", -2, NumericFormatUs, "12"},           // below -1: no decimals
        {"007.5", -1, NumericFormatUs, "7.5"},         // the integer part passes through a number
        {"1234,5", -1, NumericFormatUsNoKs, "1234.5"}, // any one non-digit is the decimal mark
        {"999", 0, NumericFormatUs, "999"},
        {"1000", 0, NumericFormatUs, "1,000"},
        {"abc", 2, NumericFormatUs, "0.00"}, // no match: zero with the decimals asked for
        {"1.2.3", -1, NumericFormatUs, "0"},
        {"", 2, NumericFormatUs, "0.00"},
        {".5", -1, NumericFormatUs, "0.5"},
        {"1234567890123456", 0, NumericFormatUs, "1,234,567,890,123,456"}, // never an exponent
    };
    Utilities u;
    for (const auto& c : cases)
        EXPECT_EQ(u.FormatNumeric(c.value, c.dps, c.type), c.expected) << c.value << " dps " << c.dps;
}

// Plain number text ("-?\d*(\.\d*)?", as the record sets write numbers) and the texts next to that form give the
// same parts whichever way they are read: signs and points without digits, leading zeros, the longest integer
// parts a Double holds exactly and those past them, and marks other than a point.
TEST(UtilitiesNumbersTest, PlainNumberTextAndItsNeighbours) {
    // One text with what four readers make of it, so that a change to one of them shows up beside
    // the others.
    struct Case {
        const char* value;
        const char* us;       // FormatNumeric, 2 decimals, US marks
        const char* dutchAll; // FormatUsNumericStr, all decimals, Dutch marks
        // Stricter than the formatters: "12." still formats as "12.00" but is no number here.
        bool isUsDbl;
        // Ten-thousandths, so "000123.4500" is 1234500. Text that fails the stricter form gives 0
        // and raises nothing; only a well formed number that is too large overflows.
        std::optional<std::int64_t> currencyScaled; // nothing: beyond Currency
    };
    // The formatters allow one non-digit of any kind as the decimal mark, which is why "--1" reads
    // as a minus, an empty integer part and the decimal 1, giving "-0.10". "1.5\n" has two such
    // marks and falls back to zero. In "1,234.5" the comma counts as a second mark for
    // FormatNumeric, whereas FormatUsNumericStr takes it as a thousands mark. Fifteen integer
    // digits still fit a Currency once multiplied by 10,000; the sixteen of "1234567890123456"
    // exceed the 64-bit range.
    const Case cases[] = {
        {"000123.4500", "123.45", "123,4500", true, 1234500},
        {"-0012.30", "-12.30", "-12,30", true, -123000},
        {"0.0", "0.00", "0,0", true, 0},
        {"0000", "0.00", "0", true, 0},
        {"-0", "-0.00", "-0", true, 0},
        {"12.", "12.00", "12", false, 0},
        {".", "0.00", "0", false, 0},
        {"-.", "-0.00", "-0", false, 0},
        {"123456789012345", "123,456,789,012,345.00", "123.456.789.012.345", true, 1234567890123450000},
        {"1234567890123456", "1,234,567,890,123,456.00", "1.234.567.890.123.456", true, std::nullopt},
        {"0001234567890123456", "1,234,567,890,123,456.00", "1.234.567.890.123.456", true, std::nullopt},
        {"1-5", "1.50", "1,5", false, 0},
        {"1\n5", "1.50", "1,5", false, 0},
        {"12\n", "12.00", "12", false, 0},
        {"1.5\n", "0.00", "0", false, 0},
        {"--1", "-0.10", "-0,1", false, 0},
        {"1..2", "0.00", "0", false, 0},
        {"12a", "12.00", "12", false, 0},
        {"1,234.5", "0.00", "1.234,5", true, 12345000},
    };
    Utilities u;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(u.FormatNumeric(c.value, 2, NumericFormatUs), c.us);
        EXPECT_EQ(u.FormatUsNumericStr(c.value, -1, NumericFormatDutch), c.dutchAll);
        EXPECT_EQ(u.IsUsDblStr(c.value), c.isUsDbl);
        // A missing amount means the call must raise, so the two outcomes need different checks.
        if (c.currencyScaled)
            EXPECT_EQ(u.GetCurrFromUsStr(c.value).scaled, *c.currencyScaled);
        else
            EXPECT_EQ(ErrorNumberOf([&] { u.GetCurrFromUsStr(c.value); }), ErrorNumber::Overflow);
    }
    // A number needs a digit on one side of the point.
    for (const char* value : {"", "-", ".5", "-.5", "7"})
        EXPECT_EQ(u.IsUsDblStr(value), std::string_view(value).find_first_of("0123456789") != std::string_view::npos)
            << value;
    // IsUsDblStr accepts "-.5" in the loop above, yet converting it raises. A true answer from
    // that test is therefore no promise that the conversion succeeds.
    EXPECT_EQ(ErrorNumberOf([&] { u.GetDblFromUsStr("-.5"); }), ErrorNumber::TypeMismatch);
    EXPECT_DOUBLE_EQ(u.GetDblFromUsStr("-0012.30"), -12.3);
}

TEST(UtilitiesNumbersTest, FormattersOfEachNumberKind) {
    Utilities u;
    EXPECT_EQ(u.FormatUsNumericStr("1,234,567.5", 1, NumericFormatDutch), "1.234.567,5");
    // Cut to two decimals; rounding would give 1,234.57.
    EXPECT_EQ(u.FormatDouble(1234.5678, 2, NumericFormatUs), "1,234.56");
    EXPECT_EQ(u.FormatDouble(-0.25, -1, NumericFormatDutchNoKs), "-0,25");
    EXPECT_EQ(u.FormatDouble(1e20, 2, NumericFormatUs), "0.00"); // exponent form fails the pattern
    EXPECT_EQ(u.FormatLong(-1234567, NumericFormatUs), "-1,234,567");
    EXPECT_EQ(u.FormatLong(1234567, NumericFormatDutchNoKs), "1234567");
    // 123450 ten-thousandths are 12.3450. Amounts are shown with two decimals and the rest is cut.
    EXPECT_EQ(u.FormatCurrency(Currency::FromScaled(123450), NumericFormatUs), "12.34");
    EXPECT_EQ(u.FormatCurrency(Currency::FromWhole(1234567), NumericFormatDutch), "1.234.567,00");
    EXPECT_EQ(u.GetUsDblStr(0.1), "0.1");
    EXPECT_EQ(u.GetUsDblStr(-1234567.25), "-1234567.25");
    EXPECT_EQ(u.GetUsCurrStr(Currency::FromWhole(5)), "5.00");
    EXPECT_EQ(u.GetUsCurrStr(Currency::FromScaled(12345000)), "1234.50");
    EXPECT_EQ(u.GetUsCurrStr(Currency::FromScaled(-1000)), "-0.10");
}

// Reads the same text as a Double and as a Currency. Text that is not a number gives zero from
// both, without an error.
TEST(UtilitiesNumbersTest, InvariantTextParsesBack) {
    struct Case {
        const char* text;
        double number;
        std::int64_t currencyScaled;
    };
    // "0.00005" is half a ten-thousandth and goes to the even 0, while "0.00015" is one and a half
    // and goes to the even 2. The long fraction 12.123456789... is 121234.56... ten-thousandths
    // and becomes 121235, so parsing rounds although formatting cuts.
    const Case cases[] = {
        {"1,234.5", 1234.5, 12345000},
        {"abc", 0, 0},
        {"", 0, 0},
        {"-0.25", -0.25, -2500},
        {"-1.25", -1.25, -12500},
        {"42", 42, 420000},
        {"0.00005", 0.00005, 0},
        {"0.00015", 0.00015, 2}, // Currency rounds half to even
        {"1.5e3", 0, 0},         // no exponents in invariant text
        {"12.123456789012345678901", 12.123456789012345678901, 121235},
    };
    Utilities u;
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(u.GetDblFromUsStr(c.text), c.number) << c.text;
        EXPECT_EQ(u.GetCurrFromUsStr(c.text).scaled, c.currencyScaled) << c.text;
    }
    // A sign without digits is a conversion error, as is an integer part beyond Currency.
    EXPECT_EQ(ErrorNumberOf([&] { u.GetDblFromUsStr("-"); }), ErrorNumber::TypeMismatch);
    // ".5" with a sign but no integer digit raises for amounts just as it does for doubles.
    EXPECT_EQ(ErrorNumberOf([&] { u.GetCurrFromUsStr("-.5"); }), ErrorNumber::TypeMismatch);
    EXPECT_EQ(ErrorNumberOf([&] { u.GetCurrFromUsStr("1000000000000000000"); }), ErrorNumber::Overflow);
}

// IntegerValue hands back its second argument when the text is no Long, and 0 when that argument
// is left out. Spaces around the number are accepted.
TEST(UtilitiesNumbersTest, TextTestsNeverRaise) {
    Utilities u;
    EXPECT_EQ(u.IntegerValue("12x", 7), 7);
    EXPECT_EQ(u.IntegerValue("12"), 12);
    EXPECT_EQ(u.IntegerValue(" -3 "), -3);
    EXPECT_EQ(u.IntegerValue("99999999999", 1), 1); // overflow is no Long
    EXPECT_EQ(u.IntegerValue(""), 0);
    // The largest 32-bit value passes and the next one fails, so a Long here is 32 bits wide.
    EXPECT_TRUE(u.IsLongStr("2147483647"));
    EXPECT_FALSE(u.IsLongStr("2147483648"));
    EXPECT_TRUE(u.IsBoolStr("true"));
    EXPECT_TRUE(u.IsBoolStr("0"));
    EXPECT_FALSE(u.IsBoolStr("yes"));
    EXPECT_TRUE(u.IsCurrencyStr("12.3456"));
    EXPECT_FALSE(u.IsCurrencyStr("1e30"));
    EXPECT_FALSE(u.IsCurrencyStr("x"));
}

TEST(UtilitiesNumbersTest, ByteSizesForDisplay) {
    Utilities u;
    // Units step by 1000, not 1024, and are cut rather than rounded: 999999 stays "999KB" and
    // 1999999 is "1.99MB". KB has no decimals, MB and GB have two.
    EXPECT_EQ(u.FormatDoubleRounded(999999, NumericFormatUs), "999KB");
    EXPECT_EQ(u.FormatDoubleRounded(1000000, NumericFormatUs), "1.00MB");
    EXPECT_EQ(u.FormatDoubleRounded(1999999, NumericFormatUs), "1.99MB");
    EXPECT_EQ(u.FormatDoubleRounded(2500000000.0, NumericFormatDutch), "2,50GB");
    EXPECT_EQ(u.FormatDoubleRounded(0, NumericFormatUs), "0KB");
    // A negative size has no display text, unlike zero, which is "0KB".
    EXPECT_EQ(u.FormatDoubleRounded(-1, NumericFormatUs), "");
}

// An amount's invariant text is written straight from its value, and the decimal text of an amount column read by
// hand: both must give what the general formatter and CCur give, at the edges of the range too.
TEST(UtilitiesNumbersTest, AmountTextAgreesWithTheGeneralFormatter) {
    using namespace platform;
    Utilities u;
    // Values around one cent (100) show whether the cut goes toward zero on both sides. INT64_MIN
    // is there because its positive counterpart does not fit in 64 bits, so code that simply
    // negates the value would break on it.
    const std::int64_t scaled[] = {0,         1,        49,      50,        99,
                                   100,       -1,       -50,     -99,       -100,
                                   -10000,    12345678, -999999, 100000000, 1234567890123456789LL,
                                   INT64_MAX, INT64_MIN};
    for (const std::int64_t s : scaled) {
        SCOPED_TRACE(s);
        EXPECT_EQ(u.GetUsCurrStr(Currency::FromScaled(s)),
                  u.FormatCurrency(Currency::FromScaled(s), NumericFormatUsNoKs));
    }
    // Mixes plain decimals, more than four decimals, the largest Currency and text that is no
    // plain number, since the hand-written reader must agree with CCur on failures as well as on
    // values.
    const char* texts[] = {"12.5000",
                           "-0.0001",
                           "0",
                           "-0",
                           "00012.34",
                           "7",
                           "12.34567",
                           "0.00005",
                           "-12.99",
                           "99999999999999.9999",
                           "-99999999999999.9999",
                           "922337203685477.5807",
                           "1e3",
                           "12.",
                           ".5",
                           "-",
                           "abc",
                           " 5",
                           ""};
    // Amount columns hold Decimal cells as the server sends them, whatever their text.
    Recordset rs;
    rs.Fields().Append("n", adNumeric);
    rs.Open();
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // Decimal keeps the text as given, so odd forms such as "12." reach the reader unchanged.
        // The added record becomes the current one, which is why the cell can be read at once.
        rs.AddNew({Variant(Decimal{text})});
        const Variant& value = rs.Fields()["n"].Value();
        std::string expected;
        // When CCur raises, expected stays empty. The checks below then demand the same error
        // number and an equally empty result, so failing texts need no branch of their own.
        const long error = ErrorNumberOf([&] { expected = u.GetUsCurrStr(CCur(value)); });
        std::string got;
        EXPECT_EQ(ErrorNumberOf([&] { got = u.GetUnformattedRsFieldStr(rs.Fields()["n"]); }), error);
        EXPECT_EQ(got, expected);
    }
}

// One column of each type, read once with values and once without.
TEST(UtilitiesNumbersTest, RecordFieldsAsInvariantText) {
    using namespace platform;
    Recordset rs;
    rs.Fields().Append("d", adDouble);
    rs.Fields().Append("c", adCurrency);
    rs.Fields().Append("n", adNumeric);
    rs.Fields().Append("t", adDBTimeStamp);
    rs.Fields().Append("b", adBoolean);
    rs.Fields().Append("ti", adTinyInt);
    rs.Fields().Append("s", adVarChar, 20);
    rs.Fields().Append("i", adInteger);
    rs.Open();
    // Values follow the order in which the fields were appended. The tiny integer is given 2 on
    // purpose: it reads back as "1", so such a column is treated as a yes/no flag.
    rs.AddNew({Variant(1234.5), Variant(Currency::FromScaled(12345)), Variant("7.1"),
               Variant(Date::FromParts(2010, 5, 6, 7, 8, 9)), Variant(true), Variant(std::int16_t{2}), Variant("a,b"),
               Variant(1234567)});
    // Adds a second record with no values, for the empty checks at the end.
    rs.AddNew();

    Utilities u;
    // Reads whichever record is current at the time of the call, so moving rs changes what it
    // returns.
    auto text = [&](const char* name) { return u.GetUnformattedRsFieldStr(rs.Fields()[name]); };
    // AddNew left the empty record current, so go back to the filled one first.
    rs.MoveFirst();
    EXPECT_EQ(text("d"), "1234.5");
    EXPECT_EQ(text("c"), "1.23"); // two decimals, truncated
    EXPECT_EQ(text("n"), "7.10");
    EXPECT_EQ(text("t"), "2010-05-06 07:08:09");
    EXPECT_EQ(text("b"), "1");
    EXPECT_EQ(text("ti"), "1");
    EXPECT_EQ(text("s"), "a,b");
    EXPECT_EQ(text("i"), "1234567");
    rs.MoveNext();
    // A cell without a value gives empty text, not "0", "Null" or an error.
    for (const char* name : {"d", "c", "t", "b", "s"})
        EXPECT_EQ(text(name), "") << name;
}

} // namespace
} // namespace wq
