#pragma once
// The crypt component: the traditional DES crypt(3) hash of a text under a two-character
// salt, as stored in password hashes and record codes.

#include "platform/automation/Variant.h"

#include <string>
#include <string_view>

namespace wq::crypt {

class Crypt : public platform::Object {
public:
    // The first two characters of `salt` as given, then the 11 hash characters of the
    // UTF-8 bytes of `str`. A salt shorter than two characters raises error 5.
    std::string CryptText(std::string_view salt, std::string_view str) const;
};

// Makes "wqCrypt.Crypt" (and "WqCrypt.Crypt.1") creatable through the class factory.
void RegisterClasses();

} // namespace wq::crypt
