// The log-in's security: passwords verified in code against yescrypt hashes (old DES hashes verify once and
// are replaced), never a password or the stored hash in a statement (the server's general log is read),
// the throttle of failed log-ins on an injected clock, remember-me tokens with their ends, and the
// password reset in two steps through an events double.

#include "tests/core/users/UsersFixture.h"

#include "core/features/Features.h"
#include "core/request/installation/Installation.h"
#include "core/users/LoginThrottle.h"
#include "crypt/PasswordHash.h"
#include "platform/asp/FakeScriptingContext.h"
#include "platform/automation/Date.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/StatementLog.h"
#include "tests/support/TempFolder.h"

#include <chrono>

namespace wq::test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

class LoginSecurityTest : public UsersTest {
protected:
    void SetUp() override {
        UsersTest::SetUp();
        Admin().Exec({"DELETE FROM wq_91001.logintoken", "DELETE FROM wq_91001.passwordreset"});
        LoginThrottle::Process().Clear();
        LoginThrottle::Process().SetClock([this] { return now; });
    }
    void TearDown() override {
        LoginThrottle::Process().SetClock({});
        LoginThrottle::Process().Clear();
        platform::SetClock({});
        UsersTest::TearDown();
    }
    std::string Stored(long userId) {
        return Scalar("SELECT password FROM wq_91001.security WHERE userid = " + Id(userId));
    }
    long AddYescryptUser(const std::string& name, const std::string& password) {
        const long id = AddUser(name, "placeholder");
        Admin().Exec("UPDATE wq_91001.security SET password = '" + crypt::HashPassword(password) +
                     "' WHERE userid = " + Id(id));
        return id;
    }
    std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
};

TEST_F(LoginSecurityTest, PasswordsVerifyInCodeAndNoSecretReachesAStatement) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto users = visit->Users();
    auto made = users->CreateUser(SiteId(), "ann@example.com", "Ann-secret-1234", true);
    ASSERT_NE(made, nullptr);
    const std::string annHash = Stored(made->UserId());
    EXPECT_THAT(annHash, StartsWith("$y$"));
    const long des = AddUser("des@example.com", "Des-pass-5678");
    const std::string desHash = Stored(des);
    ASSERT_EQ(desHash.size(), 13U);

    StatementLog log(Admin());
    EXPECT_EQ(users->GetUserId(SiteId(), "ann@example.com", "Ann-secret-1234", true), made->UserId());
    EXPECT_EQ(users->GetUserId(SiteId(), "ANN@example.com", "Ann-secret-1234", true), made->UserId());
    EXPECT_EQ(users->GetUserId(SiteId(), "ann@example.com", "Ann-secret-123", true), 0);
    // The stored hash is no password, neither typed nor handed over as the stored form.
    EXPECT_EQ(users->GetUserId(SiteId(), "ann@example.com", annHash, true), 0);
    EXPECT_EQ(users->GetUserId(SiteId(), "ann@example.com", annHash, false), 0);
    EXPECT_EQ(users->GetUserId(SiteId(), "des@example.com", desHash, false), 0);
    // The DES user logs in once with the old hash, which then gives way to a yescrypt one.
    EXPECT_EQ(users->GetUserId(SiteId(), "des@example.com", "Des-pass-5678", true), des);
    const std::string upgraded = Stored(des);
    EXPECT_THAT(upgraded, StartsWith("$y$"));
    EXPECT_TRUE(crypt::VerifyPassword("Des-pass-5678", upgraded));
    // All characters count now, not only the first eight.
    EXPECT_EQ(users->GetUserId(SiteId(), "des@example.com", "Des-pass-0000", true), 0);
    EXPECT_EQ(users->GetUserId(SiteId(), "des@example.com", "Des-pass-5678", true), des);
    EXPECT_FALSE(visit->IsShutDown());

    for (const std::string& secret : {std::string("Ann-secret-1234"), std::string("Des-pass-5678"), annHash, desHash}) {
        EXPECT_THAT(log.Containing(secret), IsEmpty()) << secret;
    }
    // The one statement that holds the new hash is the write that stores it.
    EXPECT_THAT(log.Containing(upgraded), ElementsAre(StartsWith("UPDATE security SET password = ")));
}

TEST_F(LoginSecurityTest, TheWebmastersOldHashIsReplacedForTheInstallationAndEverySite) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    const platform::Date later = platform::DateAdd("d", 2, platform::Now());
    const std::string kept = visit->Users()->IssueLoginToken(SiteId(), webmasterId, later);
    EXPECT_EQ(visit->Users()->GetUserId(SiteId(), kWebmasterName, kWebmasterPassword, true), webmasterId);
    // The replaced hash is the same password: his remember-me log-in stays.
    EXPECT_EQ(visit->Users()->GetUserByLoginToken(SiteId(), kept).userId, webmasterId);
    const std::string hash = Scalar("SELECT webmasterpassword FROM wq_wendquill.installation");
    EXPECT_THAT(hash, StartsWith("$y$"));
    EXPECT_EQ(Stored(webmasterId), hash);
    EXPECT_TRUE(crypt::VerifyPassword(kWebmasterPassword, hash));
    // A webmaster password set now is hashed with yescrypt from the start.
    auto installation = visit->Installation();
    installation->WebmasterPassword("New-master-pass");
    EXPECT_THAT(installation->WebmasterPassword(), StartsWith("$y$"));
    EXPECT_TRUE(crypt::VerifyPassword("New-master-pass", installation->WebmasterPassword()));
    // Saved, the new password reaches every site's row and ends his remember-me log-ins there.
    installation->Save();
    EXPECT_TRUE(crypt::VerifyPassword("New-master-pass", Stored(webmasterId)));
    EXPECT_EQ(visit->Users()->GetUserByLoginToken(SiteId(), kept).userId, 0);
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(LoginSecurityTest, TheEleventhFailureIsRefusedWithoutACheckUntilTheWindowHasPassed) {
    const long ann = AddYescryptUser("ann@example.com", "Right-one");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto users = visit->Users();
    for (int i = 0; i < 10; ++i) {
        const auto attempt = users->LogInWithPassword(SiteId(), "ann@example.com", "wrong", "192.0.2.1");
        EXPECT_EQ(attempt.userId, 0);
        EXPECT_FALSE(attempt.refused) << "attempt " << i + 1;
        now += std::chrono::seconds(30);
    }
    {
        StatementLog log(Admin());
        // Refused even with the right password, in every spelling the table takes for the name (letter case,
        // accents, trailing blanks): the user is found, and no password is checked.
        for (const char* name : {"ann@example.com", "Ann@Example.com", "ann@example.com  ", "ÁNN@example.com"}) {
            const auto attempt = users->LogInWithPassword(SiteId(), name, "Right-one", "198.51.100.7");
            EXPECT_TRUE(attempt.refused) << name;
            EXPECT_EQ(attempt.userId, 0);
        }
        EXPECT_EQ(users->GetUserId(SiteId(), "ann@example.com", "Right-one", true), 0);
        EXPECT_THAT(log.Containing("security"),
                    Each(StartsWith("SELECT userid, password FROM security WHERE username = ")));
    }
    // Another name is not held up by it, and after the refusal the name works again.
    const long bob = AddYescryptUser("bob@example.com", "Bob-pass");
    EXPECT_EQ(users->LogInWithPassword(SiteId(), "bob@example.com", "Bob-pass", "198.51.100.7").userId, bob);
    now += LoginThrottle::kRefusal;
    const auto again = users->LogInWithPassword(SiteId(), "ann@example.com", "Right-one", "192.0.2.1");
    EXPECT_FALSE(again.refused);
    EXPECT_EQ(again.userId, ann);
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(LoginSecurityTest, ANameNobodyHasCountsInEverySpellingTheTableTakesForIt) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto users = visit->Users();
    struct Case {
        const char* name;
        bool sameName;
    };
    // Ten failures spread over the spellings of one name, then each spelling once more.
    const Case cases[] = {{"nobody", true},   {"Nobody", true},   {"NOBODY   ", true},
                          {"nöbody", true},   {"Nòbödy ", true},  {" nobody", false},
                          {"nobody2", false}, {"no body", false}, {"nobody\t", false}};
    for (int i = 0; i < 10; ++i) {
        const char* name = cases[i % 5].name;
        EXPECT_FALSE(users->LogInWithPassword(SiteId(), name, "guess", "").refused) << name;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(users->LogInWithPassword(SiteId(), c.name, "guess", "").refused, c.sameName);
    }
    EXPECT_FALSE(visit->IsShutDown());
}

TEST(LoginThrottleTest, CountsByAccountAndAddressWithinTheWindow) {
    auto now = std::chrono::steady_clock::time_point(std::chrono::hours(10));
    LoginThrottle throttle([&now] { return now; });
    const std::string ann = LoginThrottle::UserAccount(1, 5);
    // Nine failures, a success, nine more: the success cleared the account's count.
    for (int i = 0; i < 9; ++i) {
        throttle.Failed(ann, "");
    }
    throttle.Succeeded(ann);
    for (int i = 0; i < 9; ++i) {
        throttle.Failed(ann, "");
    }
    EXPECT_FALSE(throttle.Refused(ann, ""));
    // Failures older than the window no longer count.
    now += LoginThrottle::kWindow;
    throttle.Failed(ann, "");
    EXPECT_FALSE(throttle.Refused(ann, ""));
    // The same user id in another site, and a name nobody has, are other accounts.
    for (int i = 0; i < 10; ++i) {
        throttle.Failed(LoginThrottle::UserAccount(2, 5), "");
    }
    EXPECT_TRUE(throttle.Refused(LoginThrottle::UserAccount(2, 5), ""));
    EXPECT_FALSE(throttle.Refused(ann, ""));
    EXPECT_FALSE(throttle.Refused(LoginThrottle::NameAccount(2, "5"), ""));
    // Fifty failures from one address over many accounts refuse that address for every account, and an attempt
    // that names none.
    for (int i = 0; i < 50; ++i) {
        throttle.Failed(LoginThrottle::NameAccount(1, "user" + std::to_string(i)), "203.0.113.5");
    }
    EXPECT_TRUE(throttle.Refused(ann, "203.0.113.5"));
    EXPECT_TRUE(throttle.Refused({}, "203.0.113.5"));
    EXPECT_FALSE(throttle.Refused(ann, "203.0.113.6"));
    EXPECT_FALSE(throttle.Refused({}, ""));
    now += LoginThrottle::kRefusal;
    EXPECT_FALSE(throttle.Refused(ann, "203.0.113.5"));
    EXPECT_FALSE(throttle.Refused(LoginThrottle::UserAccount(2, 5), ""));
}

TEST_F(LoginSecurityTest, ARememberMeTokenLogsInUntilItEndsAndIsStoredOnlyAsItsHash) {
    const long ann = AddYescryptUser("ann@example.com", "Ann-pass");
    AddMember(ann, "registeredvisitor");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto users = visit->Users();
    const platform::Date start = platform::Now();
    const std::string token = users->IssueLoginToken(SiteId(), ann, platform::DateAdd("d", 30, start));
    EXPECT_THAT(token, MatchesRegex("[A-Za-z0-9_-]{43}"));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wq_91001.logintoken WHERE tokenhash = '" + Users::TokenHash(token) + "'"),
              "1");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wq_91001.logintoken WHERE tokenhash = '" + token + "'"), "0");
    const auto found = users->GetUserByLoginToken(SiteId(), token);
    EXPECT_EQ(found.userId, ann);
    EXPECT_EQ(found.userName, "ann@example.com");
    // The last use is written at most once an hour.
    Admin().Exec("UPDATE wq_91001.logintoken SET lastused = NOW() - INTERVAL 30 MINUTE");
    {
        StatementLog log(Admin());
        EXPECT_EQ(users->GetUserByLoginToken(SiteId(), token).userId, ann);
        EXPECT_EQ(log.Count("UPDATE logintoken"), 0U);
        Admin().Exec("UPDATE wq_91001.logintoken SET lastused = NOW() - INTERVAL 2 HOUR");
        EXPECT_EQ(users->GetUserByLoginToken(SiteId(), token).userId, ann);
        EXPECT_EQ(log.Count("UPDATE logintoken"), 1U);
    }
    // An expiry beyond a year is cut to a year.
    const std::string far = users->IssueLoginToken(SiteId(), ann, platform::DateAdd("d", 900, start));
    EXPECT_LE(users->GetUserByLoginToken(SiteId(), far).expires.value,
              platform::DateAdd("d", Users::kLoginTokenDays, start).value + 1.0 / 86400);

    // Malformed, unknown, altered and the stored hash itself: no log-in, no error.
    std::string altered = token;
    altered[5] = altered[5] == 'A' ? 'B' : 'A';
    for (const std::string& bad : {std::string(), std::string("x"), token + "A", altered, Users::TokenHash(token),
                                   Stored(ann), std::string(token.size(), '\'')}) {
        EXPECT_EQ(users->GetUserByLoginToken(SiteId(), bad).userId, 0) << bad;
    }
    // The token ends when it expires (and its row goes with the look-up).
    platform::SetClock(platform::FixedClock(std::chrono::system_clock::now() + std::chrono::hours(24 * 31)));
    EXPECT_EQ(users->GetUserByLoginToken(SiteId(), token).userId, 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wq_91001.logintoken WHERE tokenhash = '" + Users::TokenHash(token) + "'"),
              "0");
    platform::SetClock({});
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(LoginSecurityTest, LogOutAPasswordChangeAndRemovalEndTheUsersTokens) {
    const long ann = AddYescryptUser("ann@example.com", "Ann-pass");
    const long bob = AddYescryptUser("bob@example.com", "Bob-pass");
    AddMember(ann, "registeredvisitor");
    AddMember(bob, "registeredvisitor");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto users = visit->Users();
    const platform::Date later = platform::DateAdd("d", 30, platform::Now());
    const auto issue = [&](long id) { return users->IssueLoginToken(SiteId(), id, later); };

    const std::string annToken = issue(ann);
    const std::string bobToken = issue(bob);
    users->DeleteLoginTokens(SiteId(), ann); // log-out
    EXPECT_EQ(users->GetUserByLoginToken(SiteId(), annToken).userId, 0);
    EXPECT_EQ(users->GetUserByLoginToken(SiteId(), bobToken).userId, bob);

    // A profile change keeps the token; a new password ends it.
    const std::string again = issue(ann);
    auto user = users->GetUser(SiteId(), ann);
    user->FirstName("Ann");
    ASSERT_EQ(user->Update(), 1);
    EXPECT_EQ(users->GetUserByLoginToken(SiteId(), again).userId, ann);
    user->Password("Ann-new-pass");
    ASSERT_EQ(user->Update(), 1);
    EXPECT_EQ(users->GetUserByLoginToken(SiteId(), again).userId, 0);
    EXPECT_EQ(users->GetUserId(SiteId(), "ann@example.com", "Ann-new-pass", true), ann);

    // Removing the user ends his tokens too.
    std::vector<std::string> events;
    visit->SetEventsFactory([&events] { return std::make_shared<RecordingEvents>(&events, false); });
    EXPECT_EQ(users->GetUserByLoginToken(SiteId(), bobToken).userId, bob);
    ASSERT_EQ(users->GetUser(SiteId(), bob)->Delete(), 1);
    EXPECT_EQ(users->GetUserByLoginToken(SiteId(), bobToken).userId, 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wq_91001.logintoken WHERE userid = " + Id(bob)), "0");
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(LoginSecurityTest, TheScheduleDeletesExpiredTokensInItsDailyPass) {
    TempFolder root;
    ScopedEnv rootEnv("WQ_ROOT", root.Path().c_str());
    const auto insert = [](const std::string& table, const std::string& hash, const std::string& expires) {
        Admin().Exec("INSERT INTO wq_91001." + table + "(tokenhash, userid, expires) VALUES('" + hash + "', 1, " +
                     expires + ")");
    };
    insert("logintoken", "old", "NOW() - INTERVAL 1 DAY");
    insert("logintoken", "live", "NOW() + INTERVAL 1 DAY");
    insert("passwordreset", "old", "NOW() - INTERVAL 1 MINUTE");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    visit->Features()->RunScheduledTasks();
    EXPECT_THAT(Admin().Rows("SELECT tokenhash FROM wq_91001.logintoken"), ElementsAre("live"));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wq_91001.passwordreset"), "0");
    // Once a day: the next background pass on the same day leaves expired rows to the next day.
    insert("logintoken", "later", "NOW() - INTERVAL 1 DAY");
    visit->Features()->RunScheduledTasks();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wq_91001.logintoken"), "2");
    EXPECT_FALSE(visit->IsShutDown());
}

class PasswordResetTest : public LoginSecurityTest {
protected:
    // The text the events double was handed with the user, "" when none.
    std::string Handed() const {
        for (const auto& entry : log) {
            if (entry.starts_with("vars ")) {
                return entry.substr(entry.rfind(' ') + 1);
            }
        }
        return {};
    }
    std::string TokenOf(const std::string& link) const { return link.substr(link.rfind('=') + 1); }
    bool Reset(const std::string& name, SettingsFeature& feature, bool hasEvent = true) {
        log.clear();
        auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
        visit->SetEventsFactory([this, hasEvent] { return std::make_shared<RecordingEvents>(&log, hasEvent); });
        const bool reset = visit->Users()->ResetPassword2(name, feature);
        EXPECT_FALSE(visit->IsShutDown());
        return reset;
    }
    bool Confirm(const std::string& token, SettingsFeature& feature) {
        log.clear();
        auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
        visit->SetEventsFactory([this] { return std::make_shared<RecordingEvents>(&log, true); });
        const bool done = visit->Users()->ConfirmPasswordReset(token, feature);
        EXPECT_FALSE(visit->IsShutDown());
        return done;
    }
    std::vector<std::string> log;
};

TEST_F(PasswordResetTest, TheLinkChangesThePasswordOnceAndEndsTheRememberMeLogIns) {
    const long ann = AddYescryptUser("ann@example.com", "Old-pass");
    AddMember(ann, "registeredvisitor");
    Admin().Exec("UPDATE wq_91001.security SET validationstate = 2, validated = -1 WHERE userid = " + Id(ann));
    const std::string before = Stored(ann);
    std::string remembered;
    {
        auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
        remembered = visit->Users()->IssueLoginToken(SiteId(), ann, platform::DateAdd("d", 3, platform::Now()));
    }
    SettingsFeature feature;
    feature.settings["ResetPasswordType"] = platform::Variant(0L);

    // The request changes nothing yet: the event gets a link with a token, the table its hash only.
    ASSERT_TRUE(Reset("ANN@example.com", feature));
    const std::string link = Handed();
    EXPECT_THAT(link, MatchesRegex("/[0-9]+/logon\\.wq\\?action=confirmreset&resettoken=[A-Za-z0-9_-]{43}"));
    EXPECT_THAT(log, ElementsAre("event 7 2", "vars ann@example.com " + link, "fire"));
    EXPECT_EQ(Stored(ann), before);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wq_91001.passwordreset WHERE userid = " + Id(ann)), "1");
    // A second request replaces the first token: one live token per user.
    ASSERT_TRUE(Reset("ann@example.com", feature));
    const std::string token = TokenOf(Handed());
    EXPECT_FALSE(Confirm(TokenOf(link), feature));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wq_91001.passwordreset WHERE tokenhash = '" + Users::TokenHash(token) + "'"),
              "1");

    // Following the link makes and mails the new password, once.
    ASSERT_TRUE(Confirm(token, feature));
    const std::string password = Handed();
    EXPECT_THAT(password, MatchesRegex("[a-z]{6,8}"));
    EXPECT_THAT(log, ElementsAre("event 7 2", "vars ann@example.com " + password, "fire"));
    EXPECT_TRUE(crypt::VerifyPassword(password, Stored(ann)));
    EXPECT_EQ(Scalar("SELECT validationstate FROM wq_91001.security WHERE userid = " + Id(ann)), "1");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wq_91001.passwordreset"), "0");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wq_91001.logintoken WHERE userid = " + Id(ann)), "0");
    const std::string after = Stored(ann);
    EXPECT_FALSE(Confirm(token, feature));
    EXPECT_EQ(Stored(ann), after);
    EXPECT_THAT(log, ElementsAre("event 7 2"));
    (void)remembered;
}

TEST_F(PasswordResetTest, UnknownNamesAnswerAsKnownOnesAndExpiredOrBadLinksDoNothing) {
    const long ann = AddYescryptUser("ann@example.com", "Old-pass");
    AddMember(ann, "registeredvisitor");
    AddUser("gone@example.com", "pw", "removed = -1");
    const std::string before = Stored(ann);
    SettingsFeature feature;
    for (const char* name : {"nobody@example.com", "gone@example.com", "ann@example.com"}) {
        EXPECT_TRUE(Reset(name, feature)) << name;
    }
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wq_91001.passwordreset"), "1");
    // Without the event nothing could be sent: refused for every name alike.
    EXPECT_FALSE(Reset("nobody@example.com", feature, false));
    EXPECT_FALSE(Reset("ann@example.com", feature, false));

    ASSERT_TRUE(Reset("ann@example.com", feature));
    const std::string token = TokenOf(Handed());
    for (const std::string& bad : {std::string(), std::string("short"), Users::TokenHash(token), token + "x"}) {
        EXPECT_FALSE(Confirm(bad, feature)) << bad;
    }
    platform::SetClock(platform::FixedClock(std::chrono::system_clock::now() + std::chrono::minutes(61)));
    EXPECT_FALSE(Confirm(token, feature));
    platform::SetClock({});
    EXPECT_FALSE(Confirm(token, feature)) << "an expired token is gone";
    EXPECT_EQ(Stored(ann), before);
}

// The mailed link leads to one of the site's own domains whatever host name the asking request gave.
TEST_F(PasswordResetTest, TheLinkLeadsToTheSitesOwnDomain) {
    const long ann = AddYescryptUser("ann@example.com", "Old-pass");
    AddMember(ann, "registeredvisitor");
    Admin().Exec("INSERT INTO wq_wendquill.domain(siteid, domainname, defaultdomain, placeholder) VALUES"
                 "(91001, 'parked.example', 0, -1), (91001, 'ann.example', 0, 0), (91001, 'www.ann.example', -1, 0)");
    const long logon = std::stol(Scalar("SELECT logonfeatureid FROM wq_wendquill.site WHERE siteid = 91001"));
    struct Case {
        const char* host;
        const char* port;
        const char* secure;
        std::string expected;
    };
    const Case cases[] = {
        {"ann.example", "80", "0", "http://ann.example/"},
        {"ANN.example", "8080", "0", "http://ANN.example:8080/"},
        {"www.ann.example", "443", "1", "https://www.ann.example/"},
        {"evil.example", "80", "0", "http://www.ann.example/"},
        {"parked.example", "80", "0", "http://parked.example/"},
    };
    SettingsFeature feature;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        log.clear();
        auto context = std::make_shared<platform::asp::FakeScriptingContext>();
        context->Request().SetServerVariable("SERVER_NAME", c.host);
        context->Request().SetServerVariable("SERVER_PORT", c.port);
        context->Request().SetServerVariable("SERVER_PORT_SECURE", c.secure);
        context->Request().SetServerVariable("URL", "/default.wq");
        ScopedVisit visit(std::make_shared<Visit>());
        visit->OnStartPage(context);
        visit->Configure2(SiteId());
        visit->SetEventsFactory([this] { return std::make_shared<RecordingEvents>(&log, true); });
        ASSERT_TRUE(visit->Users()->ResetPassword2("ann@example.com", feature));
        EXPECT_THAT(Handed(), StartsWith(c.expected + std::to_string(logon) + "/logon.wq?action=confirmreset&"));
        EXPECT_FALSE(visit->IsShutDown());
    }
}

TEST_F(PasswordResetTest, OnlyTheRootSiteResetsTheWebmasterOfTheInstallation) {
    SettingsFeature feature;
    ASSERT_TRUE(Reset(kWebmasterName, feature));
    ASSERT_TRUE(Confirm(TokenOf(Handed()), feature));
    const std::string password = Handed();
    const std::string hash = Scalar("SELECT webmasterpassword FROM wq_wendquill.installation");
    EXPECT_TRUE(crypt::VerifyPassword(password, hash));
    EXPECT_EQ(Stored(webmasterId), hash);

    Admin().Exec("UPDATE wq_wendquill.site SET parentsiteid = 1 WHERE siteid = 91001");
    EXPECT_FALSE(Reset(kWebmasterName, feature));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wq_91001.passwordreset"), "0");
    EXPECT_EQ(Scalar("SELECT webmasterpassword FROM wq_wendquill.installation"), hash);
}

} // namespace
} // namespace wq::test
