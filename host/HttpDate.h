#pragma once
// Dates as HTTP writes them ("Sun, 06 Nov 1994 08:49:37 GMT") and as the access log writes them.

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace wq::host {

class HttpDate {
public:
    static std::string Format(std::time_t time);
    // The time of an HTTP date in any of the three forms HTTP allows (IMF-fixdate, RFC 850, asctime); nullopt when
    // the text is none of them.
    static std::optional<std::time_t> Parse(std::string_view text);
    // "YYYY-MM-DD HH:MM:SS" in the installation's local time, as the web server's log wrote LogTime.
    static std::string LocalDateTime(std::time_t time);
};

} // namespace wq::host
