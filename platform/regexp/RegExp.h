#pragma once
// VBScript's RegExp object on PCRE2, in VBScript's dialect (ECMAScript 3):
// - "^" and "$" with MultiLine match at CR and at LF; without it "$" matches at the very end only;
//   "." matches neither CR nor LF; "\w", "\d", "\s" and "\b" are ASCII only; IgnoreCase folds all letters.
// - Positions and lengths count code points, so a FirstIndex can be handed to Mid.
// - A Global walk goes on after an empty match one code point further, as JScript does; with MultiLine a
//   CR LF pair counts as one line end and is stepped over whole (unless the pattern names CR or LF), so "^"
//   and "$" mark each line of CR LF text once.
// - "$nn" in a replacement names group nn when the pattern has it, else group n and the digit that follows;
//   a group that took no part gives "".
// - Replace expands $1..$99, $&, $`, $' and $$ itself; any other "$" is kept as it is.
// Errors: 5017 for a pattern that does not compile (PCRE2's message) and for a search stopped by the match
// limits (a runaway backtracking pattern); 5 for a text that is not valid UTF-8.
// The pattern is compiled on first use (as VBScript raises a bad pattern from Test, Execute or Replace) and
// taken from the process-wide PatternCache, through a few patterns each thread keeps at hand, so that a fresh
// object with a pattern used before costs neither a lock nor a copy of the pattern text (each thread keeps its
// 16 latest patterns alive besides the shared cache's 256). One object is used by one thread at a time.

#include "platform/automation/Variant.h"
#include "platform/regexp/CompiledPattern.h"
#include "platform/regexp/MatchCollection.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq::platform {

class RegExp : public Object {
public:
    RegExp() = default;

    const std::string& Pattern() const noexcept { return compiled_ ? compiled_->Pattern() : pattern_; }
    void Pattern(std::string_view pattern);
    bool Global() const noexcept { return global_; }
    void Global(bool global) noexcept { global_ = global; }
    bool IgnoreCase() const noexcept { return (flags_ & CompiledPattern::IgnoreCase) != 0; }
    void IgnoreCase(bool ignoreCase) noexcept { SetFlag(CompiledPattern::IgnoreCase, ignoreCase); }
    bool MultiLine() const noexcept { return (flags_ & CompiledPattern::MultiLine) != 0; }
    void MultiLine(bool multiLine) noexcept { SetFlag(CompiledPattern::MultiLine, multiLine); }

    // True when the pattern matches somewhere in the text (Global makes no difference).
    bool Test(std::string_view text) const;
    // Every match when Global, else the first one only.
    MatchCollection Execute(std::string_view text) const;
    // The text with every match (the first one only unless Global) replaced by the expanded replacement.
    std::string Replace(std::string_view text, std::string_view replacement) const;

private:
    void SetFlag(unsigned flag, bool on) noexcept;
    const CompiledPattern& Compiled() const;

    // The pattern text lives in `compiled_` when there is one (compiled for these or other flags), else in
    // `pattern_`.
    std::string pattern_;
    bool global_ = false;
    unsigned flags_ = 0;
    mutable std::shared_ptr<const CompiledPattern> compiled_;
};

} // namespace wq::platform
