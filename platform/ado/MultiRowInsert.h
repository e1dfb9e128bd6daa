#pragma once
// The rows of one multi-row INSERT on a connection, for writers of many rows at once: each row is appended as its
// text ("(…)"), and the rows held are run as one statement before the next row would take it past its limit (the
// server's packet limit, Limit). The statement is built in a buffer the caller keeps, so that its room serves the
// next statements too.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace wq::platform {

class Connection;

class MultiRowInsert {
public:
    // `head`: the statement up to its rows ("INSERT INTO t (a, b) VALUES "); `text`: the caller's buffer.
    MultiRowInsert(Connection& connection, std::string head, std::size_t limit, std::string& text)
        : connection_(connection), head_(std::move(head)), limit_(limit), text_(text) {}
    // Appends a row, after running the rows held when the row would not fit beside them.
    void Add(std::string_view row) {
        if (rows_ > 0 && text_.size() + 1 + row.size() > limit_) {
            Run();
        }
        Append(row);
    }
    // Whether the rows held leave no room for a row of `rowBytes` (for callers that must run them themselves).
    bool Full(std::size_t rowBytes) const { return rows_ > 0 && text_.size() + 1 + rowBytes > limit_; }
    // Appends a row to those held, whatever the limit.
    void Append(std::string_view row);
    // Runs the rows held (raises the server's error); the AUTO_INCREMENT id of the first of them, 0 when none was
    // held or the table has none.
    std::int64_t Run();
    std::size_t Rows() const noexcept { return rows_; }

    // The statement size the connection's server takes: its max_allowed_packet less 64 KB, at most 16 MB.
    static std::size_t Limit(Connection& connection);
    // Whether rows that failed with this error may be tried again later as they are: the connection failed (not a
    // statement too large for the server), or a lock on the table did not come in time.
    static bool MayWaitOut(long number) noexcept;

private:
    Connection& connection_;
    std::string head_;
    std::size_t limit_;
    std::string& text_;
    std::size_t rows_ = 0;
};

} // namespace wq::platform
