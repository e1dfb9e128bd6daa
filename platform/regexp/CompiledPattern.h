#pragma once
// One regular expression compiled by PCRE2 in the VBScript (ECMAScript 3) dialect. A compiled pattern is
// read-only and shared between threads and RegExp objects through PatternCache.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct pcre2_real_code_8;

namespace wq::platform {

// Byte offsets of one match, valid until the next search on the same thread.
class MatchOffsets {
public:
    MatchOffsets() = default;
    MatchOffsets(const std::size_t* ovector, std::uint32_t groupCount) : ovector_(ovector), groupCount_(groupCount) {}

    explicit operator bool() const noexcept { return ovector_ != nullptr; }
    std::uint32_t GroupCount() const noexcept { return groupCount_; }
    // Group 0 is the whole match; a group that took no part has no offsets.
    bool Matched(std::uint32_t group) const noexcept { return ovector_[2 * group] != Unset; }
    std::size_t Start(std::uint32_t group = 0) const noexcept { return ovector_[2 * group]; }
    std::size_t End(std::uint32_t group = 0) const noexcept { return ovector_[2 * group + 1]; }

private:
    static constexpr std::size_t Unset = ~std::size_t{0};
    const std::size_t* ovector_ = nullptr;
    std::uint32_t groupCount_ = 0;
};

class CompiledPattern {
public:
    // The options a RegExp object can change; the others are fixed for the dialect.
    static constexpr unsigned IgnoreCase = 1;
    static constexpr unsigned MultiLine = 2;

    // Raises 5017 with PCRE2's message when the pattern does not compile. The pattern is also compiled for
    // PCRE2's JIT when `jit` and this build of PCRE2 has a JIT for the CPU; otherwise PCRE2's interpreter
    // searches, with the same results. (Only tests turn the JIT off, to check the interpreter's path.)
    CompiledPattern(std::string_view pattern, unsigned flags, bool jit = true);

    const std::string& Pattern() const noexcept { return pattern_; }
    unsigned Flags() const noexcept { return flags_; }
    std::uint32_t GroupCount() const noexcept { return groupCount_; }
    bool IsJitCompiled() const noexcept { return jit_; }
    // True when a CR LF pair is one line end that a global walk steps over whole after an empty match: with
    // MultiLine, for a pattern that names neither CR nor LF itself (PCRE2's own rule for its start positions).
    bool StepsOverCrLf() const noexcept { return stepsOverCrLf_; }

    // The first match that starts at byte `start` or later (`start` on a code-point boundary). PCRE2 checks
    // the subject's UTF-8 from `start` to the end unless `subjectChecked` says an earlier search already did.
    // Raises 5 for a subject that is not UTF-8, and 5017 when the match limits stop a runaway pattern.
    MatchOffsets Search(std::string_view subject, std::size_t start, bool subjectChecked) const;

private:
    struct CodeDeleter {
        void operator()(pcre2_real_code_8* code) const noexcept;
    };

    std::string pattern_;
    unsigned flags_;
    std::unique_ptr<pcre2_real_code_8, CodeDeleter> code_;
    std::uint32_t groupCount_ = 0;
    bool jit_ = false;
    bool stepsOverCrLf_ = false;
};

} // namespace wq::platform
