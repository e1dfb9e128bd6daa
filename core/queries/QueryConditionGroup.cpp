/*
 * Builds the criteria tree: both add methods append a new node and return the same shared object,
 * so a caller can go on setting a node that the group already holds.
 */
#include "core/queries/QueryConditionGroup.h"

namespace wq {

std::shared_ptr<QueryCondition> QueryConditionGroup::AddCondition(long fieldId, long valueKind, std::string_view sql) {
    auto condition = std::make_shared<QueryCondition>();
    condition->Configure(fieldId, valueKind, sql);
    conditions_.push_back(condition);
    return condition;
}

std::shared_ptr<QueryConditionGroup> QueryConditionGroup::AddGroup() {
    auto group = std::make_shared<QueryConditionGroup>();
    groups_.push_back(group);
    return group;
}

void QueryConditionGroup::Clear() {
    conditions_.clear();
    groups_.clear();
    isOr_ = false;
}

} // namespace wq
