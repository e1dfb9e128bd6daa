// The status-post actions through the real OAuth client to a provider stand-in that checks each signature: the
// Twitter post as a signed form body, the LinkedIn status as a signed PUT of its XML, each answer's done flag (a
// passing failure asks for another try), the cut to 140 units, nothing posted without a status, without a token or
// with another user's token taken from the record, and the token property kept for its owner.
#include "tests/core/events/EventsFixture.h"

#include "core/events/EventActions.h"
#include "core/events/wqEventsConfigUtils.h"
#include "core/features/FeatureTypes.h"
#include "core/feeds/OAuth.h"
#include "core/feeds/OAuthConsumer.h"
#include "core/feeds/OAuthToken.h"
#include "core/request/installation/Registry.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "tests/support/OAuthProvider.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kConsumerKey = "status-key";
constexpr const char* kConsumerSecret = "status-consumer-secret";
constexpr const char* kToken = "status-token";
constexpr const char* kTokenSecret = "status-token-secret";

class StatusPostTest : public EventsTest {
protected:
    static void SetUpTestSuite() {
        EventsTest::SetUpTestSuite();
        if (site <= 0) {
            return;
        }
        auto visit = FormVisit();
        page = visit->Features()->InsertFeature2(OAuthConsumerComponent, "Services", 0, 0, false);
        for (const char* name : {"poster", "other"}) {
            Admin().Exec("INSERT INTO " + Db() + ".security(username) VALUES('" + std::string(name) + "')");
        }
        poster = std::stol(Admin().Scalar("SELECT userid FROM " + Db() + ".security WHERE username = 'poster'"));
        other = std::stol(Admin().Scalar("SELECT userid FROM " + Db() + ".security WHERE username = 'other'"));
    }
    void SetUp() override {
        EventsTest::SetUp();
        ASSERT_GT(page, 0) << SiteDatabaseFixture::ErrorReports();
        provider.Consumer(kConsumerKey, kConsumerSecret);
        provider.Token(kToken, kTokenSecret);
        SetRegistry("HTTP_CLIENT_ALLOW", "127.0.0.1");
        SetRegistry("TWITTER_API_BASE_URL", provider.Url(""));
        SetRegistry("LINKEDIN_API_BASE_URL", provider.Url(""));
        auto visit = FormVisit();
        auto oauth = visit->Features()->OAuth();
        auto consumer = oauth->CreateConsumer(page);
        consumer->Name("Status service");
        consumer->ConsumerKey(kConsumerKey);
        consumer->Secret(kConsumerSecret);
        consumer->Update();
        token = consumer->CreateToken(poster, "Poster's", kToken, kTokenSecret)->TokenId();
        othersToken = consumer->CreateToken(other, "Other's", kToken, kTokenSecret)->TokenId();
    }
    void TearDown() override {
        for (const char* name : {"HTTP_CLIENT_ALLOW", "TWITTER_API_BASE_URL", "LINKEDIN_API_BASE_URL"}) {
            SetRegistry(name, "");
        }
        Admin().Exec({"DELETE FROM " + Db() + ".oauthtoken", "DELETE FROM " + Db() + ".oauthconsumer"});
        EventsTest::TearDown();
    }
    static void SetRegistry(const std::string& name, const std::string& value) {
        Registry().SetValue(RegistryHive::HKEY_LOCAL_MACHINE, kInstallationKey, name, platform::Variant(value));
    }
    static platform::XmlNodePtr Element(const std::string& xml) {
        auto dom = platform::XmlDocument::Create();
        EXPECT_TRUE(dom->loadXML(xml)) << xml;
        return dom->documentElement();
    }
    // A status action of the form's event whose status is the literal text and whose token is `tokenProperty`'s
    // element (set by the poster); its part id.
    long StatusPart(Visit& visit, const ContactForm& c, long actionType, long statusType, long tokenType,
                    const std::string& status, const std::string& tokenAttributes) {
        const long part = AddPart(visit, c.event, 0, ActionEventPartType, actionType, 1);
        visit.SetCurrentUser2(poster, "192.0.2.7");
        auto utils = visit.Events()->GetEventsConfigUtils();
        utils->SetPropertyFromEl(part, Element("<Property propertytype=\"" + N(statusType) +
                                               "\" currentvaluetype=\"0\"><Text>" + status + "</Text></Property>"));
        utils->SetPropertyFromEl(part,
                                 Element("<Property propertytype=\"" + N(tokenType) + "\" " + tokenAttributes + "/>"));
        return part;
    }

    OAuthProvider provider;
    long token = 0;
    long othersToken = 0;
    static inline long page = 0;
    static inline long poster = 0;
    static inline long other = 0;
};

TEST_F(StatusPostTest, ATwitterPostIsASignedFormBodyAndEachAnswerSaysWhetherToTryAgain) {
    auto visit = FormVisit();
    const ContactForm c = MakeContactForm(*visit, "Tweets");
    const long part = StatusPart(*visit, c, TwitterStatusUpdateActionType, 2, 3, "Hello &amp; welcome",
                                 "currentvaluetype=\"6\" oauthtokenid=\"" + N(token) + "\"");
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    auto action = visit->Events()->GetTwitterAction(part);
    struct Case {
        int status;
        bool done;
    } const cases[] = {{200, true}, {401, true}, {502, false}, {503, false}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.status);
        provider.Answer("/statuses/update.xml", {.status = test.status, .reason = "R", .body = "<status/>"});
        const auto before = provider.Requests().size();
        EXPECT_EQ(action->Execute("", nullptr), test.done);
        ASSERT_EQ(provider.Requests().size(), before + 1);
        const auto request = provider.Requests().back();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/statuses/update.xml");
        EXPECT_EQ(request.body, "status=Hello%20%26%20welcome");
        EXPECT_EQ(provider.Verdicts().back(), "ok");
    }
    // A status past 140 characters goes as its first 140.
    provider.Answer("/statuses/update.xml", {.status = 200, .reason = "OK", .body = "<status/>"});
    auto utils = visit->Events()->GetEventsConfigUtils();
    utils->SetPropertyFromEl(part, Element("<Property propertytype=\"2\" currentvaluetype=\"0\"><Text>" +
                                           std::string(141, 'x') + "</Text></Property>"));
    EXPECT_TRUE(action->Execute("", nullptr));
    EXPECT_EQ(provider.Requests().back().body, "status=" + std::string(140, 'x'));
    // No answer at all (a name that does not resolve), or no address of the service set, asks for another try; an
    // empty status sends nothing.
    SetRegistry("TWITTER_API_BASE_URL", "https://status.invalid");
    EXPECT_FALSE(action->Execute("", nullptr));
    SetRegistry("TWITTER_API_BASE_URL", "");
    EXPECT_FALSE(action->Execute("", nullptr));
    utils->SetPropertyFromEl(part, Element("<Property propertytype=\"2\" currentvaluetype=\"4\"/>"));
    const auto before = provider.Requests().size();
    EXPECT_TRUE(action->Execute("", nullptr));
    EXPECT_EQ(provider.Requests().size(), before);
}

TEST_F(StatusPostTest, APostThatFailsInPassingIsTriedAgainTenMinutesOn) {
    provider.Answer("/statuses/update.xml", {.status = 503, .reason = "Busy", .body = ""});
    ContactForm c;
    long part = 0;
    {
        auto visit = FormVisit();
        c = MakeContactForm(*visit, "Retried");
        part = StatusPart(*visit, c, TwitterStatusUpdateActionType, 2, 3, "Once more",
                          "currentvaluetype=\"6\" oauthtokenid=\"" + N(token) + "\"");
        const long record = AddRecord(*visit, c.form, {{c.name, "Ada"}});
        auto event = visit->Events()->GetEvent(c.event);
        event->SetFormRecordChangeFireVars(c.form, record, true);
        event->Fire();
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    ASSERT_EQ(provider.Requests().size(), 1u);
    // The retry is a wake-up of the action's own part, due ten minutes on, scheduled as a retry (task type 9).
    EXPECT_THAT(Admin().Rows("SELECT eventpartid FROM " + Db() + ".eventwakeup"), ElementsAre(N(part)));
    const std::string guid = Admin().Scalar("SELECT guid FROM " + Db() + ".eventwakeup");
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT_WS('|', tasktype, TIMESTAMPDIFF(MINUTE, NOW(), nextruntime) BETWEEN 9 "
                             "AND 10) FROM wq_wendquill.schedule WHERE text = '" +
                             guid + "'"),
              "9|1");
    // When it is due and the service answers, the post goes once more and nothing is left to try.
    provider.Answer("/statuses/update.xml", {.status = 200, .reason = "OK", .body = "<status/>"});
    Admin().Exec("UPDATE wq_wendquill.schedule SET nextruntime = NOW() WHERE text = '" + guid + "'");
    { auto background = SiteDatabaseFixture::BackgroundVisit(); }
    ASSERT_EQ(provider.Requests().size(), 2u) << SiteDatabaseFixture::ErrorReports();
    EXPECT_EQ(provider.Requests().back().body, "status=Once%20more");
    EXPECT_EQ(Count(Db() + ".eventwakeup"), 0);
    EXPECT_EQ(Count("wq_wendquill.schedule WHERE text = '" + guid + "'"), 0);
}

TEST_F(StatusPostTest, ALinkedInStatusIsASignedPutOfItsXml) {
    provider.Answer("/v1/people/~/current-status", {.status = 200, .reason = "OK", .body = ""});
    auto visit = FormVisit();
    const ContactForm c = MakeContactForm(*visit, "Statuses");
    const long part = StatusPart(*visit, c, LinkedInStatusUpdateActionType, 0, 1, "Busy &lt;today&gt;",
                                 "currentvaluetype=\"6\" oauthtokenid=\"" + N(token) + "\"");
    auto action = visit->Events()->GetLinkedInAction(part);
    EXPECT_TRUE(action->Execute("", nullptr));
    ASSERT_FALSE(provider.Requests().empty());
    const auto request = provider.Requests().back();
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(request.target, "/v1/people/~/current-status");
    EXPECT_EQ(request.body,
              "<?xml version=\"1.0\" encoding=\"utf-8\"?><current-status>Busy &lt;today&gt;</current-status>");
    EXPECT_EQ(provider.Verdicts().back(), "ok");
}

TEST_F(StatusPostTest, ATokenFromTheRecordPostsOnlyForItsOwnerAndAStrangerCannotAssignOne) {
    provider.Answer("/statuses/update.xml", {.status = 200, .reason = "OK", .body = "<status/>"});
    auto visit = FormVisit();
    const ContactForm c = MakeContactForm(*visit, "Record tokens");
    const long part = StatusPart(*visit, c, TwitterStatusUpdateActionType, 2, 3, "From the record",
                                 "currentvaluetype=\"1\" formfieldid=\"" + N(c.name) + "\"");
    auto action = visit->Events()->GetTwitterAction(part);
    struct Case {
        const char* what;
        long tokenId;
        bool posts;
    } const cases[] = {
        {"the poster's own token", token, true},
        {"another user's token", othersToken, false},
        {"a token that does not exist", 999999, false},
        {"no token", 0, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        platform::Dictionary values;
        values.Set(platform::Variant("field_" + N(c.name)), platform::Variant(N(test.tokenId)));
        const auto before = provider.Requests().size();
        EXPECT_TRUE(action->Execute("", &values));
        EXPECT_EQ(provider.Requests().size() - before, test.posts ? 1u : 0u);
    }
    // A stranger cannot assign the poster's token; the poster can, and another editor then sees whose it is, and
    // sending it back unchanged keeps it.
    auto utils = visit->Events()->GetEventsConfigUtils();
    const std::string tokenElement =
        "<Property propertytype=\"3\" currentvaluetype=\"6\" oauthtokenid=\"" + N(token) + "\"/>";
    visit->SetCurrentUser2(other, "192.0.2.8");
    utils->SetPropertyFromEl(part, Element(tokenElement));
    EXPECT_THAT(action->GetPropertiesEl()->documentElement()->xml(), ::testing::Not(HasSubstr("oauthtokenid")));
    visit->SetCurrentUser2(poster, "192.0.2.7");
    utils->SetPropertyFromEl(part, Element(tokenElement));
    visit->SetCurrentUser2(other, "192.0.2.8");
    utils->SetPropertyFromEl(part, Element(tokenElement));
    const std::string shown = action->GetPropertiesEl()->documentElement()->xml();
    EXPECT_THAT(shown, HasSubstr("oauthtokenid=\"" + N(token) + "\""));
    EXPECT_THAT(shown, HasSubstr("<OAuthTokenName>Poster's</OAuthTokenName><OAuthUser>poster</OAuthUser>"));
    EXPECT_THAT(shown, ::testing::Not(HasSubstr(kTokenSecret)));
}

} // namespace
} // namespace wq::test
