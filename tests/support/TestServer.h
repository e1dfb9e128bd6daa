#pragma once
// The private MariaDB servers the test scripts start for the tests.

#include <cstdlib>
#include <string>

namespace wq::test {

// The base connection string of the test's server ("" without one). ./wq test starts several servers
// and CTest hands each database test one of them for its run: CTEST_RESOURCE_GROUP_0_MARIADB
// ("id:<n>,slots:1") names it, and WQ_TEST_CONN_STR_<n> is its string. Without that (a test binary run
// by hand) it is WQ_TEST_CONN_STR, the first server.
inline std::string BaseConnectionString() {
    if (const char* resource = std::getenv("CTEST_RESOURCE_GROUP_0_MARIADB")) {
        const std::string text = resource;
        const auto id = text.find("id:");
        if (id != std::string::npos) {
            const std::string number = text.substr(id + 3, text.find(',', id) - id - 3);
            if (const char* chosen = std::getenv(("WQ_TEST_CONN_STR_" + number).c_str())) {
                return chosen;
            }
        }
    }
    const char* text = std::getenv("WQ_TEST_CONN_STR");
    return text ? text : "";
}

} // namespace wq::test
