// What the engine keeps of a template's definition in the process, while the generation folder is watched: a second
// output page of the same placement sends none of the definition reads and gives the same rows; a definition saved
// through the editors of this process, or through DB in another program of the installation, shows in the next page;
// without the watch, or inside a transaction, every definition read goes to the server.
#include "tests/core/queries/QueryEngineFixture.h"

#include "core/queries/FormTemplateField.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/data/Generations.h"
#include "core/sites/Site.h"
#include "core/templates/FormTemplates.h"
#include "core/templates/QueryDefinitionCache.h"
#include "core/templates/QueryMasterField.h"
#include "core/templates/QueryTableGroup.h"
#include "platform/scripting/Paths.h"
#include "tests/support/StatementLog.h"
#include "tests/support/TestServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// A fragment of each definition read of a one-group placement.
const std::vector<std::string> kDefinitionReads = {
    "FROM formtemplate WHERE",    // the template's row
    "FROM querytablegroup WHERE", // its groups
    "FROM querytable qt INNER JOIN queryfieldsrc qfs ON qt.querytableid = qfs.querytableid INNER JOIN "
    "formtemplatefield",              // the group's columns with their sources
    "formtemplateinstancefield ftif", // the placement's criteria
    "LEFT JOIN queryjoin qj",         // the group's tables and joins
};

class QueryDefinitionCacheTest : public QueryEngineTest {
protected:
    static void SetUpTestSuite() {
        QueryEngineTest::SetUpTestSuite();
        auto visit = InstanceVisit();
        products = MakeProducts(*visit, "Kept products", 6);
    }
    void SetUp() override {
        const std::string folder = platform::Paths::WQPath() + "/cache/generation";
        std::filesystem::create_directories(folder);
        Generations::Instance().SetFolder(folder);
        ASSERT_TRUE(Generations::Instance().StartWatch());
        QueryDefinitionCache::Instance().Clear();
    }
    void TearDown() override {
        Generations::Instance().StopWatch();
        Generations::Instance().SetFolder("");
        QueryDefinitionCache::Instance().Clear();
    }

    // A query over the products listing Title and Qty (by quantity), placed 3 a page with the criterion Qty > 1.
    struct Placed {
        Query q;
        long title = 0, qty = 0, instance = 0;
    };
    static Placed Place(wq::Visit& visit, const std::string& name) {
        Placed p;
        p.q = MakeQuery(visit, name, products.form);
        p.title = Column(visit, p.q.id, p.q.table, products.title, "Title", 1);
        p.qty = Column(visit, p.q.id, p.q.table, products.qty, "Qty", 2, "sort = 'ASC'");
        p.instance = Instance(visit, p.q.id, "pagesize = 3");
        Criterion(p.instance, p.qty, ">", "1");
        return p;
    }
    // The first page's values of the column, and the total.
    static std::pair<std::vector<std::string>, long> Run(wq::Visit& visit, const Placed& p, long column) {
        auto page = InstancePage(visit, p.q.id, p.instance);
        auto values = Values(*page, "field_" + N(column));
        const long total = page->TotalRecords();
        page->ShutDown();
        return {values, total};
    }
    // The statements through DB in another program of the installation.
    static void Elsewhere(const std::string& statement) {
        const std::string command = std::string(WQ_DB_WRITE_PROGRAM) + " '" + BaseConnectionString() +
                                    "Database=" + Db() + ";' \"" + statement + "\"";
        ASSERT_EQ(std::system(command.c_str()), 0) << statement;
    }

    static inline Products products;
};

TEST_F(QueryDefinitionCacheTest, ASecondPageOfThePlacementSendsNoDefinitionReadAndGivesTheSameRows) {
    auto visit = InstanceVisit();
    const auto p = Place(*visit, "Kept list");
    const auto first = Run(*visit, p, p.title);
    EXPECT_THAT(first.first, ElementsAre("P2", "P3", "P4"));
    EXPECT_EQ(first.second, 5);
    const auto before = QueryDefinitionCache::Instance().Counts();
    {
        StatementLog log(Admin());
        EXPECT_EQ(Run(*visit, p, p.title), first);
        for (const std::string& read : kDefinitionReads) {
            EXPECT_THAT(log.Containing(read), IsEmpty()) << read;
        }
        EXPECT_THAT(log.Containing("totalresults"), SizeIs(1)) << "the count and page are read as before";
        EXPECT_THAT(log.Containing("LIMIT 0, 3"), SizeIs(1));
    }
    EXPECT_EQ(QueryDefinitionCache::Instance().Counts().hits - before.hits, kDefinitionReads.size());
    // another visit of the process is answered the same
    auto other = InstanceVisit();
    StatementLog log(Admin());
    EXPECT_EQ(Run(*other, p, p.title), first);
    EXPECT_THAT(log.Containing("formtemplateinstancefield ftif"), IsEmpty());
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(QueryDefinitionCacheTest, ADefinitionSavedThroughTheEditorsShowsInTheNextPage) {
    struct Case {
        const char* what;
        // the edit; the column whose values are compared (0: Title) and the first page and total after it
        std::function<long(wq::Visit&, const Placed&)> edit;
        std::vector<std::string> values;
        long total;
    };
    const auto query = [](wq::Visit& visit, const Placed& p) {
        return visit.Features()->FormTemplates()->GetFormTemplate(p.q.id);
    };
    const Case cases[] = {
        {"an output field's sort (QueryMasterField)",
         [&](wq::Visit& visit, const Placed& p) {
             auto field = query(visit, p)->GetMasterField(p.qty);
             field->Sort("DESC");
             field->Update();
             return 0L;
         },
         {"P6", "P5", "P4"},
         5},
        {"a new output field with its source (formTemplate, QueryTableGroup)",
         [&](wq::Visit& visit, const Placed& p) {
             auto field = query(visit, p)->CreateMasterField();
             query(visit, p)->GetTableGroup(p.q.group)->CreateFieldSrc2(field->QueryFieldId(), p.q.table, products.qty,
                                                                        0);
             return field->QueryFieldId();
         },
         {"2", "3", "4"},
         5},
        {"a source table of the group, unjoined (QueryTableGroup)",
         [&](wq::Visit& visit, const Placed& p) {
             query(visit, p)->GetTableGroup(p.q.group)->CreateTable(QuerySrcTableTypeForm, products.form, 2);
             return 0L;
         },
         {"P2", "P2", "P2"},
         30},
        {"a placement's criterion, through the site database",
         [&](wq::Visit& visit, const Placed& p) {
             visit.SiteDB()->ExecuteQuery("UPDATE formtemplateinstancefield SET value = '3' WHERE "
                                          "formtemplateinstanceid = " +
                                          N(p.instance) + ";");
             return 0L;
         },
         {"P4", "P5", "P6"},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto visit = InstanceVisit();
        const auto p = Place(*visit, c.what);
        ASSERT_THAT(Run(*visit, p, p.title).first, ElementsAre("P2", "P3", "P4"));
        Run(*visit, p, p.title); // answered from what the process keeps
        const long column = c.edit(*visit, p);
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        auto next = InstanceVisit();
        const auto after = Run(*next, p, column > 0 ? column : p.title);
        EXPECT_EQ(after.first, c.values);
        EXPECT_EQ(after.second, c.total);
    }
}

TEST_F(QueryDefinitionCacheTest, ADefinitionWrittenByAnotherProgramShowsWithinMoments) {
    auto visit = InstanceVisit();
    const auto p = Place(*visit, "Written elsewhere");
    // the database's generation folder is made by its first write, which counts as a write to every table
    Elsewhere("UPDATE formtemplate SET showtitles = showtitles WHERE featureid = -1;");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_THAT(Run(*visit, p, p.title).first, ElementsAre("P2", "P3", "P4"));
    struct Case {
        const char* what;
        std::string statement;
        std::vector<std::string> values;
    };
    const Case cases[] = {
        {"an output field's sort",
         "UPDATE formtemplatefield SET sort = 'DESC' WHERE formtemplatefieldid = " + N(p.qty) + ";",
         {"P6", "P5", "P4"}},
        {"a placement's criterion",
         "UPDATE formtemplateinstancefield SET value = '4' WHERE formtemplateinstanceid = " + N(p.instance) + ";",
         {"P6", "P5"}},
        {"a field source moved to another column",
         "UPDATE queryfieldsrc SET srcfieldid = " + N(products.qty) + " WHERE queryfieldid = " + N(p.title) + ";",
         {"6", "5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Run(*visit, p, p.title); // kept
        Elsewhere(c.statement);
        std::vector<std::string> values;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            values = Run(*visit, p, p.title).first;
        } while (values != c.values && std::chrono::steady_clock::now() < until);
        EXPECT_EQ(values, c.values);
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(QueryDefinitionCacheTest, WithoutTheWatchOrInsideATransactionTheDefinitionIsReadFromTheServer) {
    auto visit = InstanceVisit();
    const auto p = Place(*visit, "Read anew");
    Run(*visit, p, p.title);
    {
        SCOPED_TRACE("inside a transaction");
        StatementLog log(Admin());
        {
            DbTransaction transaction(visit->SiteDB(), visit.get());
            Run(*visit, p, p.title);
        }
        for (const std::string& read : kDefinitionReads) {
            EXPECT_THAT(log.Containing(read), SizeIs(1)) << read;
        }
    }
    {
        SCOPED_TRACE("without the watch");
        Generations::Instance().StopWatch();
        StatementLog log(Admin());
        Run(*visit, p, p.title);
        Run(*visit, p, p.title);
        for (const std::string& read : kDefinitionReads) {
            EXPECT_THAT(log.Containing(read), SizeIs(2)) << read;
        }
    }
    {
        SCOPED_TRACE("a watch started anew drops what was kept before it");
        ASSERT_TRUE(Generations::Instance().StartWatch());
        StatementLog log(Admin());
        Run(*visit, p, p.title);
        EXPECT_THAT(log.Containing("formtemplateinstancefield ftif"), SizeIs(1));
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// The columns of a page are made from what the kept rows say, but each page gets columns of its own, with the part
// that comes from its visit (the site's domain behind "%D" in a prefix) taken from that visit: a domain changed
// between two pages, which moves no definition table, shows in the second page's columns.
TEST_F(QueryDefinitionCacheTest, ColumnsFromKeptRowsAreEachPagesOwnWithTheDomainOfItsVisit) {
    auto visit = InstanceVisit();
    const auto p = Place(*visit, "Prefixed");
    auto master = visit->Features()->FormTemplates()->GetFormTemplate(p.q.id)->GetMasterField(p.title);
    master->Prefix("%D/p/");
    master->Update();
    const long site = visit->Site()->SiteId();
    Admin().Exec("INSERT INTO wq_wendquill.domain (siteid, domainname, tcpport, defaultdomain) VALUES (" + N(site) +
                 ", '0kept.example', 8123, -1);");
    Run(*visit, p, p.title); // kept from here on

    auto first = InstanceVisit();
    auto firstPage = InstancePage(*first, p.q.id, p.instance);
    auto firstColumn = firstPage->GetFirstTableGroupField(p.title);
    ASSERT_TRUE(firstColumn);
    EXPECT_EQ(firstColumn->Prefix(), first->GetDefaultDomainPortAndProtocol() + "/p/");
    EXPECT_THAT(firstColumn->Prefix(), ::testing::HasSubstr(":8123/p/"));

    Admin().Exec("UPDATE wq_wendquill.domain SET tcpport = 8124 WHERE domainname = '0kept.example';");
    const auto before = QueryDefinitionCache::Instance().Counts();
    auto second = InstanceVisit();
    auto secondPage = InstancePage(*second, p.q.id, p.instance);
    auto secondColumn = secondPage->GetFirstTableGroupField(p.title);
    ASSERT_TRUE(secondColumn);
    EXPECT_GT(QueryDefinitionCache::Instance().Counts().hits, before.hits) << "the columns came from kept rows";
    EXPECT_THAT(secondColumn->Prefix(), ::testing::HasSubstr(":8124/p/"));
    EXPECT_THAT(firstColumn->Prefix(), ::testing::HasSubstr(":8123/p/"));
    EXPECT_NE(firstColumn, secondColumn);
    // the first page's end leaves the second page's columns whole
    firstPage->ShutDown();
    EXPECT_THAT(Values(*secondPage, "field_" + N(p.title)), ElementsAre("P2", "P3", "P4"));
    EXPECT_EQ(secondColumn->BestTitle(), "Title");
    secondPage->ShutDown();
    Admin().Exec("DELETE FROM wq_wendquill.domain WHERE domainname = '0kept.example';");
    EXPECT_FALSE(second->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::test
