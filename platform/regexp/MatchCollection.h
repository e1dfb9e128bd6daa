#pragma once
// The matches of RegExp.Execute in the order they were found.

#include "platform/automation/Variant.h"
#include "platform/regexp/Match.h"

#include <vector>

namespace wq::platform {

class MatchCollection : public Object {
public:
    MatchCollection() = default;
    explicit MatchCollection(std::vector<Match> matches) : matches_(std::move(matches)) {}

    long Count() const noexcept { return static_cast<long>(matches_.size()); }
    // 0-based; raises 5 when there is no such match.
    const Match& Item(long index) const;

    auto begin() const noexcept { return matches_.begin(); }
    auto end() const noexcept { return matches_.end(); }

private:
    std::vector<Match> matches_;
};

} // namespace wq::platform
