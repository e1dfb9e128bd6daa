#pragma once
// Builds one INSERT or UPDATE from typed column values on a DBCommand: every value becomes a
// "?" marker and an input parameter, in the order of the Add calls. Column names and prefixes
// are the caller's code, written into the text unchanged.

#include "platform/automation/Currency.h"
#include "platform/automation/Date.h"

#include <memory>
#include <string>
#include <string_view>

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
    long ExecuteUpdateQuery(DB& db);
    long ExecuteInsertQuery(DB& db);
    void ShutDownOnError(bool value) { shutDownOnError_ = value; }
    bool ErrorOccurred() const noexcept { return errorOccurred_; }

    // The statement texts as they are sent (for tests and error reports).
    std::string UpdateText() const;
    std::string InsertText() const;

private:
    void AppendColumn(std::string_view column, std::string_view prefix);
    long Run(DB& db, const std::string& text);

    IUtility* utility_ = nullptr; // not owned
    std::string table_;
    std::string where_;
    std::string updateList_;
    std::string columnList_;
    std::string markerList_;
    std::shared_ptr<DBCommand> command_;
    bool shutDownOnError_ = true;
    bool errorOccurred_ = false;
};

} // namespace wq
