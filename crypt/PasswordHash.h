#pragma once
// Password hashes of the log-in: yescrypt through libxcrypt for every new or changed password (a fresh
// random salt each time, the library's default cost), and the check of a typed password against a stored
// hash of either form. The older 13-character DES form (Crypt::CryptText under a two-character salt) still
// verifies, under the two characters the hash itself begins with, so a hash carried to another site or
// installation verifies there too; the caller replaces it by a yescrypt hash once it has verified.
//
// A password with a NUL byte or longer than the library takes never verifies and cannot be hashed.

#include <string>
#include <string_view>

namespace wq::crypt {

// The prefix of a yescrypt hash.
inline constexpr std::string_view kYescryptPrefix = "$y$";

// A new yescrypt hash of the password. Raises 5 for a password that cannot be hashed (above) and when the
// system gives no random salt.
std::string HashPassword(std::string_view password);

// Whether the password is the one the stored hash was made of. A yescrypt hash is recomputed with itself as
// the setting, a DES hash with its own first two characters as the salt; the results compare in constant
// time. Any other form, an empty or damaged hash, and a password that cannot be hashed give false.
bool VerifyPassword(std::string_view password, std::string_view stored);

// Whether the stored hash is of the DES form, which a verified log-in replaces.
bool IsLegacyHash(std::string_view stored) noexcept;

} // namespace wq::crypt
