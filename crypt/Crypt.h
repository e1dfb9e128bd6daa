#pragma once
// The crypt component: the traditional DES crypt(3) hash of a text under a two-character
// salt, as stored in password hashes and record codes.

#include "platform/automation/Variant.h"

#include <string>
#include <string_view>

namespace wq::crypt {

class Crypt : public platform::Object {
public:
    // The first two characters of `salt` as given, then the 11 hash characters: 13 characters
    // for every salt of two or more characters. An empty salt gives "", a one-character salt
    // that character alone (the hash is cut at the salt's missing second byte).
    std::string CryptText(std::string_view salt, std::string_view str) const;
};

// Makes "wqCrypt.Crypt" (and "WqCrypt.Crypt.1") creatable through the class factory.
void RegisterClasses();

} // namespace wq::crypt
