#pragma once
// Base64 with the standard alphabet (RFC 4648, "=" padding, no line breaks), the form the
// system stores digests and protected secrets in.

#include "platform/automation/Variant.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace wq::platform {

class Base64 {
public:
    static std::string Encode(std::span<const std::uint8_t> bytes);
    static std::string Encode(std::string_view bytes);
    // The URL- and file-name-safe alphabet of RFC 4648 ("-" and "_" for "+" and "/"), without padding.
    static std::string EncodeUrl(std::string_view bytes);
    // Whitespace (line breaks of wrapped text) is ignored; anything else outside the alphabet,
    // or a length that is not a whole number of groups, raises 5.
    static Bytes Decode(std::string_view text);
};

} // namespace wq::platform
