#include "crypt/Crypt.h"

#include <gtest/gtest.h>

using wq::crypt::Crypt;

TEST(Crypt, KnownHashes) {
    struct Case {
        const char* salt;
        const char* text;
        const char* hash;
    } cases[] = {
        {"ab", "test", "abgOeLfPimXQo"},
        {"Ab", "password", "AbTLrS7zqigWE"},
        {"zz", "", "zz6dpSdr.LHZw"},
        // Only the first eight bytes of the text count.
        {"xy", "12345678X", "xyaL4T4Q4M4pU"},
        {"xy", "12345678YYY", "xyaL4T4Q4M4pU"},
        // A salt longer than two characters counts by its first two.
        {"abcdefghijklmnopqrstuvwx", "test", "abgOeLfPimXQo"},
        // Characters outside the crypt alphabet take their value from the salt table
        // (":" counts as "3", "[" as "U"), and the result starts with them as given.
        {":[", "x", ":[RPHCJZ0L6tw"},
        // The text is hashed as its UTF-8 bytes; only the first eight count, even
        // when that cuts a character.
        {"ab", "caf\xC3\xA9", "abxnklWOEviQM"},
        {"ab", "caf\xE2\x82\xAC\xE4\xB8\x80", "abhGBuTNTvUU."},
    };
    const Crypt crypt;
    for (const auto& c : cases)
        EXPECT_EQ(crypt.CryptText(c.salt, c.text), c.hash) << c.salt << " " << c.text;
}

TEST(Crypt, ShortSaltRaises) {
    const Crypt crypt;
    for (const char* salt : {"", "a"}) {
        try {
            crypt.CryptText(salt, "test");
            ADD_FAILURE() << "no error for salt '" << salt << "'";
        } catch (const wq::Error& e) {
            EXPECT_EQ(e.Number(), 5);
        }
    }
}
