#pragma once
// A 32-byte secret key of the installation kept in a file of its own: readable by the installation's user
// only (0600, in a 0700 folder made when missing), created on first use with random bytes. Several
// processes racing to create it end up with one key: it is written whole to a private temporary file that is
// then linked to the final name, so no reader ever sees half a key.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace wq::platform {

using SecretKey = std::array<std::uint8_t, 32>;

// Reads the key; `what` names the file in messages ("Data-protection key file"). With `createWhenMissing`
// a missing file is made first, else a missing file raises 75, as do an unreadable file and one that does
// not hold exactly 32 bytes.
SecretKey LoadKeyFile(const std::filesystem::path& path, std::string_view what, bool createWhenMissing);

} // namespace wq::platform
