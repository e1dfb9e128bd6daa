#pragma once
// A host's answer over HTTP as the statement-fault harness compares it: the status, the body (or libcurl's error
// when the exchange failed) and the content type.

#include "tests/host/HostFixture.h"
#include "tests/support/StatementFaultHarness.h"

namespace wq::host::testing {

inline test::FaultAnswer AnswerOf(const HttpResult& result) {
    return {static_cast<int>(result.status), result.error.empty() ? result.body : result.error,
            result.Header("content-type")};
}

} // namespace wq::host::testing
