/*
 * Pins down how Variant values turn into whole numbers, doubles, Currency, booleans, text, dates
 * and decimals, and how two of them compare. Most tests run a table of inputs and expected results
 * through one conversion and then check the error numbers of inputs it refuses. Three failures are
 * kept apart: Overflow for a readable value that is out of range, TypeMismatch for something that
 * cannot be read as the target type, and InvalidUseOfNull for Null. ErrorNumberOf returns 0 when
 * nothing was thrown.
 */
#include "platform/automation/Conversions.h"
#include "tests/support/ErrorNumberOf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace wq::platform;

namespace {

// Takes the raw count of ten-thousandths: Cur(25000) is 2.5 and Cur(1) is 0.0001.
Currency Cur(std::int64_t scaled) {
    return Currency::FromScaled(scaled);
}

using wq::test::ErrorNumberOf;

} // namespace

// An exact half goes to the even neighbour, so 2.5 gives 2 and 3.5 gives 4, while Cur(25001), or
// 2.5001, is past the half and gives 3. Text, Currency and Decimal follow the same rule.
TEST(Conversions, WholeNumbersRoundHalfToEven) {
    struct Case {
        Variant in;
        std::int32_t out;
    } cases[] = {
        {2.5, 2},
        {3.5, 4},
        {-2.5, -2},
        {-3.5, -4},
        {2.4999, 2},
        {Variant(Cur(25000)), 2},
        {Variant(Cur(35000)), 4},
        {Variant(Cur(-25000)), -2},
        {Variant(Cur(25001)), 3},
        {"2.5", 2},
        {" 3.5 ", 4},
        {"1,234", 1234},
        {"1e3", 1000},
        {true, -1},
        {Variant(), 0},
        {Variant(Decimal{"-7.5"}), -8},
        {2147483647.4, 2147483647},
        {Variant(std::int16_t{-5}), -5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CLng(c.in), c.out) << c.in.TypeName() << " " << CStr(c.in);
    EXPECT_EQ(CInt(32766.5), 32766);
    EXPECT_EQ(CInt(-32768.4), -32768);
}

TEST(Conversions, ErrorsOfWholeNumbers) {
    // The range applies to the rounded value: 2147483647.5 is a tie whose even neighbour is
    // 2147483648, one more than 32 bits can hold, whereas 2147483647.4 rounds down and fits.
    EXPECT_EQ(ErrorNumberOf([] { CLng(2147483647.5); }), wq::ErrorNumber::Overflow);
    EXPECT_EQ(ErrorNumberOf([] { CLng(-2147483648.6); }), wq::ErrorNumber::Overflow);
    EXPECT_EQ(ErrorNumberOf([] { CLng(Variant(3000000000LL)); }), wq::ErrorNumber::Overflow);
    EXPECT_EQ(ErrorNumberOf([] { CLng("99999999999"); }), wq::ErrorNumber::Overflow);
    EXPECT_EQ(ErrorNumberOf([] { CInt(32767.5); }), wq::ErrorNumber::Overflow);
    EXPECT_EQ(ErrorNumberOf([] { CInt(40000); }), wq::ErrorNumber::Overflow);
    EXPECT_EQ(ErrorNumberOf([] { CLng(std::numeric_limits<double>::infinity()); }), wq::ErrorNumber::Overflow);
    EXPECT_EQ(ErrorNumberOf([] { CLng("12abc"); }), wq::ErrorNumber::TypeMismatch);
    EXPECT_EQ(ErrorNumberOf([] { CLng(""); }), wq::ErrorNumber::TypeMismatch);
    EXPECT_EQ(ErrorNumberOf([] { CLng(Variant(Bytes{1})); }), wq::ErrorNumber::TypeMismatch);
    EXPECT_EQ(ErrorNumberOf([] { CLng(Variant::Null()); }), wq::ErrorNumber::InvalidUseOfNull);
    // A detour through double would round this value up to 2 to the power 63 and out of range.
    EXPECT_EQ(CLngLng(Variant(9223372036854775807LL)), INT64_MAX);
}

TEST(Conversions, CDblReadsInvariantText) {
    struct Case {
        const char* in;
        double out;
    } cases[] = {
        {"1.5", 1.5},    {"-0.25", -0.25}, {"1,234.5", 1234.5}, {"1.5E3", 1500.0}, {"2e-3", 0.002},
        {"  +7  ", 7.0}, {".5", 0.5},      {"5.", 5.0},         {"\t12\t", 12.0},  {"0", 0.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(CDbl(c.in), c.out) << c.in;
    EXPECT_DOUBLE_EQ(CDbl(Variant(Cur(123456))), 12.3456);
    EXPECT_DOUBLE_EQ(CDbl(true), -1.0);
    EXPECT_EQ(ErrorNumberOf([] { CDbl("1,5"); }), 0); // a thousands separator, not a decimal comma
    EXPECT_DOUBLE_EQ(CDbl("1,5"), 15.0);
    EXPECT_EQ(ErrorNumberOf([] { CDbl("1e999"); }), wq::ErrorNumber::Overflow);
    EXPECT_EQ(ErrorNumberOf([] { CDbl("1.5.2"); }), wq::ErrorNumber::TypeMismatch);
}

// The value is scaled by 10000 and rounded half to even: 1.23455 gives 12345.5 and so 12346,
// 1.23445 gives 12344.5 and so 12344. Neither is an exact double, yet both have to count as ties.
TEST(Conversions, CCurRoundsHalfToEvenToFourPlaces) {
    struct Case {
        Variant in;
        std::int64_t scaled;
    } cases[] = {
        {1.23455, 12346},
        {1.23445, 12344},
        {-1.23455, -12346},
        {0.1, 1000},
        {"12.345", 123450},
        {"0.00005", 0},
        {"0.00015", 2},
        {"922337203685477.5807", INT64_MAX},
        {"-922337203685477.5808", INT64_MIN},
        {Variant(Decimal{"12.34565"}), 123456},
        {7, 70000},
        {Variant(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CCur(c.in).scaled, c.scaled) << CStr(c.in);
    EXPECT_EQ(ErrorNumberOf([] { CCur("922337203685477.5808"); }), wq::ErrorNumber::Overflow);
    EXPECT_EQ(ErrorNumberOf([] { CCur(1e16); }), wq::ErrorNumber::Overflow);
    EXPECT_EQ(ErrorNumberOf([] { CCur("x"); }), wq::ErrorNumber::TypeMismatch);
}

// A nonzero value is true without being rounded to a whole number first, so 0.1 and Cur(1) are
// true. Text may be True or False in any case, or a number, with spaces around it.
TEST(Conversions, CBool) {
    struct Case {
        Variant in;
        bool out;
    } cases[] = {
        {0, false},       {-1, true},       {2, true},    {0.1, true},    {0.0, false},       {"True", true},
        {"false", false}, {" TRUE ", true}, {"0", false}, {"-3.5", true}, {Variant(), false}, {Variant(Cur(1)), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CBool(c.in), c.out) << CStr(c.in);
    EXPECT_EQ(ErrorNumberOf([] { CBool("yes"); }), wq::ErrorNumber::TypeMismatch);
    EXPECT_EQ(ErrorNumberOf([] { CBool(""); }), wq::ErrorNumber::TypeMismatch);
    EXPECT_EQ(ErrorNumberOf([] { CBool(Variant::Null()); }), wq::ErrorNumber::InvalidUseOfNull);
}

// Doubles show at most 15 significant digits, so 0.1 + 0.2 prints as 0.3. Size alone does not
// choose the form: 0.0001 stays plain, but the larger 1/300, which fills all 15 digits, gets an
// exponent. A float keeps its own precision: 0.1f widened to double would print as
// 0.100000001490116.
TEST(Conversions, CStrOfNumbers) {
    struct Case {
        Variant in;
        const char* out;
    } cases[] = {
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {0.1 + 0.2, "0.3"},
        {1e15, "1E+15"},
        {123456789012345.0, "123456789012345"},
        {1234567890123456.0, "1.23456789012346E+15"},
        {1e100, "1E+100"},
        {-1.5e-10, "-1.5E-10"},
        {0.0001, "0.0001"},
        {0.00001, "1E-05"},
        {1.0 / 300.0, "3.33333333333333E-03"},
        {-0.0, "0"},
        {100.0, "100"},
        {-12.5, "-12.5"},
        {1.5f, "1.5"},
        {0.1f, "0.1"},
        {Variant(Cur(123450)), "12.345"},
        {Variant(Cur(50000)), "5"},
        {Variant(Cur(-1000)), "-0.1"},
        {Variant(Cur(0)), "0"},
        {Variant(Currency::Max()), "922337203685477.5807"},
        {Variant(Currency::Min()), "-922337203685477.5808"},
        {true, "True"},
        {false, "False"},
        {Variant(std::int16_t{-3}), "-3"},
        {Variant(-9223372036854775807LL - 1), "-9223372036854775808"},
        {Variant(), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CStr(c.in), c.out) << c.in.TypeName();
    EXPECT_EQ(ErrorNumberOf([] { CStr(Variant::Null()); }), wq::ErrorNumber::InvalidUseOfNull);
}

// At midnight only the date is written, and on day zero, 1899-12-30, only the time, so day zero at
// midnight gives 00:00:00. Reading the text back has to yield the same Date.
TEST(Conversions, DateTextFormsRoundTrip) {
    struct Case {
        Date in;
        const char* out;
    } cases[] = {
        {Date::FromParts(2024, 3, 5), "2024-03-05"},
        {Date::FromParts(2024, 3, 5, 14, 30), "2024-03-05 14:30:00"},
        {Date::FromParts(1899, 12, 30, 9, 5, 7), "09:05:07"},
        {Date::FromOle(0.0), "00:00:00"},
        {Date::FromParts(1000, 1, 1), "1000-01-01"},
        {Date::FromParts(1000, 1, 1, 6), "1000-01-01 06:00:00"},
        {Date::FromParts(100, 1, 1), "0100-01-01"},
        {Date::FromParts(9999, 12, 31, 23, 59, 59), "9999-12-31 23:59:59"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CStr(Variant(c.in)), c.out);
        EXPECT_EQ(CDate(c.out), c.in) << c.out;
    }
}

// Slash dates are month first, so 3/5/2024 is the fifth of March. 12 AM is hour 0 and 12 PM hour
// 12, and a time alone lands on day zero, 1899-12-30.
TEST(Conversions, DateTextAcceptSet) {
    struct Case {
        const char* in;
        DateParts parts;
    } accepted[] = {
        {"2024-03-05", {2024, 3, 5}},
        {"2024-3-5 14:30", {2024, 3, 5, 14, 30}},
        {"1000-01-01 00:00:00", {1000, 1, 1}},
        {"3/5/2024", {2024, 3, 5}},
        {"03/05/2024 2:30:15 PM", {2024, 3, 5, 14, 30, 15}},
        {"3/5/2024 12:00 AM", {2024, 3, 5}},
        {"3/5/2024 12:10 pm", {2024, 3, 5, 12, 10}},
        {"5 Mar 2024", {2024, 3, 5}},
        {"5 march 2024 23:59:59", {2024, 3, 5, 23, 59, 59}},
        {"  29 FEB 2024  ", {2024, 2, 29}},
        {"14:30", {1899, 12, 30, 14, 30}},
        // Unpadded minutes and seconds, as date texts put together from numbers have them.
        {"2010-02-01 0:0:0", {2010, 2, 1}},
        {"2010-02-28 23:5:9", {2010, 2, 28, 23, 5, 9}},
        {"06 May 2010 10:20:30", {2010, 5, 6, 10, 20, 30}},
    };
    for (const auto& c : accepted) {
        EXPECT_TRUE(IsDate(c.in)) << c.in;
        EXPECT_EQ(CDate(c.in).Parts(), c.parts) << c.in;
    }
    // The month in 13/1/2024 is not swapped with the day, and two-digit years are refused. A bare
    // "12" is no date either, although CDate accepts numbers that are not text.
    const char* rejected[] = {
        "",
        "2024-03-05T10:20:30",
        "Thu, 06 May 2010 10:20:30 +0100",
        "2023-02-29",
        "13/1/2024",
        "1/1/24",
        "2024-03-05 24:00",
        "2024-03-05 10:60",
        "2024-03-05 13:00 PM",
        "5 Mrz 2024",
        "0099-12-31",
        "2024-03-05x",
        "nonsense",
        "12",
    };
    for (const char* text : rejected) {
        EXPECT_FALSE(IsDate(text)) << text;
        EXPECT_EQ(ErrorNumberOf([&] { CDate(text); }), wq::ErrorNumber::TypeMismatch) << text;
    }
    EXPECT_FALSE(IsDate(45000.0)); // a number is not a date for IsDate
    EXPECT_TRUE(IsDate(Variant(Date::FromOle(1.0))));
}

TEST(Conversions, CDateOfNumbers) {
    // The whole part picks the day and the fraction moves forward within it, even below zero:
    // -328716 is 1000-01-01 and .25 adds six hours.
    EXPECT_EQ(CDate(-328716.25).Parts(), (DateParts{1000, 1, 1, 6}));
    EXPECT_EQ(CDate(Variant(45000)).Parts(), (DateParts{2023, 3, 15}));
    EXPECT_EQ(ErrorNumberOf([] { CDate(3e6); }), wq::ErrorNumber::Overflow);
    EXPECT_EQ(ErrorNumberOf([] { CDate(-700000.0); }), wq::ErrorNumber::Overflow);
    EXPECT_EQ(ErrorNumberOf([] { CDate(Variant::Null()); }), wq::ErrorNumber::InvalidUseOfNull);
}

// A comma needs a digit on both sides: "1,234.5" passes, ",5" and "5," fail. Empty counts as
// numeric but empty text does not, and a Date is not numeric although it holds a number.
TEST(Conversions, IsNumeric) {
    struct Case {
        Variant in;
        bool out;
    } cases[] = {
        {Variant(), true},
        {"", false},
        {" 12 ", true},
        {"1,234.5", true},
        {"1e5", true},
        {"-1.5E-3", true},
        {"-.5", true},
        {"+5", true},
        {".", false},
        {"1.2.3", false},
        {"+", false},
        {"12abc", false},
        {"1e", false},
        {"$5", false},
        {"(5)", false},
        {"&H10", false},
        {",5", false},
        {"5,", false},
        {"1 2", false},
        {true, true},
        {3.5, true},
        {Variant(Cur(1)), true},
        {Variant::Null(), false},
        {Variant(Date::FromOle(1.0)), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsNumeric(c.in), c.out) << (c.in.IsString() ? c.in.AsString() : "");
}

// Decimal text from CDec has one plain form: no spare zeros, no exponent, no negative zero.
TEST(Conversions, DecimalIsExact) {
    EXPECT_EQ(CDec("0012.3400").text, "12.34");
    EXPECT_EQ(CDec("-0.000").text, "0");
    EXPECT_EQ(CDec("1.5e3").text, "1500");
    EXPECT_EQ(CDec(Variant(Cur(-1000))).text, "-0.1");
    EXPECT_EQ(DecimalToCurrency(Decimal{"922337203685477.5807"}), Currency::Max());
    EXPECT_EQ(ErrorNumberOf([] { DecimalToCurrency(Decimal{"922337203685478"}); }), wq::ErrorNumber::Overflow);
}

// Both orders of each pair are checked, so the sign has to flip with the operands.
// 9007199254740993 is 2 to the power 53 plus 1 and would equal its neighbour as a double. Raw date
// values are not enough before 1899-12-30: 06:00 on 1000-01-01 is -328716.25, below the
// -328716.125 of 03:00, yet it is later.
TEST(CompareVariants, Table) {
    struct Case {
        Variant a, b;
        int result;
        bool text = false;
    } cases[] = {
        {2, 10, -1},
        {Variant(std::int16_t{5}), 5.0, 0},
        {Variant(Cur(15000)), 1.5, 0},
        {Variant(Cur(15001)), Variant(Decimal{"1.5"}), 1},
        {Variant(9007199254740993LL), Variant(9007199254740992LL), 1},
        {true, 0, -1}, // True is -1
        {"10", 9, 1},  // numeric text compares as a number
        {"abc", 9, 1}, // other text sorts after numbers
        {"a", "B", 1},
        {"a", "B", -1, true},
        {"Äpfel", "äpfel", 0, true},
        {"Äpfel", "äpfel", -1},
        {Variant(), 0, 0},
        {Variant(), "", 0},
        {Variant(), "x", -1},
        {Variant(), Variant(), 0},
        {Variant::Null(), Variant::Null(), 0},
        {Variant::Null(), -1000, -1},
        {"", Variant::Null(), 1},
        {Variant(Date::FromParts(1000, 1, 1, 6)), Variant(Date::FromParts(1000, 1, 1, 3)), 1},
        {Variant(Date::FromParts(2024, 1, 2)), "2024-01-01 23:00", 1},
        {Variant(Date::FromOle(2.0)), 2.5, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompareVariants(c.a, c.b, c.text), c.result) << CStr(c.a.IsNull() ? Variant("Null") : c.a);
        EXPECT_EQ(CompareVariants(c.b, c.a, c.text), -c.result);
    }
    EXPECT_EQ(ErrorNumberOf([] { CompareVariants(Variant(ObjectPtr{}), 1); }), wq::ErrorNumber::TypeMismatch);
}
