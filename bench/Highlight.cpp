// The search-term highlighter, which a section page asked with search words runs on every request, against bare
// PCRE2 doing the least the same marking needs: one global replace of the highlighter's own word pattern (compiled
// once with the layer's options, JIT, one match data) over the same text, each match wrapped in the same span. The
// text is 30 KB of HTML with 200 tags, character references and non-ASCII letters; three words, whole words only.
// After the runs the program prints the highlighter's time as a ratio of the bare replace; the goal is at most 2.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "bench/RatioReporter.h"
#include "page/text/Highlighter.h"

#include <benchmark/benchmark.h>
#include <pcre2.h>

#include <stdexcept>
#include <string>

namespace {

constexpr std::uint32_t kOptions =
    PCRE2_UTF | PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_BACKSLASH_C | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF;
constexpr const char* kSearch = "lantern river \"old mill\"";

// About 30 KB: 50 blocks of four tags each, about 600 bytes of text per block.
const std::string& Html() {
    static const std::string html = [] {
        const std::string block =
            "<p class=\"lead\">By the river stands the old mill, where the miller hangs a lantern every night; "
            "visitors from K\xC3\xB6ln and M\xC3\xBCnchen come &amp; go. The lanterns of the town are lit at dusk, "
            "and the riverside path leads past the mill to the bridge. <a href=\"/river/lantern.htm\">Read more</a> "
            "about the history of the Old Mill, its wheel and the river that turned it for three hundred years. "
            "In winter the river freezes &ndash; skaters carry a lantern along the ice, and the mill's windows "
            "glow over the water until the last skater has gone home again.</p>\r\n";
        std::string s;
        for (int i = 0; i < 50; ++i) {
            s += block;
        }
        return s;
    }();
    return html;
}

void BM_Highlight_Highlighter(benchmark::State& state) {
    wq::page::Highlighter highlighter;
    highlighter.HighlightClass("highlight");
    highlighter.IgnoreWordFragments(true);
    highlighter.HighlightString(kSearch);
    for (auto _ : state) {
        benchmark::DoNotOptimize(highlighter.Highlight(Html(), 0));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Html().size()));
}

void BM_Highlight_Pcre2(benchmark::State& state) {
    wq::page::Highlighter words;
    words.IgnoreWordFragments(true);
    words.HighlightString(kSearch);
    const std::string pattern = words.GetWordPattern();
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     kOptions | PCRE2_CASELESS, &error, &offset, context);
    pcre2_compile_context_free(context);
    if (!code) {
        throw std::runtime_error("the word pattern does not compile");
    }
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
    const std::string& text = Html();
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    const std::string open = "<span class=\"highlight\">";
    for (auto _ : state) {
        std::string out;
        out.reserve(text.size() + text.size() / 8);
        PCRE2_SIZE copied = 0;
        std::uint32_t options = 0; // the first search checks the UTF-8 of the whole text
        while (pcre2_match(code, subject, text.size(), copied, options, data, nullptr) > 0) {
            options = PCRE2_NO_UTF_CHECK;
            out.append(text, copied, ovector[0] - copied);
            out += open;
            out.append(text, ovector[2], ovector[3] - ovector[2]);
            out += "</span>";
            copied = ovector[1];
        }
        out.append(text, copied);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    pcre2_match_data_free(data);
    pcre2_code_free(code);
}

BENCHMARK(BM_Highlight_Highlighter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Highlight_Pcre2)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    wq::bench::RatioReporter reporter(
        {{"BM_Highlight highlighter / bare PCRE2", "BM_Highlight_Highlighter", "BM_Highlight_Pcre2", 2.0}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
