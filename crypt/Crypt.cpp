#include "crypt/Crypt.h"

#include "platform/automation/ClassFactory.h"
#include "platform/automation/Error.h"

#include <crypt.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>

namespace wq::crypt {

namespace {

// 6-bit salt value of each 7-bit character. The characters of the crypt(3) alphabet map to
// their own value; the gaps between its ranges (":" to "@", "[" to "`") take the values the
// original DES implementations gave them, and everything else counts as 0.
constexpr std::array<unsigned char, 128> MakeSaltTable() {
    std::array<unsigned char, 128> t{};
    t['.'] = 0;
    t['/'] = 1;
    for (int c = '0'; c <= '9'; ++c)
        t[c] = static_cast<unsigned char>(c - '0' + 2);
    for (int c = ':'; c <= '@'; ++c)
        t[c] = static_cast<unsigned char>(c - ':' + 5);
    for (int c = 'A'; c <= 'Z'; ++c)
        t[c] = static_cast<unsigned char>(c - 'A' + 12);
    for (int c = '['; c <= '`'; ++c)
        t[c] = static_cast<unsigned char>(c - '[' + 32);
    for (int c = 'a'; c <= 'z'; ++c)
        t[c] = static_cast<unsigned char>(c - 'a' + 38);
    return t;
}
constexpr auto SaltTable = MakeSaltTable();
constexpr char Alphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Bytes above 127 are not in the table; they count as 0 like every other unknown character.
char SaltChar(unsigned char c) {
    return Alphabet[c < 128 ? SaltTable[c] : 0];
}

} // namespace

std::string Crypt::CryptText(std::string_view salt, std::string_view str) const {
    // A hash under a missing salt byte would be cut short and still look like success.
    if (salt.size() < 2)
        throw Error(ErrorNumber::InvalidProcedureCall, "wqCrypt.Crypt", "The salt must have at least two characters");
    const auto s0 = static_cast<unsigned char>(salt[0]);
    const auto s1 = static_cast<unsigned char>(salt[1]);
    const char setting[3] = {SaltChar(s0), SaltChar(s1), '\0'};

    // The key is the text's UTF-8 bytes up to a NUL; DES uses the first eight of them.
    const std::string key(str.substr(0, str.find('\0')));
    crypt_data data;
    std::memset(&data, 0, sizeof data);
    const char* hash = crypt_rn(key.c_str(), setting, &data, sizeof data);
    if (hash == nullptr || std::strlen(hash) != 13)
        throw Error(ErrorNumber::InvalidProcedureCall, "wqCrypt.Crypt", "crypt(3) refused the salt");

    // The salt's first two bytes as given, then the 11 hash characters.
    std::string result(salt.substr(0, 2));
    result.append(hash + 2, 11);
    return result;
}

void RegisterClasses() {
    const auto factory = [] { return std::static_pointer_cast<platform::Object>(std::make_shared<Crypt>()); };
    // ProgIDs compare case-insensitively, so this also answers "WqCrypt.Crypt".
    platform::ClassFactory::Register("wqCrypt.Crypt", factory);
    platform::ClassFactory::Register("WqCrypt.Crypt.1", factory);
}

} // namespace wq::crypt
