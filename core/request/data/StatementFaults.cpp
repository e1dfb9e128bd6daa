/*
 * Counts the statements sent and decides, under one mutex, which of them fail. The mode and target
 * come from the environment or from Arm. FailStatement advances the count and compares it with the
 * target, and FailConnect follows the tripped flag that FailStatement sets. Both only return the
 * decision; the two Raise functions throw the matching error.
 */
#include "core/request/data/StatementFaults.h"

#include "platform/automation/Error.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string_view>

namespace wq {

namespace {

struct State {
    std::mutex mutex;
    StatementFaults::Mode mode = StatementFaults::Mode::Count;
    long target = 0;
    long sent = 0;
    long failed = 0;
    bool tripped = false; // FromThenOn reached its statement
    std::string firstFailed;
    std::string countFile;
};

State& Faults() {
    static State state;
    return state;
}

void WriteCountAtExit() {
    State& state = Faults();
    const std::lock_guard lock(state.mutex);
    if (!state.countFile.empty()) {
        std::ofstream(state.countFile) << state.sent << "\n";
    }
}

// The environment's settings, once per process (programs such as wqsetup are armed this way).
void ReadEnvironmentOnce() {
    static std::once_flag once;
    // Faults() runs before atexit registers the handler, so the state is destroyed only after
    // WriteCountAtExit has used it.
    std::call_once(once, [] {
        State& state = Faults();
        if (const char* text = std::getenv("WQ_FAIL_STATEMENT"); text && *text) {
            const std::string_view value(text);
            char* end = nullptr;
            // strtol stops at the plus sign: "3+" gives 3 and FromThenOn, "3" gives 3 and Only.
            // Zero, a negative number or text without a leading number leaves the mode at Count.
            const long n = std::strtol(text, &end, 10);
            if (n > 0) {
                state.mode = value.ends_with('+') ? StatementFaults::Mode::FromThenOn : StatementFaults::Mode::Only;
                state.target = n;
            }
        }
        if (const char* file = std::getenv("WQ_STATEMENT_COUNT_FILE"); file && *file) {
            state.countFile = file;
            std::atexit(WriteCountAtExit);
        }
    });
}

} // namespace

void StatementFaults::Arm(Mode mode, long n) {
    // Read first, or the first statement would load the environment over the mode armed here.
    ReadEnvironmentOnce();
    State& state = Faults();
    const std::lock_guard lock(state.mutex);
    state.mode = mode;
    state.target = n;
    state.sent = 0;
    state.failed = 0;
    state.tripped = false;
    state.firstFailed.clear();
}

std::string StatementFaults::FirstFailed() {
    State& state = Faults();
    const std::lock_guard lock(state.mutex);
    return state.firstFailed;
}

long StatementFaults::Sent() {
    State& state = Faults();
    const std::lock_guard lock(state.mutex);
    return state.sent;
}

long StatementFaults::Failed() {
    State& state = Faults();
    const std::lock_guard lock(state.mutex);
    return state.failed;
}

bool StatementFaults::FailStatement(std::string_view sql) {
    ReadEnvironmentOnce();
    State& state = Faults();
    const std::lock_guard lock(state.mutex);
    // Numbers start at 1. With target 3, Only fails statement 3 alone, while FromThenOn fails 3, 4
    // and so on.
    const long number = ++state.sent;
    bool fail = false;
    switch (state.mode) {
    case Mode::Count:
        break;
    case Mode::Only:
        fail = number == state.target;
        break;
    case Mode::FromThenOn:
        fail = number >= state.target;
        state.tripped = state.tripped || fail;
        break;
    }
    // The old value of failed is tested, so only the first failure stores its text.
    if (fail && state.failed++ == 0) {
        state.firstFailed = sql;
    }
    return fail;
}

bool StatementFaults::FailConnect() {
    ReadEnvironmentOnce();
    State& state = Faults();
    const std::lock_guard lock(state.mutex);
    // Only FromThenOn sets tripped, so connections still open normally before its target statement
    // and in the other modes.
    if (!state.tripped) {
        return false;
    }
    ++state.failed;
    return true;
}

void StatementFaults::RaiseLost() {
    throw Error(2013, "Microsoft OLE DB Provider for ODBC Drivers", "Lost connection to server during query");
}

void StatementFaults::RaiseCannotConnect() {
    throw Error(2002, "Microsoft OLE DB Provider for ODBC Drivers",
                "Can't connect to server (the fault injection says it is gone)");
}

} // namespace wq
