#pragma once
// A record set's Sort criteria, "col [ASC|DESC][, col2 [ASC|DESC] …]", parsed against its
// fields. A name may stand in [brackets] when it holds blanks or commas.

#include "platform/ado/RecordsetData.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace wq::platform {

class SortOrder {
public:
    // Raises 3001 for malformed criteria and 3265 for an unknown field.
    static SortOrder Parse(std::string_view criteria, const RecordsetData& data);

    bool Less(const RecordsetData& data, std::size_t rowA, std::size_t rowB) const;

private:
    struct Key {
        std::size_t field;
        bool descending;
    };
    std::vector<Key> keys_;
};

} // namespace wq::platform
