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

} // namespace wq::host
