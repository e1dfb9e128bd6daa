// Sessions over real HTTP: a value set by one page is there for the next request of the same cookie; Abandon and
// the timeout (on the injectable clock) end a session; an id the host never gave out gets a new session; a page
// that never uses its session makes none. Pages
// that use session state run one at a time per session, waiting in the session's queue (at most 8, more get 503),
// while pages that use none run alongside.

#include "tests/host/HostFixture.h"

#include "platform/automation/Conversions.h"

#include <future>

namespace wq::host::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

class HostSessionTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        root.Put("wwwroot/sites/4711/page.wq", "PageType=0");
        root.Put("wwwroot/sites/4711/progress.wq", "PageType=9");
        // ?set=v keeps v, ?abandon=1 abandons, ?timeout=n sets the timeout; every answer is "id value".
        UsePages([](platform::asp::ScriptingContext& context, long, long, long, const std::string&) {
            auto& query = context.Request().QueryString();
            auto& session = context.Session();
            if (query.Exists("set")) {
                session.SetValue("Kept", query("set"));
            }
            if (query.Exists("timeout")) {
                session.SetTimeout(platform::CLng(query("timeout")));
            }
            if (query.Exists("abandon")) {
                session.Abandon();
            }
            context.Response().Write(session.SessionID() + " " + platform::CStr(session.Value("KEPT")));
        });
    }
    // The id the answer set in its cookie, "" when it set none.
    static std::string CookieId(const HttpResult& result) {
        for (const std::string& cookie : result.Headers("set-cookie")) {
            if (cookie.starts_with("WQSESSIONID=")) {
                return cookie.substr(12, cookie.find(';') - 12);
            }
        }
        return {};
    }
    HttpResult WithSession(const std::string& id, std::string_view path) {
        return Get(path, {"Cookie: WQSESSIONID=" + id});
    }
};

TEST_F(HostSessionTest, AValueIsKeptForTheNextRequestOfTheSession) {
    StartHost();
    const auto first = Get("/page.wq?set=blue");
    const std::string id = CookieId(first);
    EXPECT_THAT(id, MatchesRegex("[0-9a-f]{32}"));
    EXPECT_EQ(first.body, id + " blue");
    EXPECT_THAT(first.Headers("set-cookie").front(), HasSubstr("; path=/; HttpOnly; SameSite=Lax"));

    const auto second = WithSession(id, "/page.wq");
    EXPECT_EQ(second.body, id + " blue");
    EXPECT_EQ(CookieId(second), "") << "a live session gets no new cookie";
    EXPECT_NE(CookieId(Get("/page.wq")), id) << "another browser, another session";

    // A page that only reads a value of a session that does not exist makes none.
    UsePages([](platform::asp::ScriptingContext& context, long, long, long, const std::string&) {
        context.Response().Write(platform::CStr(context.Session().Value("anything")) + "-");
        context.Session().Remove("anything");
    });
    const auto reading = Get("/page.wq");
    EXPECT_EQ(reading.body, "-");
    EXPECT_EQ(CookieId(reading), "");
}

TEST_F(HostSessionTest, AbandonTimeoutAndUnknownIdsGiveANewSession) {
    StartHost();
    const std::string id = CookieId(Get("/page.wq?set=1"));
    const auto abandoning = WithSession(id, "/page.wq?abandon=1");
    EXPECT_EQ(abandoning.body, id + " 1") << "the values stay readable for the rest of the page";
    const auto after = WithSession(id, "/page.wq");
    EXPECT_NE(CookieId(after), "");
    EXPECT_NE(CookieId(after), id);
    EXPECT_EQ(after.body, CookieId(after) + " ");

    const std::string timed = CookieId(Get("/page.wq?set=2&timeout=5"));
    AdvanceClock(std::chrono::minutes(4));
    EXPECT_EQ(WithSession(timed, "/page.wq").body, timed + " 2");
    AdvanceClock(std::chrono::minutes(4)); // 4 minutes since the last request: still alive
    EXPECT_EQ(WithSession(timed, "/page.wq").body, timed + " 2");
    AdvanceClock(std::chrono::minutes(5));
    EXPECT_NE(CookieId(WithSession(timed, "/page.wq")), timed);

    const std::string madeUp(32, 'a');
    const auto unknown = WithSession(madeUp, "/page.wq");
    EXPECT_NE(CookieId(unknown), "");
    EXPECT_NE(CookieId(unknown), madeUp) << "an id the client made up is never taken on";
}

TEST_F(HostSessionTest, PagesOfOneSessionRunOneAtATimeAndSessionlessPagesAlongside) {
    settings.pageWorkers = 4;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    UsePages([&](platform::asp::ScriptingContext& context, long type, long, long, const std::string&) {
        if (type == TestPageRunner::kSessionless) {
            context.Response().Write("progress " + context.Session().SessionID());
            return;
        }
        const int now = ++running;
        most = std::max(most.load(), now);
        released.wait_for(std::chrono::seconds(10));
        --running;
        context.Response().Write("done");
    });
    StartHost();
    // A session to share: made by a sessionless page.
    const std::string id = CookieId(Get("/progress.wq"));
    ASSERT_NE(id, "");

    std::vector<std::future<HttpResult>> waiting;
    for (int i = 0; i < 9; ++i) { // one runs, eight wait
        waiting.push_back(std::async(std::launch::async, [&] { return WithSession(id, "/page.wq"); }));
    }
    while (running == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // The session is busy: a tenth request finds its queue full, a sessionless page runs at once.
    EXPECT_EQ(WithSession(id, "/page.wq").status, 503);
    const auto progress = WithSession(id, "/progress.wq");
    EXPECT_EQ(progress.body, "progress " + id);
    release.set_value();
    for (auto& future : waiting) {
        const auto result = future.get();
        EXPECT_EQ(result.status, 200);
        EXPECT_EQ(result.body, "done");
    }
    EXPECT_EQ(most, 1);
}

} // namespace
} // namespace wq::host::testing
