#pragma once
// What a rendering read of its request through the page object's accessors: request values by key, server
// variables, cookies and session values, each with the value it saw first, and whether it asked for the browser.
// The page's own cache block keeps it, so that a stored copy of the whole page is given only to a later request
// that shows the same values.
//
// The user agent is not kept as a server variable: the browser's name, version and platform stand for it, so that
// two agents that differ in their minor details share one copy.

#include <string>
#include <string_view>
#include <vector>

namespace wq::page {

enum class RequestSource {
    Key,            // WqClass::wqRequest (the consumer's lookup)
    ServerVariable, // WqClass::ServerVariable and the page's scripting context
    Cookie,         // WqClass::RequestCookie
    Session,        // WqClass::SessionValue
};

struct RequestValueRead {
    RequestSource source;
    std::string name;
    std::string value;
};

class RequestReads {
public:
    // Keeps the first read of a name of that source (names without regard to ASCII case).
    void Record(RequestSource source, std::string_view name, std::string_view value);
    void RecordBrowser() noexcept { browser_ = true; }

    const std::vector<RequestValueRead>& Values() const noexcept { return values_; }
    bool Browser() const noexcept { return browser_; }

private:
    std::vector<RequestValueRead> values_;
    bool browser_ = false;
};

} // namespace wq::page
