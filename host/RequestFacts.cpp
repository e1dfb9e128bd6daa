#include "host/RequestFacts.h"

#include "platform/automation/Ascii.h"

namespace wq::host {

std::string RequestFacts::Header(std::string_view name) const {
    std::string value;
    bool first = true;
    for (const auto& [key, text] : headers) {
        if (platform::ascii::EqualsNoCase(key, name)) {
            if (!first) {
                value += ", ";
            }
            value += text;
            first = false;
        }
    }
    return value;
}

bool RequestFacts::HasHeader(std::string_view name) const {
    for (const auto& header : headers) {
        if (platform::ascii::EqualsNoCase(header.first, name)) {
            return true;
        }
    }
    return false;
}

void RequestFacts::SetHeader(std::string_view name, std::string_view value) {
    bool set = false;
    for (auto it = headers.begin(); it != headers.end();) {
        if (!platform::ascii::EqualsNoCase(it->first, name)) {
            ++it;
        } else if (!set) {
            it->second = std::string(value);
            set = true;
            ++it;
        } else {
            it = headers.erase(it);
        }
    }
    if (!set) {
        headers.emplace_back(std::string(name), std::string(value));
    }
}

} // namespace wq::host
