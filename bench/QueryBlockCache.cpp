// What every cacheable query block of a page costs before it renders, and what an Ajax request costs to check:
//  - a hit of the block cache (FormTemplateInstances.GetCacheFile of a 20 KB block, read whole), against the same
//    SELECT sent bare through DB.RunQuery with every field read plus reading the same file: the cache adds its key's
//    hashes, the expiry and the staleness check by the generation file (goal: at most 1.25);
//  - the hash of an Ajax listener id and its check (GetAjaxListenerHash and VerifyAjaxListenerHash), against two bare
//    OpenSSL HMAC-SHA-256 of the same message under the same key (goal: at most 2).
// Needs the private server: WQ_TEST_CONN_STR (./wq bench sets it). The master and site databases are made as the
// tests make them and dropped at the end.

#include "bench/RatioReporter.h"
#include "bench/SiteBenchmark.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/Generations.h"
#include "core/templates/FormTemplateInstances.h"
#include "core/templates/FormTemplates.h"
#include "platform/ado/Recordset.h"
#include "platform/crypto/Digest.h"
#include "platform/scripting/FileSystem.h"
#include "tests/support/SiteDatabaseFixture.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using wq::test::SiteDatabaseFixture;
using Key = wq::FormTemplateInstances::CacheKey;

constexpr long kSiteId = 91001;
constexpr std::size_t kBlockBytes = 20 * 1024;
constexpr std::string_view kListenerId = "wqAjax102";

Key BlockKey() {
    return {40, 7, 0, "p=1&q=2", "", 5, "1,2,3", 1, 2, 2, 1, 0};
}

std::string Block() {
    std::string block = "required: 0\r\n\r\n";
    while (block.size() < kBlockBytes) {
        block += "<tr><td class=\"q\">a record of the block</td><td>12.50</td></tr>\r\n";
    }
    block.resize(kBlockBytes);
    return block;
}

std::string KeyFile() {
    return SiteDatabaseFixture::UseTestInstallation() + "/keys/ajax-bench.key";
}

wq::test::ScopedVisit& Visit() {
    return wq::bench::SiteBenchmarkVisit(
        kSiteId,
        [] {
            ::setenv("WQ_AJAX_KEY_FILE", KeyFile().c_str(), 1);
            // as the set-up leaves an installation: the generation folder is there
            std::filesystem::create_directories(wq::Generations::Instance().Folder());
            auto& admin = SiteDatabaseFixture::Admin();
            // other blocks' entries, so that the lookup uses the table's key
            for (int i = 0; i < 500; ++i) {
                admin.Exec("INSERT INTO wq_91001.htmlcache(featureid, queryinstanceid, filename, expirydate) VALUES(" +
                           std::to_string(100 + i % 50) + ", " + std::to_string(i) + ", '" +
                           wq::platform::Digest::Md5Hex(std::to_string(i)) + ".txt', NOW() + INTERVAL 1 DAY)");
            }
        },
        [](wq::test::ScopedVisit& visit) {
            auto cache = visit->Features()->FormTemplateInstances();
            cache->GetCacheFile(BlockKey());
            auto writer = cache->CreateCacheFile2(BlockKey(), 60, false, false);
            writer->Write(Block());
            writer->Commit();
        });
}

void BM_CacheHit(benchmark::State& state) {
    auto& visit = Visit();
    auto cache = visit->Features()->FormTemplateInstances();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto stream = cache->GetCacheFile(BlockKey());
        if (!stream) {
            state.SkipWithError("the block was not served");
            return;
        }
        bytes += stream->ReadAll().size();
    }
    benchmark::DoNotOptimize(bytes);
}

// The statement of the hit, as the cache sends it, and its entry's file.
void BM_SelectAndFileRead(benchmark::State& state) {
    auto& visit = Visit();
    const Key key = BlockKey();
    const auto md5 = [](std::string_view text) { return wq::platform::Digest::Md5Hex(text); };
    const std::string query = "SELECT filename, expirydate FROM htmlcache WHERE featureid = 40 AND queryinstanceid = 7 "
                              "AND startpoint = 0 AND parentparamhash IN('', '" +
                              md5(key.parentParams) + "') AND querycookiehash IN('', '" + md5(key.queryCookies) +
                              "') AND userid IN(0, 5) AND usergrouphash IN('', '" + md5(key.userGroups) +
                              "') AND quirkstype IN(0, 1) AND ietype IN(0, 2) AND ielt9type IN(0, 2) AND loggedintype "
                              "IN(0,1) AND associateid IN(0, 0) ORDER BY expirydate DESC;";
    auto db = visit->SiteDB();
    const std::string name = SiteDatabaseFixture::Admin().Scalar("SELECT filename FROM wq_91001.htmlcache WHERE "
                                                                 "queryinstanceid = 7 AND featureid = 40");
    const std::string file =
        SiteDatabaseFixture::UseTestInstallation() + "/sites_secure/querycache/91001/40/7/" + name;
    const wq::platform::FileSystem files;
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto rs = db->RunQuery(query);
        bytes += wq::bench::ReadEveryField(*rs);
        rs->Close();
        auto stream = files.OpenTextFile(file);
        bytes += stream.ReadAll().size();
    }
    benchmark::DoNotOptimize(bytes);
}

void BM_AjaxHashAndVerify(benchmark::State& state) {
    auto& visit = Visit();
    auto templates = visit->Features()->FormTemplates();
    bool verified = true;
    for (auto _ : state) {
        const std::string hash = templates->GetAjaxListenerHash(kListenerId);
        verified = verified && templates->VerifyAjaxListenerHash(kListenerId, hash);
    }
    if (!verified) {
        state.SkipWithError("a hash did not verify");
    }
}

void BM_TwoBareHmacs(benchmark::State& state) {
    Visit().get()->Features()->FormTemplates()->GetAjaxListenerHash(kListenerId); // the key file is there
    std::ifstream in(KeyFile(), std::ios::binary);
    const std::string key((std::istreambuf_iterator<char>(in)), {});
    const std::string message = std::to_string(kSiteId) + "wqAjx" + std::string(kListenerId);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    std::size_t total = 0;
    for (auto _ : state) {
        for (int i = 0; i < 2; ++i) {
            HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
                 reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac, &size);
            total += mac[0] + size;
        }
    }
    benchmark::DoNotOptimize(total);
}

BENCHMARK(BM_SelectAndFileRead)->Iterations(5000)->Repetitions(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CacheHit)->Iterations(5000)->Repetitions(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TwoBareHmacs)->Iterations(200000)->Repetitions(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AjaxHashAndVerify)->Iterations(200000)->Repetitions(5)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    wq::bench::RatioReporter reporter({
        {"block cache hit / SELECT and file read", "BM_CacheHit/iterations:5000/repeats:5",
         "BM_SelectAndFileRead/iterations:5000/repeats:5", 1.25},
        {"Ajax hash and verify / two bare HMACs", "BM_AjaxHashAndVerify/iterations:200000/repeats:5",
         "BM_TwoBareHmacs/iterations:200000/repeats:5", 2},
    });
    return wq::bench::RunSiteBenchmarks(argc, argv, &reporter);
}
