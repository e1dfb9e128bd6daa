#pragma once
// What the data-access layer needs to know of a statement's text before it sends it: whether it reads or writes,
// whether its result may be kept in the query cache, which "wq_…" databases it names, and which tables it reads
// and writes. Read from the words of the text outside its quoted literals; a statement that cannot be told for sure
// counts as a write and as not to be kept, and a statement whose tables cannot be named for sure counts as reading
// (and, a write, as writing) every table of its databases: the default one and each it names.
//
// Tables are named where the grammar puts them: after FROM and JOIN and between the commas of a FROM list (in
// subqueries, derived tables and every SELECT of a UNION too), the target of INSERT, REPLACE, UPDATE (all the
// tables of its list), DELETE (every table of its lists), TRUNCATE, CREATE and DROP TABLE or INDEX, ALTER TABLE
// (with the new name of a RENAME) and RENAME TABLE (both names). A name may be an alias or a common table
// expression's, which only counts a table more. What a statement may change beyond the tables it names (views,
// triggers, cascading foreign keys, stored routines) is not seen: the schema of this system has none of them, and
// the statements that make them count as writing every table.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wq {

// A table as a statement names it: database and table in lower case; the database "" for the connection's default
// one, the table "" for every table of the database.
struct SqlTable {
    std::string database;
    std::string table;
    bool operator==(const SqlTable&) const = default;
};

struct SqlStatementFacts {
    enum class Kind {
        Read,           // SELECT, SHOW, SET, START TRANSACTION, ...: changes no data
        Write,          // INSERT, REPLACE, UPDATE, DELETE, the definitions, and anything not known to read
        EndTransaction, // COMMIT or ROLLBACK
    };
    Kind kind = Kind::Write;
    // A single SELECT, without comments, variables, locking, INTO, SQL_CALC_FOUND_ROWS, a call of a function whose
    // answer changes by itself (the time, random numbers, ids, locks, the connection, the user, SLEEP), and naming
    // no log or counter table nor the server's own schemas.
    bool cacheable = false;
    // The "wq_…" databases the text names as "wq_<name>." (lower case, each once).
    std::vector<std::string> databases;
    // A write to log or counter tables only (pagehit…, searchlog, pagelog…, uniquenumber, htmlcache, or any table
    // of wq_logs): such writes change no cached result.
    bool logWrite = false;
    // The tables the statement reads (a write's own tables and those of its subqueries included), each once.
    std::vector<SqlTable> reads;
    // The tables a write may change, each once (empty for reads and the end of a transaction).
    std::vector<SqlTable> writes;
};

// Whether the table is a log or counter table, whose rows no cached result holds and whose writes bump nothing.
bool IsLogOrCounterTable(const SqlTable& table);

// The facts of the statement. The process keeps those of the SELECT texts it read (a page's reads come again
// request after request) and answers them from there: bounded, shared by every thread; a text that names a password
// or hash column is read each time and never kept.
SqlStatementFacts ExamineStatement(std::string_view sql);
// The same as one shared answer, without a copy of the facts.
std::shared_ptr<const SqlStatementFacts> ExamineKeptStatement(std::string_view sql);
// ExamineStatement's reading of the text, afresh every time: what the kept answers hold.
SqlStatementFacts ReadStatement(std::string_view sql);

// ExamineStatement's answer for a text a thread sends again and again; the thread keeps the facts of the few texts
// it examined last. The reference holds until the thread's next call.
const SqlStatementFacts& ExamineRepeatedStatement(std::string_view sql);

} // namespace wq
