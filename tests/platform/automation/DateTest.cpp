/*
 * Checks that Date turns calendar parts into an OLE day number and back, refuses parts outside the
 * calendar or its year range, and orders values by time rather than by raw number. One further
 * test pins the VarType that each way of building a Variant yields.
 */
#include "platform/automation/Date.h"
#include "platform/automation/Variant.h"

#include <gtest/gtest.h>

using namespace wq::platform;

TEST(OleDate, KnownValues) {
    struct Case {
        DateParts parts;
        double ole;
    } cases[] = {
        {{1899, 12, 30}, 0.0},     {{1900, 1, 1}, 2.0},           {{1899, 12, 29, 6, 0, 0}, -1.25},
        {{1000, 1, 1}, -328716.0}, {{1000, 1, 1, 6}, -328716.25}, {{2000, 1, 1, 12}, 36526.5},
        {{100, 1, 1}, MinOleDate}, {{9999, 12, 31}, 2958465.0},
    };
    for (const auto& c : cases) {
        // The whole part counts days from 1899-12-30 and the time of day is added away from zero.
        // So 06:00 on 1899-12-29 is day -1 with a quarter day, stored as -1.25 and not as -0.75.
        EXPECT_DOUBLE_EQ(Date::FromParts(c.parts).value, c.ole) << c.parts.year;
        EXPECT_EQ(Date::FromOle(c.ole).Parts(), c.parts) << c.ole;
    }
}

TEST(OleDate, RejectsOutOfRangeParts) {
    // 2023 is no leap year, year 99 lies just below the lowest year 100, and hour 24 is one past
    // 23.
    EXPECT_THROW(Date::FromParts(2023, 2, 29), wq::Error);
    EXPECT_THROW(Date::FromParts(99, 12, 31), wq::Error);
    EXPECT_THROW(Date::FromParts(2000, 1, 1, 24), wq::Error);
}

TEST(VariantKinds, ConstructionPicksTheKind) {
    EXPECT_EQ(Variant().Type(), VarType::Empty);
    EXPECT_EQ(Variant::Null().Type(), VarType::Null);
    EXPECT_EQ(Variant(true).Type(), VarType::Boolean);
    EXPECT_EQ(Variant(std::int16_t{3}).Type(), VarType::Integer);
    // The C++ type of the literal decides, not its size.
    EXPECT_EQ(Variant(3).Type(), VarType::Long);
    EXPECT_EQ(Variant(3LL).Type(), VarType::LongLong);
    EXPECT_EQ(Variant(1.5).Type(), VarType::Double);
    EXPECT_EQ(Variant("x").Type(), VarType::String);
    EXPECT_EQ(Variant(Currency::FromScaled(1)).Type(), VarType::Currency);
    EXPECT_THROW(Variant("x").AsLong(), wq::Error);
}

namespace {

TEST(DateOrder, ComparesInTimeOrderAlsoBefore1899) {
    using wq::platform::Date;
    const Date morning = Date::FromParts(1899, 12, 29, 6, 0, 0);  // -1.25
    const Date evening = Date::FromParts(1899, 12, 29, 18, 0, 0); // -1.75
    EXPECT_DOUBLE_EQ(morning.value, -1.25);
    EXPECT_DOUBLE_EQ(evening.value, -1.75);
    // As plain numbers -1.75 is less than -1.25, so comparing the raw values would put evening
    // first.
    EXPECT_LT(morning, evening);
    EXPECT_LT(evening, Date::FromParts(1899, 12, 30));
    EXPECT_LT(Date::FromParts(1000, 1, 1, 23, 0, 0), Date::FromParts(1000, 1, 2));
    EXPECT_LT(Date::FromParts(2026, 3, 4, 5, 0, 0), Date::FromParts(2026, 3, 4, 6, 0, 0));
    EXPECT_EQ(Date::FromParts(1899, 12, 29, 6, 0, 0), morning);
    EXPECT_GT(Date::FromParts(1900, 1, 1), evening);
}

} // namespace
