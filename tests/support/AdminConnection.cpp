/*
 * Sends SQL over one connection, opened in the constructor and reused by later calls, and turns
 * results into strings. Both readers convert fields through TextOf, so a Null looks the same from
 * either. They copy the text out before closing the record set.
 */
#include "tests/support/AdminConnection.h"

#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "tests/support/TestServer.h"

#include <cstddef>
#include <stdexcept>

namespace wq::test {

namespace {

std::string TextOf(const platform::Variant& value) {
    return value.IsNull() ? std::string("<null>") : platform::CStr(value);
}

} // namespace

AdminConnection::AdminConnection() {
    const std::string base = BaseConnectionString();
    if (base.empty()) {
        throw std::runtime_error("WQ_TEST_CONN_STR is not set (run the tests through ./wq test)");
    }
    connection_.Open(base);
}

void AdminConnection::Exec(std::string_view sql) {
    connection_.Execute(sql);
}

void AdminConnection::Exec(std::initializer_list<std::string_view> statements) {
    // An error leaves the loop, so the statements after the failed one are not run.
    for (const std::string_view sql : statements) {
        Exec(sql);
    }
}

std::string AdminConnection::Scalar(std::string_view sql) {
    auto rs = connection_.Execute(sql);
    // State is tested before Eof because a statement without a result set leaves a closed record
    // set, on which Eof would raise.
    if (!rs || rs->State() != platform::adStateOpen || rs->Eof()) {
        return "<no row>";
    }
    std::string value = TextOf(rs->Fields()[std::size_t{0}].Value());
    rs->Close();
    return value;
}

std::vector<std::string> AdminConnection::Rows(std::string_view sql) {
    std::vector<std::string> rows;
    auto rs = connection_.Execute(sql);
    // No result set gives an empty vector, just as zero rows do.
    if (!rs || rs->State() != platform::adStateOpen) {
        return rows;
    }
    for (; !rs->Eof(); rs->MoveNext()) {
        std::string row;
        for (long k = 0; k < rs->Fields().Count(); ++k) {
            // The separator precedes every field but the first: 7, Null, 'a' becomes "7|<null>|a".
            row += (k > 0 ? "|" : "") + TextOf(rs->Fields()[static_cast<std::size_t>(k)].Value());
        }
        rows.push_back(std::move(row));
    }
    rs->Close();
    return rows;
}

} // namespace wq::test
