#pragma once
// Values of the web-server configuration store's list kinds, as tests put them into its objects: a list of texts
// ("ServerBindings", "HttpErrors", ...) and a list of MIME entries ("MimeMap").

#include "platform/automation/Variant.h"
#include "platform/iis/MimeMap.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace wq::test {

inline platform::Variant StoreTexts(std::vector<std::string> texts) {
    platform::VariantArray items;
    for (std::string& text : texts) {
        items.emplace_back(std::move(text));
    }
    return platform::Variant(std::move(items));
}

// Extension (with its dot) and content type of each entry.
inline platform::Variant StoreMimeEntries(const std::vector<std::pair<std::string, std::string>>& entries) {
    platform::VariantArray items;
    for (const auto& [extension, type] : entries) {
        items.emplace_back(platform::ObjectPtr(std::make_shared<platform::iis::MimeMap>(extension, type)));
    }
    return platform::Variant(std::move(items));
}

} // namespace wq::test
