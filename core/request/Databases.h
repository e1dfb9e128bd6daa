#pragma once
// The per-visit factory of query builders and commands, with single-value reads and the schema
// helpers (tables, databases, columns, indexes, row copies).

#include "core/common/Manager.h"
#include "platform/automation/Date.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wq::platform {
class Recordset;
}

namespace wq {

class DB;
class queryBuilder;
class DBCommand;
class InsertUpdateQueryBuilder;

class Databases : public Manager {
public:
    std::shared_ptr<queryBuilder> GetQueryBuilder();
    std::shared_ptr<DBCommand> GetCommand();
    std::string GetCommaSeparatedListFromQuery(std::string_view query, std::string_view fieldName, DB* db = nullptr);

    std::shared_ptr<InsertUpdateQueryBuilder> GetInsertUpdateQueryBuilder();
    // Reads the field over the remaining rows of the record set, joined by ",".
    static std::string GetCommaSeparatedListFromRs(platform::Recordset& rs, std::string_view fieldName);
    std::string GetStringFromQuery(std::string_view query, std::string_view fieldName, DB* db = nullptr);
    long GetLongFromQuery(std::string_view query, std::string_view fieldName, DB* db, long defaultValue);
    platform::Date GetDateFromQuery(std::string_view query, std::string_view fieldName, DB* db,
                                    platform::Date defaultValue);
    bool GetBoolFromQuery(std::string_view query, std::string_view fieldName, DB* db, bool defaultValue);
    bool TableExists(std::string_view database, std::string_view table, DB* db = nullptr);
    bool DatabaseExists(std::string_view name, DB* db = nullptr);
    bool ColumnExists(std::string_view table, std::string_view column, DB* db = nullptr);
    bool IndexExists(std::string_view table, std::string_view index, DB* db = nullptr);
    void DropColumn(std::string_view table, std::string_view column, DB* db = nullptr);
    void AddColumnIfMissing(std::string_view table, std::string_view column, std::string_view definition,
                            DB* db = nullptr);
    void DropIndex(std::string_view table, std::string_view index);
    void AddIndexIfMissing(std::string_view table, std::string_view index, std::string_view columns, bool fullText,
                           DB* db = nullptr);
    void CopyTable(std::string_view sourceTable, std::string_view newTable, DB* db = nullptr);
    void CopyTableRows(std::string_view sourceTable, std::string_view targetTable, std::string_view condition,
                       DB* db = nullptr);
    // As CopyTableRows; returns the shared column list.
    std::vector<std::string> CopyTableRows2(std::string_view sourceTable, std::string_view targetTable,
                                            std::string_view condition, DB* db = nullptr);

private:
    // The given DB, or the site database of the service locator (held for the call: a failed
    // statement may shut the visit down and drop its reference).
    std::shared_ptr<DB> Db(DB* db) const;
};

} // namespace wq
