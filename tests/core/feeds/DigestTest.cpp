// The digest object and HMAC: the published vectors of MD5 (RFC 1321), SHA-1 and SHA-256 (FIPS 180-4),
// HMAC-SHA1 (RFC 2202) and HMAC-SHA256 (RFC 4231), keys around the block size and empty inputs against
// OpenSSL's own HMAC, the failing steps' texts, and a provider that does not open reported once.

#include "platform/crypto/Digest.h"
#include "core/feeds/Crypto.h"
#include "core/feeds/HMAC.h"
#include "core/request/installation/Installation.h"
#include "core/request/visit/Visit.h"
#include "platform/automation/Error.h"
#include "platform/crypto/Base64.h"
#include "tests/support/SiteDatabaseFixture.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace wq::test {
namespace {

// Checks computed digests and keyed codes against fixed hexadecimal vectors and against OpenSSL.
// The digest tests drive a crypto object directly: text goes in through InBuffer, a hash call
// runs, and the bytes come out of OutBuffer. The HMAC tests sign through a fixture that binds the
// signer to a site visit, and get base64 back, so expected hexadecimal is turned into bytes and
// then base64 before comparing. The failure tests put a substitute crypto factory on the visit's
// installation before signing, then look at the visit's error count, the process's error reports
// or the raised error.
std::string Hex(const platform::Bytes& bytes) {
    return platform::Digest::ToHex(bytes);
}

std::string Repeat(char c, std::size_t count) {
    return std::string(count, c);
}

TEST(CryptoTest, PublishedDigestVectors) {
    struct Case {
        long algorithm;
        std::string text;
        // Null where there is no fixed vector; the expected value is then computed from the text
        // with Digest::Sha256Hex, so a null only suits a SHA-256 case.
        const char* digest;
    };
    // The text is 56 bytes long. With the padding byte and the 8-byte length that makes 65, one
    // more than a 64-byte block, so the hash has to run over a second block.
    const std::string million = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    const Case cases[] = {
        {Crypto::CALG_MD5, "", "d41d8cd98f00b204e9800998ecf8427e"},
        {Crypto::CALG_MD5, "a", "0cc175b9c0f1b6a831c399e269772661"},
        {Crypto::CALG_MD5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {Crypto::CALG_MD5, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {Crypto::CALG_MD5, "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {Crypto::CALG_MD5, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {Crypto::CALG_MD5, "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {Crypto::CALG_SHA1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {Crypto::CALG_SHA1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {Crypto::CALG_SHA1, million, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {Crypto::CALG_SHA_256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {Crypto::CALG_SHA_256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {Crypto::CALG_SHA_256, million, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        // Text is hashed as its UTF-8 bytes.
        {Crypto::CALG_SHA_256, "caf\xc3\xa9", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.algorithm);
        SCOPED_TRACE(c.text);
        // A new object for each case, so no digest or error text carries over from the case
        // before.
        Crypto crypto;
        crypto.Config("wendquill", false, false);
        // Checked before hashing, so that a provider that fails to open is told apart from a
        // failing hash step.
        EXPECT_EQ(crypto.LastError(), "");
        crypto.InBuffer(c.text);
        ASSERT_TRUE(crypto.ComputeHash(c.algorithm)) << crypto.LastError();
        EXPECT_EQ(Hex(crypto.OutBuffer()), c.digest ? c.digest : platform::Digest::Sha256Hex(c.text));
    }
    // This object gets no Config call, and its input is set once for three hashes: the helpers
    // must work without the first and must not use up the second. The sizes 16, 20 and 32 show
    // that each call replaced the output.
    Crypto crypto;
    crypto.InBuffer("abc");
    ASSERT_TRUE(crypto.HashMd5());
    EXPECT_EQ(crypto.OutBuffer().size(), 16u);
    ASSERT_TRUE(crypto.HashSha1());
    EXPECT_EQ(crypto.OutBuffer().size(), 20u);
    ASSERT_TRUE(crypto.HashSha256());
    EXPECT_EQ(crypto.OutBuffer().size(), 32u);
}

TEST(CryptoTest, AnUnknownAlgorithmFailsAndKeepsTheLastDigest) {
    Crypto crypto;
    crypto.InBuffer("abc");
    ASSERT_TRUE(crypto.HashSha256());
    // A copy, not a reference, so that the later comparison is with the bytes as they were before
    // the failing call.
    const platform::Bytes before = crypto.OutBuffer();
    EXPECT_FALSE(crypto.ComputeHash(0x8001));
    // The number in brackets is the error code and the rest is the step's text, the same form that
    // SetLastError(42, ...) produces further down.
    EXPECT_EQ(crypto.LastError(), "(0): Error during CryptCreateHash!");
    EXPECT_EQ(crypto.OutBuffer(), before);
    // A hash that succeeds after a failure must also clear the error text, or callers that test
    // LastError would see a stale one.
    ASSERT_TRUE(crypto.HashMd5());
    EXPECT_EQ(crypto.LastError(), "");
}

// OpenSSL's own HMAC over the same bytes, in base64.
std::string OpenSslHmac(const EVP_MD* md, const std::string& text, const std::string& key) {
    // Sized for the largest digest OpenSSL has. HMAC sets length to the bytes really written, 20
    // for SHA-1 and 32 for SHA-256, and only those are encoded.
    unsigned char code[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    ::HMAC(md, key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
           text.size(), code, &length);
    return platform::Base64::Encode(std::string(reinterpret_cast<const char*>(code), length));
}

// Occurrences of `text` in the process's error reports.
std::size_t Reports(const std::string& text) {
    const std::string reports = SiteDatabaseFixture::ErrorReports();
    std::size_t count = 0;
    // The search goes on one character after the last match, not after its end, so overlapping
    // matches would count too. The total covers the whole process, so callers compare it with an
    // earlier count instead of a fixed number.
    for (auto at = reports.find(text); at != std::string::npos; at = reports.find(text, at + 1)) {
        ++count;
    }
    return count;
}

class HmacTest : public SiteDatabaseTest {
protected:
    void SetUp() override { hmac.Configure(scoped.get()); }

    // Declared before visit, which is bound to what it points to, and before hmac, which is
    // configured with it. Members are destroyed in reverse, so the visit outlives the signer.
    // GoogleTest builds a new fixture for each test, which lets the tests expect exact error
    // counts.
    ScopedVisit scoped = SiteDatabaseFixture::SiteVisit(SiteId());
    Visit& visit = *scoped;
    wq::HMAC hmac;
};

TEST_F(HmacTest, PublishedVectors) {
    struct Case {
        const char* what;
        bool sha256;
        std::string key;
        std::string text;
        const char* code; // hexadecimal
    };
    std::string numbered;
    // Builds the 25-byte key 0x01, 0x02 up to 0x19.
    for (char c = 1; c <= 25; ++c) {
        numbered += c;
    }
    const std::string longText1 = "Test Using Larger Than Block-Size Key - Hash Key First";
    // The 80-byte and 131-byte keys are longer than the 64-byte block of both hashes, so they take
    // the path where the key is digested first; the 4, 20 and 25-byte keys are used as they are.
    const Case cases[] = {
        {"RFC 2202 1", false, Repeat('\x0b', 20), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"RFC 2202 2", false, "Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {"RFC 2202 3", false, Repeat('\xaa', 20), Repeat('\xdd', 50), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {"RFC 2202 4", false, numbered, Repeat('\xcd', 50), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {"RFC 2202 5", false, Repeat('\x0c', 20), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {"RFC 2202 6", false, Repeat('\xaa', 80), longText1, "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {"RFC 2202 7", false, Repeat('\xaa', 80),
         "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
        {"RFC 4231 1", true, Repeat('\x0b', 20), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"RFC 4231 2", true, "Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"RFC 4231 3", true, Repeat('\xaa', 20), Repeat('\xdd', 50),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {"RFC 4231 4", true, numbered, Repeat('\xcd', 50),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {"RFC 4231 6", true, Repeat('\xaa', 131), longText1,
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"RFC 4231 7", true, Repeat('\xaa', 131),
         "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
         "hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string expected = platform::Base64::Encode(wq::HMAC::StringHex(c.code));
        // The text comes first and the key second; swapping them would still compile, as both are
        // strings.
        EXPECT_EQ(c.sha256 ? hmac.SignSha256(c.text, c.key) : hmac.SignSha1(c.text, c.key), expected);
    }
    EXPECT_EQ(visit.ReportedErrors(), 0);
}

TEST_F(HmacTest, KeysAroundTheBlockSizeAndEmptyInputsGiveOpenSslsCodes) {
    struct Case {
        const char* what;
        std::string key;
        std::string text;
    };
    // The keys of 63, 64 and 65 bytes sit on both sides of the 64-byte block. The last text is
    // split before its final e because a hexadecimal escape takes every hex digit that follows, so
    // \x9f and e in one literal would be read as a single escape.
    const Case cases[] = {
        {"63-character key", Repeat('k', 63), "message"},
        {"64-character key, used directly", Repeat('k', 64), "message"},
        {"65-character key, digested first", Repeat('k', 65), "message"},
        {"empty key", "", "message"},
        {"empty message", "key", ""},
        {"both empty", "", ""},
        {"UTF-8 key and text", "schl\xc3\xbcssel",
         "gr\xc3\xbc\xc3\x9f"
         "e"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string sha1 = hmac.SignSha1(c.text, c.key);
        const std::string sha256 = hmac.SignSha256(c.text, c.key);
        EXPECT_EQ(sha1, OpenSslHmac(EVP_sha1(), c.text, c.key));
        EXPECT_EQ(sha256, OpenSslHmac(EVP_sha256(), c.text, c.key));
        // Base64 gives 4 characters for each started group of 3 bytes: 20 bytes make 7 groups and
        // 28 characters, 32 bytes make 11 groups and 44 characters, padding included.
        EXPECT_EQ(sha1.size(), 28u);
        EXPECT_EQ(sha256.size(), 44u);
    }
    // RFC 2104 with an empty key and message.
    EXPECT_EQ(hmac.SignSha1("", ""),
              platform::Base64::Encode(wq::HMAC::StringHex("fbdb1d1b18aa6c08324b7d64b71fb76370690e1d")));
}

TEST_F(HmacTest, StringHexReadsPairsOfDigits) {
    EXPECT_EQ(wq::HMAC::StringHex("414a"), "AJ");
    // Digits of either case are accepted. The explicit length is needed because a string built
    // from the literal alone would end at its leading zero byte.
    EXPECT_EQ(wq::HMAC::StringHex("00fF"), std::string("\x00\xff", 2));
    EXPECT_EQ(wq::HMAC::StringHex(""), "");
    // An odd number of digits and a character that is no hex digit both raise, instead of giving a
    // shortened result.
    EXPECT_THROW(wq::HMAC::StringHex("4"), Error);
    EXPECT_THROW(wq::HMAC::StringHex("4g"), Error);
}

// A provider that does not open, and one whose digest step fails.
struct ClosedCrypto : Crypto {
    // Only records the error and opens nothing, so the signer has to notice the failure through
    // the error text.
    void Config(std::string_view, bool, bool) override { SetLastError(0, "Unable to initialize CryptoAPI."); }
};
// Config is inherited, so opening goes as usual and only the digest step fails. The code 42 is
// there to be found again in the raised description.
struct FailingCrypto : Crypto {
    bool ComputeHash(long) override {
        SetLastError(42, "Error during CryptHashData!");
        return false;
    }
};

TEST_F(HmacTest, AProviderThatDoesNotOpenIsReportedOnceAndGivesNothing) {
    const std::string report = "Message:crypto error: (0): Unable to initialize CryptoAPI.";
    const std::size_t before = Reports(report);
    visit.Installation()->SetCryptoFactory([] { return std::make_shared<ClosedCrypto>(); });
    // A provider that fails to open gives an empty string, not an exception, so a caller has to
    // treat an empty code as failure.
    EXPECT_EQ(hmac.SignSha1("text", "key"), "");
    EXPECT_EQ(visit.ReportedErrors(), 1);
    EXPECT_EQ(Reports(report), before + 1);
    // As many reports name this location as carry the message, which ties the two together.
    EXPECT_EQ(Reports("Location:HMAC.HMAC"), Reports(report));
    // The error is reported once per signing call, not once per signer: a second call raises the
    // visit's count to 2.
    EXPECT_EQ(hmac.SignSha256("text", "key"), "");
    EXPECT_EQ(visit.ReportedErrors(), 2);
    EXPECT_FALSE(visit.IsShutDown());
}

TEST_F(HmacTest, AFailingDigestStepRaises) {
    visit.Installation()->SetCryptoFactory([] { return std::make_shared<FailingCrypto>(); });
    // Caught by hand because the test looks at the error's source and description, not just its
    // type.
    try {
        hmac.SignSha256("text", "key");
        FAIL() << "a failed digest gave a code";
    } catch (const Error& error) {
        EXPECT_EQ(error.Source(), "HMAC");
        EXPECT_EQ(error.Description(), "(42): Error during CryptHashData!");
    }
    // The failed step reaches the caller as an exception alone; it is not also counted as a
    // reported error.
    EXPECT_EQ(visit.ReportedErrors(), 0);
    // A null factory brings the normal provider back. The same signer then gives the published
    // code, so the earlier failure left nothing behind in it.
    visit.Installation()->SetCryptoFactory(nullptr);
    EXPECT_EQ(hmac.SignSha1("what do ya want for nothing?", "Jefe"),
              platform::Base64::Encode(wq::HMAC::StringHex("effcdf6ae5eb2fa2d27416d5f184df9c259a7c79")));
}

} // namespace
} // namespace wq::test
