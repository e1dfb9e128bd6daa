#pragma once
// Cookies whose value names an identity or money (the anonymous user id "<site>-userid", the first referrer
// "<site>-referer", the associate referral "<site>-7") travel signed: the value, a ".", then the base64url
// HMAC-SHA256 over the cookie's name, "=" and the value, under a key of the installation. A cookie whose
// signature does not hold (altered, made elsewhere, or set unsigned before signing began) reads as absent.
//
// The key is 32 random bytes in $WQ_COOKIE_KEY_FILE, else keys/cookie.key under the installation root,
// kept like the data-protection key (0600, made on first use) and read once per process and file.

#include "platform/asp/RequestCollection.h"

#include <string>
#include <string_view>

namespace wq::SignedCookies {

// The value to send for the cookie `name` (its name as the site's pages use it, "91001-userid").
std::string Sign(std::string_view name, std::string_view value);
// The value the signed text carries when its signature holds for the name; "" otherwise.
std::string Verify(std::string_view name, std::string_view signedValue);
// The request cookie's value when one of the values sent under the name holds its signature; "" otherwise.
std::string Read(const platform::asp::RequestCollection& cookies, std::string_view name);

} // namespace wq::SignedCookies
