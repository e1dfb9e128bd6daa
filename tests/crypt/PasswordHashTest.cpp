// Password hashes: yescrypt with a fresh salt for every hash, checks of both stored forms, and nothing
// verifying that is not a hash of the typed password.
#include "crypt/PasswordHash.h"

#include "platform/automation/Error.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using ::testing::StartsWith;
using wq::crypt::HashPassword;
using wq::crypt::IsLegacyHash;
using wq::crypt::VerifyPassword;

TEST(PasswordHash, YescryptWithAFreshSaltVerifiesOnlyTheRightPassword) {
    const std::string first = HashPassword("correct horse battery");
    const std::string second = HashPassword("correct horse battery");
    EXPECT_THAT(first, StartsWith("$y$"));
    EXPECT_NE(first, second) << "each hash has its own salt";
    EXPECT_FALSE(IsLegacyHash(first));
    EXPECT_TRUE(VerifyPassword("correct horse battery", first));
    EXPECT_TRUE(VerifyPassword("correct horse battery", second));
    // Every character counts, also beyond the eighth, and letter case.
    for (const char* wrong : {"correct horse batterY", "correct horse battery ", "correct ", ""}) {
        EXPECT_FALSE(VerifyPassword(wrong, first)) << wrong;
    }
    const std::string utf8 = HashPassword("caf\xC3\xA9-\xE2\x82\xAC");
    EXPECT_TRUE(VerifyPassword("caf\xC3\xA9-\xE2\x82\xAC", utf8));
    EXPECT_FALSE(VerifyPassword("cafe-\xE2\x82\xAC", utf8));
}

TEST(PasswordHash, DesHashesVerifyUnderTheirOwnSalt) {
    // Hashes as the installation salt "ab..." and "Ab..." made them (see CryptTest).
    EXPECT_TRUE(IsLegacyHash("abgOeLfPimXQo"));
    EXPECT_TRUE(VerifyPassword("test", "abgOeLfPimXQo"));
    EXPECT_TRUE(VerifyPassword("password", "AbTLrS7zqigWE"));
    EXPECT_FALSE(VerifyPassword("Test", "abgOeLfPimXQo"));
    EXPECT_FALSE(VerifyPassword("test", "abgOeLfPimXQp"));
    // The salt characters outside the crypt alphabet as the crypt component writes them.
    EXPECT_TRUE(VerifyPassword("x", ":[RPHCJZ0L6tw"));
    // The old form only ever counted eight characters.
    EXPECT_TRUE(VerifyPassword("12345678YYY", "xyaL4T4Q4M4pU"));
}

TEST(PasswordHash, DamagedOrForeignHashesAndUnhashablePasswordsNeverVerify) {
    const std::string good = HashPassword("secret");
    const struct {
        const char* what;
        std::string stored;
    } cases[] = {
        {"empty", ""},
        {"prefix only", "$y$"},
        {"cut short", good.substr(0, good.size() - 5)},
        {"altered", good.substr(0, good.size() - 1) + (good.back() == 'A' ? "B" : "A")},
        {"md5-crypt", "$1$saltsalt$qjXMvbEw8oaL.CzflDugX/"},
        {"failure token", "*0"},
        {"12 characters", "abgOeLfPimXQ"},
        {"13 with a blank", "abgOeLfPim Qo"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(VerifyPassword("secret", c.stored)) << c.what;
    }
    EXPECT_FALSE(VerifyPassword(good, good)) << "a hash is no password";
    EXPECT_FALSE(VerifyPassword(std::string("sec\0ret", 7), HashPassword("sec")));
    EXPECT_FALSE(VerifyPassword(std::string(600, 'a'), good));
    EXPECT_THROW(HashPassword(std::string("sec\0ret", 7)), wq::Error);
    EXPECT_THROW(HashPassword(std::string(600, 'a')), wq::Error);
}

} // namespace
