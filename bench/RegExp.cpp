// RegExp against direct PCRE2 calls doing the same work: the same compile options, a pattern compiled (and
// JIT-compiled) once, one match data reused, pcre2_match for each match and the replacement written by hand. The goal
// is at most 1.3 times the direct calls.
//   Replace: a global, case-insensitive tag-stripping pattern over 100 KB of HTML, and a global pattern
//            whose groups are expanded into the replacement ("$2,$1") over the same text.
//   Test:    10,000 short Test calls, each on a fresh RegExp object, as the helpers of a request make them.
// After the runs the program prints each RegExp time as a ratio of its direct PCRE2 counterpart.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "platform/regexp/RegExp.h"

#include <benchmark/benchmark.h>
#include <pcre2.h>

#include <array>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using wq::platform::RegExp;

constexpr std::uint32_t Options =
    PCRE2_UTF | PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_BACKSLASH_C | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF;

// One pattern compiled the way the layer compiles it, with its own match data.
class DirectPattern {
public:
    DirectPattern(const std::string& pattern, std::uint32_t extra) {
        pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
        pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);
        int error = 0;
        PCRE2_SIZE offset = 0;
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), Options | extra, &error,
                              &offset, context);
        pcre2_compile_context_free(context);
        if (!code_)
            throw std::runtime_error("pattern does not compile: " + pattern);
        pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
        data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
    }
    DirectPattern(const DirectPattern&) = delete;
    DirectPattern& operator=(const DirectPattern&) = delete;
    ~DirectPattern() {
        pcre2_match_data_free(data_);
        pcre2_code_free(code_);
    }

    bool Test(const std::string& text) const {
        return pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data_, nullptr) > 0;
    }

    // Every match replaced by what `expand` appends for it (`ovector` holds the offsets of the groups). The
    // patterns measured here never match empty, so the walk goes on at the end of each match.
    template <class Expand> std::string ReplaceAll(const std::string& text, Expand&& expand) const {
        const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data_);
        std::string out;
        out.reserve(text.size());
        PCRE2_SIZE copied = 0;
        std::uint32_t options = 0; // the first search checks the UTF-8 of the whole text
        while (pcre2_match(code_, subject, text.size(), copied, options, data_, nullptr) > 0) {
            options = PCRE2_NO_UTF_CHECK;
            out.append(text, copied, ovector[0] - copied);
            expand(out, ovector);
            copied = ovector[1];
        }
        out.append(text, copied);
        return out;
    }

private:
    pcre2_code* code_ = nullptr;
    pcre2_match_data* data_ = nullptr;
};

// About 100 KB of HTML with CR LF line ends and some non-ASCII text.
const std::string& Html() {
    static const std::string html = [] {
        std::string s;
        const std::string block = "<div class=\"item\"><p>Gr\xC3\xBC\xC3\x9F"
                                  "e aus <b>K\xC3\xB6ln</b>, "
                                  "price &euro; 12.50<br/>\r\n<a href=\"/shop/item.asp?id=42\">Order</a></p></div>\r\n";
        while (s.size() < 100 * 1024)
            s += block;
        return s;
    }();
    return html;
}

const char* const HtmlPattern = "<[^>]+>|\\n|\\r";

void BM_Replace_RegExp(benchmark::State& state) {
    RegExp re;
    re.Pattern(HtmlPattern);
    re.Global(true);
    re.IgnoreCase(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(re.Replace(Html(), ""));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Html().size()));
}

void BM_Replace_Pcre2(benchmark::State& state) {
    const DirectPattern direct(HtmlPattern, PCRE2_CASELESS);
    for (auto _ : state)
        benchmark::DoNotOptimize(direct.ReplaceAll(Html(), [](std::string&, const PCRE2_SIZE*) {}));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Html().size()));
}

// The same walk with the groups of each match expanded into the replacement.
const char* const PricePattern = "(\\d+)\\.(\\d+)";
const char* const PriceReplacement = "$2,$1";

void BM_ReplaceGroups_RegExp(benchmark::State& state) {
    RegExp re;
    re.Pattern(PricePattern);
    re.Global(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(re.Replace(Html(), PriceReplacement));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Html().size()));
}

void BM_ReplaceGroups_Pcre2(benchmark::State& state) {
    const DirectPattern direct(PricePattern, 0);
    const std::string& html = Html();
    for (auto _ : state)
        benchmark::DoNotOptimize(direct.ReplaceAll(Html(), [&](std::string& out, const PCRE2_SIZE* ovector) {
            out.append(html, ovector[4], ovector[5] - ovector[4]);
            out += ',';
            out.append(html, ovector[2], ovector[3] - ovector[2]);
        }));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Html().size()));
}

// The short checks a request makes: an e-mail check (case-insensitive), membership of a comma list and an
// anchored number, on short texts that match and texts that do not.
struct ShortCase {
    const char* pattern;
    bool ignoreCase;
    const char* text;
};
constexpr std::array<ShortCase, 6> ShortCases{{
    {"[\\w\\-_]+(?:\\.[\\w\\-_]+)*@[\\w\\-_]+(?:\\.[\\w\\-_]+)+", true, "info.desk@example.com"},
    {"[\\w\\-_]+(?:\\.[\\w\\-_]+)*@[\\w\\-_]+(?:\\.[\\w\\-_]+)+", true, "no address here"},
    {"(^|,)45(,|$)", false, "1,2,3,45,6"},
    {"(^|,)45(,|$)", false, "1,2,3,456"},
    {"^\\d+$", false, "123456"},
    {"^\\d+$", false, "12a"},
}};
constexpr int ShortCalls = 10'000;

void BM_Test_RegExp(benchmark::State& state) {
    std::vector<std::string> patterns, texts;
    for (const auto& c : ShortCases) {
        patterns.emplace_back(c.pattern);
        texts.emplace_back(c.text);
    }
    for (auto _ : state) {
        int found = 0;
        for (int i = 0; i < ShortCalls; ++i) {
            const std::size_t k = static_cast<std::size_t>(i) % ShortCases.size();
            RegExp re;
            re.Pattern(patterns[k]);
            re.IgnoreCase(ShortCases[k].ignoreCase);
            found += re.Test(texts[k]) ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * ShortCalls);
}

void BM_Test_Pcre2(benchmark::State& state) {
    std::vector<std::unique_ptr<DirectPattern>> direct;
    std::vector<std::string> texts;
    for (const auto& c : ShortCases) {
        direct.push_back(std::make_unique<DirectPattern>(c.pattern, c.ignoreCase ? PCRE2_CASELESS : 0));
        texts.emplace_back(c.text);
    }
    for (auto _ : state) {
        int found = 0;
        for (int i = 0; i < ShortCalls; ++i) {
            const std::size_t k = static_cast<std::size_t>(i) % ShortCases.size();
            found += direct[k]->Test(texts[k]) ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * ShortCalls);
}

BENCHMARK(BM_Replace_RegExp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Replace_Pcre2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReplaceGroups_RegExp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReplaceGroups_Pcre2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Test_RegExp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Test_Pcre2)->Unit(benchmark::kMicrosecond);

// The console output, then each "<name>_RegExp" time divided by its "<name>_Pcre2" time.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // Single runs give their time; with --benchmark_repetitions the median does.
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                times_[run.run_name.str()] = run.GetAdjustedCPUTime();
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [name, time] : times_) {
            const std::string suffix = "_RegExp";
            if (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            const auto direct = times_.find(name.substr(0, name.size() - suffix.size()) + "_Pcre2");
            if (direct == times_.end() || direct->second <= 0)
                continue;
            std::printf("ratio %s / direct PCRE2: %.2f (goal <= 1.30)\n", name.c_str(), time / direct->second);
        }
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
