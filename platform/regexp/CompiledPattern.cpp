#define PCRE2_CODE_UNIT_WIDTH 8
#include "platform/regexp/CompiledPattern.h"

#include "platform/automation/Error.h"
#include "platform/automation/Utf8.h"

#include <pcre2.h>

#include <algorithm>
#include <new>

namespace wq::platform {

namespace {

// Limits of one search. A backtracking pattern such as "(a+)+$" on a long near-miss would otherwise run for
// hours inside a request; with these it raises within about 50 ms (JIT) or 250 ms (interpreter).
constexpr std::uint32_t MatchLimit = 10'000'000;
constexpr std::uint32_t DepthLimit = 250'000;
// The JIT's backtracking stack; its default of 32 KB is too small for a repeated group over a long text.
// The memory is reserved, and only touched as a search needs it.
constexpr PCRE2_SIZE JitStackStart = 32 * 1024;
constexpr PCRE2_SIZE JitStackMax = 8 * 1024 * 1024;

constexpr const char* Source = "RegExp";

std::string Pcre2Message(int code) {
    PCRE2_UCHAR buffer[256];
    const int n = pcre2_get_error_message(code, buffer, sizeof buffer);
    if (n < 0)
        return "PCRE2 error " + std::to_string(code);
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

// What a search needs besides the pattern: match data, the limits and the JIT stack. A JIT stack must not be
// used by two searches at once, so each thread keeps its own set, made on its first search.
class SearchScratch {
public:
    SearchScratch() {
        context_.reset(pcre2_match_context_create(nullptr));
        if (!context_)
            throw std::bad_alloc();
        pcre2_set_match_limit(context_.get(), MatchLimit);
        pcre2_set_depth_limit(context_.get(), DepthLimit);
        jitStack_.reset(pcre2_jit_stack_create(JitStackStart, JitStackMax, nullptr));
        // Without a stack of our own the JIT uses its small built-in one; searches still work.
        if (jitStack_)
            pcre2_jit_stack_assign(context_.get(), nullptr, jitStack_.get());
    }

    pcre2_match_context* Context() const noexcept { return context_.get(); }

    // Match data with room for `pairs` offset pairs; grown, never shrunk.
    pcre2_match_data* Data(std::uint32_t pairs) {
        if (pairs > pairs_) {
            const std::uint32_t wanted = std::max<std::uint32_t>(pairs, 16);
            data_.reset(pcre2_match_data_create(wanted, nullptr));
            if (!data_)
                throw std::bad_alloc();
            pairs_ = wanted;
        }
        return data_.get();
    }

private:
    struct Free {
        void operator()(pcre2_match_context* p) const noexcept { pcre2_match_context_free(p); }
        void operator()(pcre2_jit_stack* p) const noexcept { pcre2_jit_stack_free(p); }
        void operator()(pcre2_match_data* p) const noexcept { pcre2_match_data_free(p); }
    };
    std::unique_ptr<pcre2_match_context, Free> context_;
    std::unique_ptr<pcre2_jit_stack, Free> jitStack_;
    std::unique_ptr<pcre2_match_data, Free> data_;
    std::uint32_t pairs_ = 0; // offset pairs data_ has room for
};

SearchScratch& Scratch() {
    thread_local SearchScratch scratch;
    return scratch;
}

bool IsUtfError(int rc) noexcept {
    return rc <= PCRE2_ERROR_UTF8_ERR1 && rc >= PCRE2_ERROR_UTF8_ERR21;
}

} // namespace

void CompiledPattern::CodeDeleter::operator()(pcre2_real_code_8* code) const noexcept {
    pcre2_code_free(code);
}

CompiledPattern::CompiledPattern(std::string_view pattern, unsigned flags, bool jit)
    : pattern_(pattern), flags_(flags) {
    // DOLLAR_ENDONLY: a non-multiline "$" matches at the very end only, not before a final "\n".
    // NEVER_BACKSLASH_C: "\C" could end a match inside a UTF-8 sequence, which no position may do.
    // ALT_BSUX: "\uhhhh" is a character and "\x" takes exactly two hexadecimal digits, as in VBScript.
    // MATCH_UNSET_BACKREF: a back reference to a group that took no part matches "", as in VBScript.
    // No UCP: "\w", "\d", "\s" and "\b" stay ASCII, as in VBScript.
    std::uint32_t options =
        PCRE2_UTF | PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_BACKSLASH_C | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF;
    if (flags & IgnoreCase)
        options |= PCRE2_CASELESS;
    if (flags & MultiLine)
        options |= PCRE2_MULTILINE;

    struct FreeContext {
        void operator()(pcre2_compile_context* p) const noexcept { pcre2_compile_context_free(p); }
    };
    std::unique_ptr<pcre2_compile_context, FreeContext> context(pcre2_compile_context_create(nullptr));
    if (!context)
        throw std::bad_alloc();
    // CR, LF and CR LF all end a line: form text arrives with CR LF, and VBScript's "^" and "$" see both.
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANYCRLF);

    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.data()), pattern_.size(), options, &errorCode,
                              &errorOffset, context.get()));
    if (!code_) {
        const std::size_t position = utf8::CodePointIndex(pattern_, errorOffset);
        throw Error(ErrorNumber::RegExpSyntax, Source,
                    "Syntax error in regular expression: " + Pcre2Message(errorCode) + " at position " +
                        std::to_string(position) + " of the pattern");
    }
    pcre2_pattern_info(code_.get(), PCRE2_INFO_CAPTURECOUNT, &groupCount_);
    std::uint32_t namesCrOrLf = 0;
    pcre2_pattern_info(code_.get(), PCRE2_INFO_HASCRORLF, &namesCrOrLf);
    stepsOverCrLf_ = (flags & MultiLine) && namesCrOrLf == 0;
    // Without JIT (not built for this CPU, or no executable memory) PCRE2's interpreter gives the same results.
    jit_ = jit && pcre2_jit_compile(code_.get(), PCRE2_JIT_COMPLETE) == 0;
}

MatchOffsets CompiledPattern::Search(std::string_view subject, std::size_t start, bool subjectChecked) const {
    SearchScratch& scratch = Scratch();
    pcre2_match_data* data = scratch.Data(groupCount_ + 1);
    const auto* text = reinterpret_cast<PCRE2_SPTR>(subject.data());
    int rc;
    // The JIT's own entry skips pcre2_match's argument checks, which cost as much as a short search itself; it
    // does not check UTF-8, so the text is checked here first. A text that fails goes to pcre2_match, which
    // tells where and how it fails.
    if (jit_ && (subjectChecked || utf8::IsValid(subject)))
        rc = pcre2_jit_match(code_.get(), text, subject.size(), start, 0, data, scratch.Context());
    else
        rc = pcre2_match(code_.get(), text, subject.size(), start, subjectChecked ? PCRE2_NO_UTF_CHECK : 0, data,
                         scratch.Context());
    if (rc > 0)
        return MatchOffsets(pcre2_get_ovector_pointer(data), groupCount_);
    if (rc == PCRE2_ERROR_NOMATCH)
        return {};
    if (IsUtfError(rc)) {
        throw Error(ErrorNumber::InvalidProcedureCall, Source,
                    "Invalid procedure call or argument: the text is not valid UTF-8 (" + Pcre2Message(rc) +
                        " at byte " + std::to_string(pcre2_get_startchar(data)) + ")");
    }
    if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
        rc == PCRE2_ERROR_JIT_STACKLIMIT) {
        throw Error(ErrorNumber::RegExpSyntax, Source,
                    "Regular expression too complex for this text: " + Pcre2Message(rc));
    }
    throw Error(ErrorNumber::RegExpSyntax, Source, "Regular expression search failed: " + Pcre2Message(rc));
}

} // namespace wq::platform
