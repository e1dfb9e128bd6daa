#pragma once
// One query-by-example criterion taken from the request: the values of one request parameter, already validated
// for the column's primitive type, and the comparison operator. The operator is "LIKE" for a text criterion and "="
// for any other until changed, and only ever one of the seven comparison operators: a text outside that list
// leaves it as it was, so no request or embed setting can put anything else into the SQL.

#include <string>
#include <string_view>
#include <vector>

namespace wq {

class QbERequestCriteria {
public:
    // Keeps the DataFeedPrimitiveType and sets the operator it starts with.
    void Configure(long criteriaType);
    long CriteriaType() const noexcept { return criteriaType_; }
    std::vector<std::string> Values() const { return values_; }
    void Values(std::vector<std::string> values) { values_ = std::move(values); }
    // Replaces one value; an index outside the values changes nothing.
    void SetValue(std::size_t index, std::string_view text);
    const std::string& Operator() const noexcept { return operator_; }
    // Takes the text only when it is exactly one of LIKE, =, <>, >, <, <=, >=.
    void Operator(std::string_view op);

private:
    long criteriaType_ = 0;
    std::vector<std::string> values_;
    std::string operator_ = "=";
};

} // namespace wq
