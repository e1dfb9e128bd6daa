#pragma once
// A node of the caller criteria of a query output page: conditions and nested groups joined by AND (the default) or
// OR. The page renders the tree per table group; a group that yields nothing is left out.

#include "core/queries/QueryCondition.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wq {

class QueryConditionGroup {
public:
    // A new condition, appended to the group's conditions.
    std::shared_ptr<QueryCondition> AddCondition(long fieldId, long valueKind, std::string_view sql);
    // A new nested group (AND), appended to the group's groups.
    std::shared_ptr<QueryConditionGroup> AddGroup();
    const std::vector<std::shared_ptr<QueryCondition>>& Conditions() const noexcept { return conditions_; }
    const std::vector<std::shared_ptr<QueryConditionGroup>>& Groups() const noexcept { return groups_; }
    bool IsOr() const noexcept { return isOr_; }
    void IsOr(bool value) noexcept { isOr_ = value; }
    // "OR" or "AND".
    std::string Joiner() const { return isOr_ ? "OR" : "AND"; }
    // Drops every condition and nested group and makes the group AND again.
    void Clear();

private:
    std::vector<std::shared_ptr<QueryCondition>> conditions_;
    std::vector<std::shared_ptr<QueryConditionGroup>> groups_;
    bool isOr_ = false;
};

} // namespace wq
