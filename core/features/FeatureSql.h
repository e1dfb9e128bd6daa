#pragma once
// The SQL text helpers of the features manager's source files.

#include "core/common/Common.h"
#include "core/request/data/DB.h"

#include <string>
#include <string_view>

namespace wq::featuresql {

// A whole number as SQL text.
inline std::string Number(long value) {
    return std::to_string(value);
}

// The text as an escaped, quoted SQL literal.
inline std::string Quoted(std::string_view text) {
    return "'" + Common::SqlEscape(platform::Variant(text)) + "'";
}

// A table of a site database, named in full.
inline std::string Table(long siteId, std::string_view table) {
    return "wq_" + std::to_string(siteId) + "." + std::string(table);
}

// Runs the update and, when it matched no row, the insert. The connection counts matched rows, so a
// second save of the same value updates.
inline void Upsert(DB& db, const std::string& update, const std::string& insert) {
    if (db.ExecuteQuery(update) == 0) {
        db.ExecuteQuery(insert);
    }
}

} // namespace wq::featuresql
