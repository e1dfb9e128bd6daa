#pragma once
// A write to a benchmark site's database through a DB of the calling thread (its connection kept open for the
// thread's life), as a visit of another page sends it; a failed write stops the benchmark.

#include "core/request/data/DB.h"
#include "tests/support/TestServer.h"
#include "tests/support/UtilityDouble.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace wq::bench {

inline void WriteOnThreadSiteDb(long siteId, const std::string& statement) {
    struct Writer {
        test::UtilityDouble utility;
        explicit Writer(long site) {
            utility.db = std::make_shared<DB>();
            utility.db->Configure(&utility, test::BaseConnectionString() + "Database=wq_" + std::to_string(site) + ";");
        }
        ~Writer() { utility.db->ShutDown(); }
    };
    thread_local Writer writer(siteId);
    if (writer.utility.db->ExecuteQuery2(statement, false) < 0) {
        throw std::runtime_error("the write before the request failed: " + statement);
    }
}

} // namespace wq::bench
