// Column value formatting and the calendar names of a query page, over a form with one field of each type:
// each type branch, the numeric formats 0 to 3, prefix and suffix with and without noAffixes, the text steps'
// order, values that do not convert raising 13; the page's names read once from the template's settings, and kept
// with the shared settings they came from no longer than those settings stand.

#include "tests/support/ErrorNumberOf.h"
#include "tests/support/QueryFixture.h"

#include "core/common/Common.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/queries/FormTemplateField.h"
#include "core/queries/QueryOutputPage.h"
#include "core/request/data/Generations.h"
#include "core/request/data/QueryCache.h"
#include "core/texts/DirectURLs.h"
#include "platform/scripting/Paths.h"
#include "tests/support/TestServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace wq::test {
namespace {

// The suite shares a single form and query, while the tests add columns of their own to that
// query, so columns and changed settings pile up from test to test. A test therefore finds its
// column by the id Column gave it, and takes the page after the column is there.
class ValueFormatTest : public QueryFixtureTest {
protected:
    // Whatever goes wrong is written to setUpFailure and not thrown out of the suite's set-up. A
    // failure already noted by the base ends the work here, before a visit is opened on a database
    // that may not be there.
    static void SetUpTestSuite() {
        QueryFixtureTest::SetUpTestSuite();
        if (!setUpFailure.empty())
            return;
        try {
            auto visit = QueryVisit();
            form = InsertForm(*visit, "Formats");
            // The type string is also the key in fields, so a test asks for its field by the type
            // alone.
            for (const char* type : {"text", "memo", "dhtml", "email", "float", "boolean", "date", "integer",
                                     "currency", "ddloption", "file"})
                fields[type] = AddField(*visit, form, type, type);
            // group and table are filled in by this call, and Column needs both, so the query has
            // to be made before any column.
            formatQuery = AddQuery(*visit, "Formats query", form, &group, &table);
            if (formatQuery < 1 || fields["ddloption"] < 1)
                setUpFailure = "the formats form was not made: " + SiteDatabaseFixture::ErrorReports();
        } catch (const std::exception& e) {
            setUpFailure = std::string("the formats form was not made: ") + e.what();
        }
    }
    // The ids are static and outlive the suite, so they are cleared before the base takes its own
    // things down.
    static void TearDownTestSuite() {
        form = formatQuery = group = table = 0;
        fields.clear();
        QueryFixtureTest::TearDownTestSuite();
    }
    // A query field over the form's field of the type, with its settings.
    static long Column(wq::Visit& visit, const char* type, const std::function<void(QueryMasterField&)>& set = {},
                       long subType = QuerySrcFieldSubType_Default) {
        // at() throws for a type SetUpTestSuite did not add, where operator[] would quietly pass
        // on the id 0. The sequence grows with every call, so two columns over the same field
        // still differ in their order number.
        return AddQueryField(visit, formatQuery, group, table, fields.at(type), type, ++sequence, set, subType);
    }
    // Two calls give two pages with names of their own: the calendar test holds an earlier page
    // beside a fresh one and sees different months in them.
    static std::shared_ptr<QueryOutputPage> Page(wq::Visit& visit) {
        return Templates(visit).GetFormTemplate(formatQuery)->GetOutputPage2();
    }

    static inline long form = 0, formatQuery = 0, group = 0, table = 0, sequence = 0;
    static inline std::map<std::string, long> fields;
};

TEST_F(ValueFormatTest, EachTypeFormatsByItsBranch) {
    auto visit = QueryVisit();
    struct Case {
        const char* type;
        const char* format;
        const char* value;
        const char* expected;
    };
    // With 1234.5 as currency, the empty format groups with a comma and gives 1,234.50, format 1
    // swaps the two signs, format 2 drops the grouping and format 3 also writes a decimal comma.
    // Currency is filled up to two decimals, while float keeps the three it was given. A ddloption
    // ignores its numeric format, so 1234.5 gains no second decimal, and a memo's markup comes out
    // unescaped. An empty date format writes the same as "d lm yyyy", and the time of day is
    // dropped.
    const Case cases[] = {
        {"currency", "", "1234.5", "1,234.50"},
        {"currency", "1", "1234.5", "1.234,50"},
        {"currency", "2", "1234.5", "1234.50"},
        {"currency", "3", "-1234.5", "-1234,50"},
        {"currency", "9", "1234.5", "1,234.50"}, // no such numeric form: the US one
        {"integer", "", "12345", "12,345"},
        {"integer", "1", "12345", "12.345"},
        {"integer", "2", "12345", "12345"},
        {"float", "", "1234.125", "1,234.125"},
        {"float", "3", "1234.125", "1234,125"},
        {"boolean", "", "-1", "Yes"},
        {"boolean", "", "True", "Yes"},
        {"boolean", "", "0", "No"},
        {"date", "d lm yyyy", "2024-03-05 14:07:09", "5 March 2024"},
        {"date", "ld sd sm", "2024-03-05", "Tuesday Tue Mar"},
        {"date", "", "2024-03-05", "5 March 2024"},
        {"ddloption", "2", "1234.5", "1234.5"},
        {"memo", "", "a <b>", "a <b>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " [" + c.format + "] " + c.value);
        // Both affixes are set on every column, so the same column shows the value with them and
        // without them.
        const long id = Column(*visit, c.type, [&](QueryMasterField& f) {
            f.FormatString(c.format);
            f.Prefix("<");
            f.Suffix(">");
        });
        auto page = Page(*visit);
        auto column = page->GetFirstTableGroupField(id);
        ASSERT_TRUE(column);
        // The last argument is noAffixes: true gives the bare value, false puts prefix and suffix
        // around it. The page's lookup by id further down has no such argument and includes them.
        EXPECT_EQ(column->FormatValue(*page, c.value, true), c.expected);
        EXPECT_EQ(column->FormatValue(*page, c.value, false), std::string("<") + c.expected + ">");
        EXPECT_EQ(page->FormatFieldValueById(id, c.value), std::string("<") + c.expected + ">");
    }
    // An id that is no column of the query gives an empty text and leaves the visit running; it is
    // not treated as an error.
    EXPECT_EQ(Page(*visit)->FormatFieldValueById(999999, "1"), "");
    EXPECT_FALSE(visit->IsShutDown());
}

// For a file size the format string is a number of decimals, not one of the numeric forms: "1"
// turns 1234.56 into 1,234.6, where form 1 would have swapped comma and point. An empty or
// non-numeric string counts as no decimals and gives 1,235. The value 0.125 is exact in binary, so
// 0.13 shows that a true half is rounded up and not to the even digit.
TEST_F(ValueFormatTest, AFileSizeIsRoundedToTheDecimalsOfItsFormatString) {
    auto visit = QueryVisit();
    struct Case {
        const char* format;
        const char* value;
        const char* expected;
    };
    const Case cases[] = {
        {"1", "1234.56", "1,234.6"}, {"", "1234.56", "1,235"}, {"2", "0.125", "0.13"}, {"x", "1234.56", "1,235"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // The sub type is what makes the difference: with it the column over a file field reports
        // the data type float, and so takes a numeric branch.
        const long id = Column(
            *visit, "file", [&](QueryMasterField& f) { f.FormatString(c.format); }, QuerySrcFieldSubType_FileSize);
        auto page = Page(*visit);
        auto column = page->GetFirstTableGroupField(id);
        ASSERT_TRUE(column);
        EXPECT_EQ(column->FormDataType(), "float");
        EXPECT_EQ(column->FormatValue(*page, c.value, true), c.expected);
    }
    EXPECT_FALSE(visit->IsShutDown());
}

// The same settings go on three text-like types, but character replacement and URL encoding act on
// the type text alone. The prefix is added for all three.
TEST_F(ValueFormatTest, TextIsCleanedThenEncodedAndOtherTextTypesKeepTheirValue) {
    auto visit = QueryVisit();
    auto set = [](QueryMasterField& f) {
        f.CharReplacement("-");
        f.UrlEncode(true);
        f.Prefix("P");
    };
    const long text = Column(*visit, "text", set);
    const long memo = Column(*visit, "memo", set);
    const long email = Column(*visit, "email", set);
    auto page = Page(*visit);
    const std::string value = "a b&c/d?é";
    const std::string cleaned = visit->DirectURLs()->CleanDirectUrl(value, "-", false);
    // If cleaning left this value as it was, the comparisons below could not tell whether the
    // cleaning step ran at all.
    ASSERT_NE(cleaned, value);
    EXPECT_EQ(page->FormatFieldValueById(text, value), "P" + Common::UrlEncode(cleaned));
    // Encoding first and cleaning afterwards gives another result for this value, so the
    // expectation above would fail if the two steps changed places.
    EXPECT_NE(Common::UrlEncode(cleaned), visit->DirectURLs()->CleanDirectUrl(Common::UrlEncode(value), "-", false));
    EXPECT_EQ(page->FormatFieldValueById(memo, value), "P" + value);
    EXPECT_EQ(page->FormatFieldValueById(email, value), "P" + value);
    // An empty value still takes its affixes.
    EXPECT_EQ(page->FormatFieldValueById(memo, ""), "P");
}

TEST_F(ValueFormatTest, AValueThatDoesNotConvertRaises13) {
    auto visit = QueryVisit();
    // The empty text is an error for currency and date, although a memo accepts it, and "1.2.3" is
    // refused as a whole, not read as far as 1.2. A boolean takes numbers and True, as the branch
    // test shows, but no other word.
    const std::pair<const char*, const char*> cases[] = {{"integer", "abc"},     {"currency", ""},
                                                         {"float", "1.2.3"},     {"date", ""},
                                                         {"date", "not a date"}, {"boolean", "maybe"}};
    for (const auto& [type, value] : cases) {
        SCOPED_TRACE(std::string(type) + " " + value);
        const long id = Column(*visit, type);
        auto page = Page(*visit);
        EXPECT_EQ(ErrorNumberOf([&] { page->FormatFieldValueById(id, value); }), 13);
    }
}

TEST_F(ValueFormatTest, CalendarNamesComeFromTheTemplatesSettingsOnceAPage) {
    auto visit = QueryVisit();
    auto page = Page(*visit);
    auto days = page->GetDayArr();
    // The first index picks the short names (0) or the long ones (1), the second counts from
    // Sunday or January as 0. So [0][2] is Tue and, for months, [1][2] is March.
    EXPECT_EQ(days[0][2], "Tue");
    EXPECT_EQ(days[1][0], "Sunday");
    // Changed after the page read them: the page keeps what it read, for months too; a new page reads the change.
    {
        // The change is made in a visit of its own, apart from the one that holds the page. The
        // number in a setting's name counts from 0 like the arrays, so 2LongMonth is March and
        // 2LongDay is Tuesday.
        auto other = QueryVisit();
        auto feature = other->Features()->GetFeature(formatQuery);
        feature->SetSetting("2LongMonth", "text", platform::Variant("Maart"));
        feature->SetSetting("2LongDay", "text", platform::Variant("dinsdag"));
        feature->UpdateSettings();
        feature->ShutDown();
        ASSERT_FALSE(other->IsShutDown());
    }
    // Before the change the page was asked for its days alone. That it still says March shows that
    // this first request read the month names along with them.
    EXPECT_EQ(page->GetMonthArr()[1][2], "March");
    EXPECT_EQ(page->GetMonthArr()[0][11], "Dec");
    auto fresh = Page(*visit);
    EXPECT_EQ(fresh->GetMonthArr()[1][2], "Maart");
    EXPECT_EQ(fresh->GetDayArr()[1][2], "dinsdag");
    // Dates of the page are written with its names.
    const long date = Column(*visit, "date", [](QueryMasterField& f) { f.FormatString("ld d lm"); });
    // 5 March 2024 is a Tuesday, so both changed names appear. They stay in the suite's query
    // after this test, which is why the next one starts by setting the names it relies on.
    EXPECT_EQ(Page(*visit)->FormatFieldValueById(date, "2024-03-05"), "dinsdag 5 Maart");
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(ValueFormatTest, ADateFormatReadsOnlyTheKindsOfNamesItWrites) {
    auto visit = QueryVisit();
    // A failed ASSERT inside this lambda leaves the lambda and not the test, so the test goes on
    // with whatever names are stored.
    auto set = [&](const char* name, const char* value) {
        auto other = QueryVisit();
        auto feature = other->Features()->GetFeature(formatQuery);
        feature->SetSetting(name, "text", platform::Variant(value));
        feature->UpdateSettings();
        feature->ShutDown();
        ASSERT_FALSE(other->IsShutDown());
    };
    set("2LongMonth", "March");
    set("2ShortDay", "Tue");
    // The three formats need different names: long months alone, short days with long months, and
    // none at all. Used in a chosen order on one page, they show when each kind is read.
    const long months = Column(*visit, "date", [](QueryMasterField& f) { f.FormatString("d lm"); });
    const long days = Column(*visit, "date", [](QueryMasterField& f) { f.FormatString("sd lm"); });
    const long numbers = Column(*visit, "date", [](QueryMasterField& f) { f.FormatString("dd/MM/yyyy"); });
    auto page = Page(*visit);
    // This format writes digits only and comes first, so the long months are read by the next line
    // and the short days are still unread when the names change.
    EXPECT_EQ(page->FormatFieldValueById(numbers, "2024-03-05"), "05/03/2024");
    EXPECT_EQ(page->FormatFieldValueById(months, "2024-03-05"), "5 March");
    // Changed after the long months were read: the page keeps those, and reads the short days on their first need.
    set("2LongMonth", "Maart");
    set("2ShortDay", "di");
    // One text mixes both states: the day was first needed after the change and reads di, while
    // the month was already held by the page and stays March.
    EXPECT_EQ(page->FormatFieldValueById(days, "2024-03-05"), "di March");
    EXPECT_EQ(page->GetDayArr()[0][2], "di");
    EXPECT_EQ(page->GetMonthArr()[1][2], "March");
    EXPECT_EQ(Page(*visit)->FormatFieldValueById(days, "2024-03-05"), "di Maart");
    set("2LongMonth", "March");
    set("2ShortDay", "Tue");
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(ValueFormatTest, KeptNamesGiveWayToChangedSettingsOfThisProgramAndAnother) {
    // With the query cache on and the generation folder watched, a page's names are those kept with the shared
    // settings they were read from; a name changed through the features of this program, or through DB in another
    // program of the installation, shows in the next page.
    const std::string folder = platform::Paths::WQPath() + "/cache/generation";
    std::filesystem::create_directories(folder);
    Generations::Instance().SetFolder(folder);
    ASSERT_TRUE(Generations::Instance().StartWatch());
    // Kept reads may live for 30 seconds, far beyond the 2 seconds this test waits at most. A
    // changed name that shows in time was therefore brought in by the change itself and not by the
    // old one running out.
    QueryCache::Instance().Configure(64 << 20, std::chrono::seconds(30));
    auto visit = QueryVisit();
    auto set = [&](const char* value) {
        auto other = QueryVisit();
        auto feature = other->Features()->GetFeature(formatQuery);
        feature->SetSetting("3LongMonth", "text", platform::Variant(value));
        feature->UpdateSettings();
        feature->ShutDown();
        ASSERT_FALSE(other->IsShutDown());
    };
    // A new page is taken on each call, so a name that stays the same between calls cannot come
    // from the page's own memory.
    auto shown = [&](long column) { return Page(*visit)->FormatFieldValueById(column, "2024-04-05"); };
    set("April");
    const long column = Column(*visit, "date", [](QueryMasterField& f) { f.FormatString("d lm"); });
    EXPECT_EQ(shown(column), "5 April");
    EXPECT_EQ(shown(column), "5 April"); // kept
    set("avril");
    EXPECT_EQ(shown(column), "5 avril");
    EXPECT_EQ(shown(column), "5 avril");
    // A separate process writes the setting straight to the table, past the features of this
    // program. With no feature code to do it, the statement itself keeps the row consistent:
    // textlen is 4 for the four characters of 'Apr.', and memo is emptied.
    const std::string elsewhere = std::string(WQ_DB_WRITE_PROGRAM) + " '" + BaseConnectionString() +
                                  "Database=" + Db() +
                                  ";' \"UPDATE setting s INNER JOIN override o ON o.overrideid = s.overrideid SET "
                                  "s.text = 'Apr.', s.textlen = 4, s.memo = NULL WHERE o.featureid = " +
                                  N(formatQuery) + " AND s.name = '3LongMonth';\"";
    // Without this check a program that failed to write would show up merely as a wait that ends
    // with the old name.
    ASSERT_EQ(std::system(elsewhere.c_str()), 0);
    std::string value;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // A change made in this program shows in the very next page, but one from another process has
    // to be noticed by the watch first. The loop asks about every 20 milliseconds, ends as soon as
    // the name is there, and leaves the last value for the check below.
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        value = shown(column);
    } while (value != "5 Apr." && std::chrono::steady_clock::now() < until);
    EXPECT_EQ(value, "5 Apr.");
    set("April");
    // Cache and generations are instances shared by the whole process, so what was switched on
    // above is undone for the tests that run afterwards.
    QueryCache::Instance().Configure(0, std::chrono::seconds(30));
    Generations::Instance().StopWatch();
    Generations::Instance().SetFolder("");
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::test
