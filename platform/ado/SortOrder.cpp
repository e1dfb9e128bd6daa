/*
 * Turns a sort text into keys, each a field position with a direction, and compares rows by them.
 * Parse looks names up in the data's index, so BuildIndex must have run first. Less works by
 * position alone, so an order fits only data with the same field layout.
 */
#include "platform/ado/SortOrder.h"

#include "platform/ado/FieldValue.h"
#include "platform/automation/Ascii.h"
#include "platform/automation/Error.h"

#include <string>

namespace wq::platform {

namespace {
[[noreturn]] void Invalid(std::string_view criteria) {
    throw Error(AdoError::InvalidArgument, "ADODB.Recordset", "Invalid sort criteria: " + std::string(criteria));
}
} // namespace

SortOrder SortOrder::Parse(std::string_view criteria, const RecordsetData& data) {
    SortOrder order;
    std::size_t pos = 0;
    // Runs once more when pos equals the length, so the trailing comma in "a," yields an empty
    // last key and raises.
    while (pos <= criteria.size()) {
        // One key: a name (bare or [bracketed]), then optionally ASC or DESC, up to a comma.
        std::size_t end = pos;
        bool inBrackets = false;
        while (end < criteria.size() && (inBrackets || criteria[end] != ',')) {
            if (criteria[end] == '[')
                inBrackets = true;
            if (criteria[end] == ']')
                inBrackets = false;
            ++end;
        }
        std::string_view item = ascii::Trim(criteria.substr(pos, end - pos));
        pos = end + 1;
        if (item.empty()) {
            // Only a wholly blank text may have an empty key; it gives an order without keys, for
            // which Less is always false.
            if (order.keys_.empty() && ascii::Trim(criteria).empty())
                return order;
            Invalid(criteria);
        }
        bool descending = false;
        std::string_view name = item;
        if (item.front() == '[') {
            const auto close = item.find(']');
            if (close == std::string_view::npos)
                Invalid(criteria);
            // For "[Unit Price] DESC" close is 11: the name is the 10 characters after the
            // bracket, and "DESC" stays in item.
            name = item.substr(1, close - 1);
            item = ascii::Trim(item.substr(close + 1));
        } else {
            std::size_t blank = 0;
            while (blank < item.size() && !ascii::IsSpace(item[blank]))
                ++blank;
            name = item.substr(0, blank);
            item = ascii::Trim(item.substr(blank));
        }
        if (!item.empty()) {
            if (ascii::EqualsNoCase(item, "DESC"))
                descending = true;
            else if (!ascii::EqualsNoCase(item, "ASC"))
                Invalid(criteria);
        }
        const auto field = data.index.Find(name);
        if (!field)
            throw Error(ErrorNumber::ItemNotFound, "ADODB.Recordset",
                        "Item cannot be found in the collection corresponding to the requested name or ordinal.");
        order.keys_.push_back(Key{*field, descending});
    }
    return order;
}

// A tie moves on to the next key. Rows equal in every key give false both ways, also for
// descending keys, as the strict ordering of the standard sorts demands.
bool SortOrder::Less(const RecordsetData& data, std::size_t rowA, std::size_t rowB) const {
    for (const auto& key : keys_) {
        const int c = FieldValue::Compare(data.Cell(rowA, key.field), data.Cell(rowB, key.field));
        if (c != 0)
            return key.descending ? c > 0 : c < 0;
    }
    return false;
}

} // namespace wq::platform
