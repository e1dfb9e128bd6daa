#pragma once
// Fault injection for the error paths of every statement: in a build with WQ_FAULT_INJECTION (the sanitizer build
// of the fault tests, never the build that serves), DB asks this before each statement a visit sends whether that
// statement is to fail as a lost server fails it (error 2013, the connection closed and never pooled; later
// statements on it give 2006), and before it opens a connection whether that is to fail too (2002). In every other
// build kBuilt is false and DB never asks.
//
// Only statements of DB objects configured with a visit count (not the page-hit writer's or the access log's own
// connections), in one count for the process, so a test that sends one request at a time counts that request's.
// Set by the test through Arm, or for a program by its environment, read once at the first statement:
//   WQ_FAIL_STATEMENT=N     statement N fails, the others run;
//   WQ_FAIL_STATEMENT=N+    statement N and every later one fail, and so does every connection opened after it;
//   WQ_STATEMENT_COUNT_FILE=path   the number of statements counted is written there when the program ends.

#include <string>
#include <string_view>

namespace wq {

class StatementFaults {
public:
#ifdef WQ_FAULT_INJECTION
    static constexpr bool kBuilt = true;
#else
    static constexpr bool kBuilt = false;
#endif
    enum class Mode {
        Count,      // counts, fails nothing
        Only,       // statement n fails
        FromThenOn, // statement n and every later one fail, and every connection opened after it
    };

    // Starts the count again from 0 in that mode.
    static void Arm(Mode mode, long n = 0);
    // Counts again from 0, failing nothing.
    static void Disarm() { Arm(Mode::Count); }
    // Statements counted since the last Arm, and how many of them were failed.
    static long Sent();
    static long Failed();
    // The text of the first statement failed since the last Arm ("" when none), for the test's report.
    static std::string FirstFailed();

    // DB, before a statement of a visit: counts it; true when it is to fail.
    static bool FailStatement(std::string_view sql);
    // DB, before it opens a connection for a visit: true when it is to fail (the server is gone).
    static bool FailConnect();
    // The error a failed statement raises (2013) and the one a failed connect raises (2002).
    [[noreturn]] static void RaiseLost();
    [[noreturn]] static void RaiseCannotConnect();
};

} // namespace wq
