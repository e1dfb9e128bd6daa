// Every text of every page goes through the standard formatter's scan. FormatStandardText of a 30 KB text without
// tags, and of the same text with 60 tags of the kinds 29.3 (the page's own link), 33, 34, 42 (a log-in link) and
// 25, against a baseline in the same run that walks the same pattern with bare PCRE2 calls (compiled once, one
// match data) and appends the same output by hand. The page is bound to a visit of a fixture site whose feature is
// read once, so no tag sends a statement. Goals: at most 1.3 times the baseline without tags, 2 times with them.
// After the runs the program prints each ratio. Needs the private server: WQ_TEST_CONN_STR (./wq bench sets it).
#define PCRE2_CODE_UNIT_WIDTH 8
#include "core/request/visit/Visit.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/asp/HttpEncoding.h"
#include "tests/page/PageDoubles.h"
#include "tests/support/SiteDatabaseFixture.h"

#include "bench/RatioReporter.h"
#include "bench/SiteBenchmark.h"

#include <benchmark/benchmark.h>
#include <pcre2.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

using wq::test::SiteDatabaseFixture;

constexpr long kSiteId = 91001;
constexpr long kFeatureId = 7;
const std::string kQuery = "id=12&name=A b\"<c>";

const char* const kEmbedPattern =
    R"((?:<|&lt;)#Embed\.(\d+)\.(\d+)(?:/((?:[^:#]|(?:&#35;))+))?:?(?:[^#]|(?:&#35;))*#(?:>|&gt;))";

// About 30 KB of stored HTML with some non-ASCII text, and the same with 60 tags spread over it.
std::string Text(bool withTags) {
    static const char* const kTags[] = {"<#Embed.29.3#>", "&lt;#Embed.33.0#&gt;", "<#Embed.34.2/name:Visitor#>",
                                        "<#Embed.42.0/?next=1#>", "<#Embed.25.1#>"};
    const std::string block = "<p class=\"body\">Gr\xC3\xBC\xC3\x9F"
                              "e aus <b>K\xC3\xB6ln</b>, a paragraph of the length a page carries, with a "
                              "<a href=\"../12/\">link</a> and &amp; entities.</p>\r\n";
    std::string text;
    int tags = 0;
    while (text.size() < 30 * 1024) {
        text += block;
        if (withTags && tags < 60 && text.size() > static_cast<std::size_t>(tags) * 500) {
            text += kTags[tags % 5];
            ++tags;
        }
    }
    while (withTags && tags < 60) {
        text += kTags[tags % 5];
        ++tags;
    }
    return text;
}

// A page bound to a visit of the fixture site's feature 7 over an in-memory request.
struct BoundPage {
    std::shared_ptr<wq::page::test::ConsumerDouble> consumer = std::make_shared<wq::page::test::ConsumerDouble>();
    std::shared_ptr<wq::Visit> visit = std::make_shared<wq::Visit>();
    wq::page::WqClass page;
    BoundPage() {
        wq::bench::SiteBenchmarkVisit(kSiteId, [] {
            SiteDatabaseFixture::Admin().Exec("INSERT INTO wq_91001.feature(featureid, featurename, componentid, "
                                              "componentfile) VALUES(7, 'Home', 400, 'text.wq')");
        });
        consumer->context->Request().SetQueryString(kQuery);
        consumer->context->Request().SetServerVariable("HTTP_HOST", "www.example.com");
        visit->OnStartPage(consumer->context);
        visit->Configure2(kSiteId, kFeatureId);
        consumer->visit = visit;
        page.Begin(consumer, nullptr, wq::page::WqPageConsumerWebPage);
    }
    ~BoundPage() {
        page.ShutDown();
        visit->ShutDown();
    }
};

void Formatted(benchmark::State& state, bool withTags) {
    const std::string text = Text(withTags);
    BoundPage bound;
    wq::page::TextFormatter& facade = bound.page.TextFormatterObject();
    facade.FormatStandardText(text); // the feature's row is read here, once
    for (auto _ : state) {
        benchmark::DoNotOptimize(facade.FormatStandardText(text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// The same walk with bare PCRE2, the tags' output written by hand.
class Baseline {
public:
    Baseline() {
        pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
        pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);
        int error = 0;
        PCRE2_SIZE offset = 0;
        code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kEmbedPattern), PCRE2_ZERO_TERMINATED,
                              PCRE2_UTF | PCRE2_DOLLAR_ENDONLY, &error, &offset, context);
        pcre2_compile_context_free(context);
        if (!code_) {
            throw std::runtime_error("the embed pattern does not compile");
        }
        pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
        data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
    }
    Baseline(const Baseline&) = delete;
    Baseline& operator=(const Baseline&) = delete;
    ~Baseline() {
        pcre2_match_data_free(data_);
        pcre2_code_free(code_);
    }

    std::string Format(const std::string& text) const {
        const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data_);
        std::string out;
        out.reserve(text.size());
        PCRE2_SIZE copied = 0;
        std::uint32_t options = 0;
        while (pcre2_match(code_, subject, text.size(), copied, options, data_, nullptr) > 0) {
            options = PCRE2_NO_UTF_CHECK;
            out.append(text, copied, ov[0] - copied);
            const std::string_view major(text.data() + ov[2], ov[3] - ov[2]);
            if (major == "29") {
                out += wq::platform::asp::HTMLEncode("../7/?" + kQuery);
            } else if (major == "42") {
                out += "?action=showlogin&amp;rfid=7&amp;rqs=" + wq::platform::asp::URLEncode(kQuery) + "&amp;502=0";
                out += "&amp;";
                out.append(text, ov[6] + 1, ov[7] - ov[6] - 1);
            } else {
                out.append(text, ov[0], ov[1] - ov[0]);
            }
            copied = ov[1];
        }
        out.append(text, copied);
        return out;
    }

private:
    pcre2_code* code_ = nullptr;
    pcre2_match_data* data_ = nullptr;
};

void Bare(benchmark::State& state, bool withTags) {
    const std::string text = Text(withTags);
    const Baseline baseline;
    for (auto _ : state) {
        benchmark::DoNotOptimize(baseline.Format(text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_NoTags_Formatter(benchmark::State& state) {
    Formatted(state, false);
}
void BM_NoTags_Pcre2(benchmark::State& state) {
    Bare(state, false);
}
void BM_SixtyTags_Formatter(benchmark::State& state) {
    Formatted(state, true);
}
void BM_SixtyTags_Pcre2(benchmark::State& state) {
    Bare(state, true);
}

BENCHMARK(BM_NoTags_Formatter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NoTags_Pcre2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SixtyTags_Formatter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SixtyTags_Pcre2)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    wq::bench::RatioReporter reporter(
        {{"BM_NoTags formatter / bare PCRE2", "BM_NoTags_Formatter", "BM_NoTags_Pcre2", 1.3},
         {"BM_SixtyTags formatter / bare PCRE2", "BM_SixtyTags_Formatter", "BM_SixtyTags_Pcre2", 2.0}});
    return wq::bench::RunSiteBenchmarks(argc, argv, &reporter);
}
