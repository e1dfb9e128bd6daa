#pragma once
// The private MariaDB server the test scripts start for the tests.

#include <cstdlib>
#include <string>

namespace wq::test {

// WQ_TEST_CONN_STR, the server's base connection string set by ./wq test ("" without it).
inline std::string BaseConnectionString() {
    const char* text = std::getenv("WQ_TEST_CONN_STR");
    return text ? text : "";
}

} // namespace wq::test
