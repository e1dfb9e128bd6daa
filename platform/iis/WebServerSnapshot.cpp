/*
 * Finds the content type of a file extension: the extension is first brought to the form the map
 * keys have, then the maps are asked from the directory outwards, and the first hit wins.
 */
#include "platform/iis/WebServerSnapshot.h"

#include "platform/automation/Ascii.h"

namespace wq::platform::iis {

std::optional<std::string> WebServerSnapshot::ContentType(const WebServer& server, std::size_t directory,
                                                          std::string_view extension) const {
    std::string key = ascii::Lower(extension);
    if (!key.starts_with('.')) {
        key.insert(key.begin(), '.');
    }
    // Only a lone dot is left here, from "" or ".", and that names no extension.
    if (key.size() < 2) {
        return std::nullopt;
    }
    const auto find = [&](const MimeTypeMap& map) -> const std::string* {
        const auto found = map.find(key);
        return found == map.end() ? nullptr : &found->second;
    };
    // The parent links must form no cycle, since only a missing or out-of-range index ends the
    // walk without a hit.
    for (std::optional<std::size_t> d = directory; d && *d < server.directories.size();
         d = server.directories[*d].parent) {
        if (const auto* type = find(server.directories[*d].mimeMap)) {
            return *type;
        }
    }
    for (const MimeTypeMap* map : {&server.mimeMap, &service.mimeMap}) {
        if (const auto* type = find(*map)) {
            return *type;
        }
    }
    return std::nullopt;
}

} // namespace wq::platform::iis
