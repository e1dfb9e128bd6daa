#include "platform/os/SecureRandom.h"

#include "platform/automation/Error.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

namespace wq::platform {

void SecureRandom::Fill(void* buffer, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t n = ::getrandom(bytes + filled, size - filled, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw Error(ErrorNumber::InternalError, "SecureRandom",
                        std::string("No random bytes from the kernel: ") + std::strerror(errno));
        }
        filled += static_cast<std::size_t>(n);
    }
}

std::uint32_t SecureRandom::Below(std::uint32_t bound) {
    if (bound <= 1) {
        return 0;
    }
    // Draws above the largest multiple of bound are thrown away, so that no value comes up more often.
    const std::uint32_t limit =
        std::numeric_limits<std::uint32_t>::max() - std::numeric_limits<std::uint32_t>::max() % bound;
    std::uint32_t draw = 0;
    do {
        Fill(&draw, sizeof draw);
    } while (draw >= limit);
    return draw % bound;
}

} // namespace wq::platform
