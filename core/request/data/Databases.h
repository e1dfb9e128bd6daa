#pragma once
// The per-visit factory of query builders and commands, with single-value reads and the schema
// helpers (tables, databases, columns, indexes, row copies).

#include "core/common/Manager.h"
#include "platform/automation/Date.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wq::platform {
class Recordset;
}

namespace wq {

class DB;
class queryBuilder;
class DBCommand;
class InsertUpdateQueryBuilder;
class SearchString;

class Databases : public Manager {
public:
    std::shared_ptr<queryBuilder> GetQueryBuilder();
    std::shared_ptr<DBCommand> GetCommand();
    std::string GetCommaSeparatedListFromQuery(std::string_view query, std::string_view fieldName, DB* db = nullptr);

    std::shared_ptr<InsertUpdateQueryBuilder> GetInsertUpdateQueryBuilder();
    // A new search-phrase parser configured with the service locator (by the factory when one is set).
    std::shared_ptr<SearchString> GetSearchString();
    // How parsers are made, so that tests of their callers can hand out doubles.
    void SetSearchStringFactory(std::function<std::shared_ptr<SearchString>()> factory) {
        searchStringFactory_ = std::move(factory);
    }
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
    // On the site database unless the caller passes its DB.
    void DropIndex(std::string_view table, std::string_view index, DB* db = nullptr);
    void AddIndexIfMissing(std::string_view table, std::string_view index, std::string_view columns, bool fullText,
                           DB* db = nullptr);
    void CopyTable(std::string_view sourceTable, std::string_view newTable, DB* db = nullptr);

    // What a row copy sets beyond the columns it copies.
    struct RowCopyOptions {
        // (column, SQL text) pairs: the column takes the text as it stands (a number, a quoted text,
        // or an expression over the source rows such as "ff.formfieldid").
        std::vector<std::pair<std::string, std::string>> overrides;
        // The source rows' column (their id) whose value goes into copiedIdColumn. Both are left out
        // of the copied columns; a lone idColumn only leaves the id to the server.
        std::string idColumn;
        std::string copiedIdColumn;
        // Written with "." before each column read from the source (the alias of a joined source).
        std::string tablePrefix;
    };
    struct RowCopyResult {
        long copied = 0;                  // rows copied; -1 when the statement failed (it has been reported)
        std::vector<std::string> columns; // the columns copied as they are, in the target's order
    };
    // Copies the rows of `sourceTable` that meet `condition` (none: every row) into `targetTable`:
    // "INSERT INTO target (columns[, copied-id column][, override columns]) SELECT columns[, id
    // column][, override texts] FROM source[ WHERE condition]". The source is the target itself when
    // empty, a table, or a FROM text such as a join. The columns are the target's, less the named
    // and overridden ones and its AUTO_INCREMENT column (the copy gets new ids), and less those a
    // source table does not have. With nothing to write, nothing is sent and 0 rows are copied.
    long CopyTableRows(std::string_view sourceTable, std::string_view targetTable, std::string_view condition,
                       DB* db = nullptr, const RowCopyOptions& options = {});
    // As CopyTableRows; hands back the copied columns as well.
    RowCopyResult CopyTableRows2(std::string_view sourceTable, std::string_view targetTable, std::string_view condition,
                                 DB* db = nullptr, const RowCopyOptions& options = {});

private:
    // The given DB, or the site database of the service locator (held for the call: a failed
    // statement may shut the visit down and drop its reference).
    std::shared_ptr<DB> Db(DB* db) const;

    std::function<std::shared_ptr<SearchString>()> searchStringFactory_;
};

} // namespace wq
