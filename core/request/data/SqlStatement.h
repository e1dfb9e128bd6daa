#pragma once
// What the data-access layer needs to know of a statement's text before it sends it: whether it reads or writes,
// whether its result may be kept in the query cache, which "wq_…" databases it names, and which table a write
// goes to. Read from the words of the text outside its quoted literals; a statement that cannot be told for sure
// counts as a write and as not to be kept.

#include <string>
#include <string_view>
#include <vector>

namespace wq {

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
    // A write to a log or counter table (pagehit…, searchlog, pagelog…, uniquenumber, htmlcache, or any table of
    // wq_logs): such writes change no cached result.
    bool logWrite = false;
};

SqlStatementFacts ExamineStatement(std::string_view sql);

// ExamineStatement's answer for a text a thread sends again and again; the thread keeps the facts of the few texts
// it examined last. The reference holds until the thread's next call.
const SqlStatementFacts& ExamineRepeatedStatement(std::string_view sql);

} // namespace wq
