/*
 * Keeps one entry per source and name, found by a linear search, for comparing later requests with
 * a stored page.
 */
#include "page/wqclass/RequestReads.h"

#include "platform/automation/Ascii.h"

namespace wq::page {

void RequestReads::Record(RequestSource source, std::string_view name, std::string_view value) {
    if (source == RequestSource::ServerVariable && platform::ascii::EqualsNoCase(name, "HTTP_USER_AGENT")) {
        browser_ = true;
        return;
    }
    // An empty value counts too, so a later non-empty one changes nothing.
    for (const RequestValueRead& read : values_) {
        if (read.source == source && platform::ascii::EqualsNoCase(read.name, name)) {
            return;
        }
    }
    values_.push_back({source, std::string(name), std::string(value)});
}

} // namespace wq::page
