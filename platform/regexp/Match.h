#pragma once
// One match of RegExp.Execute: the matched text, where it starts and how long it is (in code points, the unit
// of Mid, InStr and the other string helpers) and the text of each group.

#include "platform/automation/Variant.h"

#include <optional>
#include <string>
#include <vector>

namespace wq::platform {

class Match : public Object {
public:
    // A group that took no part in the match is std::nullopt.
    Match(std::string value, long firstIndex, long length, std::vector<std::optional<std::string>> subMatches)
        : value_(std::move(value)), firstIndex_(firstIndex), length_(length), subMatches_(std::move(subMatches)) {}

    const std::string& Value() const noexcept { return value_; }
    long FirstIndex() const noexcept { return firstIndex_; } // 0-based
    long Length() const noexcept { return length_; }

    // The number of groups of the pattern.
    long SubMatchCount() const noexcept { return static_cast<long>(subMatches_.size()); }
    // Group `index + 1` (0-based like VBScript's SubMatches): Empty when the group took no part, else its
    // text. Raises 5 when there is no such group.
    Variant SubMatches(long index) const;
    // The same read as text: "" for a group that took no part.
    const std::string& SubMatchText(long index) const;

private:
    const std::optional<std::string>& At(long index) const;

    std::string value_;
    long firstIndex_;
    long length_;
    std::vector<std::optional<std::string>> subMatches_;
};

} // namespace wq::platform
