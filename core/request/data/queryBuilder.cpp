#include "core/request/data/queryBuilder.h"

#include "core/common/Common.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "platform/ado/Field.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

namespace wq {

namespace {

// Rows per INSERT statement of InsertFromRs: long enough to save round trips, short enough to
// stay far below the server's packet limit for ordinary rows.
constexpr std::size_t kRowsPerInsert = 100;

std::string HexLiteral(const platform::Bytes& bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "X'";
    for (auto b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out + "'";
}

// The SQL literal of one field of the current row.
std::string FieldLiteral(const platform::Field& field) {
    const platform::Variant& value = field.Value();
    switch (value.Type()) {
    case platform::VarType::Empty:
    case platform::VarType::Null:
        return "NULL";
    case platform::VarType::Bytes:
        return HexLiteral(value.AsBytes());
    case platform::VarType::Boolean:
        return value.AsBoolean() ? "-1" : "0";
    case platform::VarType::Date:
        return "'" + Common::SqlDateTime(value) + "'";
    default:
        break;
    }
    if (Common::IsTextField(field) || value.IsString()) {
        return "'" + Common::SqlEscape(value) + "'";
    }
    return platform::CStr(value);
}

} // namespace

void queryBuilder::AddStringField(std::string_view column, std::string_view value, bool nullIfEmpty) {
    if (nullIfEmpty && value.empty()) {
        AddField(column, "NULL");
    } else {
        AddField(column, "'" + Common::SqlEscape(platform::Variant(value)) + "'");
    }
}

void queryBuilder::AddDateField(std::string_view column, platform::Date value) {
    AddField(column, "'" + Common::SqlDateTime(platform::Variant(value)) + "'");
}

void queryBuilder::AddLongField(std::string_view column, long value) {
    AddField(column, std::to_string(value));
}

void queryBuilder::AddBoolField(std::string_view column, bool value) {
    AddField(column, value ? "-1" : "0");
}

void queryBuilder::AddField(std::string_view column, std::string_view literal) {
    pairs_.emplace_back(std::string(column), std::string(literal));
}

std::string queryBuilder::InsertText(std::string_view table) const {
    std::string columns;
    std::string values;
    for (const auto& [column, literal] : pairs_) {
        columns += ", " + column;
        values += ", " + literal;
    }
    if (!pairs_.empty()) {
        columns.erase(0, 2);
        values.erase(0, 2);
    }
    return "INSERT INTO " + std::string(table) + " " + "(" + columns + ")" + "VALUES(" + values + ");";
}

std::string queryBuilder::UpdateText(std::string_view table, std::string_view where) const {
    std::string text = "UPDATE " + std::string(table) + " SET ";
    bool first = true;
    for (const auto& [column, literal] : pairs_) {
        if (!first) {
            text += ", ";
        }
        first = false;
        text += column + "=" + literal;
    }
    if (!where.empty()) {
        text += " WHERE " + std::string(where);
    }
    return text + ";";
}

// Without any pair an UPDATE would be incomplete and is not sent. ExecuteInsert and
// ExecuteInsertInSite send nothing either; an insert that returns the new id makes a row of the
// column defaults ("INSERT INTO t ()VALUES();"), as a new record with nothing set yet needs.

void queryBuilder::ExecuteInsert(DB& db, std::string_view table) {
    if (pairs_.empty()) {
        return;
    }
    db.ExecuteQuery(InsertText(table));
}

void queryBuilder::ExecuteInsertInSite(DB& db, long siteId, std::string_view table) {
    if (pairs_.empty()) {
        return;
    }
    db.ExecuteQuery_WithSiteId(siteId, InsertText(table));
}

std::int64_t queryBuilder::ExecuteInsert_WithSiteId(DB& db, long siteId, std::string_view table) {
    // LAST_INSERT_ID() keeps the id of an earlier insert when this one does not run: ask for it
    // only after a row went in.
    if (db.ExecuteQuery_WithSiteId(siteId, InsertText(table)) <= 0) {
        return 0;
    }
    return db.GetLastInsertId();
}

std::int64_t queryBuilder::ExecuteSiteInsert(DB& db, std::string_view table) {
    return ExecuteInsert_WithSiteId(db, utility_ ? utility_->ContextSiteId() : 0, table);
}

long queryBuilder::ExecuteUpdate(DB& db, std::string_view table, std::string_view where) {
    if (pairs_.empty()) {
        return 0;
    }
    return db.ExecuteQuery(UpdateText(table, where));
}

long queryBuilder::ExecuteUpdate_WithSiteId(DB& db, long siteId, std::string_view table, std::string_view where) {
    if (pairs_.empty()) {
        return 0;
    }
    return db.ExecuteQuery_WithSiteId(siteId, UpdateText(table, where));
}

void queryBuilder::InsertFromRs(DB& db, std::string_view table, platform::Recordset& rs) {
    // The rows from the current one to the end, in the record set's field order. The builder's
    // field names, when it holds any, name the target columns those fields fill (their values are
    // not used); without any, the fields fill the target's columns in the table's own order.
    std::string head = "INSERT INTO " + std::string(table);
    if (!pairs_.empty()) {
        std::string columns;
        for (const auto& pair : pairs_) {
            columns += (columns.empty() ? "" : ", ") + pair.first;
        }
        head += " (" + columns + ")";
    }
    head += " VALUES";
    std::string text;
    std::size_t rows = 0;
    auto& fields = rs.Fields();
    const auto count = static_cast<std::size_t>(fields.Count());
    for (; !rs.Eof(); rs.MoveNext()) {
        std::string row = "(";
        for (std::size_t f = 0; f < count; ++f) {
            if (f > 0) {
                row += ", ";
            }
            row += FieldLiteral(fields.Item(f));
        }
        row += ")";
        text += (rows == 0 ? head : std::string(",")) + row;
        if (++rows == kRowsPerInsert) {
            if (db.ExecuteQuery(text + ";") < 0) {
                return; // reported; the visit is ending
            }
            text.clear();
            rows = 0;
        }
    }
    if (rows > 0) {
        db.ExecuteQuery(text + ";");
    }
}

} // namespace wq
