// A statement that fails inside a call of the visit reports once and shuts the visit down while
// that call is still running: whatever the call goes on to do must not touch what the shut-down
// released, and the call must not report success. Also the lookups of the request context that
// must follow a change of site or user.
#include "tests/core/request/RequestFixture.h"

#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/visit/Visit.h"
#include "core/search/Performance.h"
#include "core/sites/ISiteFeature.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "platform/asp/FakeScriptingContext.h"
#include "platform/automation/Date.h"
#include "platform/automation/Dictionary.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace wq::test {
namespace {

// What a manager of a later subsystem does when its table is missing: one failing statement on
// the site database.
void RunFailingStatement(IUtility* utility) {
    if (auto db = utility ? utility->SiteDB() : nullptr) {
        db->RunQuery("SELECT * FROM wq_wendquill.no_such_table;");
    }
}

struct Owner : User {
    Owner() {
        userId_ = 3;
        userName_ = "owner@example.com";
    }
};

struct FailingUsers : Users {
    std::shared_ptr<User> GetUser(long, long, std::string_view, std::string_view) override {
        RunFailingStatement(Utility());
        return std::make_shared<User>();
    }
    std::shared_ptr<User> GetFirstUserInGroup(long, std::string_view) override {
        RunFailingStatement(Utility());
        return std::make_shared<Owner>();
    }
};

struct PlainUsers : Users {
    std::shared_ptr<User> GetUser(long, long, std::string_view, std::string_view) override {
        return std::make_shared<User>();
    }
};

struct DictionaryPerformance : Performance {
    int hits = 0;
    std::shared_ptr<platform::Dictionary> NewInfoDictionary() override {
        return std::make_shared<platform::Dictionary>();
    }
    void LogPageHit(std::shared_ptr<ISiteFeature>, std::shared_ptr<User>, std::string_view, std::string_view,
                    std::string_view, long, std::string_view, std::string_view, std::string_view, long, long) override {
        ++hits;
    }
};

struct FailingFeatures : Features {
    std::shared_ptr<DictionaryPerformance> performance = std::make_shared<DictionaryPerformance>();
    std::shared_ptr<Feature> GetFeature(long) override {
        RunFailingStatement(Utility());
        return std::make_shared<Feature>();
    }
    Service<wq::Performance> Performance() override { return performance; }
    void RunScheduledTasks() override { RunFailingStatement(Utility()); }
};

class VisitFailureTest : public RequestTest {
protected:
    void SetUp() override {
        std::filesystem::remove_all(root_->Path() / "errors");
        platform::SetClock(platform::FixedClock(LocalTime(4, 5, 0, 0)));
    }
    void TearDown() override { platform::SetClock({}); }

    // The number of reports written today.
    static int Reports() {
        const std::string log = ErrorLog();
        int count = 0;
        for (auto at = log.find("---- Error Occurred At:"); at != std::string::npos;
             at = log.find("---- Error Occurred At:", at + 1)) {
            ++count;
        }
        return count;
    }

    static std::shared_ptr<platform::asp::FakeScriptingContext> WebContext() {
        auto context = std::make_shared<platform::asp::FakeScriptingContext>();
        context->Request().SetServerVariable("HTTP_HOST", "w.example");
        context->Request().SetServerVariable("URL", "/sites/91002/7/default.wq");
        return context;
    }
};

// A master table renamed away for the length of a test.
class MissingTable {
public:
    explicit MissingTable(std::string table) : table_(std::move(table)) {
        RunSql("RENAME TABLE wq_wendquill." + table_ + " TO wq_wendquill." + table_ + "_away");
    }
    ~MissingTable() { RunSql("RENAME TABLE wq_wendquill." + table_ + "_away TO wq_wendquill." + table_); }

private:
    std::string table_;
};

TEST_F(VisitFailureTest, LookUpsOfTheRequestContextThatFailEndTheVisitAndGiveNothing) {
    {
        Visit visit;
        visit.SetUsersFactory([] { return std::make_shared<FailingUsers>(); });
        visit.Configure2(kChildSite, 7);
        EXPECT_EQ(visit.CurrentUser(), nullptr);
        EXPECT_TRUE(visit.IsShutDown());
        EXPECT_TRUE(visit.OnError());
    }
    {
        Visit visit;
        visit.SetFeaturesFactory([] { return std::make_shared<FailingFeatures>(); });
        visit.Configure2(kChildSite, 7);
        EXPECT_EQ(visit.CurrentFeature(), nullptr);
        EXPECT_TRUE(visit.IsShutDown());
    }
    {
        Visit visit;
        visit.Configure2(kChildSite, 7);
        MissingTable domain("domain");
        EXPECT_EQ(visit.GetDefaultDomainPortAndProtocol(), "");
        EXPECT_TRUE(visit.IsShutDown());
    }
    {
        // The switch needs the other site's domain; when reading it ends the visit, nothing is switched.
        Visit visit;
        visit.Configure2(kRootSite, 0);
        MissingTable domain("domain");
        EXPECT_FALSE(visit.SwitchVisitContext(kChildSite, 3));
        EXPECT_TRUE(visit.IsShutDown());
    }
    EXPECT_EQ(Reports(), 4);
}

TEST_F(VisitFailureTest, AServerThatCannotBeReachedEndsTheVisitOnce) {
    const ScopedEnv unreachable("WQ_CONN_STR",
                                "Server=localhost;Socket=/nonexistent/wq-test.sock;Uid=root;Pwd=;Option=2;");
    {
        Visit visit; // no site bound: the master database is looked for first
        EXPECT_EQ(visit.SiteDB(), nullptr);
        EXPECT_TRUE(visit.IsShutDown());
    }
    {
        Visit visit;
        visit.Configure2(-1, 0);
        EXPECT_TRUE(visit.IsShutDown());
        EXPECT_NE(visit.ErrorCode(), ShutDownReasonNone); // the caller sees that the request must stop
        EXPECT_EQ(visit.ContextSiteId(), 0);
    }
    EXPECT_EQ(Reports(), 2);
}

TEST_F(VisitFailureTest, RootSiteLookUpThatFails) {
    MissingTable site("site");
    {
        Visit visit;
        visit.OnStartPage(WebContext());
        EXPECT_EQ(visit.GetServerManagerUrl(), "");
        EXPECT_TRUE(visit.IsShutDown());
    }
    {
        Visit visit;
        visit.Configure2(-1, 0);
        EXPECT_TRUE(visit.IsShutDown());
        EXPECT_EQ(visit.ErrorCode(), ShutDownReasonSiteStopped);
    }
    EXPECT_EQ(Reports(), 2);
}

TEST_F(VisitFailureTest, APageHitWhoseFeatureCannotBeLoadedIsNotRecorded) {
    auto features = std::make_shared<FailingFeatures>();
    {
        Visit visit;
        visit.SetFeaturesFactory([&] { return features; });
        visit.SetUsersFactory([] { return std::make_shared<PlainUsers>(); });
        auto context = WebContext();
        context->Request().SetServerVariable("PATH_TRANSLATED", "/srv/wq/default.wq");
        visit.OnStartPage(context);
        visit.Configure2(kChildSite, 7);
        visit.ShutDown(); // the hit needs the current feature, whose look-up fails and ends the request
        EXPECT_TRUE(visit.OnError());
    }
    EXPECT_EQ(features->performance->hits, 0);
    EXPECT_EQ(Reports(), 1);
}

TEST_F(VisitFailureTest, BackgroundJobWhoseScheduledTasksFailRunsNoRequests) {
    Visit visit;
    visit.SetFeaturesFactory([] { return std::make_shared<FailingFeatures>(); });
    long siteId = 0, featureId = 0, token = -9;
    bool flag = true;
    std::shared_ptr<platform::Dictionary> info;
    visit.Configure3(siteId, featureId, info, token, flag);
    EXPECT_TRUE(visit.IsShutDown());
    EXPECT_TRUE(info);
    EXPECT_EQ(token, 9);
    EXPECT_EQ(Reports(), 1);
}

TEST_F(VisitFailureTest, TestMailWhoseOwnerLookUpFailsIsNoSuccess) {
    Visit visit;
    visit.SetUsersFactory([] { return std::make_shared<FailingUsers>(); });
    visit.OnStartPage(WebContext());
    visit.Configure2(kChildSite, 7);
    EXPECT_EQ(visit.SendTestEmail(), "Site owner not found for web site.");
    EXPECT_TRUE(visit.IsShutDown());
    EXPECT_EQ(Reports(), 1);
}

} // namespace
} // namespace wq::test
