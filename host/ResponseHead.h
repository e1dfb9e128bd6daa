#pragma once
// The status line and header fields of an answer, as text ready to send.

#include <cstddef>
#include <string>
#include <string_view>

namespace wq::host {

class ResponseHead {
public:
    ResponseHead(int status, std::string_view reason = {});
    void Add(std::string_view name, std::string_view value);
    // The Connection field: "close" when the connection closes after the answer, "keep-alive" for an HTTP/1.0
    // client whose connection stays open (HTTP/1.1 keeps it open without saying so).
    void AddConnection(bool close, bool http10);
    // The whole head: status line, a Date field, the fields added, and the empty line.
    std::string Text() const;
    int Status() const noexcept { return status_; }

    // The standard reason phrase of a status ("Not Found"); "" for one HTTP does not name.
    static std::string_view Reason(int status);

private:
    static constexpr std::size_t kUsualFields = 1024;
    int status_;
    std::string fields_;
    std::string reason_;
};

} // namespace wq::host
