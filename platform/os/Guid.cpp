#include "platform/os/Guid.h"

#include "platform/os/SecureRandom.h"

namespace wq::platform {

namespace {

std::string Hex(const std::array<std::uint8_t, 16>& bytes, bool dashes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (dashes && (i == 4 || i == 6 || i == 8 || i == 10))
            text += '-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

} // namespace

Guid Guid::New() {
    std::array<std::uint8_t, 16> bytes{};
    SecureRandom::Fill(bytes.data(), bytes.size());
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40); // version 4: random
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80); // the RFC 4122 variant
    return Guid(bytes);
}

std::string Guid::Compact() const {
    return Hex(bytes_, false);
}

std::string Guid::Text() const {
    return Hex(bytes_, true);
}

} // namespace wq::platform
