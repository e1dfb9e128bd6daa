// The page cache: a stored answer is found again only by a visitor and request that show what its rendering saw
// (user, groups, log-in, the browser when it was asked for, every request value read), while it is young and the
// generations of the tables its visit read stand. Through a host (a double of the rendering): once stored, 100
// requests open no connection and send no statement but the page-hit writer's; a write through DB in this process
// or in another one drops the page within a second when the page read its table, and leaves it otherwise; a stopped
// site, other request values and a POST take the full path; a rendering that forbade caching, redirected or said
// nothing of its reads is not kept. A kept page is answered on the host's I/O thread, byte for byte as a worker answers
// it, and what that try cannot answer (a page not kept, a query-cache entry past its life, a stopped site, a POST) goes
// to a worker with no trace of the try.

#include "core/request/visit/SignedCookies.h"
#include "tests/page/PageHostFixture.h"

#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/request/data/CachedReadsOnly.h"
#include "core/request/data/DB.h"
#include "core/request/data/Generations.h"
#include "core/request/data/QueryCache.h"
#include "core/request/visit/Visit.h"
#include "core/search/PageHitWriter.h"
#include "core/templates/FormTemplates.h"
#include "core/templates/QueryDefinitionCache.h"
#include "core/templates/formTemplate.h"
#include "core/users/User.h"
#include "page/consumer/WqWebPage.h"
#include "page/runner/PageCache.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "tests/support/StatementLog.h"
#include "tests/support/UtilityDouble.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <thread>

namespace wq::host::testing {
namespace {

using page::PageCache;
using page::RequestSource;
using test::SiteDatabaseFixture;
using ::testing::AllOf;
using ::testing::AnyOf;
using ::testing::Contains;
using ::testing::Each;
using ::testing::EndsWith;
using ::testing::Ne;
using ::testing::StartsWith;

// ---------------------------------------------------------------- the cache itself

PageCache::Entry Entry(std::string body) {
    PageCache::Entry entry;
    entry.visitor.userId = -1;
    entry.visitor.groups = "3,5";
    entry.visitor.browserName = "Firefox";
    entry.visitor.browserVersion = 120;
    entry.reads = {{RequestSource::Key, "colour", "red"}, {RequestSource::Cookie, "91001-query", ""}};
    entry.answer.body = std::move(body);
    entry.expires = PageCache::Clock::now() + std::chrono::minutes(10);
    // what its rendering read: a table of the site and one of the master database
    Generations& generations = Generations::Instance();
    for (const auto& [database, table] : {std::pair{"wq_91001", "text"}, std::pair{"wq_wendquill", "site"}}) {
        const auto counter = generations.CounterOf(database, table);
        entry.stamp.emplace_back(counter, generations.Of(counter));
    }
    return entry;
}

TEST(PageCacheTest, AnAnswerIsFoundOnlyByWhatItsRenderingSaw) {
    const std::string key = PageCache::Key(91001, 0, "http", "h", "80", "127.0.0.1", "/default.wq", "", "", "");
    struct Case {
        const char* what;
        std::function<void(PageCache::Visitor&, std::map<std::string, std::string>&)> change;
        bool variesByBrowser;
        std::function<void()> write; // after the entry is kept
        bool expired;
        bool found;
    };
    const auto none = [] {};
    const auto bump = [](const char* database, const char* table) {
        return [database, table] { Generations::Instance().Bump(database, table); };
    };
    const Case cases[] = {
        {"the same visitor and values", [](auto&, auto&) {}, false, none, false, true},
        {"another anonymous visitor is the same (-1)", [](auto&, auto&) {}, false, none, false, true},
        {"another group list", [](auto& v, auto&) { v.groups = "3"; }, false, none, false, false},
        {"logged in", [](auto& v, auto&) { v.userId = 12, v.loggedIn = true; }, false, none, false, false},
        {"another request value read", [](auto&, auto& values) { values["colour"] = "blue"; }, false, none, false,
         false},
        {"another cookie read", [](auto&, auto& values) { values["91001-query"] = "q=1"; }, false, none, false, false},
        {"another browser, not asked for", [](auto& v, auto&) { v.browserName = "IE"; }, false, none, false, true},
        {"another browser, asked for", [](auto& v, auto&) { v.browserName = "IE"; }, true, none, false, false},
        {"another browser version, asked for", [](auto& v, auto&) { v.browserVersion = 121; }, true, none, false,
         false},
        {"a table of the site it read changed", [](auto&, auto&) {}, false, bump("wq_91001", "TEXT"), false, false},
        {"a table of the master database it read changed", [](auto&, auto&) {}, false, bump("wq_wendquill", "site"),
         false, false},
        {"every table of the site changed", [](auto&, auto&) {}, false,
         [] { Generations::Instance().Bump("wq_91001"); }, false, false},
        {"everything changed", [](auto&, auto&) {}, false, [] { Generations::Instance().BumpAll(); }, false, false},
        {"a table it did not read changed", [](auto&, auto&) {}, false, bump("wq_91001", "formrecord"), false, true},
        {"the same table of another site changed", [](auto&, auto&) {}, false, bump("wq_91002", "text"), false, true},
        {"expired", [](auto&, auto&) {}, false, none, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PageCache cache(1 << 20);
        PageCache::Entry entry = Entry("<p>kept</p>");
        entry.variesByBrowser = c.variesByBrowser;
        if (c.expired) {
            entry.expires = PageCache::Clock::now() - std::chrono::seconds(1);
        }
        PageCache::Visitor visitor = entry.visitor;
        cache.Store(key, std::move(entry));
        c.write();
        std::map<std::string, std::string> values{{"colour", "red"}, {"91001-query", ""}};
        c.change(visitor, values);
        const auto answer =
            cache.Find(key, visitor, [&](const page::RequestValueRead& read) { return values[read.name]; });
        EXPECT_EQ(answer != nullptr, c.found);
        // an entry found old is gone; one of another variation stays
        const bool old = c.expired || std::string_view(c.what).find("changed") != std::string_view::npos;
        EXPECT_EQ(cache.Entries(), (c.found || !old) ? 1U : 0U);
    }
}

TEST(PageCacheTest, VariationsLiveSideBySideAndTheLeastRecentlyUsedGoFirst) {
    const std::string key = PageCache::Key(91001, 0, "http", "h", "80", "127.0.0.1", "/default.wq", "", "", "");
    PageCache cache(1 << 20);
    PageCache::Entry red = Entry("red");
    PageCache::Entry blue = Entry("blue");
    blue.reads[0].value = "blue";
    cache.Store(key, red);
    cache.Store(key, blue);
    cache.Store(key, Entry("red again")); // the same variation: in place of the first
    EXPECT_EQ(cache.Entries(), 2U);
    const auto find = [&](PageCache& in, const std::string& colour) {
        const auto answer = in.Find(key, red.visitor, [&](const page::RequestValueRead& read) {
            return read.name == "colour" ? colour : std::string();
        });
        return answer ? answer->body : std::string("(none)");
    };
    EXPECT_EQ(find(cache, "red"), "red again");
    EXPECT_EQ(find(cache, "blue"), "blue");
    EXPECT_EQ(find(cache, "green"), "(none)");

    // which sites it may hold answers of, as the I/O thread's try asks before it configures a visit
    EXPECT_TRUE(cache.MayHold(91001));
    EXPECT_FALSE(cache.MayHold(91002));
    EXPECT_TRUE(cache.MayHold(0));
    // an answer found old goes, and with the site's last one the site
    Generations::Instance().Bump("wq_91001", "text");
    EXPECT_EQ(cache.Find(key, red.visitor, [](const page::RequestValueRead&) { return std::string(); }), nullptr);
    EXPECT_EQ(cache.Entries(), 0U);
    EXPECT_FALSE(cache.MayHold(91001));
    EXPECT_FALSE(cache.MayHold(0));

    PageCache small(3 * 1024);
    for (int i = 0; i < 10; ++i) {
        small.Store(PageCache::Key(91001, i, "http", "h", "80", "", "/", "", "", ""), Entry(std::string(600, 'x')));
    }
    EXPECT_LE(small.Bytes(), 3U * 1024);
    EXPECT_LT(small.Entries(), 10U);
    EXPECT_GT(small.Entries(), 0U);
}

// ---------------------------------------------------------------- through a host

class PageCacheHostTest : public PageHostTest {
protected:
    static void SetUpTestSuite() {
        PageHostTest::SetUpTestSuite();
        SiteDatabaseFixture::Admin().Exec(
            {"UPDATE wq_wendquill.site SET querycachettl = 10 WHERE siteid = " + std::to_string(kPageSite),
             "UPDATE wq_wendquill.installation SET webmasterusername = 'webmaster'"});
        // the groups the security defaults name; the site's mandatory pages, a section and two text pages, as the
        // administrator makes them
        SiteDatabaseFixture::Admin().Exec("INSERT INTO wq_" + std::to_string(kPageSite) +
                                          ".group_table(groupname, displayname, sequence) VALUES('owner', 'Owner', 1), "
                                          "('visitor', 'Visitor', 2)");
        auto visit = SiteDatabaseFixture::SiteVisit(kPageSite);
        auto features = visit->Features();
        features->InstallMandatoryComponents(kPageSite);
        const long section = features->InsertFeature2(SectionComponent, "Section", 0, 0, false);
        const std::string sectionNav =
            SiteDatabaseFixture::Admin().Scalar("SELECT navigationid FROM wq_" + std::to_string(kPageSite) +
                                                ".navigation WHERE featureid = " + std::to_string(section));
        textPage = features->InsertFeature2(SecurePageComponent, "Text one", std::stol(sectionNav), 0, false);
        features->InsertFeature2(SecurePageComponent, "Text two", std::stol(sectionNav), 0, false);
        // the row a view's template has, in a table of the columns its load reads (the site has no query tables)
        SiteDatabaseFixture::Admin().Exec(
            {"CREATE TABLE IF NOT EXISTS wq_" + std::to_string(kPageSite) +
                 ".formtemplate(featureid INT PRIMARY KEY, showtitles INT DEFAULT 0, showtotals INT DEFAULT 0, "
                 "showgrandtotals INT DEFAULT 0, evenrows INT DEFAULT 0, cssid INT DEFAULT 0, customviewconfigured "
                 "INT DEFAULT 0, qbxviewconfigured INT DEFAULT 0)",
             "INSERT INTO wq_" + std::to_string(kPageSite) + ".formtemplate(featureid, showtitles) VALUES(" +
                 std::to_string(kKeptTemplate) + ", 0)"});
        // the permission set of the pages is computed (and stored) by its first question
        visit->SetCurrentUser2(-17, "127.0.0.1");
        ASSERT_TRUE(visit->CurrentUser()->HasPermission(textPage, "View Page"));
        ASSERT_FALSE(visit->IsShutDown());
        textPath = PathOf(textPage);
    }
    void SetUp() override {
        PageHostTest::SetUp();
        const std::string folder = installation + "/cache/generation";
        std::filesystem::create_directories(folder);
        Generations::Instance().SetFolder(folder);
        ASSERT_TRUE(Generations::Instance().StartWatch());
        QueryCache::Instance().Configure(64 << 20, std::chrono::seconds(30));
        hits = std::make_shared<PageHitWriter>(test::BaseConnectionString(),
                                               [this](std::string_view d) { errors->Report("PageHitWriter", d); });
        PageHitWriter::Install(hits);
        cache = std::make_shared<PageCache>(64 << 20);
        UseRenderer(
            [this](page::WqWebPage& web) {
                page::RenderedPage rendered;
                auto reads = std::make_shared<page::RequestReads>();
                reads->Record(RequestSource::Key, "colour", web.wqRequest("colour"));
                rendered.reads = reads;
                rendered.html = "rendering " + std::to_string(++renders);
                if (web.wqRequest("do") == "nocache") {
                    rendered.noCaching = true;
                } else if (web.wqRequest("do") == "redirect") {
                    rendered.redirectTarget = "/elsewhere";
                } else if (web.wqRequest("do") == "silent") {
                    rendered.reads.reset();
                } else if (web.wqRequest("do") == "many") {
                    // a page made of many tables, as a view's is: a read of each
                    for (int i = 1; i <= kManyTables; ++i) {
                        const auto rows = web.Visit()->SiteDB()->RunQuery("SELECT n FROM many_" + std::to_string(i));
                        rendered.html += rows && !rows->Eof() ? " " + platform::CStr(rows->Fields()[0].Value()) : " -";
                    }
                } else if (web.wqRequest("do") == "template") {
                    // a view's first step: the template's row, as the engine reads (and keeps) it
                    rendered.html +=
                        " titles " +
                        std::to_string(
                            web.Visit()->Features()->FormTemplates()->GetFormTemplate(kKeptTemplate)->ShowTitles());
                }
                return rendered;
            },
            cache);
        Serve(kPageSite);
    }
    void TearDown() override {
        if (host) {
            host->Stop();
            host.reset();
        }
        PageHitWriter::Install(nullptr);
        hits->Stop();
        QueryCache::Instance().Configure(0, std::chrono::seconds(30));
        Generations::Instance().StopWatch();
        PageHostTest::TearDown();
    }
    // A request of the visitor with the fixed cookies.
    HttpResult Visitor(const std::string& path) {
        // signed, as the page entry sends them
        return Fetch(path,
                     {"Cookie: " + Signed("-userid", "-17") + "; " + Signed("-referer", "http://first.example/")});
    }
    static std::string Signed(const std::string& suffix, const std::string& value) {
        const std::string name = SiteCookie(kPageSite, suffix);
        return name + "=" + platform::asp::URLEncode(SignedCookies::Sign(name, value));
    }
    // A write to the site's database through DB in this process, and through DB in another program of the
    // installation.
    static void WriteHere(const std::string& statement) {
        test::UtilityDouble utility;
        utility.db = std::make_shared<DB>();
        utility.db->Configure(&utility, SiteString());
        utility.db->ExecuteQuery(statement);
        utility.db->ShutDown();
    }
    static void WriteElsewhere(const std::string& statement) {
        const std::string command = std::string(WQ_DB_WRITE_PROGRAM) + " '" + SiteString() + "' '" + statement + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // Waits up to a second for a fetch that renders anew.
    bool RendersAgainWithinASecond(const std::string& path) {
        const int before = renders;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (std::chrono::steady_clock::now() < until) {
            Visitor(path);
            if (renders != before) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    static std::string SiteString() {
        return test::BaseConnectionString() + "Database=wq_" + std::to_string(kPageSite) + ";";
    }

    static constexpr long kKeptTemplate = 990001; // a template's row the renderings may read
    static constexpr int kManyTables = 24;        // the tables "many_<n>" a rendering of do=many reads
    static inline long textPage = 0;
    static inline std::string textPath; // "/<feature id>/<component file>"
    std::atomic<int> renders{0};
    std::shared_ptr<PageHitWriter> hits;
    std::shared_ptr<PageCache> cache;
};

TEST_F(PageCacheHostTest, OnceStoredAPageIsAnsweredWithoutTheDatabase) {
    EXPECT_EQ(Visitor(textPath).body, "rendering 1");
    EXPECT_EQ(Visitor(textPath).body, "rendering 1");
    // the writer's own connection is open once the first hit is in
    for (int i = 0; i < 100 && hits->Written() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(hits->Written(), 2U);
    auto& admin = SiteDatabaseFixture::Admin();
    std::vector<std::string> statements;
    std::string connects;
    {
        test::StatementLog log(admin);
        for (int i = 0; i < 100; ++i) {
            ASSERT_EQ(Visitor(textPath).body, "rendering 1");
        }
        for (int i = 0; i < 250 && hits->Written() < 102; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        statements = log.Statements();
        connects = admin.Scalar("SELECT COUNT(*) FROM mysql.general_log WHERE command_type = 'Connect' AND "
                                "thread_id <> CONNECTION_ID()");
    }
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(hits->Written(), 102U);
    EXPECT_EQ(connects, "0");
    // the hit writer's batches are all the database hears of
    const std::string hitTable = "INSERT INTO wq_" + std::to_string(kPageSite) + ".pagehit_";
    EXPECT_THAT(statements, Contains(StartsWith(hitTable)));
    EXPECT_THAT(statements, Each(AnyOf(StartsWith(hitTable), "START TRANSACTION", "COMMIT")));
}

TEST_F(PageCacheHostTest, AWriteThroughDbHereOrInAnotherProcessDropsThePageOnlyWhenItReadTheTable) {
    // The rendering here is a double that reads nothing; the page's configuration reads the site's groups
    // (group_table) and not its pages (feature), which the check of who may see a kept page reads every time.
    EXPECT_EQ(Visitor(textPath).body, "rendering 1");
    EXPECT_EQ(Visitor(textPath).body, "rendering 1");
    const std::string unread = "UPDATE feature SET componentfile = componentfile WHERE featureid = -1;";
    const std::string read = "UPDATE group_table SET displayname = displayname WHERE sequence = -1;";
    // the database's folder of generation files is made by its first write, which drops every page of the site once
    WriteHere(unread);
    Visitor(textPath);
    const int renders = this->renders;
    // a write of this process, as a saved page, to a table the page did not read: it stays
    WriteHere(unread);
    EXPECT_EQ(Visitor(textPath).body, "rendering " + std::to_string(renders));
    // a write to a table it read drops it
    WriteHere(read);
    EXPECT_EQ(Visitor(textPath).body, "rendering " + std::to_string(renders + 1));
    EXPECT_EQ(Visitor(textPath).body, "rendering " + std::to_string(renders + 1));
    // the same through DB in another program of the installation
    WriteElsewhere(unread);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the host's watch has seen it by now
    EXPECT_EQ(Visitor(textPath).body, "rendering " + std::to_string(renders + 1));
    WriteElsewhere(read);
    EXPECT_TRUE(RendersAgainWithinASecond(textPath));
}

TEST_F(PageCacheHostTest, APageOfManyTablesStaysThroughOtherWritesAndGoesWithAWriteToAnyOfThem) {
    // the tables the page reads, a row each, and tables of the same database it does not read
    auto& admin = SiteDatabaseFixture::Admin();
    const std::string database = "wq_" + std::to_string(kPageSite) + ".";
    for (int i = 1; i <= kManyTables; ++i) {
        admin.Exec({"CREATE TABLE IF NOT EXISTS " + database + "many_" + std::to_string(i) + "(n INT)",
                    "DELETE FROM " + database + "many_" + std::to_string(i),
                    "INSERT INTO " + database + "many_" + std::to_string(i) + " VALUES(" + std::to_string(i) + ")"});
    }
    for (const char* table : {"unread_1", "unread_2"}) {
        admin.Exec("CREATE TABLE IF NOT EXISTS " + database + table + "(n INT)");
    }
    const std::string path = textPath + "?do=many";
    WriteHere("UPDATE unread_1 SET n = n;"); // the database's generation folder
    const std::string first = Visitor(path).body;
    ASSERT_THAT(first, EndsWith(" 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24"));
    int rendered = renders;
    ASSERT_EQ(Visitor(path).body, first);
    // writes to tables it did not read, here and in another process, many in a row: it stays
    for (int i = 0; i < 3; ++i) {
        WriteHere("UPDATE unread_1 SET n = n;");
        WriteHere("UPDATE feature SET componentfile = componentfile WHERE featureid = -1;");
        EXPECT_EQ(Visitor(path).body, first);
    }
    WriteElsewhere("UPDATE unread_2 SET n = n;");
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the host's watch has seen it by now
    EXPECT_EQ(Visitor(path).body, first);
    EXPECT_EQ(renders, rendered);
    // a write to any one of its tables, the first, one in the middle, the last, here or in another process, drops it
    struct Case {
        int table;
        bool elsewhere;
    };
    for (const Case c : {Case{1, false}, Case{13, false}, Case{kManyTables, false}, Case{2, true}, Case{17, true},
                         Case{kManyTables - 1, true}}) {
        SCOPED_TRACE("many_" + std::to_string(c.table) + (c.elsewhere ? " in another process" : " here"));
        const std::string write = "UPDATE many_" + std::to_string(c.table) + " SET n = n + 100;";
        if (c.elsewhere) {
            WriteElsewhere(write);
            EXPECT_TRUE(RendersAgainWithinASecond(path));
        } else {
            WriteHere(write);
            EXPECT_NE(Visitor(path).body, first);
            EXPECT_EQ(renders, rendered + 1);
        }
        const std::string now = Visitor(path).body;
        EXPECT_THAT(now, ::testing::HasSubstr(" " + std::to_string(c.table + 100)));
        rendered = renders;
        // kept again, and again through an unrelated write
        EXPECT_EQ(Visitor(path).body, now);
        WriteHere("UPDATE unread_1 SET n = n;");
        EXPECT_EQ(Visitor(path).body, now);
        EXPECT_EQ(renders, rendered);
    }
}

TEST_F(PageCacheHostTest, APageMadeWithAKeptDefinitionIsDroppedWhenTheDefinitionChanges) {
    // The first rendering reads the template's row from the server and the process keeps it; the second page (another
    // colour) is made of the kept row and must depend on the row as the first does.
    const std::string row = " WHERE featureid = " + std::to_string(kKeptTemplate) + ";";
    WriteHere("UPDATE formtemplate SET showtitles = 0" + row); // the database's generation folder
    Visitor(textPath + "?do=template&colour=red");
    const auto hitsBefore = QueryDefinitionCache::Instance().Counts().hits;
    const std::string blue = textPath + "?do=template&colour=blue";
    const std::string first = Visitor(blue).body;
    EXPECT_THAT(first, EndsWith(" titles 0"));
    EXPECT_GT(QueryDefinitionCache::Instance().Counts().hits, hitsBefore) << "made of the kept row";
    EXPECT_EQ(Visitor(blue).body, first) << "kept by the page cache";
    WriteHere("UPDATE formtemplate SET showtitles = -1" + row);
    EXPECT_THAT(Visitor(blue).body, AllOf(Ne(first), EndsWith(" titles 1")));
    WriteElsewhere("UPDATE formtemplate SET showtitles = 0" + row);
    EXPECT_TRUE(RendersAgainWithinASecond(blue));
    EXPECT_THAT(Visitor(blue).body, EndsWith(" titles 0"));
}

TEST_F(PageCacheHostTest, WhatTakesTheFullPath) {
    EXPECT_EQ(Visitor(textPath + "?colour=red").body, "rendering 1");
    EXPECT_EQ(Visitor(textPath + "?colour=red").body, "rendering 1");
    // another value of what the rendering read is another page
    EXPECT_EQ(Visitor(textPath + "?colour=red&x=1").body, "rendering 2");
    // neither a POST nor what a rendering forbade, redirected or said nothing of its reads is kept
    HttpClient client;
    const auto post = [&] {
        return client.Fetch(HttpRequest("http://127.0.0.1:" + std::to_string(port) + textPath + "?colour=red", "POST",
                                        {"Cookie: " + SiteCookie(kPageSite, "-userid=-17")}, "a=1"));
    };
    EXPECT_EQ(post().body, "rendering 3");
    for (const char* what : {"nocache", "redirect", "silent"}) {
        SCOPED_TRACE(what);
        const int before = renders;
        Visitor(textPath + "?do=" + what);
        Visitor(textPath + "?do=" + what);
        EXPECT_EQ(renders, before + 2);
    }
    // a page the visitor may not see (no "View Page" on a feature the site does not have) is rendered each time
    WritePage("/4242/text.wq", "PageType=0");
    const int before = renders;
    Visitor("/4242/text.wq");
    Visitor("/4242/text.wq");
    EXPECT_EQ(renders, before + 2);
    EXPECT_EQ(cache->Entries(), 3U); // red, red with x, and that page
    // a site stopped through DB: the visit cannot go on, and no kept page is given
    test::UtilityDouble utility;
    utility.db = std::make_shared<DB>();
    utility.db->Configure(&utility, test::BaseConnectionString() + "Database=wq_wendquill;");
    utility.db->ExecuteQuery("UPDATE site SET sitestarted = 0 WHERE siteid = " + std::to_string(kPageSite) + ";");
    const HttpResult stopped = Visitor(textPath + "?colour=red");
    utility.db->ExecuteQuery("UPDATE site SET sitestarted = -1 WHERE siteid = " + std::to_string(kPageSite) + ";");
    utility.db->ShutDown();
    EXPECT_EQ(stopped.status, 503);
}

// ---------------------------------------------------------------- the I/O thread's try

// The runner of the test, wrapped: counts the host's tries on its I/O thread and may forbid them, so that a
// worker's answer can be set beside the I/O thread's.
class TryCounter : public platform::asp::PageRunner {
public:
    explicit TryCounter(std::shared_ptr<platform::asp::PageRunner> inner) : inner_(std::move(inner)) {}
    void run(std::shared_ptr<platform::asp::ScriptingContext> context, long pageType, long siteId, long featureId,
             const std::string& scriptPath) override {
        ++runs;
        inner_->run(std::move(context), pageType, siteId, featureId, scriptPath);
    }
    bool UsesSessionState(long pageType) const override { return inner_->UsesSessionState(pageType); }
    bool TryCached(const std::shared_ptr<platform::asp::ScriptingContext>& context, long pageType, long siteId,
                   long featureId) override {
        if (!allowed) {
            return false;
        }
        ++tries;
        const bool answered = inner_->TryCached(context, pageType, siteId, featureId);
        answers += answered ? 1 : 0;
        refusals += CachedReadsOnly::RefusedNow() ? 1 : 0;
        return answered;
    }

    std::atomic<bool> allowed{true};
    std::atomic<int> runs{0}, tries{0}, answers{0}, refusals{0};

private:
    std::shared_ptr<platform::asp::PageRunner> inner_;
};

class IoThreadTryTest : public PageCacheHostTest {
protected:
    void SetUp() override {
        PageCacheHostTest::SetUp();
        counter = std::make_shared<TryCounter>(platform::asp::PageRunnerRegistry::Current());
        platform::asp::PageRunnerRegistry::Register(counter);
    }
    // The whole answer of the visitor's request as it arrives, without its Date line.
    std::string Raw(const std::string& path, const std::string& method = "GET") {
        RawConnection connection(port);
        connection.Send(method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nCookie: " + Signed("-userid", "-17") + "; " + Signed("-referer", "http://first.example/") +
                        "\r\nConnection: close\r\n\r\n");
        return std::regex_replace(connection.Receive(), std::regex("\r\nDate: [^\r]*"), "");
    }
    // Waits until the writer has recorded this many hits in all (at most 5 seconds), and gives its count.
    std::uint64_t HitsRecorded(std::uint64_t expected) {
        for (int i = 0; i < 250 && hits->Written() < expected; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // a hit too many would be there by now
        return hits->Written();
    }
    // The error logs of the installation, by name and size.
    static std::map<std::string, std::uintmax_t> ErrorLogs() {
        std::map<std::string, std::uintmax_t> logs;
        if (std::filesystem::exists(installation + "/errors")) {
            for (const auto& file : std::filesystem::directory_iterator(installation + "/errors")) {
                logs[file.path().filename().string()] = file.file_size();
            }
        }
        return logs;
    }

    std::shared_ptr<TryCounter> counter;
};

TEST_F(IoThreadTryTest, AKeptPageIsAnsweredOnTheIoThreadAsAWorkerAnswersIt) {
    const auto logs = ErrorLogs();
    EXPECT_THAT(Raw(textPath), ::testing::EndsWith("rendering 1")); // rendered by a worker: the try found nothing
    EXPECT_EQ(counter->tries, 1);
    EXPECT_EQ(counter->answers, 0);
    EXPECT_EQ(counter->refusals, 0); // nothing of the site was kept: the try gave up before it made a visit
    for (const std::string method : {"GET", "HEAD"}) {
        SCOPED_TRACE(method);
        counter->allowed = false;
        const std::string worker = Raw(textPath, method);
        counter->allowed = true;
        const int answers = counter->answers;
        const int runs = counter->runs;
        const std::string ioThread = Raw(textPath, method);
        EXPECT_EQ(counter->answers, answers + 1);
        EXPECT_EQ(counter->runs, runs); // no worker ran it
        EXPECT_THAT(worker, StartsWith("HTTP/1.1 200 OK\r\n"));
        EXPECT_EQ(ioThread, worker);
    }
    EXPECT_EQ(renders, 1);
    // one hit a request, whoever answered it
    EXPECT_EQ(HitsRecorded(5), 5U);
    EXPECT_EQ(counter->refusals, 0);
    EXPECT_THAT(errors->Reports(), ::testing::IsEmpty());
    EXPECT_EQ(ErrorLogs(), logs);
}

TEST_F(IoThreadTryTest, WhatTheTryCannotAnswerGoesToAWorkerWithoutATrace) {
    const auto logs = ErrorLogs();
    // the query cache learns the reads of the rendering with the first request, those of the kept page's check
    // with the second; the third needs the server no more
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Visitor(textPath).body, "rendering 1");
    }
    ASSERT_EQ(counter->answers, 1);
    std::uint64_t expectedHits = 3;
    struct Case {
        const char* what;
        std::function<HttpResult()> request;
        long status;
        bool refused; // the try met a statement for the server
    };
    const auto visitor = [this] { return Visitor(textPath); };
    const Case cases[] = {
        {"a page not kept", [&] { return Visitor(textPath + "?colour=blue"); }, 200, false},
        {"the query cache's entries past their life",
         [&] {
             QueryCache::Instance().Configure(64 << 20, std::chrono::seconds(0));
             std::this_thread::sleep_for(std::chrono::milliseconds(5));
             const HttpResult result = visitor();
             QueryCache::Instance().Configure(64 << 20, std::chrono::seconds(30));
             return result;
         },
         200, true},
        {"a site stopped by a write",
         [&] {
             test::UtilityDouble utility;
             utility.db = std::make_shared<DB>();
             utility.db->Configure(&utility, test::BaseConnectionString() + "Database=wq_wendquill;");
             utility.db->ExecuteQuery("UPDATE site SET sitestarted = 0 WHERE siteid = " + std::to_string(kPageSite) +
                                      ";");
             const HttpResult result = visitor();
             utility.db->ExecuteQuery("UPDATE site SET sitestarted = -1 WHERE siteid = " + std::to_string(kPageSite) +
                                      ";");
             utility.db->ShutDown();
             return result;
         },
         503, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int tries = counter->tries;
        const int answers = counter->answers;
        const int runs = counter->runs;
        const int refusals = counter->refusals;
        const HttpResult result = c.request();
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(counter->tries, tries + 1);
        EXPECT_EQ(counter->answers, answers);
        EXPECT_EQ(counter->runs, runs + 1);
        EXPECT_EQ(counter->refusals, refusals + (c.refused ? 1 : 0));
        EXPECT_THAT(Cookies(result), ::testing::Each(::testing::Not(::testing::HasSubstr("WQSESSIONID"))));
        ++expectedHits; // the worker's, the try's never
        EXPECT_EQ(HitsRecorded(expectedHits), expectedHits);
    }
    // a POST is never tried
    const int tries = counter->tries;
    HttpClient client;
    client.Fetch(HttpRequest("http://127.0.0.1:" + std::to_string(port) + textPath, "POST",
                             {"Cookie: " + SiteCookie(kPageSite, "-userid=-17")}, "a=1"));
    EXPECT_EQ(counter->tries, tries);
    // the site's stop and start dropped the kept page; once rendered and its reads kept again, it is answered on
    // the I/O thread again
    const int answers = counter->answers;
    for (int i = 0; i < 3; ++i) {
        Visitor(textPath);
    }
    EXPECT_EQ(counter->answers, answers + 1);
    EXPECT_THAT(errors->Reports(), ::testing::IsEmpty());
    EXPECT_EQ(ErrorLogs(), logs);
}

} // namespace
} // namespace wq::host::testing
