/*
 * Matches each length against a pattern and folds it into a running sum and a maximum that share
 * the unit of the first accepted length. Once a second unit turns up, Add refuses everything that
 * follows and both totals read as empty.
 */
#include "page/layout/LayoutThickness.h"

#include "page/PageCommon.h"
#include "platform/automation/Conversions.h"
#include "platform/regexp/RegExp.h"

namespace wq::page {

namespace {
// Digits, then a unit of at least one non-digit character and nothing else.
constexpr std::string_view kLengthPattern = "^(\\d+)([^\\d]+)$";
} // namespace

bool LayoutThickness::Add(std::string_view length) {
    if (!valid_) {
        return false;
    }
    platform::RegExp pattern;
    pattern.Pattern(kLengthPattern);
    const auto matches = pattern.Execute(length);
    if (matches.Count() == 0) {
        return false;
    }
    const auto& match = matches.Item(0);
    // A number past the whole-number range is no length.
    const long n = Common::ToLong(match.SubMatches(0), 0);
    if (n <= 0) {
        return false;
    }
    if (n > max_) {
        max_ = n;
    }
    const std::string unit = platform::CStr(match.SubMatches(1));
    if (unit_.empty()) {
        unit_ = unit;
    } else if (unit_ != unit) {
        // "177px" followed by "2em" ends here: the totals are cleared, yet the call returns true
        // because the length itself was well formed. Only the next Add returns false.
        valid_ = false;
        sum_ = 0;
        max_ = 0;
        unit_.clear();
        return true;
    }
    sum_ += n;
    return true;
}

std::string LayoutThickness::WithUnit(long value) const {
    if (value < 1 || !valid_) {
        return {};
    }
    return std::to_string(value) + unit_;
}

std::string LayoutThickness::Sum() const {
    return WithUnit(sum_);
}

std::string LayoutThickness::Max() const {
    return WithUnit(max_);
}

} // namespace wq::page
