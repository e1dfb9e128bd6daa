/*
 * Keeps the allowed host list and the limits that HttpClient::Send reads. Hosts pass through
 * HostKey both when stored and when looked up, so the two sides compare equal; the limits can only
 * go down.
 */
#include "platform/net/HttpRequest.h"

#include <algorithm>
#include <cctype>

namespace wq::platform {

namespace {

// Lower case, IPv6 brackets dropped: the form host names are compared in.
std::string HostKey(std::string_view host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    std::string key(host);
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    return key;
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

// Replaces the earlier list. " LocalHost, [::1],," gives "localhost" and "::1"; empty items are
// skipped.
void HttpRequest::AllowHosts(std::string_view list) {
    allowedHosts_.clear();
    while (!list.empty()) {
        const auto comma = list.find(',');
        const std::string_view item = TrimBlanks(list.substr(0, comma));
        if (!item.empty()) {
            allowedHosts_.push_back(HostKey(item));
        }
        if (comma == std::string_view::npos) {
            break;
        }
        list.remove_prefix(comma + 1);
    }
}

// An empty host, as from a URL without one, is not allowed.
bool HttpRequest::HostIsAllowed(std::string_view host) const {
    const std::string key = HostKey(host);
    return !key.empty() && std::find(allowedHosts_.begin(), allowedHosts_.end(), key) != allowedHosts_.end();
}

// Zero or a negative limit becomes 1 ms, because libcurl takes a connect timeout of 0 as its own
// default.
void HttpRequest::LowerConnectTimeout(std::chrono::milliseconds limit) noexcept {
    connectTimeout_ = std::min(connectTimeout_, std::max(limit, std::chrono::milliseconds(1)));
}

void HttpRequest::LowerTimeout(std::chrono::milliseconds limit) noexcept {
    timeout_ = std::min(timeout_, std::max(limit, std::chrono::milliseconds(1)));
}

// 0 is accepted and lets only empty answers through.
void HttpRequest::LowerMaxBodyBytes(std::uint64_t limit) noexcept {
    maxBodyBytes_ = std::min(maxBodyBytes_, limit);
}

} // namespace wq::platform
