#pragma once
// The shape of databases on the private test server, read from information_schema on a connection
// of its own: columns, indexes and tables, as structures and as text for checks. The text forms:
//   column  "type|default|nullable" with "|extra" after it when there is one:
//           "int(11)|0|NO", "varchar(15)|NULL|YES", "int(11)|<none>|NO|auto_increment"
//           (the default as the server writes it, "<none>" when the column has none)
//   index   "[unique ][fulltext ]columns", each column with its prefix length:
//           "unique featureid,type", "domainname(15)"
// and lists of them prefixed with the column's or index's name ("name|..."), or with
// "table.name|..." where a list spans a whole database.

#include "tests/support/AdminConnection.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wq::test {

struct ColumnShape {
    std::string table;
    std::string name;
    std::string type;                        // COLUMN_TYPE: "int(11)", "varchar(20)"
    std::optional<std::string> defaultValue; // COLUMN_DEFAULT as written by the server; nothing when none
    std::string nullable;                    // "YES" or "NO"
    std::string extra;                       // "auto_increment" or ""

    std::string Text() const;
};

struct IndexShape {
    std::string table;
    std::string name;
    bool unique = false;
    std::string type;    // INDEX_TYPE: "BTREE", "FULLTEXT"
    std::string columns; // "a,b(15)" in the index's order

    std::string Text() const;
};

class SchemaProbe {
public:
    // Opens its own connection (AdminConnection); raises when WQ_TEST_CONN_STR is not set.
    SchemaProbe() = default;

    // The columns of the database (of one table when it is named), by table and position.
    std::vector<ColumnShape> ColumnShapes(std::string_view db, std::string_view table = {});
    // The indexes of the database (of one table when it is named), by table and index name.
    std::vector<IndexShape> IndexShapes(std::string_view db, std::string_view table = {});

    // A column's text, "<missing>" when the table has no such column.
    std::string Column(std::string_view db, std::string_view table, std::string_view column);
    // "name|" and the text of every column of the table, in table order; of every column of the
    // database ("table.name|...") when no table is named.
    std::vector<std::string> Columns(std::string_view db, std::string_view table = {});
    // An index's text, "<missing>" when the table has no such index.
    std::string Index(std::string_view db, std::string_view table, std::string_view index);
    // "name|" and the text of every index of the table by name; of the whole database
    // ("table.name|...") when no table is named.
    std::vector<std::string> Indexes(std::string_view db, std::string_view table = {});
    // The names of the database's tables, in order.
    std::vector<std::string> Tables(std::string_view db);
    bool HasTable(std::string_view db, std::string_view table);
    bool HasDatabase(std::string_view db);
    // The names of the server's databases, in order.
    std::vector<std::string> Databases();
    // Every column and index of the database, one line each ("index " in front of the indexes),
    // for comparing a database before and after.
    std::vector<std::string> Shape(std::string_view db);

private:
    AdminConnection admin_;
};

} // namespace wq::test
