#pragma once
// Filter and Find criteria: "col op value" clauses joined by AND and OR (AND binds first;
// parentheses group, at most 100 deep), with op one of = <> < <= > >= LIKE. Values are 'text' (a doubled quote
// stands for one), #date#, numbers or Null. LIKE takes * or % for any run of characters.
// Texts compare without regard to ASCII case, as the server's collation does.

#include "platform/ado/RecordsetData.h"
#include "platform/automation/Variant.h"

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace wq::platform {

class FilterCriteria {
public:
    // Raises 3001 for malformed criteria and 3265 for an unknown field.
    static FilterCriteria Parse(std::string_view criteria, const RecordsetData& data);

    bool Matches(const RecordsetData& data, std::size_t row) const;

    enum class Op { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual, Like };
    struct Node {
        // A leaf compares one field; an inner node joins its children with AND or OR.
        bool leaf = true;
        bool isAnd = false;
        std::size_t field = 0;
        Op op = Op::Equal;
        Variant value;
        std::vector<Node> children;
    };

private:
    Node root_;
};

} // namespace wq::platform
