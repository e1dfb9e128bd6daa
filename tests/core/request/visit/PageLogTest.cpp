/*
 * Checks the two traces a web request leaves: a row in a per-day pagelog table of the master
 * database, and a page hit passed to the Performance manager when the visit shuts down. WebVisit
 * sets doubles as the features and users factories, starts the Visit on a fake request and then
 * binds the site with Configure2; whatever reaches LogPageHit ends up in hits_. The clock is
 * fixed, since both the table's name and the logged time come from it.
 */
#include "tests/core/request/RequestFixture.h"

#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/request/visit/PageHit.h"
#include "core/request/visit/Visit.h"
#include "core/search/Performance.h"
#include "core/sites/ISiteFeature.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/asp/FakeScriptingContext.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Date.h"
#include "platform/automation/Error.h"
#include "tests/support/AdminConnection.h"
#include "tests/support/SchemaProbe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace wq::test {
namespace {

// The page hits handed to the statistics manager, one line each.
struct HitRecorder : Performance {
    // Not owned: it points at the fixture's hits_, which has to outlive the recorder and the visit
    // that holds it.
    std::vector<std::string>* hits;
    explicit HitRecorder(std::vector<std::string>* h) : hits(h) {}
    void LogPageHit(std::shared_ptr<ISiteFeature> feature, std::shared_ptr<User> user, std::string_view serverName,
                    std::string_view ipAddress, std::string_view referer, long integerValue, std::string_view memoValue,
                    std::string_view linkText, std::string_view linkQueryString, long languageId,
                    long accessType) override {
        hits->push_back(std::string(feature ? "feature" : "-") + "|" + (user ? "user" : "-") + "|" +
                        std::string(serverName) + "|" + std::string(ipAddress) + "|" + std::string(referer) + "|" +
                        std::to_string(integerValue) + "|" + std::string(memoValue) + "|" + std::string(linkText) +
                        "|" + std::string(linkQueryString) + "|" + std::to_string(languageId) + "|" +
                        std::to_string(accessType));
    }
};

// Hands out the one Performance object it was given, so hits land in the test's recorder, and an
// empty Feature for any id, so a hit has its feature without a table being read.
struct FeaturesDouble : Features {
    // Needs the wq:: because Performance alone names the member function within this struct.
    std::shared_ptr<wq::Performance> performance;
    explicit FeaturesDouble(std::shared_ptr<wq::Performance> p) : performance(std::move(p)) {}
    std::shared_ptr<Feature> GetFeature(long) override { return std::make_shared<Feature>(); }
    Service<wq::Performance> Performance() override { return performance; }
};

struct UsersDouble : Users {
    std::shared_ptr<User> GetUser(long, long, std::string_view, std::string_view) override {
        return std::make_shared<User>();
    }
};

class PageLogTest : public RequestTest {
protected:
    void SetUp() override {
        // The error log then holds only what the running test reports.
        std::filesystem::remove_all(root_->Path() / "errors");
        // Ids are expected to start at 1, and one test expects no pagelog table at all, so tables
        // left by an earlier test have to go.
        for (const auto& table : admin.Rows("SHOW TABLES FROM wq_wendquill LIKE 'pagelog%'")) {
            RunSql("DROP TABLE wq_wendquill." + table);
        }
        // Day, hour, minute and second: 4 March 2026, 05:06:07, which makes the table
        // pagelog20260304.
        platform::SetClock(platform::FixedClock(LocalTime(4, 5, 6, 7)));
    }
    void TearDown() override { platform::SetClock({}); }

    AdminConnection admin;

    // A request for `page` on site 91002, feature 7. Whether a page counts is decided by
    // PATH_TRANSLATED, not by the URL, so tests of that rule overwrite the path set here.
    static std::shared_ptr<platform::asp::FakeScriptingContext> WebContext(std::string_view page,
                                                                           std::string_view query = {}) {
        auto context = std::make_shared<platform::asp::FakeScriptingContext>();
        auto& request = context->Request();
        request.SetServerVariable("HTTP_HOST", "w.example");
        request.SetServerVariable("URL", "/sites/91002/7/" + std::string(page));
        request.SetServerVariable("SCRIPT_NAME", "/sites/91002/7/" + std::string(page));
        request.SetServerVariable("PATH_TRANSLATED", "C:\\inetpub\\wwwroot\\" + std::string(page));
        request.SetServerVariable("SERVER_NAME", "w.example");
        request.SetServerVariable("REMOTE_ADDR", "192.0.2.7");
        request.SetServerVariable("HTTP_REFERER", "http://elsewhere.example/");
        request.SetQueryString(query);
        return context;
    }

    // A web visit of the child site whose page hits go to `hits`.
    std::unique_ptr<Visit> WebVisit(std::shared_ptr<platform::asp::ScriptingContext> context,
                                    long siteId = kChildSite) {
        auto visit = std::make_unique<Visit>();
        auto performance = std::make_shared<HitRecorder>(&hits_);
        // The lambda shares ownership of the recorder, so every Features object the visit makes
        // reports to the same one.
        visit->SetFeaturesFactory([performance] { return std::make_shared<FeaturesDouble>(performance); });
        visit->SetUsersFactory([] { return std::make_shared<UsersDouble>(); });
        visit->OnStartPage(std::move(context));
        // With 0 no site is bound at all; the visit has only been started.
        if (siteId != 0) {
            visit->Configure2(siteId, 7);
        }
        return visit;
    }

    std::vector<std::string> hits_;
};

TEST_F(PageLogTest, FirstRequestOfTheDayCreatesTheDaysTable) {
    // The apostrophe has to arrive in the row unchanged, so the insert must cope with a quote
    // inside the address.
    auto visit = WebVisit(WebContext("default.wq", "a=1&q=it's"));
    visit->CreatePageLog();
    // A column reads as name, type, default, nullability and, where there is one, the extra.
    EXPECT_EQ(SchemaProbe().Columns("wq_wendquill", "pagelog20260304"),
              (std::vector<std::string>{"id|int(11)|<none>|NO|auto_increment",
                                        "logtime|datetime|'1000-01-01 00:00:00'|NO", "url|varchar(255)|''|NO"}));
    EXPECT_EQ(admin.Rows("SELECT id, logtime, url FROM wq_wendquill.pagelog20260304"),
              (std::vector<std::string>{"1|2026-03-04 05:06:07|http://w.example/sites/91002/7/default.wq?a=1&q=it's"}));

    // A second page of the same day adds its row to the same table; each removes only its own.
    auto second = WebVisit(WebContext("text.wq"));
    second->CreatePageLog();
    EXPECT_EQ(admin.Rows("SELECT id, url FROM wq_wendquill.pagelog20260304 ORDER BY id"),
              (std::vector<std::string>{"1|http://w.example/sites/91002/7/default.wq?a=1&q=it's",
                                        "2|http://w.example/sites/91002/7/text.wq"}));
    visit->DeletePageLog();
    EXPECT_EQ(admin.Rows("SELECT id FROM wq_wendquill.pagelog20260304"), (std::vector<std::string>{"2"}));
    visit->DeletePageLog(); // removed already: nothing more goes
    EXPECT_EQ(admin.Rows("SELECT id FROM wq_wendquill.pagelog20260304"), (std::vector<std::string>{"2"}));
    // A web visit released without ShutDown writes an error report, so each is ended explicitly.
    second->ShutDown();
    visit->ShutDown();

    // The next day has a table of its own.
    platform::SetClock(platform::FixedClock(LocalTime(5, 0, 0, 1)));
    auto tomorrow = WebVisit(WebContext("default.wq"));
    tomorrow->CreatePageLog();
    // The id is 1 again because the counter belongs to the day's table, not to the log as a whole.
    EXPECT_EQ(admin.Rows("SELECT id, logtime FROM wq_wendquill.pagelog20260305"),
              (std::vector<std::string>{"1|2026-03-05 00:00:01"}));
    tomorrow->ShutDown();
}

TEST_F(PageLogTest, LongUrlIsCutAndARowIsRemovedFromItsOwnDay) {
    platform::SetClock(platform::FixedClock(LocalTime(4, 23, 59, 59)));
    // The address up to and including the question mark has 41 characters and the query 302. That
    // makes 343, so the 255 the column holds end among the x's.
    const std::string query = "q=" + std::string(300, 'x');
    auto visit = WebVisit(WebContext("search.wq", query));
    visit->CreatePageLog();
    const auto rows = admin.Rows("SELECT url FROM wq_wendquill.pagelog20260304");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], ("http://w.example/sites/91002/7/search.wq?" + query).substr(0, 255));

    // The page ends after midnight: its row still goes.
    platform::SetClock(platform::FixedClock(LocalTime(5, 0, 0, 2)));
    // By the clock the table would now be pagelog20260305, so the visit has to remember the table
    // it wrote to as well as the row's id.
    visit->DeletePageLog();
    EXPECT_TRUE(admin.Rows("SELECT id FROM wq_wendquill.pagelog20260304").empty());
    visit->ShutDown();
}

TEST_F(PageLogTest, BackgroundAndShutDownVisitsWriteNoPageLog) {
    Visit background;
    background.Configure2(kChildSite, 7);
    background.CreatePageLog();
    background.DeletePageLog();
    EXPECT_EQ(background.PageHit(), nullptr);
    background.ShutDown();

    auto ended = WebVisit(WebContext("default.wq"));
    ended->ShutDown();
    ended->CreatePageLog();
    // Not even an empty table may appear: both visits have to turn back before the day's table is
    // created.
    EXPECT_TRUE(admin.Rows("SHOW TABLES FROM wq_wendquill LIKE 'pagelog%'").empty());
    EXPECT_EQ(hits_.size(), 1u); // the shut-down wrote its hit, the page log wrote nothing
}

// Only the last part of the path decides, in any letter case and after either kind of slash:
// TEXT.WQ counts, but text.wq as a folder or with .bak behind it does not. The 404 handler counts
// only when the session holds a redirect.
TEST_F(PageLogTest, CountedPagesAndThe404Handler) {
    struct Case {
        const char* pathTranslated;
        const char* redirect;
        bool counted;
    };
    const Case cases[] = {
        {"C:\\inetpub\\wwwroot\\TEXT.WQ", "", true},
        {"/srv/site/Default.wq", "", true},
        {"C:\\inetpub\\wwwroot\\other.wq", "", false},
        {"C:\\inetpub\\wwwroot\\text.wq.bak", "", false},
        {"C:\\inetpub\\text.wq\\x.asp", "", false},
        {"C:\\inetpub\\wwwroot\\custom404errorhandler.wq", "", false},
        {"C:\\inetpub\\wwwroot\\Custom404ErrorHandler.wq", "/old/page.htm", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pathTranslated);
        hits_.clear();
        auto context = WebContext("x.wq");
        context->Request().SetServerVariable("PATH_TRANSLATED", c.pathTranslated);
        // Without a redirect the session value is left unset instead of being set to an empty
        // text.
        if (*c.redirect) {
            context->Session().SetValue("redirect", platform::Variant(c.redirect));
        }
        auto visit = WebVisit(context);
        visit->ShutDown();
        EXPECT_EQ(hits_.size(), c.counted ? 1u : 0u);
    }
    for (const char* page :
         {"default.wq", "logon.wq", "form.wq", "formtemplate.wq", "forum.wq", "orderprocessor.wq", "performance.wq",
          "search.wq", "section.wq", "text.wq", "templatesaleview.wq", "returnsummary.wq", "transactionsummary.wq"}) {
        // The rule is static, so the remaining names can be tried without a visit or a database.
        EXPECT_TRUE(PageHit::IsCountedPage(std::string("C:\\site\\") + page, false)) << page;
    }
}

TEST_F(PageLogTest, HitCarriesThePageVisitorAndReferrerOnce) {
    auto visit = WebVisit(WebContext("form.wq"));
    auto hit = visit->PageHit();
    ASSERT_TRUE(hit);
    // The page and the shut-down must share one hit, or the values set below would be missing from
    // what is written.
    EXPECT_EQ(visit->PageHit(), hit);
    hit->IntegerValue(42);
    hit->MemoValue("memo");
    hit->LinkText("Contact");
    hit->LinkQueryString("id=3");
    visit->ShutDown();
    hit->Write(); // written already
    // The referer's place is empty although the request carries one: it is passed on only after
    // LogReferer(true), as the second visit shows.
    EXPECT_EQ(hits_, (std::vector<std::string>{"feature|user|w.example|192.0.2.7||42|memo|Contact|id=3|1|1"}));

    hits_.clear();
    auto withReferer = WebVisit(WebContext("form.wq"));
    withReferer->PageHit()->LogReferer(true);
    withReferer->ShutDown();
    EXPECT_EQ(hits_, (std::vector<std::string>{"feature|user|w.example|192.0.2.7|http://elsewhere.example/|0||||1|1"}));
}

// Both visits ask for default.wq, a page that counts, so it is the missing site or the failed
// binding that suppresses the hit.
TEST_F(PageLogTest, NoHitWithoutASiteOrForAFailedRequest) {
    auto noSite = WebVisit(WebContext("default.wq"), 0);
    noSite->ShutDown();
    // Configure2 already fails inside WebVisit, because this site's database does not exist.
    auto missingDb = WebVisit(WebContext("default.wq"), kMissingDbSite);
    EXPECT_EQ(missingDb->ErrorCode(), ShutDownReasonSiteDbNotFound);
    missingDb->ShutDown();
    EXPECT_TRUE(hits_.empty());
}

// A statistics manager whose recording fails, as when the month's table cannot be written.
struct FailingRecorder : Performance {
    void LogPageHit(std::shared_ptr<ISiteFeature>, std::shared_ptr<User>, std::string_view, std::string_view,
                    std::string_view, long, std::string_view, std::string_view, std::string_view, long,
                    long) override {
        // Leaves LogPageHit as an exception, which must be caught before it gets out of ShutDown.
        throw Error(5, "Performance", "The hit table cannot be written");
    }
};

// Recording the hit is one step of the shut-down. When it raises, the steps after it still have to
// run, so the managers are gone and the error is in the log under PageHit.Write.
TEST_F(PageLogTest, AHitThatCannotBeRecordedIsReportedAndTheVisitEnds) {
    {
        Visit visit;
        auto performance = std::make_shared<FailingRecorder>();
        visit.SetFeaturesFactory([performance] { return std::make_shared<FeaturesDouble>(performance); });
        visit.SetUsersFactory([] { return std::make_shared<UsersDouble>(); });
        visit.OnStartPage(WebContext("default.wq"));
        visit.Configure2(kChildSite, 7);
        visit.ShutDown();
        EXPECT_TRUE(visit.IsShutDown());
        EXPECT_EQ(visit.Features(), nullptr);
    }
    const std::string log = ErrorLog();
    EXPECT_NE(log.find("Location:PageHit.Write\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("The hit table cannot be written"), std::string::npos) << log;
}

} // namespace
} // namespace wq::test
