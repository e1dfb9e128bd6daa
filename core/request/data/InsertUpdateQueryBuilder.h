#pragma once
// Builds one INSERT or UPDATE from typed column values on a DBCommand: every value becomes a
// "?" marker and an input parameter, in the order of the Add calls. Column names and prefixes
// are the caller's code, written into the text unchanged.
//
// An insert may carry several rows: NextInsertRow ends the row the Add calls gave so far and starts
// the next, whose Add calls name the same columns in the same order (else error 5); the statement
// is then one INSERT with a VALUES list per row. The update form has one row only.

#include "core/request/visit/Service.h"
#include "platform/automation/Currency.h"
#include "platform/automation/Date.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wq {

class IUtility;
class DB;
class DBCommand;

class InsertUpdateQueryBuilder {
public:
    InsertUpdateQueryBuilder() = default;
    InsertUpdateQueryBuilder(const InsertUpdateQueryBuilder&) = delete;
    InsertUpdateQueryBuilder& operator=(const InsertUpdateQueryBuilder&) = delete;
    ~InsertUpdateQueryBuilder();

    void ShutDown();
    void Configure(IUtility* utility);
    void TableName(std::string_view table) { table_ = table; }
    void WhereClause(std::string_view where) { where_ = where; }
    void AddDoubleUpdateParam(std::string_view column, double value, std::string_view prefix = {});
    void AddBoolUpdateParam(std::string_view column, bool value);
    void AddStringUpdateParam(std::string_view column, std::string_view value);
    void AddLongStringUpdateParam(std::string_view column, std::string_view value);
    void AddLongUpdateParam(std::string_view column, long value, std::string_view prefix = {});
    void AddCurrencyUpdateParam(std::string_view column, platform::Currency value);
    void AddDateUpdateParam(std::string_view column, platform::Date value);
    // The column is set to NULL (no parameter).
    void AddNullUpdateParam(std::string_view column);
    // Ends the current row of an insert and starts the next one of the same columns. Raises 5 when
    // the current row lacks some of the first row's columns.
    void NextInsertRow();
    // Raises 5 when the builder holds several rows.
    long ExecuteUpdateQuery(DB& db);
    // Raises 5 when the last row lacks some of the first row's columns.
    long ExecuteInsertQuery(DB& db);
    void ShutDownOnError(bool value) { shutDownOnError_ = value; }
    bool ErrorOccurred() const noexcept { return errorOccurred_; }

    // The statement texts as they are sent (for tests and error reports).
    std::string UpdateText() const;
    std::string InsertText() const;

private:
    void AppendColumn(std::string_view column, std::string_view prefix, std::string_view value = "?");
    long Run(DB& db, const std::string& text);

    ServicePtr<IUtility> utility_; // not owned
    std::string table_;
    std::string where_;
    std::string updateList_;
    std::string columnList_;
    std::string markerList_; // the current row's
    // The rows before the current one ("(?, ?), "), the first row's columns, and how many of them
    // the current row has so far.
    std::string earlierRows_;
    std::vector<std::string> rowColumns_;
    std::size_t rowColumn_ = 0;
    std::shared_ptr<DBCommand> command_;
    bool shutDownOnError_ = true;
    bool errorOccurred_ = false;
};

} // namespace wq
