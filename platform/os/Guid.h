#pragma once
// GUIDs for names that must not collide (temporary files, markers, keys): random version-4 UUIDs from the kernel's
// random source (getrandom).

#include <array>
#include <cstdint>
#include <string>

namespace wq::platform {

class Guid {
public:
    // A new random GUID; raises when the kernel gives no random bytes.
    static Guid New();

    // 32 upper-case hexadecimal digits: "3F2504E04F8941D39A0C0305E82C3301".
    std::string Compact() const;
    // The 8-4-4-4-12 form, upper-case: "3F2504E0-4F89-41D3-9A0C-0305E82C3301".
    std::string Text() const;

    const std::array<std::uint8_t, 16>& Bytes() const noexcept { return bytes_; }

private:
    explicit Guid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}
    std::array<std::uint8_t, 16> bytes_;
};

} // namespace wq::platform
