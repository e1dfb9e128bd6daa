// One log-in's password check: the yescrypt verification every new or changed password now takes, at the
// library's default cost, against the old DES crypt check of the same password, and the SHA-256 of a
// remember-me token that a cookie log-in looks up instead. Both password checks run in the same process, one
// after the other. The yescrypt cost is deliberate (it is what makes a stolen table slow to guess from);
// cookie log-ins do not pay it.
#include "crypt/Crypt.h"
#include "crypt/PasswordHash.h"
#include "platform/crypto/Digest.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const std::string kPassword = "Kx7mQp2vRt9w";

void YescryptVerify(benchmark::State& state) {
    const std::string stored = wq::crypt::HashPassword(kPassword);
    for (auto _ : state) {
        benchmark::DoNotOptimize(wq::crypt::VerifyPassword(kPassword, stored));
    }
}
BENCHMARK(YescryptVerify)->Unit(benchmark::kMillisecond);

void DesCheck(benchmark::State& state) {
    const wq::crypt::Crypt crypt;
    const std::string stored = crypt.CryptText("Ab12", kPassword);
    for (auto _ : state) {
        benchmark::DoNotOptimize(crypt.CryptText("Ab12", kPassword) == stored);
    }
}
BENCHMARK(DesCheck)->Unit(benchmark::kMicrosecond);

void RememberMeTokenHash(benchmark::State& state) {
    const std::string token(43, 'a');
    for (auto _ : state) {
        benchmark::DoNotOptimize(wq::platform::Digest::Sha256Hex(token));
    }
}
BENCHMARK(RememberMeTokenHash)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
