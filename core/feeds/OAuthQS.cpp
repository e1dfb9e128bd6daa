/*
 * Collects percent-encoded name and value pairs, refuses a repeated name and joins the sorted set
 * into one string that is built once and kept, so the parameters have to be complete before
 * Get_Parameters is first called.
 */
#include "core/feeds/OAuthQS.h"

#include "platform/automation/Error.h"

#include <algorithm>

namespace wq {

void OAuthQS::Add(std::string_view name, std::string_view value) {
    std::string key = OAuthUtils::UrlEncode(name);
    // Names are compared in encoded form, exactly as stored.
    if (std::any_of(parameters_.begin(), parameters_.end(), [&](const auto& entry) { return entry.first == key; })) {
        throw Error(ErrorNumber::KeyAlreadyExists, "OAuthQS", "The parameter is given twice: " + key);
    }
    parameters_.emplace_back(std::move(key), OAuthUtils::UrlEncode(value));
}

void OAuthQS::Add(std::string_view name, long value) {
    Add(name, std::to_string(value));
}

std::string OAuthQS::Get_Parameters() {
    if (!built_) {
        OAuthUtils::SortDictionary(parameters_, 1);
        std::size_t length = 0;
        for (const auto& [name, value] : parameters_) {
            // The 2 is for = and &: a=1&b=2 reserves 8 for 7 characters.
            length += name.size() + value.size() + 2;
        }
        normalised_.reserve(length);
        for (const auto& [name, value] : parameters_) {
            if (!normalised_.empty()) {
                normalised_ += '&';
            }
            normalised_ += name;
            normalised_ += '=';
            normalised_ += value;
        }
        built_ = true;
    }
    return normalised_;
}

} // namespace wq
