#pragma once
// Random numbers for what must not be guessed (passwords, GUIDs, picks among secrets): bytes from the
// kernel's random source (getrandom), never a seeded generator.

#include <cstddef>
#include <cstdint>

namespace wq::platform {

class SecureRandom {
public:
    // Fills the buffer; raises when the kernel gives no random bytes.
    static void Fill(void* buffer, std::size_t size);
    // A whole number in [0, bound), every value equally likely (bound 0 or 1 gives 0).
    static std::uint32_t Below(std::uint32_t bound);
};

} // namespace wq::platform
