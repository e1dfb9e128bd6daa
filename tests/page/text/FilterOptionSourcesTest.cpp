// The option sources of record-link inputs on the real server: a query source pages through its query (65 records in
// pages of 30, exactly 30 without an empty page, every record in one page for a page size of 0), both sources keep
// only the selected values of their own target, search texts narrow them through the built escaping, and the level
// record parses and refuses selections.

#include "tests/page/text/RecordLinkFixture.h"

#include "page/text/FilterOptionSources.h"
#include "tests/support/HostileValues.h"
#include "tests/support/StatementLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::page::test {
namespace {

using ::testing::ElementsAreArray;

// Drives option sources made by a request's formatter against the fixture's records and compares
// what they yield, as value and text pairs, with lists built from the same records. A source is
// configured first with a page size, a selection or a search text, then read from opening to
// closing by one shared helper, and it can be reconfigured and read again. The paging test also
// counts the statements sent while reading. The last test needs no request: it sets values on a
// level record directly.
class FilterOptionSourcesTest : public RecordLinkFixtureTest {
protected:
    struct Option {
        std::string value, text;
        bool operator==(const Option&) const = default;
    };
    // Values and texts are copied out in the order the source delivers them, so comparisons with
    // the result also check the order. The source is opened and closed inside, which lets a test
    // call this repeatedly on one source with new criteria in between.
    static std::vector<Option> ReadAll(IFilterOptionSource& source) {
        std::vector<Option> options;
        source.OpenSource();
        while (!source.Eof()) {
            options.push_back({source.Value(), source.Text()});
            source.MoveNext();
            // Ends the loop at 1001 options, so a source that never reports its end fails the
            // comparison instead of hanging the run.
            if (options.size() > 1000) {
                break;
            }
        }
        source.CloseSource();
        return options;
    }
    // Builds the options for the zero-based range from (inclusive) to (exclusive), cut off at the
    // end of the records. The number in the text is the index plus one: index 4 with prefix "Item"
    // and width 2 gives "Item 05".
    static std::vector<Option> Expected(long form, const std::vector<long>& records, const char* prefix, int width,
                                        std::size_t from = 0, std::size_t to = SIZE_MAX) {
        std::vector<Option> options;
        for (std::size_t i = from; i < records.size() && i < to; ++i) {
            options.push_back({V(form, records[i]), Numbered(prefix, static_cast<int>(i + 1), width)});
        }
        return options;
    }
    // The statements that read a page of the form's records.
    static std::size_t PageReads(wq::test::StatementLog& log, long form) {
        std::size_t n = 0;
        for (const std::string& statement : log.Containing("form_" + N(form))) {
            // Statements containing COUNT( are left out, so that counting the records does not
            // pass for reading a page.
            if (statement.find("LIMIT") != std::string::npos && statement.find("COUNT(") == std::string::npos) {
                ++n;
            }
        }
        return n;
    }
};

TEST_F(FilterOptionSourcesTest, AQuerySourceReadsItsQueryPageByPage) {
    struct Case {
        const char* what;
        long field;
        long pageSize;
        long form;
        const std::vector<long>* records;
        const char* prefix;
        std::size_t pages;
    };
    // The pages column is the expected number of page reads: 65 records at 30 a page need 3, and
    // 30 records need 1, because a further read would only find an empty page.
    const Case cases[] = {
        {"65 records in pages of 30: 30, 30 and 5", visitPick, 30, items, &itemRecords, "Item", 3},
        {"exactly 30 records: one page and no empty second one", visitBox, 30, boxes, &boxRecords, "Box", 1},
        {"a page size of 0 reads every record as one page", visitPick, 0, items, &itemRecords, "Item", 1},
        {"a negative page size too", visitPick, -5, items, &itemRecords, "Item", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Request request;
        auto source = request.Formatter().CreateQueryFilterOptionSource(request.Field(c.field), nullptr);
        source->PageSize(c.pageSize);
        EXPECT_EQ(source->GetRecordCount(), static_cast<long>(c.records->size()));
        wq::test::StatementLog log(Admin());
        const std::vector<Option> options = ReadAll(*source);
        EXPECT_THAT(options, ElementsAreArray(Expected(c.form, *c.records, c.prefix, 2)));
        // Page reads are recognised by their LIMIT, so the number is compared for positive page
        // sizes only; the rows with 0 and -5 are checked by their options alone.
        if (c.pageSize > 0) {
            EXPECT_EQ(PageReads(log, c.form), c.pages);
        }
        source->ShutDown();
        EXPECT_FALSE(request.visit->IsShutDown()) << wq::test::SiteDatabaseFixture::ErrorReports();
    }
}

TEST_F(FilterOptionSourcesTest, AQuerySourceKeepsTheSelectedValuesOrTheSearchTextWhicheverCameLast) {
    Request request;
    auto source = request.Formatter().CreateQueryFilterOptionSource(request.Field(visitPick), nullptr);
    const std::string a = V(items, itemRecords[4]), b = V(items, itemRecords[5]), c = V(items, itemRecords[40]);
    // The selection is given as c, a, a tag, b with uneven blanks. The tag belongs to another form
    // and is dropped without making the call return false, and the options come back in the order
    // of the source, not of the selection.
    EXPECT_TRUE(source->SetSelectedRecordIds(c + ", " + a + "," + V(tags, tagRecords[0]) + "," + b));
    EXPECT_THAT(ReadAll(*source),
                ElementsAreArray(std::vector<Option>{{a, "Item 05"}, {b, "Item 06"}, {c, "Item 41"}}));
    // the search text replaces the selection
    source->SearchCriteria("Item 1");
    EXPECT_EQ(source->SearchCriteria(), "Item 1");
    // Indexes 9 to 18 are "Item 10" to "Item 19". "Item 01" does not match because of its leading
    // zero.
    EXPECT_THAT(ReadAll(*source), ElementsAreArray(Expected(items, itemRecords, "Item", 2, 9, 19)));
    // no value of the pattern: no criteria at all, every record again
    EXPECT_FALSE(source->SetSelectedRecordIds("x_1, 12_-1, 99999999999_1, "));
    // The full 65 records also show that a refused selection clears the earlier search text; had
    // it stayed, ten would be left.
    EXPECT_EQ(ReadAll(*source).size(), itemRecords.size());
    source->ShutDown();
    EXPECT_FALSE(request.visit->IsShutDown()) << wq::test::SiteDatabaseFixture::ErrorReports();
}

TEST_F(FilterOptionSourcesTest, AFormSourceKeepsOnlyValuesOfItsTargetForm) {
    const std::string five = V(tags, tagRecords[4]), nine = V(tags, tagRecords[8]);
    const std::string other = V(towns, townRecords[6]);
    struct Case {
        const char* what;
        std::string ids;
        bool applied;
        std::vector<Option> options;
    };
    // Where applied is false the expected list is the whole form, so a refused selection means no
    // restriction rather than an empty list. Putting "1" before the value turns an id such as 12_5
    // into 112_5, which still contains the wanted value as a substring but must not count as it.
    const Case cases[] = {
        {"values of the target among another form's",
         five + ", " + other + "," + nine,
         true,
         {{five, "Tag 05"}, {nine, "Tag 09"}}},
        {"another form's value alone", other, false, Expected(tags, tagRecords, "Tag", 2)},
        {"the target's id inside a longer form id", "1" + five, false, Expected(tags, tagRecords, "Tag", 2)},
        {"hostile text", "'" + five + "' OR 1=1", false, Expected(tags, tagRecords, "Tag", 2)},
        {"empty", "", false, Expected(tags, tagRecords, "Tag", 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Request request;
        // The two zeros name no field and no record of a level above, so all 12 tags are
        // available.
        auto source = request.Formatter().CreateFormFilterOptionSource(request.Field(visitTag), nullptr, 0, 0);
        EXPECT_EQ(source->GetRecordCount(), 12);
        EXPECT_EQ(source->SetSelectedRecordIds(c.ids), c.applied);
        EXPECT_THAT(ReadAll(*source), ElementsAreArray(c.options));
        source->ShutDown();
        EXPECT_FALSE(request.visit->IsShutDown()) << wq::test::SiteDatabaseFixture::ErrorReports();
    }
}

TEST_F(FilterOptionSourcesTest, AFormSourceCountsAndListsTheRecordsOfTheLevelAbove) {
    Request request;
    // region 1 holds the towns n with n mod 4 = 1: 75 of them
    auto source = request.Formatter().CreateFormFilterOptionSource(request.Field(visitTown), nullptr, townRegion,
                                                                   regionRecords[1]);
    EXPECT_EQ(source->GetRecordCount(), 75);
    source->SearchCriteria("Town 00");
    EXPECT_EQ(source->GetRecordCount(), 75) << "the search text does not enter the count";
    // "Town 00" fits towns 001 to 009, and of these only 1, 5 and 9 leave a remainder of 1 when
    // divided by 4.
    EXPECT_THAT(ReadAll(*source), ElementsAreArray(std::vector<Option>{{V(towns, townRecords[0]), "Town 001"},
                                                                       {V(towns, townRecords[4]), "Town 005"},
                                                                       {V(towns, townRecords[8]), "Town 009"}}));
    source->PageSize(2);
    // For a form source the page size caps the whole list: two of the three matches are read and
    // no second page follows, unlike with a query source.
    EXPECT_EQ(ReadAll(*source).size(), 2u);
    source->ShutDown();
    EXPECT_FALSE(request.visit->IsShutDown()) << wq::test::SiteDatabaseFixture::ErrorReports();
}

TEST_F(FilterOptionSourcesTest, HostileSearchTextsReachTheServerOnlyEscaped) {
    for (const std::string& text : wq::test::HostileValues()) {
        SCOPED_TRACE(text);
        Request request;
        auto form = request.Formatter().CreateFormFilterOptionSource(request.Field(visitTag), nullptr, 0, 0);
        form->SearchCriteria(text);
        const auto formOptions = ReadAll(*form);
        auto query = request.Formatter().CreateQueryFilterOptionSource(request.Field(visitPick), nullptr);
        query->SearchCriteria(text);
        const auto queryOptions = ReadAll(*query);
        // "%" and "_" stand for themselves, which no record holds; the empty text matches every record
        const bool everything = text.empty();
        // If "%" reached the server as a wildcard, it would match every record and give 12 and 65
        // options here instead of none.
        EXPECT_EQ(formOptions.size(), everything ? tagRecords.size() : 0u);
        EXPECT_EQ(queryOptions.size(), everything ? itemRecords.size() : 0u);
        form->ShutDown();
        query->ShutDown();
        EXPECT_FALSE(request.visit->IsShutDown()) << wq::test::SiteDatabaseFixture::ErrorReports();
    }
}

TEST_F(FilterOptionSourcesTest, TheFirstSelectionComesFromThePagesRecordIdParameters) {
    struct Case {
        std::string query;
        std::string expected;
    };
    // The parameter holds bare record ids under the name of their form, while the result is a full
    // form_record value. "0_0" stands for no selection: no parameter, text that is no id, or ids
    // given for a form other than the source's.
    const Case cases[] = {
        {"form_" + N(items) + ".replyids=" + N(itemRecords[2]), V(items, itemRecords[2])},
        {"", "0_0"},
        {"form_" + N(items) + ".replyids=%27%20OR%201=1", "0_0"},
        {"form_" + N(tags) + ".replyids=" + N(tagRecords[2]), "0_0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        Request request(c.query);
        auto source = request.Formatter().CreateQueryFilterOptionSource(request.Field(visitPick), nullptr);
        EXPECT_EQ(request.Formatter().GetQueryFilterFirstSelection(*source), c.expected);
        // the criteria added to find it are gone again
        EXPECT_EQ(source->GetRecordCount(), static_cast<long>(itemRecords.size()));
        source->ShutDown();
        EXPECT_FALSE(request.visit->IsShutDown()) << wq::test::SiteDatabaseFixture::ErrorReports();
    }
    Request request;
    auto form = request.Formatter().CreateFormFilterOptionSource(request.Field(visitTag), nullptr, 0, 0);
    EXPECT_EQ(request.Formatter().GetQueryFilterFirstSelection(*form), "0_0") << "a form source selects nothing";
}

TEST(FilterLevel2Test, ASelectionParsesOnlyAsAValueOfTheLevelsForm) {
    struct Case {
        long formId;
        const char* value;
        long form, record;
        const char* back;
    };
    // A form id of 0 accepts a value of any form, otherwise the value's form must be the same. The
    // whole string has to fit, so a trailing blank or a second value refuses it. Record -1 is
    // allowed, while "12_0" keeps form 12 but reads back as empty text because its record is 0.
    const Case cases[] = {
        {12, "12_-1", 12, -1, "12_-1"}, {12, "13_4", 0, 0, ""},          {12, "12_5", 12, 5, "12_5"},
        {0, "13_4", 13, 4, "13_4"},     {12, "12_0", 12, 0, ""},         {12, "0_0", 0, 0, ""},
        {0, "12_5 ", 0, 0, ""},         {0, "12_5,12_6", 0, 0, ""},      {0, "12_--1", 0, 0, ""},
        {0, "-12_5", 0, 0, ""},         {0, "12_99999999999", 0, 0, ""}, {0, "", 0, 0, ""},
        {0, "'12_5'", 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        FilterLevel2 level;
        level.FormId(c.formId);
        // With form id 0 this value is accepted first, so the refused rows after it prove that a
        // refusal resets the level to 0, 0 and empty text instead of keeping the previous
        // selection. The form id is set before it because parsing depends on it.
        level.SelectedValue("7_7");
        level.SelectedValue(c.value);
        EXPECT_EQ(level.SelectedFormId(), c.form);
        EXPECT_EQ(level.SelectedRecordId(), c.record);
        EXPECT_EQ(level.SelectedValue(), c.back);
    }
}

} // namespace
} // namespace wq::page::test
