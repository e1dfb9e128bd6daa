// Preparing a signed request: a new POST with a token and three parameters signed and made ready to send (the
// parameter set with a new nonce, its normalised string, the checked end point, the signature, the header, the
// parameter string, URL and body; the HTTP request the installation makes and the exchange are not part of it),
// against one bare HMAC-SHA1 of a base string of the same length, in the same run. The ratio of the two CPU times is
// printed (goal: at most 3).
// Needs the private server: WQ_TEST_CONN_STR (./wq bench sets it). The master and site databases are made as the
// tests make them and dropped at the end.

#include "bench/RatioReporter.h"
#include "bench/SiteBenchmark.h"
#include "core/features/Features.h"
#include "core/feeds/HMAC.h"
#include "core/feeds/OAuth.h"
#include "core/feeds/OAuthRequestUrl.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using wq::test::SiteDatabaseFixture;

constexpr long kSiteId = 91002;

wq::test::ScopedVisit& Visit() {
    return wq::bench::SiteBenchmarkVisit(
        kSiteId, [] {},
        [](wq::test::ScopedVisit& visit) {
            visit->Features()->OAuth()->CreateTables(kSiteId);
            SiteDatabaseFixture::Admin().Exec("INSERT INTO wq_91002.oauthtoken(tokenid, consumerid, userid, name, "
                                              "token, secret) VALUES(1, 1, 1, 'bench', 'tok-1234567890', "
                                              "'secret-1234567890')");
        });
}

// The token as a request gets it, read once: its value and secret are held by the object.
std::shared_ptr<wq::OAuthToken> Token() {
    static std::shared_ptr<wq::OAuthToken> token = [] {
        auto t = Visit()->Features()->OAuth()->GetToken(1);
        t->Secret();
        return t;
    }();
    return token;
}

std::shared_ptr<wq::OAuthRequest> Prepared() {
    auto request = Visit()->Features()->OAuth()->CreateOAuthRequest();
    request->ConsumerKey("consumer-key-1234");
    request->ConsumerSecret("consumer-secret-1234");
    request->EndPoint("https://api.example.com/1/statuses/update.xml");
    request->RequestMethod(wq::OAuthRequestMethodPost);
    request->SetToken(Token());
    request->Parameters().Add(wq::platform::Variant("status"), wq::platform::Variant("A status text of some length"));
    request->Parameters().Add(wq::platform::Variant("lat"), wq::platform::Variant("51.5"));
    request->Parameters().Add(wq::platform::Variant("long"), wq::platform::Variant("-0.12"));
    request->CollectParameters();
    request->PrepareRequest();
    return request;
}

void BM_PrepareSignedPost(benchmark::State& state) {
    Prepared();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Prepared());
    }
}
BENCHMARK(BM_PrepareSignedPost);

void BM_BareSignature(benchmark::State& state) {
    auto request = Prepared();
    wq::OAuthRequestUrl url;
    url.Method("POST");
    url.EndPoint("https://api.example.com/1/statuses/update.xml");
    url.Parameters(request->NormalisedParameters());
    const std::string base = url.GetBaseString();
    const std::string key = "consumer-secret-1234&secret-1234567890";
    wq::HMAC hmac;
    hmac.Configure(Visit().get());
    for (auto _ : state) {
        benchmark::DoNotOptimize(hmac.SignSha1(base, key));
    }
}
BENCHMARK(BM_BareSignature);

} // namespace

int main(int argc, char** argv) {
    wq::bench::RatioReporter reporter(
        {{"prepared signed POST / bare HMAC-SHA1", "BM_PrepareSignedPost", "BM_BareSignature", 3.0}});
    return wq::bench::RunSiteBenchmarks(argc, argv, &reporter);
}
