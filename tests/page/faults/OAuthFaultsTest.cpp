// Every statement of the OAuth client's writes failed in turn (tests/support/StatementFaultHarness.h), each in a visit
// of its own: a token made, a consumer updated, a consumer deleted with its tokens, and a signed request that the
// provider stand-in answers 401 (the token then marked on error). Each faulted statement is reported and ends the
// visit; nothing is half-written (a consumer keeps its row and its tokens or loses both). And the consumer page
// through the host: 503 in plain text, or the page.

#include "tests/page/PageHostFixture.h"
#include "tests/page/faults/HostFaultAnswer.h"

#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/feeds/OAuth.h"
#include "core/request/installation/Registry.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "page/Page.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/automation/Error.h"
#include "tests/support/OAuthProvider.h"
#include "tests/support/StatementFaultHarness.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::host::testing {
namespace {

using test::FaultAnswer;
using test::FaultCase;
using test::SiteDatabaseFixture;

// Runs each OAuth write inside InVisit, which turns the outcome of a visit into a FaultAnswer, so
// that the harness can judge work done in the test process as it judges a host's reply. Done
// accepts a run that went through and Ended one whose visit was shut down, while the whole
// functions read the tables afterwards for half-made states. The suite set-up makes one consumer,
// whose id and secret the tests share; the deletion test makes consumers of its own so that this
// one survives. The last test leaves InVisit aside and fetches the consumer's page from a served
// host.
constexpr const char* kPassword = "Amber-Window-38";

// What a visit's work left: 200 when it went through, 503 when a statement failed and ended the visit, 500 when the
// visit went on after a failure (it must not).
template <class Work> FaultAnswer InVisit(Work&& work) {
    // The visit is opened in here, within the send that the harness repeats, so no run inherits a
    // visit that an earlier fault has ended.
    auto visit = SiteDatabaseFixture::SiteVisit(kPageSite);
    std::string raised;
    try {
        work(*visit);
    } catch (const Error& e) {
        raised = e.Description();
    }
    // Asked before the raised text is looked at: an Error thrown while the visit ended still
    // counts as 503, and only an Error that left the visit open becomes 500.
    if (visit->IsShutDown()) {
        return {503, "the visit ended", "text/plain"};
    }
    return {raised.empty() ? 200 : 500, raised, "text/plain"};
}

std::string Done(const FaultAnswer& answer) {
    return answer.status == 200 ? std::string() : "status " + std::to_string(answer.status) + " " + answer.body;
}

// Stricter than Done's counterpart need be for a page: a faulted run that still comes back as 200
// is refused, so no statement of these writes may fail unnoticed. The other two arguments play no
// part.
std::string Ended(const FaultAnswer& answer, long, bool) {
    return answer.status == 503 ? std::string() : "the failure did not end the visit: " + answer.body;
}

class OAuthFaultsTest : public PageHostTest {
protected:
    static std::string Db() { return "wq_" + std::to_string(kPageSite); }
    static std::string Id(long id) { return std::to_string(id); }
    static void SetUpTestSuite() {
        PageHostTest::SetUpTestSuite();
        // An ASSERT in this callback leaves only the callback, not the suite set-up around it. The
        // ids are kept in static members, which lets the tests' lambdas use them without a
        // capture.
        logon = SetUpOwnersSite("olive", kPassword, [](wq::Visit& visit) {
            services = visit.Features()->InsertFeature2(OAuthConsumerComponent, "Services", 0, 0, false);
            ASSERT_GT(services, 0) << SiteDatabaseFixture::ErrorReports();
            auto consumer = visit.Features()->OAuth()->CreateConsumer(services);
            consumer->ConsumerKey("fault-key");
            consumer->Secret("fault-secret");
            consumer->Update();
            consumerId = consumer->ConsumerId();
        });
    }
    // The session cookies of a log-in through the log-on page.
    std::string LogIn() { return PageHostTest::LogIn(PathOf(logon), logon, "olive", kPassword); }
    // Reads over the administrator's connection, independent of the visit whose work is being
    // judged.
    static std::string Scalar(const std::string& sql) { return SiteDatabaseFixture::Admin().Scalar(sql); }
    // No consumer is gone while tokens of it remain, and no token row is half-made.
    static void Whole() {
        // The left join keeps tokens without a matching consumer, whose c.consumerid is then NULL;
        // a consumer deleted ahead of its two tokens would be counted here as 2.
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + Db() + ".oauthtoken t LEFT JOIN " + Db() +
                         ".oauthconsumer c ON c.consumerid = t.consumerid WHERE c.consumerid IS NULL"),
                  "0");
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + Db() + ".oauthtoken WHERE token = '' OR secret = ''"), "0");
    }

    static inline long services = 0;
    static inline long logon = 0;
    static inline long consumerId = 0;
};

TEST_F(OAuthFaultsTest, ATokenMadeAndAConsumerUpdated) {
    FaultCase create;
    create.name = "a token made";
    // No prepare removes the token of an earlier run. Whole() counts only bad rows, so it holds
    // however many good ones there are.
    create.send = [] {
        return InVisit([](wq::Visit& visit) {
            visit.Features()->OAuth()->GetConsumer(services, consumerId)->CreateToken(1, "n", "tok", "sec");
        });
    };
    create.success = Done;
    create.failure = Ended;
    create.whole = Whole;
    EXPECT_GT(test::FailEveryStatement(create), 0);

    FaultCase update;
    update.name = "a consumer updated";
    update.send = [] {
        return InVisit([](wq::Visit& visit) {
            auto consumer = visit.Features()->OAuth()->GetConsumer(services, consumerId);
            consumer->Name("Renamed");
            consumer->Update();
        });
    };
    update.success = Done;
    update.failure = Ended;
    // Reads in a new visit, so the value does not come from the consumer object of the faulted
    // one. The secret is checked because the update never sets it: it must survive whether or not
    // the new name was stored.
    update.whole = [] {
        auto visit = SiteDatabaseFixture::SiteVisit(kPageSite);
        EXPECT_EQ(visit->Features()->OAuth()->GetConsumer(services, consumerId)->Secret(), "fault-secret");
    };
    EXPECT_GT(test::FailEveryStatement(update), 0);
}

TEST_F(OAuthFaultsTest, AConsumerDeletedWithItsTokens) {
    // Static so that the lambdas below reach it without a capture; prepare gives it a new id each
    // time.
    static long doomed = 0;
    FaultCase remove;
    remove.name = "a consumer deleted";
    // A successful run deletes the consumer, so each run needs a new one. Two tokens let a
    // deletion that stopped between them show up as a count of 1.
    remove.prepare = [] {
        SiteDatabaseFixture::Admin().Exec("INSERT INTO " + Db() + ".oauthconsumer(featureid, consumerkey) VALUES(" +
                                          Id(services) + ", 'doomed')");
        doomed = std::stol(Scalar("SELECT MAX(consumerid) FROM " + Db() + ".oauthconsumer"));
        SiteDatabaseFixture::Admin().Exec("INSERT INTO " + Db() +
                                          ".oauthtoken(consumerid, userid, token, secret) "
                                          "VALUES(" +
                                          Id(doomed) + ", 1, 't1', 's1'), (" + Id(doomed) + ", 2, 't2', 's2')");
    };
    remove.send = [] {
        return InVisit([](wq::Visit& visit) { visit.Features()->OAuth()->GetConsumer(services, doomed)->Delete(); });
    };
    remove.success = Done;
    remove.failure = Ended;
    remove.whole = [] {
        const std::string rows =
            Scalar("SELECT COUNT(*) FROM " + Db() + ".oauthconsumer WHERE consumerid = " + Id(doomed));
        const std::string tokens =
            Scalar("SELECT COUNT(*) FROM " + Db() + ".oauthtoken WHERE consumerid = " + Id(doomed));
        // For example, 0 and 2 means the consumer went without its tokens, and 1 and 0 that the
        // tokens went without their consumer; both are refused.
        EXPECT_TRUE((rows == "1" && tokens == "2") || (rows == "0" && tokens == "0")) << rows << " " << tokens;
        Whole();
    };
    EXPECT_GT(test::FailEveryStatement(remove), 0);
}

TEST_F(OAuthFaultsTest, ASignedRequestAnswered401) {
    test::OAuthProvider provider;
    // The key and secret are those of the consumer made in the suite set-up, and the token is the
    // one stored below, so both sides sign with the same values.
    provider.Consumer("fault-key", "fault-secret");
    provider.Token("tok-401", "sec-401");
    provider.Answer("*", {.status = 401, .reason = "Unauthorized", .body = "refused"});
    Registry().SetValue(RegistryHive::HKEY_LOCAL_MACHINE, kInstallationKey, "HTTP_CLIENT_ALLOW",
                        platform::Variant("127.0.0.1"));
    long tokenId = 0;
    {
        // The token is made once, in a visit that closes with this block, so its statements are
        // not among those failed; only the id is carried on.
        auto visit = SiteDatabaseFixture::SiteVisit(kPageSite);
        tokenId = visit->Features()
                      ->OAuth()
                      ->GetConsumer(services, consumerId)
                      ->CreateToken(1, "t", "tok-401", "sec-401")
                      ->TokenId();
    }
    FaultCase send;
    send.name = "a signed request answered 401";
    // Clears the mark that an earlier run left. Otherwise the first marked token would satisfy the
    // check in success for every later run, even one that marked nothing.
    send.prepare = [&] {
        SiteDatabaseFixture::Admin().Exec("UPDATE " + Db() +
                                          ".oauthtoken SET onerror = 0, lasterror = '' WHERE "
                                          "tokenid = " +
                                          Id(tokenId));
    };
    send.send = [&] {
        return InVisit([&](wq::Visit& visit) {
            auto oauth = visit.Features()->OAuth();
            auto consumer = oauth->GetConsumer(0, consumerId);
            auto request = oauth->CreateOAuthRequest();
            request->ConsumerKey(consumer->ConsumerKey());
            request->ConsumerSecret(consumer->Secret());
            request->EndPoint(provider.Url("/status"));
            request->RequestMethod(OAuthRequestMethodPost);
            request->SetToken(oauth->GetToken(tokenId));
            request->Parameters().Add(platform::Variant("status"), platform::Variant("x"));
            // The provider's refusal must not surface as an Error: InVisit would make it a 500,
            // which success turns down.
            request->Send();
        });
    };
    send.success = [&](const FaultAnswer& answer) {
        if (answer.status != 200) {
            return Done(answer);
        }
        // Status 200 alone does not show that the refusal was recorded, so the row is read too.
        // The comparison gives 1 for any non-zero mark, be it 1 or -1.
        return Scalar("SELECT onerror <> 0 FROM " + Db() + ".oauthtoken WHERE tokenid = " + Id(tokenId)) == "1"
                   ? std::string()
                   : std::string("the token was not marked");
    };
    send.failure = Ended;
    EXPECT_GT(test::FailEveryStatement(send), 0);
    // Puts the setting back to empty once the last send is done, so that the loopback address does
    // not stay in force for later tests.
    Registry().SetValue(RegistryHive::HKEY_LOCAL_MACHINE, kInstallationKey, "HTTP_CLIENT_ALLOW", platform::Variant(""));
}

TEST_F(OAuthFaultsTest, TheConsumerPage) {
    Serve(kPageSite);
    const std::string path = PathOf(services);
    FaultCase page;
    page.name = "the consumer page";
    // Fetched without cookies, as a visitor who has not logged in. Ended is not used, as its 503
    // is InVisit's own and the answer here is the host's.
    page.send = [&] { return AnswerOf(Fetch(path)); };
    page.success = [](const FaultAnswer& answer) {
        if (answer.status != 200) {
            return "status " + std::to_string(answer.status);
        }
        // Looks for the script variable's name, so a page answered with 200 but lacking its
        // configuration is refused.
        return answer.body.find("g_sConfigXml") == std::string::npos ? std::string("a page without its XML")
                                                                     : std::string();
    };
    EXPECT_GT(test::FailEveryStatement(page), 0);
}

} // namespace
} // namespace wq::host::testing
