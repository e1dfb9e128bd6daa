/*
 * Measures how many statements a request sends, then replays it with faults armed at chosen
 * statement numbers and judges each answer through the case's callbacks. The fault state is global
 * to StatementFaults, so the order matters: prepare, arm or disarm, send, read the counters,
 * disarm. Mismatches are recorded as non-fatal test failures, so one bad statement does not hide
 * the next.
 */
#include "tests/support/StatementFaultHarness.h"

#include "core/request/data/StatementFaults.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace wq::test {

// The type is matched by its start, so "text/plain; charset=utf-8" passes too.
std::string ErrorAnswer(const FaultAnswer& answer) {
    if (answer.status != 500 && answer.status != 503) {
        return "status " + std::to_string(answer.status) + " is no error answer";
    }
    if (!answer.contentType.starts_with("text/plain")) {
        return "an error answer of type " + answer.contentType;
    }
    return {};
}

// One pass tests all three conditions, so the numbers ascend without duplicates. With 45
// statements, stride 10 and edge 10 it gives 1 to 10, 20, 30 and 36 to 45.
std::vector<long> FaultedStatements(long statements, long stride, long edge) {
    std::vector<long> numbers;
    // A stride of 0 would divide by zero in the modulo below.
    stride = std::max(1L, stride);
    for (long n = 1; n <= statements; ++n) {
        if (n <= edge || n > statements - edge || n % stride == 0) {
            numbers.push_back(n);
        }
    }
    return numbers;
}

long FailEveryStatement(const FaultCase& request) {
    static_assert(StatementFaults::kBuilt, "the fault harness needs a build with WQ_FAULT_INJECTION");
    const auto sendClean = [&](const char* when) {
        SCOPED_TRACE(std::string(when) + " without a fault");
        if (request.prepare) {
            request.prepare();
        }
        StatementFaults::Disarm();
        const FaultAnswer answer = request.send();
        const std::string wrong = request.success(answer);
        EXPECT_EQ(wrong, "") << answer.status << " " << answer.body;
        return StatementFaults::Sent();
    };
    // The first run may make what later runs find made (a computed set, the layout's first configuration): the
    // statements are counted on the second.
    sendClean("first run");
    // With a count of 0 the loops below run no fault at all, so a caller should check the result.
    const long statements = sendClean("counting run");
    std::printf("[ faults   ] %s: %ld statements\n", request.name.c_str(), statements);
    for (const bool fromThenOn : {false, true}) {
        if (fromThenOn && !request.fromThenOn) {
            continue;
        }
        for (const long n : FaultedStatements(statements, request.stride)) {
            SCOPED_TRACE(request.name + ": statement " + std::to_string(n) + " of " + std::to_string(statements) +
                         (fromThenOn ? " and every later one" : "") + " fails");
            if (request.prepare) {
                request.prepare();
            }
            // Armed only after prepare, so the fault cannot hit the preparation's own statements.
            StatementFaults::Arm(fromThenOn ? StatementFaults::Mode::FromThenOn : StatementFaults::Mode::Only, n);
            const FaultAnswer answer = request.send();
            const bool faulted = StatementFaults::Failed() > 0;
            SCOPED_TRACE("the statement that failed first: " + StatementFaults::FirstFailed());
            StatementFaults::Disarm();
            std::string wrong;
            if (!faulted) {
                wrong = request.success(answer); // this run took a shorter way and never reached the statement
            } else if (request.failure) {
                wrong = request.failure(answer, n, fromThenOn);
            } else if (!ErrorAnswer(answer).empty() && !request.success(answer).empty()) {
                // Reached only when both checks object; the message is the error check's, such as
                // "status 200 is no error answer".
                wrong = ErrorAnswer(answer);
            }
            EXPECT_EQ(wrong, "") << answer.status << " " << answer.contentType << "\n" << answer.body.substr(0, 2000);
            if (request.whole) {
                request.whole();
            }
            sendClean("the run after it");
            // A fatal assertion inside a callback leaves only that callback, so the loop has to
            // stop here itself.
            if (::testing::Test::HasFatalFailure()) {
                return statements;
            }
        }
    }
    return statements;
}

} // namespace wq::test
