#pragma once
// The logical dump of a site database that site archives carry in their "data" folder, and its checked reader.
//
// Per table the folder holds "<table>.sql", the one CREATE TABLE statement the server reports for it (SHOW CREATE
// TABLE), and "<table>.tsv": a line of the column names, then one line per row, fields separated by TAB, "\N" for
// NULL, and the escapes "\\", "\t", "\n", "\r" and "\0" for a backslash, TAB, line feed, carriage return and NUL.
// Fields are the server's text of each value (the client library's row), so zero dates, exact decimals and bytes
// travel unchanged. Never the server's data files.
//
// An archive comes from outside, so nothing of its dump reaches the server before the whole folder has been read
// and checked: every file is "<name>.sql" or "<name>.tsv" of a table with both, every name is [A-Za-z0-9_]{1,64},
// every statement is one CREATE TABLE of its file's table, unqualified, made only of column and key definitions of
// the forms the site schemas use and the table options ENGINE (InnoDB, MyISAM, Aria), AUTO_INCREMENT, [DEFAULT]
// CHARSET, COLLATE, ROW_FORMAT and COMMENT (no comment, no second statement, no SELECT or LIKE, no generated
// column, CHECK, FOREIGN KEY or expression default), and every header names each column of its table once. A
// refusal raises SiteDumpRefused, naming the file and what was wrong.

#include "platform/automation/Error.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wq::platform {
class Connection;
}

namespace wq {

// Tables whose rows an archive never carries: the remember-me and password-reset tokens of the site's users (a
// restored site's users log in again; tokens never travel). Their definitions travel, so the restored site has them.
inline constexpr std::array<std::string_view, 2> kTablesLeftOutOfDumps = {"logintoken", "passwordreset"};

// A dump that is not one the checked reader accepts (number 5, source "SiteDump").
class SiteDumpRefused : public Error {
public:
    explicit SiteDumpRefused(const std::string& description);
};

// One column of a checked table; binary columns (the BLOB kinds, BIT, CHARACTER SET binary) are loaded as
// hexadecimal literals, the others as escaped text in the connection's character set.
struct SiteDumpColumn {
    std::string name;
    bool binary = false;
};

// One checked table: its statement, its columns in the statement's order, the position in `columns` of each field
// of the row lines, and the rows file.
struct SiteDumpTable {
    std::string name;
    std::string createStatement;
    std::vector<SiteDumpColumn> columns;
    std::vector<std::size_t> fieldColumns;
    std::filesystem::path rowsFile;
};

class SiteDump {
public:
    // Writes the dump of every base table of the database (the tables of kTablesLeftOutOfDumps without their rows)
    // into the existing folder.
    // Raises on a failed statement or write, and for a table or column name outside [A-Za-z0-9_]{1,64}.
    static void Write(platform::Connection& connection, std::string_view database, const std::filesystem::path& folder);

    // Reads and checks the whole folder (the statements and the headers; row lines are checked as they are
    // loaded); the tables by name. Raises SiteDumpRefused.
    static std::vector<SiteDumpTable> Check(const std::filesystem::path& folder);
    // The columns of one statement of the table, checked as above. Raises SiteDumpRefused.
    static std::vector<SiteDumpColumn> CheckCreateTable(std::string_view statement, std::string_view table);

    // Creates the checked tables in the database (made by the caller, empty) and inserts their rows in batches,
    // there only. Raises SiteDumpRefused for a bad row line (a field count unlike the header's, an unknown escape),
    // and as Connection::Execute does for a failed statement; what was made stays for the caller to remove.
    static void Load(platform::Connection& connection, std::string_view database,
                     const std::vector<SiteDumpTable>& tables);

    // A field of a row line: "\N" for NULL, else the value with the escapes above.
    static std::string EscapeField(const std::optional<std::string_view>& value);
    // The fields of a row line; raises SiteDumpRefused for an unknown or unfinished escape, or "\N" within a field.
    static std::vector<std::optional<std::string>> SplitLine(std::string_view line);
    // Whether the text is a name the dump allows: [A-Za-z0-9_]{1,64}.
    static bool IsDumpName(std::string_view name);
};

} // namespace wq
