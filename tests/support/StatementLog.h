#pragma once
// The statements the code under test sends to the private test server while the log lives, read
// from the server's general log (kept in a table for the length of the log): which statements ran,
// how often, and with which text (as the server received it: without a closing ";"). The statements of the test's own
// admin connection, which the log is made with, are left out.
//
// The log is server-wide, so only one may live at a time; the database test binaries already take
// turns on the server.

#include "tests/support/AdminConnection.h"

#include <string>
#include <string_view>
#include <vector>

namespace wq::test {

class StatementLog {
public:
    explicit StatementLog(AdminConnection& admin) : admin_(admin) {
        admin_.Exec({"SET GLOBAL general_log = 0", "SET GLOBAL log_output = 'TABLE'",
                     "TRUNCATE TABLE mysql.general_log", "SET GLOBAL general_log = 1"});
    }
    StatementLog(const StatementLog&) = delete;
    StatementLog& operator=(const StatementLog&) = delete;
    ~StatementLog() {
        try {
            admin_.Exec(
                {"SET GLOBAL general_log = 0", "TRUNCATE TABLE mysql.general_log", "SET GLOBAL log_output = 'FILE'"});
        } catch (...) {
        }
    }

    // The statements logged so far whose text starts with `prefix` (compared without regard to
    // case), in the order they ran.
    std::vector<std::string> Statements(std::string_view prefix = {}) {
        return Select("LEFT(CAST(argument AS CHAR), " + std::to_string(prefix.size()) + ") = '" + Escaped(prefix) +
                      "'");
    }
    std::size_t Count(std::string_view prefix) { return Statements(prefix).size(); }
    // The statements logged so far that contain `text`.
    std::vector<std::string> Containing(std::string_view text) {
        return Select("LOCATE('" + Escaped(text) + "', CAST(argument AS CHAR)) > 0");
    }

private:
    std::vector<std::string> Select(const std::string& condition) {
        return admin_.Rows("SELECT CAST(argument AS CHAR) FROM mysql.general_log WHERE thread_id <> CONNECTION_ID() "
                           "AND command_type IN ('Query', 'Execute') AND " +
                           condition + " ORDER BY event_time");
    }
    static std::string Escaped(std::string_view text) {
        std::string out;
        for (const char c : text) {
            if (c == '\'' || c == '\\') {
                out += c;
            }
            out += c;
        }
        return out;
    }

    AdminConnection& admin_;
};

} // namespace wq::test
