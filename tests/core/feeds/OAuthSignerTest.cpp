// The OAuth signer: percent-encoding over UTF-8, the parameter set and its normalised string, the request
// parameters apart from the protocol ones, the reading of a form-encoded answer, the base string and HMAC-SHA1
// signature of RFC 5849's worked example, the Authorization header, and the nonce and time stamp of one object.

#include "core/feeds/OAuthQS.h"
#include "core/feeds/OAuthRequestUrl.h"
#include "core/feeds/OAuthUtils.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/SiteDatabaseFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace wq::test {
namespace {

using ::testing::MatchesRegex;

TEST(OAuthUtilsTest, UrlEncodeKeepsOnlyTheUnreservedCharacters) {
    struct Case {
        std::string text;
        std::string encoded;
    };
    const Case cases[] = {
        {"a b&c=d/\xc3\xa9~", "a%20b%26c%3Dd%2F%C3%A9~"},
        {"-_.~", "-_.~"},
        {"", ""},
        {"AZaz09", "AZaz09"},
        {"'\"\\%<", "%27%22%5C%25%3C"},
        {"</script>", "%3C%2Fscript%3E"},
        {std::string("\r\n\0+", 4), "%0D%0A%00%2B"},
        {"\xe2\x82\xac", "%E2%82%AC"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OAuthUtils::UrlEncode(c.text), c.encoded) << c.text;
    }
}

TEST(OAuthUtilsTest, ResponseValuesAreReadUndecodedByTheirExactName) {
    const std::string answer = "oauth_token=ab%2Fcd&oauth_token_secret=s3=x&empty=";
    struct Case {
        std::string name;
        std::string value;
    };
    const Case cases[] = {
        {"oauth_token", "ab%2Fcd"}, {"oauth_token_secret", "s3"}, {"empty", ""},
        {"oauth_verifier", ""},     {"OAUTH_TOKEN", ""},          {"oauth", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OAuthUtils::Get_ResponseValue(answer, c.name), c.value) << c.name;
    }
    EXPECT_EQ(OAuthUtils::Get_ResponseValue("", "oauth_token"), "");
    // A part that is the name alone has no value to give.
    EXPECT_EQ(ErrorNumberOf([] { OAuthUtils::Get_ResponseValue("a=1&oauth_token&b=2", "oauth_token"); }), 9);
    EXPECT_EQ(OAuthUtils::Get_ResponseValue("a=1&other&b=2", "b"), "2");
}

TEST(OAuthUtilsTest, OneObjectKeepsItsNonceAndTimeStampAndTwoObjectsDiffer) {
    OAuthUtils first;
    OAuthUtils second;
    const std::string nonce = first.Nonce();
    EXPECT_THAT(nonce, MatchesRegex("[0-9a-f]{32}"));
    EXPECT_EQ(first.Nonce(), nonce);
    EXPECT_NE(second.Nonce(), nonce);
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_LE(std::abs(static_cast<long long>(first.TimeStamp()) - now), 2);
    const auto stamp = first.TimeStamp();
    EXPECT_EQ(first.TimeStamp(), stamp);
}

// The normalised string sorts the set by name; the request parameter string keeps only the names that are not
// oauth_ followed by something, in the set's order.
TEST(OAuthQSTest, NormalisedAndRequestParameterStrings) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> parameters;
        std::string normalised;
        std::string requestParameters;
    };
    const Case cases[] = {
        {{{"status", "a b"}, {"oauth_token", "t1"}}, "oauth_token=t1&status=a%20b", "status=a%20b"},
        {{{"oauth_", "x"}, {"OAuth_x", "y"}, {"oauth_v", "z"}}, "OAuth_x=y&oauth_=x&oauth_v=z", "OAuth_x=y&oauth_=x"},
        {{{"q", "a=b&c"}, {"p&=", "1"}}, "p%26%3D=1&q=a%3Db%26c", "p%26%3D=1&q=a%3Db%26c"},
        {{}, "", ""},
        {{{"b", ""}, {"a", "2"}}, "a=2&b=", "a=2&b="},
    };
    for (const auto& c : cases) {
        OAuthQS qs;
        for (const auto& [name, value] : c.parameters) {
            qs.Add(name, value);
        }
        EXPECT_EQ(qs.Get_Parameters(), c.normalised);
        EXPECT_EQ(OAuthRequestUrl::GetRequestParamStr(qs.ParameterDictionary()), c.requestParameters);
    }
    // A name given twice fails and keeps the first value; a later Add leaves the normalised string as built.
    OAuthQS qs;
    qs.Add("a", "1");
    EXPECT_EQ(ErrorNumberOf([&] { qs.Add("a", "2"); }), 457);
    qs.Add("n", 42L);
    EXPECT_EQ(qs.Get_Parameters(), "a=1&n=42");
    qs.Add("b", "3");
    EXPECT_EQ(qs.Get_Parameters(), "a=1&n=42");
    EXPECT_EQ(qs.ParameterDictionary().size(), 3u);
}

class OAuthSignatureTest : public SiteDatabaseTest {};

// RFC 5849 3.4.1.1: the example's request through the parameter set and the signer. The set keeps unique names, so
// the example's second a3 is refused; the signer given the example's normalised string builds the example's base
// string. The code is the one Python's hmac gives for that base string under the secrets of the example of 3.1
// (the RFC's printed signature was not made from them).
TEST_F(OAuthSignatureTest, TheWorkedExampleOfTheRfc) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    OAuthQS qs;
    for (const auto& [name, value] :
         std::vector<std::pair<std::string, std::string>>{{"b5", "=%3D"},
                                                          {"a3", "a"},
                                                          {"c@", ""},
                                                          {"a2", "r b"},
                                                          {"oauth_consumer_key", "9djdj82h48djs9d2"},
                                                          {"oauth_token", "kkk9d7dh3k39sjv7"},
                                                          {"oauth_signature_method", "HMAC-SHA1"},
                                                          {"oauth_timestamp", "137131201"},
                                                          {"oauth_nonce", "7d8f3e4a"},
                                                          {"c2", ""}}) {
        qs.Add(name, value);
    }
    EXPECT_EQ(ErrorNumberOf([&] { qs.Add("a3", "2 q"); }), 457);
    EXPECT_EQ(qs.Get_Parameters(), "a2=r%20b&a3=a&b5=%3D%253D&c%40=&c2=&oauth_consumer_key=9djdj82h48djs9d2&"
                                   "oauth_nonce=7d8f3e4a&oauth_signature_method=HMAC-SHA1&oauth_timestamp=137131201&"
                                   "oauth_token=kkk9d7dh3k39sjv7");

    OAuthRequestUrl url;
    url.Configure(visit.get());
    url.Method("POST");
    url.EndPoint("http://example.com/request");
    url.Parameters("a2=r%20b&a3=2%20q&a3=a&b5=%3D%253D&c%40=&c2=&oauth_consumer_key=9djdj82h48djs9d2&oauth_nonce="
                   "7d8f3e4a&oauth_signature_method=HMAC-SHA1&oauth_timestamp=137131201&oauth_token=kkk9d7dh3k39sjv7");
    url.ConsumerSecret("j49sk3j29djd");
    url.TokenSecret("dh893hdasih9");
    EXPECT_EQ(url.GetBaseString(),
              "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%25253D%26c%"
              "2540%3D%26c2%3D%26oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_nonce%3D7d8f3e4a%26oauth_signature_"
              "method%3DHMAC-SHA1%26oauth_timestamp%3D137131201%26oauth_token%3Dkkk9d7dh3k39sjv7");
    EXPECT_EQ(url.GetSignature(), "r6/TJjbCOr97/+UU0NsvSne7s5g=");

    // The header: "OAuth", the protocol parameters that are not empty in their fixed order, the signature last.
    EXPECT_EQ(url.GetAuthorizationHeader("", qs.ParameterDictionary()),
              "OAuth oauth_consumer_key=\"9djdj82h48djs9d2\", oauth_token=\"kkk9d7dh3k39sjv7\", "
              "oauth_signature_method=\"HMAC-SHA1\", oauth_timestamp=\"137131201\", oauth_nonce=\"7d8f3e4a\", "
              "oauth_signature=\"r6%2FTJjbCOr97%2F%2BUU0NsvSne7s5g%3D\"");
    EXPECT_THAT(url.GetAuthorizationHeader("Ex ample", qs.ParameterDictionary()),
                ::testing::StartsWith("OAuth realm=\"Ex%20ample\", oauth_consumer_key="));

    // Without a token the key is the consumer secret followed by "&".
    url.TokenSecret("");
    EXPECT_EQ(url.GetSignature(), "Cz2XkNrhhu/mc60P6A1OxO2z6IM=");
}

} // namespace
} // namespace wq::test
