#pragma once
// A small rewriting framework: Replacer_Helper.ProcessText walks a text with the pattern of an
// IReplacer and rebuilds it from what the replacer makes of each match and of each stretch between
// matches. Two replacers convert between characters and named HTML entities: Replacer_TextToHtmlEnts
// (the trade-mark and euro signs, " ' & < > and U+00A1 to U+00FF to their names) and
// Replacer_HtmlEntsToText (those names less "apos", plus "nbsp", and decimal references 1 to 65535
// other than surrogates back to characters; names compare with case; anything else stays as written).

#include "platform/regexp/Match.h"
#include "platform/regexp/RegExp.h"

#include <string>
#include <string_view>

namespace wq {

class IReplacer {
public:
    virtual ~IReplacer() = default;
    // The configured pattern (global) whose matches are rewritten.
    virtual const platform::RegExp& GetExp() = 0;
    virtual std::string ProcessMatch(const platform::Match& match) = 0;
    virtual std::string ProcessNonMatch(std::string_view text) = 0;
};

class Replacer_Helper {
public:
    // The text with each match replaced by ProcessMatch and each stretch between (and around) the
    // matches by ProcessNonMatch.
    static std::string ProcessText(std::string_view text, IReplacer& replacer);
};

class Replacer_TextToHtmlEnts : public IReplacer {
public:
    const platform::RegExp& GetExp() override;
    std::string ProcessMatch(const platform::Match& match) override;
    std::string ProcessNonMatch(std::string_view text) override { return std::string(text); }
    std::string ProcessText(std::string_view text) { return Replacer_Helper::ProcessText(text, *this); }
};

class Replacer_HtmlEntsToText : public IReplacer {
public:
    const platform::RegExp& GetExp() override;
    std::string ProcessMatch(const platform::Match& match) override;
    std::string ProcessNonMatch(std::string_view text) override { return std::string(text); }
    std::string ProcessText(std::string_view text) { return Replacer_Helper::ProcessText(text, *this); }
};

} // namespace wq
