#include "crypt/Crypt.h"

#include "platform/automation/Error.h"

#include <crypt.h>
#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

namespace wq::crypt {

namespace {

// 6-bit salt value of each 7-bit character. The characters of the crypt(3) alphabet map to
// their own value; the gaps between its ranges (":" to "@", "[" to "`") take the values the
// original DES implementations gave them, and everything else counts as 0.
constexpr std::array<unsigned char, 128> MakeSaltTable() {
    std::array<unsigned char, 128> t{};
    t['.'] = 0;
    t['/'] = 1;
    for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<unsigned char>(c - '0' + 2);
    for (int c = ':'; c <= '@'; ++c) t[c] = static_cast<unsigned char>(c - ':' + 5);
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = static_cast<unsigned char>(c - 'A' + 12);
    for (int c = '['; c <= '`'; ++c) t[c] = static_cast<unsigned char>(c - '[' + 32);
    for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<unsigned char>(c - 'a' + 38);
    return t;
}
constexpr auto SaltTable = MakeSaltTable();
constexpr char Alphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Bytes above 127 are not in the table; they count as 0 like every other unknown character.
char SaltChar(unsigned char c) { return Alphabet[c < 128 ? SaltTable[c] : 0]; }

// The original hashed the Windows ANSI (code page 1252) bytes of the text; converting the
// same way keeps stored hashes valid. Characters 1252 cannot hold become "?".
std::string ToAnsi(std::string_view text) {
    iconv_t cd = iconv_open("WINDOWS-1252", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw Error(ErrorNumber::InvalidProcedureCall, "Crypt", "iconv_open failed");
    const std::unique_ptr<void, int (*)(iconv_t)> guard(cd, iconv_close);
    std::string out;
    out.reserve(text.size());
    std::string in(text);
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    char buffer[256];
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // Not representable (EILSEQ) or cut short (EINVAL): one "?" for the whole sequence.
            out.push_back('?');
            std::size_t skip = 1;
            while (skip < inLeft && (static_cast<unsigned char>(inPtr[skip]) & 0xC0) == 0x80) ++skip;
            inPtr += skip;
            inLeft -= skip;
        }
    }
    return out;
}

} // namespace

std::string Crypt::CryptText(std::string_view salt, std::string_view str) const {
    const std::string ansiSalt = ToAnsi(salt);
    const std::string key = ToAnsi(str);
    const unsigned char s0 = ansiSalt.size() > 0 ? static_cast<unsigned char>(ansiSalt[0]) : 0;
    const unsigned char s1 = ansiSalt.size() > 1 ? static_cast<unsigned char>(ansiSalt[1]) : 0;
    const char setting[3] = {SaltChar(s0), SaltChar(s1), '\0'};

    crypt_data data;
    std::memset(&data, 0, sizeof data);
    const char* hash = crypt_rn(key.c_str(), setting, &data, sizeof data);
    if (hash == nullptr || std::strlen(hash) != 13)
        throw Error(ErrorNumber::InvalidProcedureCall, "Crypt", "crypt(3) refused the salt");

    // The salt bytes as given, then the hash, cut at the first NUL (an empty or short salt).
    std::string result;
    result.push_back(static_cast<char>(s0));
    result.push_back(static_cast<char>(s1));
    result.append(hash + 2, 11);
    const auto nul = result.find('\0');
    if (nul != std::string::npos) result.resize(nul);
    return result;
}

} // namespace wq::crypt
