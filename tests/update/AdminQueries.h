#pragma once
// Queries the update tests make on their own connection to the test server: the rows of a query
// as text, and the shape of a database from information_schema for before/after comparisons.

#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <string>
#include <vector>

namespace wq::update::testing {

// The rows of a query, each row its values joined by "|" (Null as "<null>").
inline std::vector<std::string> QueryRows(platform::Connection& connection, const std::string& sql) {
    std::vector<std::string> rows;
    auto rs = connection.Execute(sql);
    if (rs->State() != platform::adStateOpen) {
        return rows;
    }
    while (!rs->Eof()) {
        std::string row;
        for (long k = 0; k < rs->Fields().Count(); ++k) {
            const platform::Variant& v = rs->Fields()[static_cast<std::size_t>(k)].Value();
            row += (k ? "|" : "") + (v.IsNull() ? std::string("<null>") : platform::CStr(v));
        }
        rows.push_back(row);
        rs->MoveNext();
    }
    rs->Close();
    return rows;
}

// Every column (name, type, default, nullability, position) and every index part of a database.
inline std::vector<std::string> DatabaseShape(platform::Connection& connection, const std::string& db) {
    std::vector<std::string> shape =
        QueryRows(connection, "SELECT TABLE_NAME, COLUMN_NAME, COLUMN_TYPE, IFNULL(COLUMN_DEFAULT, '<none>'), "
                              "IS_NULLABLE, ORDINAL_POSITION, EXTRA FROM information_schema.COLUMNS WHERE "
                              "TABLE_SCHEMA = '" +
                                  db + "' ORDER BY TABLE_NAME, ORDINAL_POSITION;");
    for (const std::string& index :
         QueryRows(connection, "SELECT TABLE_NAME, INDEX_NAME, NON_UNIQUE, SEQ_IN_INDEX, COLUMN_NAME, "
                               "IFNULL(SUB_PART, 0) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = '" +
                                   db + "' ORDER BY TABLE_NAME, INDEX_NAME, SEQ_IN_INDEX;")) {
        shape.push_back("index " + index);
    }
    return shape;
}

} // namespace wq::update::testing
