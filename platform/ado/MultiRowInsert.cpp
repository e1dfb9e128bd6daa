/*
 * Gathers row texts behind a statement head in the caller's buffer and sends them as one
 * statement.
 */
#include "platform/ado/MultiRowInsert.h"

#include "platform/ado/Connection.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <algorithm>

namespace wq::platform {

namespace {

constexpr std::size_t kPacketMargin = 64 * 1024;
constexpr std::size_t kLargestStatement = 16 * 1024 * 1024;

} // namespace

void MultiRowInsert::Append(std::string_view row) {
    if (rows_ == 0) {
        text_ = head_;
    } else {
        text_ += ',';
    }
    text_ += row;
    ++rows_;
}

std::int64_t MultiRowInsert::Run() {
    if (rows_ == 0) {
        return 0;
    }
    // Reset before Execute, so when that raises, the rows no longer count as held and the next
    // Append starts afresh from the head.
    rows_ = 0;
    connection_.Execute(text_);
    return connection_.InsertId();
}

std::size_t MultiRowInsert::Limit(Connection& connection) {
    auto rs = connection.Execute("SELECT @@max_allowed_packet");
    const auto packet = static_cast<std::size_t>(CDbl(rs->Fields()[std::size_t{0}].Value()));
    // A packet limit of 1048576 gives 983040; one of 100000 is too small for the margin and is
    // halved to 50000.
    return std::min(packet > 2 * kPacketMargin ? packet - kPacketMargin : packet / 2, kLargestStatement);
}

bool MultiRowInsert::MayWaitOut(long number) noexcept {
    return (Connection::IsConnectionFailure(number) && number != 1153) || number == 1205 || number == 1213;
}

} // namespace wq::platform
