#pragma once
// The test's own connection to the private test server (WQ_TEST_CONN_STR), beside the connections
// of the code under test: the statements that set a test up and the questions it asks afterwards.
// Values come back as text, so that a failed check prints what was there.

#include "platform/ado/Connection.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace wq::test {

class AdminConnection {
public:
    // Opens the connection; raises std::runtime_error when WQ_TEST_CONN_STR is not set.
    AdminConnection();

    // Runs the statements in turn; a failed one raises (wq::Error).
    void Exec(std::string_view sql);
    void Exec(std::initializer_list<std::string_view> statements);
    // The first field of the first row as text: "<null>" for Null, "<no row>" when there is none.
    std::string Scalar(std::string_view sql);
    // Every row, its fields as text joined by "|" ("<null>" for Null).
    std::vector<std::string> Rows(std::string_view sql);
    // The connection itself, for the record sets that the helpers read field by field.
    platform::Connection& Connection() noexcept { return connection_; }

private:
    platform::Connection connection_;
};

} // namespace wq::test
