/*
 * Builds SQL text and runs it on the DB that Db() picks: the caller's own or the visit's site
 * database. The single-value reads look at one field of the first row and fall back to a default
 * or an empty text, while the existence checks look through the server's SHOW and DESCRIBE
 * listings. Schema changes that depend on such a check resolve the DB once, hold it, and hand it
 * to the check, so that the check and the ALTER reach the same database. Names, conditions and
 * definitions go into the statements as given, so they have to be valid SQL already.
 */
#include "core/request/data/Databases.h"

#include "core/common/Common.h"
#include "core/request/data/ByteArrSafeRs.h"
#include "core/request/data/DB.h"
#include "core/request/data/DBCommand.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "core/request/data/queryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Ascii.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

#include <algorithm>
#include <cctype>

namespace wq {

namespace {

// Column and index names are case-insensitive on the server.
bool SameName(std::string_view a, std::string_view b) {
    return platform::ascii::EqualsNoCase(a, b);
}

// The value of the field at the first row; nullptr when there is no row.
const platform::Variant* FirstValue(const std::shared_ptr<platform::Recordset>& rs, std::string_view fieldName) {
    // The state is tested before Eof because ADO raises an error when a closed record set is asked
    // for its position.
    if (!rs || rs->State() != platform::adStateOpen || rs->Eof()) {
        return nullptr;
    }
    // This points into the record set, so callers keep their rs variable alive while they use the
    // value.
    return &rs->Fields().Item(fieldName).Value();
}

// Whether any row of the reader has `name` in the field `fieldName`.
bool AnyRowNamed(const std::shared_ptr<ByteArrSafeRs>& rows, std::string_view fieldName, std::string_view name) {
    if (!rows) {
        return false;
    }
    for (; !rows->Eof(); rows->MoveNext()) {
        if (SameName(rows->FieldStringValByName(fieldName), name)) {
            return true;
        }
    }
    return false;
}

struct Column {
    std::string name;
    bool autoIncrement = false;
};

// Lists the columns in the order DESCRIBE reports them, which becomes the column order of a row
// copy. The result is empty when no reader comes back.
std::vector<Column> ColumnsOf(DB& db, std::string_view table) {
    std::vector<Column> columns;
    auto rows = db.GetByteArrSafeRs("DESCRIBE " + std::string(table) + ";");
    if (!rows) {
        return columns;
    }
    for (; !rows->Eof(); rows->MoveNext()) {
        const std::string extra = platform::ascii::Lower(rows->FieldStringValByName("Extra"));
        // Extra can hold other words as well, so the lowered text is searched for auto_increment
        // rather than compared whole.
        columns.push_back({rows->FieldStringValByName("Field"), extra.find("auto_increment") != std::string::npos});
    }
    return columns;
}

// A source given by name alone, which DESCRIBE can read (not a join or another FROM text).
bool IsPlainTableName(std::string_view source) {
    // "forms" passes; "forms f" and "(SELECT 1)" do not, because of the space and the bracket.
    return !source.empty() && source.find_first_of(" \t\r\n(") == std::string_view::npos;
}

} // namespace

std::shared_ptr<DB> Databases::Db(DB* db) const {
    if (db) {
        // The caller's own DB: keep it alive when it is shared, else it is the caller's to keep.
        if (auto shared = db->weak_from_this().lock()) {
            return shared;
        }
        // The aliasing constructor with an empty owner gives a pointer that works but owns
        // nothing: letting it go never deletes db, and db must outlive the call.
        return std::shared_ptr<DB>(std::shared_ptr<DB>(), db);
    }
    auto site = Utility() ? Utility()->SiteDB() : nullptr;
    if (!site) {
        // Reached when no DB was passed and there is either no service locator or no site database
        // on it.
        throw Error(ErrorNumber::ObjectVariableNotSet, "Databases", "Object variable not set");
    }
    return site;
}

std::shared_ptr<queryBuilder> Databases::GetQueryBuilder() {
    auto builder = std::make_shared<queryBuilder>();
    builder->Configure(Utility());
    return builder;
}

std::shared_ptr<DBCommand> Databases::GetCommand() {
    return std::make_shared<DBCommand>();
}

std::shared_ptr<InsertUpdateQueryBuilder> Databases::GetInsertUpdateQueryBuilder() {
    auto builder = std::make_shared<InsertUpdateQueryBuilder>();
    builder->Configure(Utility());
    return builder;
}

std::string Databases::GetCommaSeparatedListFromQuery(std::string_view query, std::string_view fieldName, DB* db) {
    auto rs = Db(db)->RunQuery(query);
    if (!rs || rs->State() != platform::adStateOpen) {
        return {};
    }
    return GetCommaSeparatedListFromRs(*rs, fieldName);
}

// Starts at the current row, not the first, and leaves the record set at its end.
std::string Databases::GetCommaSeparatedListFromRs(platform::Recordset& rs, std::string_view fieldName) {
    std::string list;
    // A flag, not a test for an empty list, decides on the comma, so an empty first value keeps
    // its place: "" and "5" give ",5", where testing the list would give "5".
    bool first = true;
    for (; !rs.Eof(); rs.MoveNext()) {
        if (!first) {
            list += ",";
        }
        first = false;
        list += ByteArrSafeRs::FieldText(rs.Fields().Item(fieldName));
    }
    return list;
}

std::string Databases::GetStringFromQuery(std::string_view query, std::string_view fieldName, DB* db) {
    auto rs = Db(db)->RunQuery(query);
    // FirstValue serves only as the test for a row here; the text itself comes from FieldText, the
    // same conversion the comma-separated lists use.
    if (!FirstValue(rs, fieldName)) {
        return {};
    }
    return ByteArrSafeRs::FieldText(rs->Fields().Item(fieldName));
}

long Databases::GetLongFromQuery(std::string_view query, std::string_view fieldName, DB* db, long defaultValue) {
    auto rs = Db(db)->RunQuery(query);
    const auto* value = FirstValue(rs, fieldName);
    // The default is used twice: when there is no row, and inside ToLong for the conversion of the
    // value.
    return value ? Common::ToLong(*value, defaultValue) : defaultValue;
}

platform::Date Databases::GetDateFromQuery(std::string_view query, std::string_view fieldName, DB* db,
                                           platform::Date defaultValue) {
    auto rs = Db(db)->RunQuery(query);
    const auto* value = FirstValue(rs, fieldName);
    // A value that does not read as a date gives the default, just as a missing row does.
    return value && platform::IsDate(*value) ? platform::CDate(*value) : defaultValue;
}

bool Databases::GetBoolFromQuery(std::string_view query, std::string_view fieldName, DB* db, bool defaultValue) {
    auto rs = Db(db)->RunQuery(query);
    const auto* value = FirstValue(rs, fieldName);
    // Null and empty values count as no answer and take the default, so they are not turned into
    // false when the default is true.
    if (!value || value->IsNull() || value->IsEmpty()) {
        return defaultValue;
    }
    return platform::CBool(*value);
}

// An empty database name leaves out the FROM part, so the server looks in the connection's current
// database. With "shop" and "orders" the statement is SHOW TABLES FROM shop LIKE 'orders';
bool Databases::TableExists(std::string_view database, std::string_view table, DB* db) {
    std::string query = "SHOW TABLES ";
    if (!database.empty()) {
        query += "FROM " + std::string(database) + " ";
    }
    query += "LIKE '" + std::string(table) + "';";
    auto rows = Db(db)->GetByteArrSafeRs(query);
    return rows && !rows->Eof();
}

bool Databases::DatabaseExists(std::string_view name, DB* db) {
    auto rows = Db(db)->GetByteArrSafeRs("SHOW DATABASES LIKE '" + std::string(name) + "';");
    return rows && !rows->Eof();
}

bool Databases::ColumnExists(std::string_view table, std::string_view column, DB* db) {
    return AnyRowNamed(Db(db)->GetByteArrSafeRs("DESCRIBE " + std::string(table) + ";"), "Field", column);
}

// The server lists an index once for each column in it, so the first row with the name settles the
// answer.
bool Databases::IndexExists(std::string_view table, std::string_view index, DB* db) {
    return AnyRowNamed(Db(db)->GetByteArrSafeRs("SHOW INDEXES FROM " + std::string(table) + ";"), "Key_name", index);
}

void Databases::DropColumn(std::string_view table, std::string_view column, DB* db) {
    const auto target = Db(db);
    // A missing column is passed over silently, so the call can be repeated.
    if (ColumnExists(table, column, target.get())) {
        target->ExecuteQuery("ALTER TABLE " + std::string(table) + " DROP COLUMN " + std::string(column) + ";");
    }
}

// Only the name is compared: a column that exists with another definition is left as it is.
void Databases::AddColumnIfMissing(std::string_view table, std::string_view column, std::string_view definition,
                                   DB* db) {
    const auto target = Db(db);
    if (!ColumnExists(table, column, target.get())) {
        target->ExecuteQuery("ALTER TABLE " + std::string(table) + " ADD COLUMN " + std::string(column) + " " +
                             std::string(definition) + ";");
    }
}

// Unlike DropColumn, this does not look first, so the statement fails on the server when the index
// is missing.
void Databases::DropIndex(std::string_view table, std::string_view index, DB* db) {
    Db(db)->ExecuteQuery("ALTER TABLE " + std::string(table) + " DROP INDEX " + std::string(index) + ";");
}

void Databases::AddIndexIfMissing(std::string_view table, std::string_view index, std::string_view columns,
                                  bool fullText, DB* db) {
    const auto target = Db(db);
    // An index of the same name counts as present even if its columns or its kind differ from
    // those asked for.
    if (IndexExists(table, index, target.get())) {
        return;
    }
    const std::string kind = fullText ? "FULLTEXT INDEX" : "INDEX";
    target->ExecuteQuery("ALTER TABLE " + std::string(table) + " ADD " + kind + " " + std::string(index) + "(" +
                         std::string(columns) + ");");
}

// CREATE TABLE ... SELECT copies the rows and the column types, but the new table gets neither the
// indexes nor the AUTO_INCREMENT attribute of the source.
void Databases::CopyTable(std::string_view sourceTable, std::string_view newTable, DB* db) {
    Db(db)->ExecuteQuery("CREATE TABLE " + std::string(newTable) + " SELECT * FROM " + std::string(sourceTable));
}

long Databases::CopyTableRows(std::string_view sourceTable, std::string_view targetTable, std::string_view condition,
                              DB* db, const RowCopyOptions& options) {
    return CopyTableRows2(sourceTable, targetTable, condition, db, options).copied;
}

// Works out the column list from the target's description, then builds one INSERT ... SELECT. Take
// a target t with id (AUTO_INCREMENT), formid and name, an empty source, the override (formid, 12)
// and the condition formid=5. Both id and formid are skipped, which gives INSERT INTO t (`name`,
// formid) SELECT `name`, 12 FROM t WHERE formid=5.
Databases::RowCopyResult Databases::CopyTableRows2(std::string_view sourceTable, std::string_view targetTable,
                                                   std::string_view condition, DB* db, const RowCopyOptions& options) {
    const auto target = Db(db);
    const std::string_view from = sourceTable.empty() ? targetTable : sourceTable;
    std::vector<Column> sourceColumns;
    // Source columns are compared only for a different, plain table. A copy within one table needs
    // no comparison, and a join can't be described, so there the caller has to make sure that the
    // target's remaining columns exist in the source.
    const bool otherTable = !SameName(from, targetTable) && IsPlainTableName(from);
    if (otherTable) {
        sourceColumns = ColumnsOf(*target, from);
    }
    const bool copyId = !options.idColumn.empty() && !options.copiedIdColumn.empty();

    RowCopyResult result;
    for (const auto& column : ColumnsOf(*target, targetTable)) {
        const auto named = [&](std::string_view name) { return SameName(name, column.name); };
        // Columns that get their value in another way must be left out here, or they would appear
        // twice in the INSERT list. Empty option names match no column.
        if (column.autoIncrement || named(options.idColumn) || named(options.copiedIdColumn) ||
            std::any_of(options.overrides.begin(), options.overrides.end(),
                        [&](const auto& o) { return named(o.first); })) {
            continue;
        }
        if (otherTable &&
            std::none_of(sourceColumns.begin(), sourceColumns.end(), [&](const Column& c) { return named(c.name); })) {
            continue;
        }
        result.columns.push_back(column.name);
    }
    if (result.columns.empty() && !copyId && options.overrides.empty()) {
        return result; // nothing to write: nothing is sent
    }

    // Names read from the server are quoted, so that a column named like a keyword (Order, Key)
    // copies as well; the caller's names and texts are its own code and go in as written.
    const std::string prefix = options.tablePrefix.empty() ? std::string() : options.tablePrefix + ".";
    std::string into;
    std::string select;
    // Each item is added to both lists in the same step, because the server pairs INSERT columns
    // with SELECT values by position alone.
    const auto add = [](std::string& list, const std::string& item) { list += (list.empty() ? "" : ", ") + item; };
    for (const auto& column : result.columns) {
        add(into, "`" + column + "`");
        add(select, prefix + "`" + column + "`");
    }
    if (copyId) {
        add(into, options.copiedIdColumn);
        add(select, prefix + options.idColumn);
    }
    for (const auto& [column, value] : options.overrides) {
        add(into, column);
        add(select, value);
    }
    std::string statement =
        "INSERT INTO " + std::string(targetTable) + " (" + into + ") SELECT " + select + " FROM " + std::string(from);
    if (!condition.empty()) {
        statement += " WHERE " + std::string(condition);
    }
    result.copied = target->ExecuteQuery(statement);
    return result;
}

} // namespace wq
