// Result paging in both modes: a table of (matches, page size, start point, record id) giving the figures and the
// narrowed results statement the server receives (general log), the rows of the page, no matches, and page sizes
// above 100, 0 and negative.

#include "tests/support/SiteDatabaseFixture.h"
#include "tests/support/StatementLog.h"

#include "core/search/PagingInfo.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wq::test {
namespace {

// Checks the page figures, the ids returned and the SQL sent by PagingInfo against one table of 25
// consecutive ids. Because the ids start at 101, the match at position p is id 100 + p, which lets
// the tests derive the expected rows from the figures. The two table-driven tests configure a new
// paging object for each case, open a statement log, ask for the figures and then fetch the rows.
// The last test feeds the id list values that are not all whole numbers.
class PagingInfoTest : public SiteDatabaseTest {
protected:
    // This hides the base class's static function, so the base set-up has to be called here, and
    // first. The table goes into wq_91001, which must be the database that visits for SiteId()
    // read.
    static void SetUpTestSuite() {
        SiteDatabaseTest::SetUpTestSuite();
        std::string values;
        for (int id = 101; id <= 125; ++id) {
            // Builds "(101),(102),...,(125)", so that one INSERT fills the table.
            values += (values.empty() ? "(" : ",(") + std::to_string(id) + ")";
        }
        SiteDatabaseFixture::Admin().Exec(
            {"CREATE TABLE wq_91001.items (id INT PRIMARY KEY)", "INSERT INTO wq_91001.items VALUES " + values});
    }

    // Reads the recordset forward to its end, so a second call needs a new one. A null recordset
    // gives the same empty string as one without rows.
    static std::string Ids(const std::shared_ptr<platform::Recordset>& rs) {
        std::string ids;
        for (; rs && !rs->Eof(); rs->MoveNext()) {
            ids += (ids.empty() ? "" : ",") + platform::CStr(rs->Fields()["id"].Value());
        }
        return ids;
    }

    // "first-last page/pages size"
    static std::string Figures(PagingInfo& paging) {
        // "21-25 3/3 10 of 25" reads: rows 21 to 25, page 3 of 3, page size 10, 25 matches. C++
        // does not fix the order in which these getters are called, so the figures must not depend
        // on which is asked first.
        return std::to_string(paging.FirstResult()) + "-" + std::to_string(paging.LastResult()) + " " +
               std::to_string(paging.PageNumber()) + "/" + std::to_string(paging.TotalPages()) + " " +
               std::to_string(paging.PageSize()) + " of " + std::to_string(paging.TotalResults());
    }
};

// Both ends are included, and the format is that of Ids, so the two compare directly: Range(121,
// 123) gives "121,122,123".
std::string Range(int from, int to) {
    std::string ids;
    for (int id = from; id <= to; ++id) {
        ids += (ids.empty() ? "" : ",") + std::to_string(id);
    }
    return ids;
}

TEST_F(PagingInfoTest, IdListModeNarrowsTheResultsToThePage) {
    struct Case {
        int matches;
        long pageSize, startPoint, recordId;
        std::string figures;
        std::string inList; // what replaces the placeholder
    };
    // The start point counts from 0 while the figures count from 1: start 5 shows rows 6-15.
    // Record 117 is at offset 16, and 16 / 10 = 1 full page precedes it, so its page is 11-20
    // whatever the start point says. A size of 101, 0 or -5 gives 10, while 100 is still accepted.
    const std::vector<Case> cases = {
        {25, 10, 20, 0, "21-25 3/3 10 of 25", Range(121, 125)},
        {25, 10, 25, 0, "1-10 1/3 10 of 25", Range(101, 110)}, // beyond the end: the first page
        {25, 10, 30, 0, "1-10 1/3 10 of 25", Range(101, 110)},
        {25, 10, 5, 0, "6-15 1/3 10 of 25", Range(106, 115)},
        {25, 10, 0, 117, "11-20 2/3 10 of 25", Range(111, 120)}, // the page that holds record 117
        {25, 10, 20, 117, "11-20 2/3 10 of 25", Range(111, 120)},
        {25, 10, 20, 999, "21-25 3/3 10 of 25", Range(121, 125)}, // not among the matches: unchanged
        {25, 101, 0, 0, "1-10 1/3 10 of 25", Range(101, 110)},
        {25, 100, 0, 0, "1-25 1/1 100 of 25", Range(101, 125)},
        {25, 0, 0, 0, "1-10 1/3 10 of 25", Range(101, 110)},
        {25, -5, -3, 0, "1-10 1/3 10 of 25", Range(101, 110)},
        {20, 10, 10, 0, "11-20 2/2 10 of 20", Range(111, 120)},
        {1, 10, 0, 101, "1-1 1/1 10 of 1", "101"},
        {0, 10, 0, 0, "0-0 0/0 10 of 0", "0"},
        {0, 10, 0, 105, "0-0 0/0 10 of 0", "0"},
    };
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.matches) + " matches, size " + std::to_string(c.pageSize) + ", start " +
                     std::to_string(c.startPoint) + ", record " + std::to_string(c.recordId));
        PagingInfo paging;
        paging.Configure(visit.get(),
                         "SELECT id AS itemid FROM items WHERE id <= " + std::to_string(100 + c.matches) +
                             " ORDER BY id;",
                         "SELECT id FROM items WHERE id IN (@INLIST) ORDER BY id;", "itemid", c.pageSize, c.startPoint,
                         c.recordId);
        // Opened before the first figure is asked for, since the count below expects to find the
        // total query in the log.
        StatementLog log(SiteDatabaseFixture::Admin());
        EXPECT_EQ(Figures(paging), c.figures);
        // The statement is configured with a closing semicolon but expected in the log without it.
        const std::string wanted = "SELECT id FROM items WHERE id IN (" + c.inList + ") ORDER BY id";
        // With no matches the list is "0", which keeps IN (...) valid SQL and matches no row, as
        // the ids start at 101.
        EXPECT_EQ(Ids(paging.GetResultsRs()), c.inList == "0" ? "" : c.inList);
        EXPECT_EQ(Ids(paging.GetResultsRs()), c.inList == "0" ? "" : c.inList); // the same statement again
        EXPECT_THAT(log.Statements("SELECT id FROM items WHERE"), ::testing::ElementsAre(wanted, wanted));
        EXPECT_EQ(log.Count("SELECT id AS itemid"), 1u); // the total query runs once
    }
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(PagingInfoTest, CountModeAddsALimitClause) {
    struct Case {
        int matches;
        long pageSize, startPoint;
        std::string figures;
        std::string limit;
    };
    // The limit's offset is the first result less one: start 20 gives rows from 21 and LIMIT 20,
    // 10. A start beyond the matches goes back to offset 0, also when there are none.
    const std::vector<Case> cases = {
        {25, 10, 20, "21-25 3/3 10 of 25", "LIMIT 20, 10"},
        {25, 10, 30, "1-10 1/3 10 of 25", "LIMIT 0, 10"},
        {25, 10, 5, "6-15 1/3 10 of 25", "LIMIT 5, 10"},
        {25, 150, 0, "1-25 1/1 150 of 25", "LIMIT 0, 150"}, // no cap in this mode
        {25, 0, 0, "1-10 1/3 10 of 25", "LIMIT 0, 10"},
        {25, -1, -7, "1-10 1/3 10 of 25", "LIMIT 0, 10"},
        {0, 10, 20, "0-0 0/0 10 of 0", "LIMIT 0, 10"},
    };
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.matches) + " matches, size " + std::to_string(c.pageSize) + ", start " +
                     std::to_string(c.startPoint));
        const std::string where = "WHERE id <= " + std::to_string(100 + c.matches) + " ";
        PagingInfo paging;
        // The results query ends in a space and has no semicolon, because the LIMIT clause is
        // added straight after it.
        paging.ConfigureLimit(visit.get(), "SELECT COUNT(*) AS totalrecords FROM items " + where + ";",
                              "SELECT id FROM items " + where + "ORDER BY id ", c.pageSize, c.startPoint);
        StatementLog log(SiteDatabaseFixture::Admin());
        EXPECT_EQ(Figures(paging), c.figures);
        const std::string rows = Ids(paging.GetResultsRs());
        EXPECT_THAT(log.Statements("SELECT id FROM items"),
                    ::testing::ElementsAre("SELECT id FROM items " + where + "ORDER BY id " + c.limit));
        // Without matches both figures are 0, and Range(100, 100) would give "100" instead of no
        // rows, hence the separate case.
        const int first = paging.FirstResult();
        EXPECT_EQ(rows, first == 0 ? "" : Range(100 + first, 100 + paging.LastResult()));
    }
}

TEST_F(PagingInfoTest, OnlyWholeNumbersEnterTheIdList) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    PagingInfo paging;
    // Five rows: text that would close the parenthesis of the list, 107, NULL, -3 and 1.5. Start
    // point and record id are left to their defaults.
    paging.Configure(visit.get(),
                     "SELECT 'x) OR (1=1' AS itemid UNION ALL SELECT '107' UNION ALL SELECT NULL UNION ALL "
                     "SELECT '-3' UNION ALL SELECT '1.5';",
                     "SELECT id FROM items WHERE id IN (@INLIST) ORDER BY id;", "itemid", 10);
    // The total counts the rows of the query, including the three whose values do not enter the
    // list.
    EXPECT_EQ(paging.TotalResults(), 5);
    EXPECT_EQ(paging.ResultsQuery(), "SELECT id FROM items WHERE id IN (107,-3) ORDER BY id;");
    // -3 is a whole number and stays in the list, but no item has that id.
    EXPECT_EQ(Ids(paging.GetResultsRs()), "107");
    EXPECT_EQ(paging.SearchString(), nullptr);
}

} // namespace
} // namespace wq::test
