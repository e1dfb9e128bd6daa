/*
 * Reads a database's structure from information_schema through the admin connection and turns it
 * into short texts that tests can compare. ColumnShapes and IndexShapes run the queries and build
 * one record per column or index. The public lookups then either pick one record by name through
 * TextOf or list them all through Named. Nothing is cached here, so each call sees the schema as
 * it is at that moment.
 */
#include "tests/support/SchemaProbe.h"

#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <cctype>

namespace wq::test {

namespace {

// The names go into the statements as given: they are the tests' own constants.
std::string Where(std::string_view db, std::string_view table) {
    // The clause begins with a space and ends without one, so callers append it straight to the
    // table name and begin what follows with a space. An empty table leaves the condition on the
    // database alone.
    std::string where = " WHERE TABLE_SCHEMA = '" + std::string(db) + "'";
    if (!table.empty()) {
        where += " AND TABLE_NAME = '" + std::string(table) + "'";
    }
    return where;
}

// Keeps SQL NULL apart from an empty string, which matters for COLUMN_DEFAULT and SUB_PART.
std::optional<std::string> Text(platform::Fields& fields, const char* name) {
    const platform::Variant& value = fields[name].Value();
    return value.IsNull() ? std::nullopt : std::optional<std::string>(platform::CStr(value));
}

std::string TextOr(platform::Fields& fields, const char* name, const char* none) {
    return Text(fields, name).value_or(none);
}

template <typename Shape> std::vector<std::string> Named(const std::vector<Shape>& shapes, bool withTable) {
    std::vector<std::string> lines;
    for (const Shape& shape : shapes) {
        lines.push_back((withTable ? shape.table + "." : std::string()) + shape.name + "|" + shape.Text());
    }
    return lines;
}

// The text of the shape of this name, "<missing>" when there is none.
template <typename Shape> std::string TextOf(const std::vector<Shape>& shapes, std::string_view name) {
    // The match is exact, case included, and the first one wins: if the shapes span several
    // tables, that is the first table in the query's order.
    for (const Shape& shape : shapes) {
        if (shape.name == name) {
            return shape.Text();
        }
    }
    return "<missing>";
}

} // namespace

std::string ColumnShape::Text() const {
    std::string text = type + "|" + defaultValue.value_or("<none>") + "|" + nullable;
    if (!extra.empty()) {
        text += "|" + extra;
    }
    return text;
}

// BTREE is left out as the ordinary type; others come in lower case before the columns, such as
// "fulltext body". A unique BTREE index over a and the first 10 characters of b gives "unique
// a,b(10)".
std::string IndexShape::Text() const {
    std::string text = unique ? "unique " : "";
    if (!type.empty() && type != "BTREE") {
        for (const char ch : type) {
            // The cast to unsigned char is needed because tolower is undefined for negative values
            // other than EOF.
            text += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
        text += " ";
    }
    return text + columns;
}

std::vector<ColumnShape> SchemaProbe::ColumnShapes(std::string_view db, std::string_view table) {
    std::vector<ColumnShape> columns;
    auto rs = admin_.Connection().Execute("SELECT TABLE_NAME, COLUMN_NAME, COLUMN_TYPE, COLUMN_DEFAULT, IS_NULLABLE, "
                                          "EXTRA FROM information_schema.COLUMNS" +
                                          Where(db, table) + " ORDER BY TABLE_NAME, ORDINAL_POSITION");
    for (; !rs->Eof(); rs->MoveNext()) {
        auto& f = rs->Fields();
        columns.push_back({TextOr(f, "TABLE_NAME", ""), TextOr(f, "COLUMN_NAME", ""), TextOr(f, "COLUMN_TYPE", ""),
                           Text(f, "COLUMN_DEFAULT"), TextOr(f, "IS_NULLABLE", ""), TextOr(f, "EXTRA", "")});
    }
    return columns;
}

std::vector<IndexShape> SchemaProbe::IndexShapes(std::string_view db, std::string_view table) {
    std::vector<IndexShape> indexes;
    auto rs =
        admin_.Connection().Execute("SELECT TABLE_NAME, INDEX_NAME, NON_UNIQUE, INDEX_TYPE, COLUMN_NAME, SUB_PART "
                                    "FROM information_schema.STATISTICS" +
                                    Where(db, table) + " ORDER BY TABLE_NAME, INDEX_NAME, SEQ_IN_INDEX");
    for (; !rs->Eof(); rs->MoveNext()) {
        auto& f = rs->Fields();
        const std::string tableName = TextOr(f, "TABLE_NAME", "");
        const std::string name = TextOr(f, "INDEX_NAME", "");
        std::string column = TextOr(f, "COLUMN_NAME", "");
        // SUB_PART is NULL when the whole column is indexed, so only prefix indexes get a length.
        if (const auto prefix = Text(f, "SUB_PART")) {
            column += "(" + *prefix + ")";
        }
        // The server gives one row per indexed column. The ORDER BY puts an index's rows next to
        // each other in key order, so comparing with the last entry is enough to join them. The
        // table is compared too, since every primary key is named PRIMARY.
        if (indexes.empty() || indexes.back().table != tableName || indexes.back().name != name) {
            indexes.push_back(
                {tableName, name, TextOr(f, "NON_UNIQUE", "") == "0", TextOr(f, "INDEX_TYPE", ""), column});
        } else {
            indexes.back().columns += "," + column;
        }
    }
    return indexes;
}

std::string SchemaProbe::Column(std::string_view db, std::string_view table, std::string_view column) {
    return TextOf(ColumnShapes(db, table), column);
}

std::vector<std::string> SchemaProbe::Columns(std::string_view db, std::string_view table) {
    return Named(ColumnShapes(db, table), table.empty());
}

std::string SchemaProbe::Index(std::string_view db, std::string_view table, std::string_view index) {
    return TextOf(IndexShapes(db, table), index);
}

std::vector<std::string> SchemaProbe::Indexes(std::string_view db, std::string_view table) {
    return Named(IndexShapes(db, table), table.empty());
}

std::vector<std::string> SchemaProbe::Tables(std::string_view db) {
    return admin_.Rows("SELECT TABLE_NAME FROM information_schema.TABLES" + Where(db, {}) + " ORDER BY TABLE_NAME");
}

bool SchemaProbe::HasTable(std::string_view db, std::string_view table) {
    // The table must be named here: an empty one would count all tables of the database.
    return admin_.Scalar("SELECT COUNT(*) FROM information_schema.TABLES" + Where(db, table)) == "1";
}

bool SchemaProbe::HasDatabase(std::string_view db) {
    return admin_.Scalar("SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME = '" + std::string(db) +
                         "'") == "1";
}

std::vector<std::string> SchemaProbe::Databases() {
    return admin_.Rows("SELECT SCHEMA_NAME FROM information_schema.SCHEMATA ORDER BY SCHEMA_NAME");
}

std::vector<std::string> SchemaProbe::Shape(std::string_view db) {
    std::vector<std::string> shape = Columns(db);
    for (const std::string& index : Indexes(db)) {
        // The prefix keeps an index line from being taken for a column of the same name.
        shape.push_back("index " + index);
    }
    return shape;
}

} // namespace wq::test
