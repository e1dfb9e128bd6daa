#pragma once
// A table as a definition gives it, written briefly, and the texts SchemaProbe reads back for it from the server, so
// that a test lists a table maker's tables in the words of their definition and compares them with what the server
// holds. A column is "<name> <TYPE> <default>", the default being a literal as written in the DDL ("0", "-1",
// "''", "'vertical'"), "AI" (AUTO_INCREMENT, no default), "nn" (NOT NULL without a default) or "null" (a nullable
// column without a default); every other column is NOT NULL. An index is "<name>|<columns>" as SchemaProbe writes
// it ("PRIMARY|fieldid,formattype", "hash_idx|hash(15)").

#include <gmock/gmock.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace wq::test {

struct TableDefinition {
    std::string name;
    std::vector<std::string> columns;
    std::vector<std::string> indexes;
};

// The column texts of SchemaProbe::Columns for the definition's columns, in order.
inline std::vector<std::string> ExpectedColumns(const TableDefinition& table) {
    static const std::map<std::string, std::string> types = {
        {"INT", "int(11)"}, {"MEDIUMINT", "mediumint(9)"}, {"BOOL", "tinyint(1)"}, {"FLOAT", "float"}};
    std::vector<std::string> texts;
    for (const std::string& column : table.columns) {
        std::istringstream words(column);
        std::string name, type, value;
        words >> name >> type >> value;
        const auto known = types.find(type);
        std::string serverType = known != types.end() ? known->second : type;
        for (char& c : serverType) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        std::string text = name + "|" + serverType + "|";
        if (value == "AI") {
            text += "<none>|NO|auto_increment";
        } else if (value == "nn") {
            text += "<none>|NO";
        } else if (value == "null") {
            text += "NULL|YES";
        } else {
            text += value + "|NO";
        }
        texts.push_back(text);
    }
    return texts;
}

// A matcher of SchemaProbe::Indexes for the definition's indexes, in any order (a primary key is unique).
inline auto ExpectedIndexes(const TableDefinition& table) {
    std::vector<std::string> texts;
    for (const std::string& index : table.indexes) {
        texts.push_back(index.starts_with("PRIMARY|") ? "PRIMARY|unique " + index.substr(8) : index);
    }
    return ::testing::UnorderedElementsAreArray(texts);
}

} // namespace wq::test
