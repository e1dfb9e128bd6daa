// A query-by-example criterion of the request: its values and its closed list of operators.
#include "core/queries/QbERequestCriteria.h"

#include "core/common/Utilities.h"

#include <array>

namespace wq {

void QbERequestCriteria::Configure(long criteriaType) {
    criteriaType_ = criteriaType;
    operator_ = criteriaType == DataFeedStringPrimitive ? "LIKE" : "=";
}

void QbERequestCriteria::SetValue(std::size_t index, std::string_view text) {
    if (index < values_.size()) {
        values_[index] = text;
    }
}

void QbERequestCriteria::Operator(std::string_view op) {
    static constexpr std::array<std::string_view, 7> kOperators = {"LIKE", "=", "<>", ">", "<", "<=", ">="};
    for (std::string_view allowed : kOperators) {
        if (op == allowed) {
            operator_ = allowed;
            return;
        }
    }
}

} // namespace wq
