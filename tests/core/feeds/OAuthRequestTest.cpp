// Signed requests against a real provider stand-in on loopback (listed in HTTP_CLIENT_ALLOW) that checks every
// signature with Python's own hmac: GET, POST and PUT with and without a token, the token marked, left and cleared
// by the answer, the same nonce on a second Send, the failures of the transmission with their numbers, redirects not
// followed, the refused end points and parameters raising before anything is sent, hostile values percent-encoded
// in the bytes received, and no secret in any byte the provider received or any result.

#include "core/feeds/OAuthRequest.h"
#include "core/feeds/OAuthConsumer.h"
#include "core/feeds/OAuthToken.h"
#include "core/request/installation/Registry.h"
#include "platform/automation/Conversions.h"
#include "tests/core/feeds/OAuthFixture.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/HostileValues.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/OAuthProvider.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::StartsWith;

// Both secrets contain the word MARKER, so one search for it finds either of them in a request or
// a result. The consumer key and the token carry no marker, because they are sent openly in the
// Authorization header.
constexpr const char* kConsumerKey = "ck-1";
constexpr const char* kConsumerSecret = "MARKER-consumer-secret";
constexpr const char* kToken = "tk-1";
constexpr const char* kTokenSecret = "MARKER-token-secret";

class OAuthRequestTest : public OAuthFixtureTest {
protected:
    // The provider and the database must hold the same keys and secrets, as each side computes the
    // signature from its own copy. A new consumer and token for every test also mean that the
    // token starts without an error mark.
    void SetUp() override {
        OAuthFixtureTest::SetUp();
        SetAllowed("127.0.0.1");
        provider.Consumer(kConsumerKey, kConsumerSecret);
        provider.Token(kToken, kTokenSecret);
        // The answer for paths without one of their own; tests replace it for single paths.
        provider.Answer("*", {.status = 200, .reason = "OK", .body = "done"});
        auto visit = FormVisit();
        consumer = MakeConsumer(*visit, page, kConsumerKey, kConsumerSecret);
        // The visit ends with SetUp, so only the ids are kept. The token belongs to ann.
        token =
            Manager(*visit)->GetConsumer(page, consumer)->CreateToken(ann, "Ann's", kToken, kTokenSecret)->TokenId();
    }
    // Takes loopback off the installation's list again, so the setting does not reach into other
    // tests.
    void TearDown() override { SetAllowed(""); }
    static void SetAllowed(const std::string& hosts) {
        Registry().SetValue(RegistryHive::HKEY_LOCAL_MACHINE, kInstallationKey, "HTTP_CLIENT_ALLOW",
                            platform::Variant(hosts));
    }
    // A request of the visit with the consumer's key and secret and, when asked, the token.
    std::shared_ptr<OAuthRequest> Request(wq::Visit& visit, const std::string& endPoint, OAuthRequestMethodEnum method,
                                          bool withToken = true) const {
        auto oauth = Manager(visit);
        auto request = oauth->CreateOAuthRequest();
        // The key and the secret are read back from the stored consumer instead of the constants,
        // so every accepted signature also shows that the secret came through storage unchanged.
        auto stored = oauth->GetConsumer(0, consumer);
        request->ConsumerKey(stored->ConsumerKey());
        request->ConsumerSecret(stored->Secret());
        // Setting an end point does not check it; a bad one raises an error only in Send.
        request->EndPoint(endPoint);
        request->RequestMethod(method);
        if (withToken) {
            // A request takes one token. A test that sets another has to expect an error, or ask
            // for the request without a token.
            request->SetToken(oauth->GetToken(token));
        }
        return request;
    }
    // Puts the mark and the error text into one value: "0|" is a token without an error, "1|"
    // followed by end point and status one that was refused. The comparison with 0 turns any true
    // value of the column into 1.
    std::string TokenState() const {
        return Column("oauthtoken", "CONCAT(onerror <> 0, '|', lasterror)", "tokenid", token);
    }
    // The names of the header's parameters in their order.
    static std::vector<std::string> HeaderNames(const std::string& header) {
        std::vector<std::string> names;
        // Matches a name only where an equals sign and a quote follow, so text inside the quoted
        // values is not taken for a parameter.
        const std::regex name(R"re(([a-z_]+)=")re");
        for (auto it = std::sregex_iterator(header.begin(), header.end(), name); it != std::sregex_iterator(); ++it) {
            names.push_back((*it)[1]);
        }
        return names;
    }
    static std::string HeaderValue(const std::string& header, const std::string& name) {
        // The equals sign and quote after the name keep "oauth_signature" from matching
        // "oauth_signature_method".
        const std::regex value(name + R"re(="([^"]*)")re");
        std::smatch match;
        return std::regex_search(header, match, value) ? match[1].str() : std::string("<none>");
    }

    OAuthProvider provider;
    long consumer = 0;
    long token = 0;
};

TEST_F(OAuthRequestTest, EachMethodIsSignedAsTheProviderRebuildsIt) {
    // The parameters travel in different places: a POST puts them into the body, a GET behind the
    // question mark of the target, where a blank becomes %20 in both. The second half of the
    // struct is what the provider has to receive.
    struct Case {
        const char* what;
        OAuthRequestMethodEnum method;
        bool withToken;
        std::vector<std::pair<std::string, std::string>> parameters;
        // Without a value SetBody is not called, and the body, if any, comes from the parameters.
        std::optional<std::pair<std::string, std::string>> body; // text, content type
        std::string method_;
        std::string target;
        std::string sent;
        std::string contentType;
    } cases[] = {
        {"POST with a token",
         OAuthRequestMethodPost,
         true,
         {{"status", "hello world"}},
         std::nullopt,
         "POST",
         "/status",
         "status=hello%20world",
         "application/x-www-form-urlencoded"},
        {"POST without a token",
         OAuthRequestMethodPost,
         false,
         {{"status", "a&b=c"}},
         std::nullopt,
         "POST",
         "/status",
         "status=a%26b%3Dc",
         "application/x-www-form-urlencoded"},
        {"PUT with a body",
         OAuthRequestMethodPut,
         true,
         {},
         std::pair{"<status>hi</status>", "application/xml"},
         "PUT",
         "/status",
         "<status>hi</status>",
         "application/xml"},
        {"GET with a parameter",
         OAuthRequestMethodGet,
         true,
         {{"q", "a b"}},
         std::nullopt,
         "GET",
         "/status?q=a%20b",
         "",
         "application/x-www-form-urlencoded"},
        {"GET without parameters or token",
         OAuthRequestMethodGet,
         false,
         {},
         std::nullopt,
         "GET",
         "/status",
         "",
         "application/x-www-form-urlencoded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The provider keeps the requests of all rows, so each row checks that exactly one was
        // added before it looks at the last.
        const auto before = provider.Requests().size();
        auto visit = FormVisit();
        // The end point is given without a query, even for the GET; the request appends the query
        // itself from its parameters.
        auto request = Request(*visit, provider.Url("/status"), c.method, c.withToken);
        for (const auto& [name, value] : c.parameters) {
            request->Parameters().Add(platform::Variant(name), platform::Variant(value));
        }
        if (c.body) {
            // Nothing is encoded here: the XML text is sent as given, under the content type
            // passed with it.
            request->SetBody(c.body->first, c.body->second);
        }
        request->Send();
        EXPECT_EQ(request->ErrorCode(), OAuthRequestErrorCodeNone) << request->ErrorDescription();
        EXPECT_EQ(request->ResponseStatus(), 200);
        EXPECT_EQ(request->ResponseText(), "done");
        const auto requests = provider.Requests();
        ASSERT_EQ(requests.size(), before + 1);
        const auto& got = requests.back();
        // The provider rebuilds the signature from the bytes it received. "ok" therefore means
        // that what was signed and what was sent agree, including the encoding.
        EXPECT_EQ(provider.Verdicts().back(), "ok");
        EXPECT_EQ(got.method, c.method_);
        EXPECT_EQ(got.target, c.target);
        EXPECT_EQ(got.body, c.sent);
        EXPECT_EQ(got.Header("Content-Type"), c.contentType);
        const std::string header = got.Header("Authorization");
        EXPECT_THAT(header, StartsWith("OAuth "));
        // The order is fixed, and the signature comes last because it is computed over the others.
        // The request's own parameters do not appear in the header, although they are signed.
        std::vector<std::string> names = {"oauth_consumer_key", "oauth_token", "oauth_signature_method",
                                          "oauth_timestamp",    "oauth_nonce", "oauth_version",
                                          "oauth_signature"};
        if (!c.withToken) {
            // The token is the second name; without one it is left out altogether and not sent
            // empty.
            names.erase(names.begin() + 1);
        }
        EXPECT_EQ(HeaderNames(header), names);
        // 32 lower-case hexadecimal digits, which is 128 bits.
        EXPECT_THAT(HeaderValue(header, "oauth_nonce"), MatchesRegex("[0-9a-f]{32}"));
        EXPECT_EQ(HeaderValue(header, "oauth_signature_method"), "HMAC-SHA1");
        EXPECT_EQ(HeaderValue(header, "oauth_version"), "1.0");
        // The PUT's body is not signed: only the protocol parameters are.
        if (c.method == OAuthRequestMethodPut) {
            // The word "status" occurs in the body of this row, so finding it in the normalised
            // parameters would mean that the body had slipped into the signed text.
            EXPECT_EQ(request->NormalisedParameters().find("status"), std::string::npos);
        }
    }
    // The request parameters as the dictionary gives them: a number becomes its decimal text.
    auto visit = FormVisit();
    auto request = Request(*visit, provider.Url("/status"), OAuthRequestMethodPost);
    request->Parameters().Add(platform::Variant("count"), platform::Variant(42L));
    request->Send();
    EXPECT_EQ(provider.Requests().back().body, "count=42");
    EXPECT_EQ(provider.Verdicts().back(), "ok");
}

TEST_F(OAuthRequestTest, TheAnswerMarksLeavesOrClearsTheToken) {
    const std::string endPoint = provider.Url("/status");
    // state is the token's state after the row, and it builds on the rows before, so their order
    // matters. The 401 sets the mark, 503, 502 and 201 leave it in place, 200 clears it, and 204
    // leaves it cleared. Only 200 counts as success: 201 and 204 are bad statuses here although
    // HTTP regards them as successful.
    struct Case {
        long status;
        std::string reason;
        OAuthRequestErrorCodeEnum code;
        std::string description;
        std::string state;
    } cases[] = {
        {401, "Unauthorized", OAuthRequestErrorCodeBadResponseStatus, "bad response status: 401 - Unauthorized",
         "1|" + endPoint + ": 401 - Unauthorized"},
        {503, "Service Unavailable", OAuthRequestErrorCodeBadResponseStatus,
         "bad response status: 503 - Service Unavailable", "1|" + endPoint + ": 401 - Unauthorized"},
        {502, "Bad Gateway", OAuthRequestErrorCodeBadResponseStatus, "bad response status: 502 - Bad Gateway",
         "1|" + endPoint + ": 401 - Unauthorized"},
        {201, "Created", OAuthRequestErrorCodeBadResponseStatus, "bad response status: 201 - Created",
         "1|" + endPoint + ": 401 - Unauthorized"},
        {200, "OK", OAuthRequestErrorCodeNone, "", "0|"},
        {204, "No Content", OAuthRequestErrorCodeBadResponseStatus, "bad response status: 204 - No Content", "0|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // Replaces the answer for this path in every row. A 204 must not have a body, so that row
        // sends none.
        provider.Answer("/status", {.status = c.status, .reason = c.reason, .body = c.status == 204 ? "" : "body"});
        auto visit = FormVisit();
        auto request = Request(*visit, endPoint, OAuthRequestMethodPost);
        request->Parameters().Add(platform::Variant("status"), platform::Variant("x"));
        request->Send();
        // The signature is accepted in every row, so the 401 of the first one is the prepared
        // answer and not the provider's own refusal.
        EXPECT_EQ(provider.Verdicts().back(), "ok");
        EXPECT_EQ(request->ErrorCode(), c.code);
        EXPECT_EQ(request->ResponseStatus(), c.status);
        EXPECT_EQ(request->ErrorDescription(), c.description);
        // An answer arrived, so the transmission did not fail, whatever the status says.
        EXPECT_EQ(request->SendErrorCode(), 0);
        EXPECT_EQ(request->ResponseText(), c.status == 204 ? "" : "body");
        EXPECT_EQ(TokenState(), c.state);
        EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    // A signature the provider does not accept (a wrong consumer secret) is refused with 401 and marks the token.
    provider.Answer("/status", {.status = 200, .reason = "OK", .body = "done"});
    auto visit = FormVisit();
    auto request = Request(*visit, endPoint, OAuthRequestMethodPost);
    // Overwrites the secret that Request has set; the value in place at the time of Send is the
    // one used.
    request->ConsumerSecret("not the secret");
    request->Send();
    // The provider's check comes before the prepared answer: the path is set to give 200, yet the
    // response is a 401.
    EXPECT_THAT(provider.Verdicts().back(), StartsWith("bad"));
    EXPECT_EQ(request->ResponseStatus(), 401);
    EXPECT_EQ(request->ResponseText(), "oauth_problem=signature_invalid");
    // The rows above left the token at "0|", so this mark comes from the refusal just received.
    EXPECT_EQ(TokenState(), "1|" + endPoint + ": 401 - Unauthorized");
}

TEST_F(OAuthRequestTest, ASecondSendCarriesTheSameNonceAndTokenAnswersAreRead) {
    provider.Answer("/token", {.status = 200, .reason = "OK", .body = "oauth_token=ab%2Fc&oauth_token_secret=xyz"});
    auto visit = FormVisit();
    // Made without a token, so the values read below come from the answer alone.
    auto request = Request(*visit, provider.Url("/token"), OAuthRequestMethodPost, false);
    // Before a Send there is no answer to read, and the result is an empty text and not an error.
    EXPECT_EQ(request->Get_ResponseValue("oauth_token"), "");
    request->Send();
    request->Send();
    const auto requests = provider.Requests();
    ASSERT_THAT(requests, SizeIs(2));
    // The nonce and the time stamp belong to the request object and not to the single Send, so
    // both transmissions carry the same pair.
    EXPECT_EQ(HeaderValue(requests[0].Header("Authorization"), "oauth_nonce"),
              HeaderValue(requests[1].Header("Authorization"), "oauth_nonce"));
    EXPECT_EQ(HeaderValue(requests[0].Header("Authorization"), "oauth_timestamp"),
              HeaderValue(requests[1].Header("Authorization"), "oauth_timestamp"));
    // The value is returned as it stands in the answer: "ab%2Fc" is not decoded to "ab/c", so
    // decoding is left to the caller.
    EXPECT_EQ(request->Get_ResponseValue("oauth_token"), "ab%2Fc");
    EXPECT_EQ(request->Get_ResponseValue("oauth_token_secret"), "xyz");
    // A name that the answer lacks gives the empty text too, so the result does not tell whether
    // an answer has been received.
    EXPECT_EQ(request->Get_ResponseValue("oauth_verifier"), "");
    // Scheme and host are lower-cased and a default port dropped before signing; the provider agrees.
    auto upper =
        Request(*visit, "HTTP://127.0.0.1:" + std::to_string(provider.Port()) + "/token", OAuthRequestMethodGet);
    upper->Send();
    EXPECT_EQ(provider.Verdicts().back(), "ok");
    // The request goes out to the normalised URL, so the address used and the address signed are
    // the same.
    EXPECT_EQ(upper->HttpRequest().Url(), provider.Url("/token"));
    // A port is dropped only when it is the default of its own scheme: 443 for https and 80 for
    // http, while 8443 stays. Host names become lower-case, the path keeps its case as in "/a/B",
    // and a missing path becomes "/".
    struct Form {
        std::string given;
        std::string normalised;
    } forms[] = {
        {"HTTPS://Example.COM:443/a/B", "https://example.com/a/B"},
        {"https://example.com", "https://example.com/"},
        {"https://example.com:8443/x", "https://example.com:8443/x"},
        {"https://[::1]:443/x", "https://[::1]/x"},
        {"http://127.0.0.1:80/x", "http://127.0.0.1/x"},
    };
    for (const Form& f : forms) {
        auto r = Manager(*visit)->CreateOAuthRequest();
        // The normalised form can be read without keys and without a Send, which is why hosts
        // outside the test can be used here.
        r->EndPoint(f.given);
        EXPECT_EQ(r->NormalisedEndPoint(), f.normalised) << f.given;
    }
}

TEST_F(OAuthRequestTest, TransmissionFailuresGiveTheClientsNumbersAndLeaveTheToken) {
    // Serves only as the target of the redirect. It answers every path, so a redirect that was
    // followed would be recorded here.
    HttpStandIn second;
    second.Answer("*", {.status = 200, .body = "second"});
    // The answer takes 4000 ms and the limits below are 1000 ms, so the time runs out well before
    // it comes.
    provider.Answer("/slow", {.status = 200, .body = "late", .delayMs = 4000});
    provider.Answer("/away", {.status = 302, .reason = "Found", .redirect = second.Url("/")});
    HttpStandIn tls(HttpStandIn::Tls::On);
    std::uint16_t closedPort = 0;
    {
        // Opens a server just to learn a free port; at the end of the block it is gone and nothing
        // listens there any more.
        HttpStandIn gone;
        closedPort = gone.Port();
    }
    struct Case {
        const char* what;
        std::string endPoint;
        OAuthRequestErrorCodeEnum code;
        std::int32_t sendError;
        long status;
        // Tells whether the request gets to the provider, which is not the same as success: the
        // slow path receives it and Send fails all the same, so a failed transmission may still
        // have been acted on at the other end.
        bool reachesProvider;
    } cases[] = {
        {"no answer within the limit", provider.Url("/slow"), OAuthRequestErrorCodeXmlHttpSendError,
         OAuthRequest::kSendErrorTimeout, 0, true},
        {"a host that does not resolve", "https://nowhere.invalid/x", OAuthRequestErrorCodeXmlHttpSendError,
         OAuthRequest::kSendErrorNameNotResolved, 0, false},
        {"a closed port", "http://127.0.0.1:" + std::to_string(closedPort) + "/x",
         OAuthRequestErrorCodeXmlHttpSendError, OAuthRequest::kSendErrorCannotConnect, 0, false},
        {"a certificate of its own", tls.Url("/x"), OAuthRequestErrorCodeXmlHttpSendError,
         OAuthRequest::kSendErrorSecureFailure, 0, false},
        {"an unlisted loopback host", "https://localhost:" + std::to_string(provider.Port()) + "/x",
         OAuthRequestErrorCodeXmlHttpSendError, OAuthRequest::kSendErrorCannotConnect, 0, false},
        {"a redirect is not followed", provider.Url("/away"), OAuthRequestErrorCodeBadResponseStatus, 0, 302, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = provider.Requests().size();
        auto visit = FormVisit();
        auto request = Request(*visit, c.endPoint, OAuthRequestMethodPost);
        // Shortens the waiting so that the slow path ends after about a second.
        request->LowerLimits(std::chrono::milliseconds(1000), std::chrono::milliseconds(1000));
        request->Send();
        EXPECT_EQ(request->ErrorCode(), c.code) << request->ErrorDescription();
        EXPECT_EQ(request->SendErrorCode(), c.sendError);
        EXPECT_EQ(request->ResponseStatus(), c.status);
        if (c.code == OAuthRequestErrorCodeXmlHttpSendError) {
            // A transmission that failed leaves no text behind, and the description starts with
            // the same number that SendErrorCode gives.
            EXPECT_EQ(request->ResponseText(), "");
            EXPECT_THAT(request->ErrorDescription(), StartsWith(std::to_string(c.sendError) + " - "));
        }
        EXPECT_EQ(provider.Requests().size(), before + (c.reachesProvider ? 1 : 0));
        // None of these endings is a 401, so the token keeps its clean state.
        EXPECT_EQ(TokenState(), "0|");
        // The description is meant to be shown or stored, so neither the secrets nor the token may
        // appear in it.
        EXPECT_THAT(request->ErrorDescription(), AllOf(Not(HasSubstr("MARKER")), Not(HasSubstr(kToken))));
    }
    // The signed header went to no one but the provider: the redirect was not followed, and the
    // server with the unknown certificate received no request because the connection failed before
    // one was sent.
    EXPECT_THAT(second.Requests(), IsEmpty());
    EXPECT_THAT(tls.Requests(), IsEmpty());
}

TEST_F(OAuthRequestTest, RefusedEndPointsAndParametersRaiseBeforeAnythingIsSent) {
    const std::string port = std::to_string(provider.Port());
    // Each entry breaks one rule: scheme, user data, query, fragment, blank or control character,
    // missing host or a bad port. The explicit length of 22 keeps the zero byte and the x after
    // it; as a plain literal the text would end after 20 characters and be an ordinary end point.
    const std::string refused[] = {
        "http://localhost:" + port + "/status", // http for a host that is not listed
        "ftp://127.0.0.1/x",
        "https://user:pw@example.com/x",
        "https://example.com/x?q=1",
        "https://example.com/x#part",
        "https://exa mple.com/x",
        "https://example.com/x\r\nX-Evil: 1",
        "https://example.com/x\n",
        std::string("https://example.com/\0x", 22),
        "",
        "example.com/x",
        "https://:443/x",
        "https://example.com:99999/x",
        "https://example.com:/x",
    };
    auto visit = FormVisit();
    for (const std::string& endPoint : refused) {
        SCOPED_TRACE(endPoint);
        auto request = Request(*visit, provider.Url("/status"), OAuthRequestMethodPost);
        request->Send(); // a first Send gives results a refused one must reset
        ASSERT_EQ(request->ResponseStatus(), 200);
        // Accepted without a check for now; the refusal comes when Send is called.
        request->EndPoint(endPoint);
        EXPECT_EQ(ErrorNumberOf([&] { request->Send(); }), 5);
        // The results of the successful Send are gone. The refusal itself is a raised error and
        // leaves no error code in the request.
        EXPECT_EQ(request->ResponseStatus(), 0);
        EXPECT_EQ(request->ResponseText(), "");
        EXPECT_EQ(request->ErrorCode(), OAuthRequestErrorCodeNone);
    }
    const auto sent = provider.Requests().size();
    // Every round sent one request, the good one at its start. The total equals the number of
    // entries, so no refused end point caused another.
    EXPECT_EQ(sent, std::size(refused));
    // A caller parameter named like a protocol parameter, and a second token.
    for (const char* name :
         {"oauth_nonce", "oauth_consumer_key", "oauth_timestamp", "oauth_version", "oauth_signature_method"}) {
        auto request = Request(*visit, provider.Url("/status"), OAuthRequestMethodPost);
        request->Parameters().Add(platform::Variant(name), platform::Variant("x"));
        // 457 is the automation error for a key that is already present. These names are filled by
        // the request itself, and a second value would make the signed text ambiguous.
        EXPECT_EQ(ErrorNumberOf([&] { request->Send(); }), 457) << name;
    }
    auto twice = Request(*visit, provider.Url("/status"), OAuthRequestMethodPost);
    // Request has already set the token by default, so this is the second one.
    EXPECT_EQ(ErrorNumberOf([&] { twice->SetToken(Manager(*visit)->GetToken(token)); }), 457);
    auto typed = Request(*visit, provider.Url("/status"), OAuthRequestMethodPut);
    // Unlike the end point, the content type is checked as soon as it is set; with a line break in
    // it, it could add a header of its own.
    EXPECT_EQ(ErrorNumberOf([&] { typed->SetBody("<x/>", "application/xml\r\nX-Evil: 1"); }), 5);
    EXPECT_EQ(provider.Requests().size(), sent);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(OAuthRequestTest, HostileValuesArriveEncodedAndSigned) {
    const auto values = HostileValues();
    auto visit = FormVisit();
    for (const std::string& value : values) {
        SCOPED_TRACE(::testing::PrintToString(value));
        // As a parameter name and value, and as the body of a PUT.
        auto request = Request(*visit, provider.Url("/status"), OAuthRequestMethodPost);
        request->Parameters().Add(platform::Variant("v"), platform::Variant(value));
        if (!value.empty()) {
            // An empty text cannot serve as a name here and is tried only as a value.
            request->Parameters().Add(platform::Variant(value), platform::Variant("n"));
        }
        request->Send();
        // Request and provider have to encode name and value alike for this to hold, since the
        // signature is computed over the encoded text.
        EXPECT_EQ(provider.Verdicts().back(), "ok");
        const auto got = provider.Requests().back();
        // These characters may arrive only as escapes. The body is otherwise plain text of the
        // form name=value, so one of them in raw form comes from the value.
        EXPECT_EQ(got.body.find_first_of("'\"\\<>\r\n"), std::string::npos) << got.body;
        EXPECT_EQ(got.body.find('\0'), std::string::npos);
        // Looks for the header that a value with a line break would add; the empty text means that
        // it is not there.
        EXPECT_EQ(got.Header("X-Evil"), "");

        auto put = Request(*visit, provider.Url("/status"), OAuthRequestMethodPut);
        put->SetBody(value, "text/plain");
        put->Send();
        EXPECT_EQ(provider.Verdicts().back(), "ok");
        // A body set by the caller arrives byte for byte, unlike the parameters, which are encoded
        // on the way.
        EXPECT_EQ(provider.Requests().back().body, value);

        // As a consumer key (the empty key is none: nothing to sign with) and as a token name.
        if (!value.empty()) {
            // The provider has to know the key under test, or it would refuse the request for that
            // reason alone. The secret stays the same, so only the key varies.
            provider.Consumer(value, kConsumerSecret);
            auto keyed = Request(*visit, provider.Url("/status"), OAuthRequestMethodGet, false);
            // Replaces the stored consumer's key, while the secret set by Request remains.
            keyed->ConsumerKey(value);
            keyed->Send();
            EXPECT_EQ(provider.Verdicts().back(), "ok");
            EXPECT_EQ(keyed->ResponseStatus(), 200);
        }
        auto named = Manager(*visit)->GetConsumer(page, consumer)->CreateToken(bob, value, "t", "s");
        // Loads the token again by its id, so the name compared has been through the database.
        EXPECT_EQ(Manager(*visit)->GetToken(named->TokenId())->Name(), value);
        // Compares the stored bytes as hexadecimal digits, so that no conversion of the text on
        // its way back can hide a difference.
        const std::vector<std::string> raw = {Column("oauthtoken", "HEX(name)", "tokenid", named->TokenId())};
        std::string hex;
        // The byte is taken as unsigned, since a negative char would be widened to FFFFFF.. and no
        // longer fit two digits. The buffer holds these two and the closing zero.
        for (const unsigned char ch : value) {
            char two[3];
            std::snprintf(two, sizeof two, "%02X", ch);
            hex += two;
        }
        EXPECT_THAT(raw, ElementsAre(hex));
    }
    // No secret in any byte received, any result or the token's error text.
    for (const auto& request : provider.Requests()) {
        // Joins all parts of a request, header names and values included, so that a secret is
        // found wherever it stands.
        std::string bytes = request.method + request.target + request.body;
        for (const auto& [name, v] : request.headers) {
            bytes += name + v;
        }
        // This covers every request the provider received in the loop, the signed headers
        // included: a secret goes into the computation of a signature but is not sent.
        EXPECT_EQ(bytes.find("MARKER"), std::string::npos);
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::test
