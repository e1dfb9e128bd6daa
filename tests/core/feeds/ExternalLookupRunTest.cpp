// A lookup run against a real HTTP stand-in on loopback (listed in HTTP_CLIENT_ALLOW): the URLs tried in order until
// one answers 200, the answer parsed or refused, the request URL with its texts, values (percent-encoded, under their
// length rule), time stamp and a signature the test recomputes, Basic credentials only where they may go, the
// target form looked in first. A test double stands in for the mapping (its own tests are ExternalLookupMappingTest),
// recording the answers handed to it.

#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/feeds/DataFeeds.h"
#include "core/feeds/ExternalLookup.h"
#include "core/request/installation/Registry.h"
#include "platform/crypto/Base64.h"
#include "platform/xml/XmlDocument.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/FormFixture.h"
#include "tests/support/HttpStandIn.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// The run with a stand-in for the record mapping: it records each answer handed to it.
struct RecordingLookup : ExternalLookup {
    // Takes the place of the base class's mapping step, so a run that gets this far leaves the
    // answer's XML text here instead of creating records. It adds one entry per call, so the size
    // of mapped tells how many answers a run accepted, and a refused answer leaves it empty.
    void MapResponse(platform::XmlDocument& answer, std::string_view recordXPath, std::string_view userName,
                     std::string_view, std::string_view) override {
        mapped.push_back(answer.xml());
        (void)recordXPath;
        // The name arrives as a view, so it is copied into a string that can still be read after
        // the run has ended.
        users.emplace_back(userName);
    }
    std::vector<std::string> mapped;
    std::vector<std::string> users;
};

class ExternalLookupRunTest : public FormFixtureTest {
protected:
    // Makes a new lookup feature for each test, so URLs, fields and parameters added to its feed
    // by one test do not appear in the next. The loopback address has to be on the list before a
    // run, because the client refuses addresses that are not.
    void SetUp() override {
        FormFixtureTest::SetUp();
        SetAllowed("127.0.0.1");
        auto visit = FormVisit();
        feature = visit->Features()->InsertFeature2(ExternalLookupFeedComponent, "Run lookup", 0, 0, false);
        ASSERT_GT(feature, 0) << SiteDatabaseFixture::ErrorReports();
        // The paths stand for the different endings of a run: a good answer, a bad status, a 200
        // whose body does not parse, a guarded page and a redirect.
        standIn.Answer("/ok",
                       {.status = 200, .headers = {{"Content-Type", "text/xml"}}, .body = "<books><b>1</b></books>"});
        standIn.Answer("/missing", {.status = 404, .reason = "Not Found"});
        // Status 200 with a malformed body keeps the parse error apart from the status error: only
        // the parsing can fail here.
        standIn.Answer("/junk", {.status = 200, .body = "not < xml"});
        standIn.Answer("/private", {.status = 200, .body = "<ok/>", .user = "ann", .password = "pa:ss"});
        // The redirect leads back to this same server under the name localhost, which is not on
        // the list at this point. A client that followed it and got through would therefore show
        // up as a second request, for /ok, in the recorded targets.
        standIn.Answer("/away", {.status = 302, .reason = "Found", .redirect = standIn.Url("/ok", "localhost")});
    }
    // The list is an installation setting and not part of the fixture object, so it is emptied
    // here lest a later test inherit access to loopback.
    void TearDown() override { SetAllowed(""); }
    static void SetAllowed(const std::string& hosts) {
        Registry().SetValue(RegistryHive::HKEY_LOCAL_MACHINE, kInstallationKey, "HTTP_CLIENT_ALLOW",
                            platform::Variant(hosts));
    }
    // Lookup fetches the feed by its id through this method, so changes made through a test's own
    // feed pointer have to be visible in the feed returned for the same visit.
    std::shared_ptr<ExternalLookupFeed> Feed(wq::Visit& visit) const {
        return visit.Features()->DataFeeds()->GetExternalLookupFeed(feature);
    }
    // A new object for each run, so the count of tried URLs, the error and the recorded answers
    // start empty. The feed's URLs and parameters are shared between runs.
    std::shared_ptr<RecordingLookup> Lookup(wq::Visit& visit) const {
        auto lookup = std::make_shared<RecordingLookup>();
        lookup->Configure(&visit, Feed(visit));
        return lookup;
    }
    std::vector<std::string> Targets() const {
        std::vector<std::string> targets;
        for (const auto& request : standIn.Requests()) {
            targets.push_back(request.target);
        }
        return targets;
    }

    HttpStandIn standIn;
    long feature = 0;
};

TEST_F(ExternalLookupRunTest, UrlsAreTriedInOrderUntilOneAnswers) {
    auto visit = FormVisit();
    auto feed = Feed(*visit);
    {
        // The feed has no URL yet. Such a run still ends with the status "sent" and without an
        // error, so that status alone does not prove that a request went out; RequestUrlsTried
        // does.
        auto none = Lookup(*visit);
        none->DoLookup();
        EXPECT_EQ(none->RequestUrlsTried(), 0);
        EXPECT_EQ(none->Status(), ExternalLookupStatusSent);
        EXPECT_EQ(none->ErrorCode(), ExternalLookupErrorNone);
    }
    struct Case {
        const char* what;
        std::vector<std::string> paths;
        long tried, code;
        std::string message;
        std::vector<std::string> requested;
        std::size_t mapped;
    };
    // In the first row the 404 leads on to /ok, which ends the run, so the third URL stays unused:
    // tried is 2 and one answer is mapped. In the second row an unreadable 200 also ends the run,
    // although a good URL follows it.
    const Case cases[] = {
        {"404 then 200", {"/missing", "/ok", "/ok"}, 2, 0, "", {"/missing", "/ok"}, 1},
        {"a 200 that is no XML ends the run", {"/junk", "/ok"}, 1, 2, "", {"/junk"}, 0},
        {"only failures", {"/missing"}, 1, 4, "404 - Not Found", {"/missing"}, 0},
        {"a redirect to another host is its answer", {"/away"}, 1, 4, "302 - Found", {"/away"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share one feed; without this, the URLs of the row before would be tried as
        // well.
        feed->ClearUrls();
        for (std::size_t i = 0; i < c.paths.size(); ++i) {
            // The last argument is the place in the order and counts from 1, so the URLs are tried
            // as the row lists them.
            feed->AddUrl(standIn.Url(c.paths[i]), "", "", static_cast<long>(i + 1));
        }
        const auto before = standIn.Requests().size();
        auto lookup = Lookup(*visit);
        lookup->DoLookup();
        EXPECT_EQ(lookup->RequestUrlsTried(), c.tried);
        EXPECT_EQ(lookup->ErrorCode(), c.code) << lookup->ErrorMessage();
        // The parser supplies the number and the wording here, so only the form is checked: a
        // number that may be negative, " - " and some text.
        if (c.code == 2) {
            EXPECT_THAT(lookup->ErrorMessage(), MatchesRegex("-?[0-9]+ - .+"));
        } else {
            EXPECT_EQ(lookup->ErrorMessage(), c.message);
        }
        const auto targets = Targets();
        EXPECT_EQ(std::vector<std::string>(targets.begin() + static_cast<long>(before), targets.end()), c.requested);
        EXPECT_EQ(lookup->mapped.size(), c.mapped);
    }
    // A send error is code 1 with its description, and the next URL is tried.
    feed->ClearUrls();
    feed->AddUrl("http://10.9.8.7/feed", "", "", 1);
    feed->AddUrl(standIn.Url("/ok"), "", "", 2);
    auto lookup = Lookup(*visit);
    lookup->DoLookup();
    // The refused address counts as tried although nothing was sent to it, and the success of the
    // second URL leaves no trace of the first one's error: the code is 0 again.
    EXPECT_EQ(lookup->RequestUrlsTried(), 2);
    EXPECT_EQ(lookup->ErrorCode(), 0);
    ASSERT_EQ(lookup->mapped.size(), 1u);
    EXPECT_THAT(lookup->mapped[0], HasSubstr("<books>"));
    feed->ClearUrls();
    feed->AddUrl("http://10.9.8.7/feed", "", "", 1);
    auto refused = Lookup(*visit);
    refused->DoLookup();
    // With no further URL to turn to, the error of the same address remains. It is kept in the
    // lookup and does not shut the visit down.
    EXPECT_EQ(refused->ErrorCode(), ExternalLookupSendError);
    EXPECT_THAT(refused->ErrorMessage(), HasSubstr("address not allowed"));
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(ExternalLookupRunTest, TheRequestUrlCarriesItsParametersAndASignature) {
    auto visit = FormVisit();
    auto feed = Feed(*visit);
    // Links a field of the feed to a form field. Values are handed in under the id of this
    // mapping, while the parameter "q" below names the form field, so a value reaches the URL only
    // through this link.
    auto mapping = feed->CreateField2(0);
    mapping->FormFieldId(targetName);
    mapping->Update();
    auto fixed = feed->CreateParam(ExternalLookupParamTypeText);
    // The blank in the name and the ampersand in the value show that both sides of the pair are
    // encoded.
    fixed->Name("api key");
    fixed->TextValue("k&1");
    fixed->Sequence(1);
    fixed->Update();
    auto title = feed->CreateParam(ExternalLookupParamTypeFormField);
    title->Name("q");
    // For a parameter of this type the number is the id of the form field whose value is sent.
    title->LongValue(targetName);
    title->Sequence(2);
    title->MinLength(3);
    title->MaxLength(0);
    title->Update();
    auto stamp = feed->CreateParam(ExternalLookupParamTypeTimestamp);
    stamp->Name("ts");
    stamp->Sequence(3);
    stamp->Update();
    auto sig = feed->CreateParam(ExternalLookupParamTypeSignature);
    sig->Name("sig");
    // The text of a signature parameter is the HMAC key. It does not appear in the URL; only the
    // code computed with it does.
    sig->TextValue("the key");
    // The signature covers the query that stands before it, so it has to come last.
    sig->Sequence(4);
    sig->Update();
    feed->AddUrl(standIn.Url("/ok"), "", "", 1);

    auto lookup = Lookup(*visit);
    // Seven characters in eight bytes, as the last one is two bytes in UTF-8. The minimum of 3 is
    // met, and the maximum of 0 does not hold it back.
    lookup->AddRequestParamValue(mapping->DataFeedFieldId(), "a b&c/\xC3\xA9");
    lookup->AddRequestParamValue(mapping->DataFeedFieldId() + 1000, "ignored"); // no such mapping
    lookup->DoLookup();
    ASSERT_EQ(standIn.Requests().size(), 1u);
    const std::string target = standIn.Requests()[0].target;
    EXPECT_THAT(target, MatchesRegex("/ok\\?api%20key=k%261&q=a%20b%26c%2F%C3%A9&ts=[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}"
                                     "%3A[0-9]{2}%3A[0-9]{2}\\.[0-9]{3}Z&sig=.+"));
    // The stand-in's view of the signature: HMAC-SHA256 of method, host, path and the query before it.
    const auto sigAt = target.find("&sig=");
    // The target begins with "/ok?", so cutting from position 4 leaves the query without its
    // question mark, and the length sigAt - 4 stops right before "&sig=". The query is signed in
    // its encoded form, as sent.
    const std::string signedText =
        "GET\n127.0.0.1:" + std::to_string(standIn.Port()) + "\n/ok\n" + target.substr(4, sigAt - 4);
    unsigned char code[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const std::string key = "the key";
    ::HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(signedText.data()), signedText.size(), code, &length);
    const std::string expected = platform::Base64::Encode(std::string(reinterpret_cast<char*>(code), length));
    std::string encoded;
    // Plus, slash and equals sign are the only characters of Base64 that need an escape in a query
    // value.
    for (const char c : expected) {
        encoded += c == '+' ? "%2B" : c == '/' ? "%2F" : c == '=' ? "%3D" : std::string(1, c);
    }
    EXPECT_EQ(target.substr(sigAt + 5), encoded);

    // The length rule, on the values: at least 3 characters, no usable maximum; then at most 5.
    struct Case {
        long min, max;
        std::string value;
        bool sent;
    };
    // The last row shows that characters are counted and not bytes: three accented letters take
    // six bytes, yet pass a maximum of 4. A minimum of -1 lets even the empty value through.
    const Case cases[] = {{3, 0, "ab", false},    {3, 0, "abc", true},      {-1, 5, "", true},
                          {-1, 5, "abcde", true}, {-1, 5, "abcdef", false}, {2, 4, "\xC3\xA9\xC3\xA9\xC3\xA9", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Changes the stored parameter in place, so its name, form field and sequence stay as they
        // were and only the bounds differ between rows.
        auto bounds = feed->GetParam(title->ParamId());
        bounds->MinLength(c.min);
        bounds->MaxLength(c.max);
        bounds->Update();
        const auto before = standIn.Requests().size();
        auto run = Lookup(*visit);
        run->AddRequestParamValue(mapping->DataFeedFieldId(), c.value);
        run->DoLookup();
        // A value outside its bounds holds back the whole request and not just its parameter: no
        // URL is tried, yet the status is still "sent".
        EXPECT_EQ(standIn.Requests().size() - before, c.sent ? 1u : 0u);
        EXPECT_EQ(run->RequestUrlsTried(), c.sent ? 1 : 0);
        EXPECT_EQ(run->Status(), ExternalLookupStatusSent);
    }
    // A URL that has a query already gets the parameters after "&".
    EXPECT_THAT(Lookup(*visit)->BuildRequestUrl("http://h.example/x?a=1"),
                StartsWith("http://h.example/x?a=1&api%20key="));
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(ExternalLookupRunTest, CredentialsGoOnlyWhereTheyMay) {
    auto visit = FormVisit();
    auto feed = Feed(*visit);
    // The password contains a colon. Basic credentials are divided at the first colon, so
    // "ann:pa:ss" still reads as user ann with password pa:ss.
    feed->AddUrl(standIn.Url("/private"), "ann", "pa:ss", 1);
    auto lookup = Lookup(*visit);
    lookup->DoLookup();
    EXPECT_EQ(lookup->ErrorCode(), 0) << lookup->ErrorMessage();
    ASSERT_EQ(standIn.Requests().size(), 1u);
    EXPECT_EQ(standIn.Requests()[0].Header("Authorization"), "Basic " + platform::Base64::Encode("ann:pa:ss"));
    // The mapping is given the user name of the URL that answered.
    EXPECT_THAT(lookup->users, ElementsAre("ann"));

    // Over http to a host the installation does not list: not sent.
    SetAllowed("127.0.0.1,localhost");
    feed->ClearUrls();
    feed->AddUrl(standIn.Url("/private", "localhost"), "ann", "pa:ss", 1);
    // The host is listed while the URL is stored and no longer listed when the run starts, so it
    // is the run itself that has to refuse the credentials.
    SetAllowed("127.0.0.1");
    auto unlisted = Lookup(*visit);
    unlisted->DoLookup();
    EXPECT_EQ(unlisted->ErrorCode(), ExternalLookupSendError);
    EXPECT_EQ(unlisted->ErrorMessage(), "credentials need https");
    // Still only the request of the first run: the URL is not called without its credentials
    // instead.
    EXPECT_EQ(standIn.Requests().size(), 1u);

    // A given URL gets the feed's first credentials only on that row's host.
    SetAllowed("127.0.0.1,localhost");
    feed->ClearUrls();
    feed->AddUrl(standIn.Url("/private"), "ann", "pa:ss", 1);
    auto sameHost = Lookup(*visit);
    // The user name and password passed in are empty, so the ones in the header can only come from
    // the feed's URL row, whose host is the same.
    sameHost->RunLookup(standIn.Url("/private"), "", "", false, true, true);
    EXPECT_EQ(standIn.Requests().back().Header("Authorization"), "Basic " + platform::Base64::Encode("ann:pa:ss"));
    auto otherHost = Lookup(*visit);
    // Both names lead to the same server and port, but the comparison goes by the host as written,
    // so localhost counts as another host and gets no credentials.
    otherHost->RunLookup(standIn.Url("/private", "localhost"), "", "", false, true, true);
    // One request each from the first run, the same host and the other host; the refused run added
    // none.
    EXPECT_EQ(standIn.Requests().size(), 3u);
    EXPECT_EQ(standIn.Requests().back().Header("Authorization"), "");
    EXPECT_EQ(otherHost->ErrorCode(), ExternalLookupBadRemoteStatusError);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(ExternalLookupRunTest, RecordsAlreadyInTheTargetFormSendNothing) {
    auto visit = FormVisit();
    auto feed = Feed(*visit);
    auto mapping = feed->CreateField2(0);
    mapping->FormFieldId(targetName);
    // Marks the field as one that identifies a record, which lets its value be searched for in the
    // target form.
    mapping->UniqueFormField(true);
    mapping->Update();
    feed->AddUrl(standIn.Url("/ok"), "", "", 1);
    // These two settings make the run search the target form before it turns to the URLs.
    visit->Features()->SetStandardLongSetting_WithSiteId(site, feature, FeatureSetttingTypeTargetTable, target);
    visit->Features()->SetStandardLongSetting_WithSiteId(site, feature, FeatureSettingTypeDoLookupType, 1);
    auto present = Lookup(*visit);
    present->AddRequestParamValue(mapping->DataFeedFieldId(), "Ada");
    present->DoLookup();
    EXPECT_EQ(present->Status(), ExternalLookupStatusNotSentRecordsExist);
    EXPECT_THAT(standIn.Requests(), IsEmpty());
    // The same set-up with a name that no record has. The search finds nothing and the run goes on
    // to the URL, so the missing request above was due to the record found and not to the
    // settings.
    auto absent = Lookup(*visit);
    absent->AddRequestParamValue(mapping->DataFeedFieldId(), "Nobody");
    absent->DoLookup();
    EXPECT_EQ(absent->Status(), ExternalLookupStatusSent);
    EXPECT_EQ(standIn.Requests().size(), 1u);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::test
