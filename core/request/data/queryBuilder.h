#pragma once
// Collects column/value pairs whose values are already SQL literals (texts escaped and quoted as
// they are added) and turns them into one INSERT or UPDATE run on a DB.

#include "core/request/visit/Service.h"
#include "platform/automation/Date.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wq::platform {
class Recordset;
}

namespace wq {

class IUtility;
class DB;

class queryBuilder {
public:
    void Configure(IUtility* utility) { utility_ = utility; }
    void Clear() { pairs_.clear(); }
    void AddStringField(std::string_view column, std::string_view value, bool nullIfEmpty = false);
    void AddDateField(std::string_view column, platform::Date value);
    void AddLongField(std::string_view column, long value);
    void AddBoolField(std::string_view column, bool value);
    void AddField(std::string_view column, std::string_view literal);
    void ExecuteInsert(DB& db, std::string_view table);
    void ExecuteInsertInSite(DB& db, long siteId, std::string_view table);
    // The new id, or 0 when the statement did not run. Without any pair the row takes the column
    // defaults (as with ExecuteSiteInsert).
    std::int64_t ExecuteInsert_WithSiteId(DB& db, long siteId, std::string_view table);
    std::int64_t ExecuteSiteInsert(DB& db, std::string_view table);
    long ExecuteUpdate(DB& db, std::string_view table, std::string_view where);
    long ExecuteUpdate_WithSiteId(DB& db, long siteId, std::string_view table, std::string_view where);
    // "INSERT INTO table (columns) VALUES(...),(...);" from the record set's rows, from the current one
    // to the end, 100 rows a statement. The columns are the builder's field names (their values are
    // not used), which the record set's fields fill by position; a builder without fields writes no
    // column list, so the fields fill the table's columns in order. Values: NULL, texts escaped and
    // quoted, dates through the date literal, bytes as hexadecimal literals, numbers as numbers.
    // Stops at a failed statement.
    void InsertFromRs(DB& db, std::string_view table, platform::Recordset& rs);

    std::size_t PairCount() const noexcept { return pairs_.size(); }
    std::string InsertText(std::string_view table) const;
    std::string UpdateText(std::string_view table, std::string_view where) const;

private:
    ServicePtr<IUtility> utility_; // not owned
    std::vector<std::pair<std::string, std::string>> pairs_;
};

} // namespace wq
