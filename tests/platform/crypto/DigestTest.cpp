/*
 * Checks Digest against published MD5, SHA-1 and SHA-256 values, both in one call and fed in
 * pieces, and Base64 in its standard and URL forms. Known answers are kept as lower-case hex; the
 * Base64 digests are compared as text. Malformed Base64 must raise rather than give partial bytes.
 */
#include "platform/crypto/Digest.h"
#include "platform/crypto/Base64.h"

#include <gtest/gtest.h>

#include <string>

namespace wq::platform {
namespace {

// One known answer. The input is a std::string so that it can hold NUL bytes, which need an
// explicit length.
struct Vector {
    DigestAlgorithm algorithm;
    std::string input;
    std::string hex;
};

// RFC 1321 and FIPS 180 examples.
const Vector knownAnswers[] = {
    {DigestAlgorithm::Md5, "", "d41d8cd98f00b204e9800998ecf8427e"},
    {DigestAlgorithm::Md5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
    {DigestAlgorithm::Md5, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {DigestAlgorithm::Md5, "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {DigestAlgorithm::Sha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {DigestAlgorithm::Sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {DigestAlgorithm::Sha1, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {DigestAlgorithm::Sha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {DigestAlgorithm::Sha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {DigestAlgorithm::Sha256, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    // Text is hashed as its UTF-8 bytes; bytes outside ASCII and NUL count like any other.
    {DigestAlgorithm::Md5, "\xC3\xA9", "66ddcd97cfdeabb2f6fb8a999b4bc76f"},
    {DigestAlgorithm::Sha1, std::string("\x00\xFF", 2), "aa3e5dcdd77b153f2e59bd0d8794fde33cb4e486"},
};

TEST(Digest, KnownAnswersInLowerCaseHex) {
    for (const auto& v : knownAnswers) {
        EXPECT_EQ(Digest::Hex(v.algorithm, v.input), v.hex) << v.input;
        // The incremental form, fed one byte at a time, gives the same digest.
        Digest d(v.algorithm);
        // The view covers only the loop variable, which changes with the next step, so the digest
        // must take in each byte during Update.
        for (char c : v.input)
            d.Update(std::string_view(&c, 1));
        EXPECT_EQ(Digest::ToHex(d.Finish()), v.hex) << v.input;
    }
    EXPECT_EQ(Digest::Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Digest::Sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Digest::Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Digest, Base64Forms) {
    // The raw digest bytes are encoded, not the hex text: 16 bytes of MD5 give 24 characters
    // ending in "==", while 20 or 32 bytes end in a single "=".
    EXPECT_EQ(Digest::Md5Base64(""), "1B2M2Y8AsgTpgAmY7PhCfg==");
    EXPECT_EQ(Digest::Md5Base64("abc"), "kAFQmDzST7DWlj99KOF/cg==");
    EXPECT_EQ(Digest::Sha1Base64("abc"), "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
    EXPECT_EQ(Digest::Sha256Base64("abc"), "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
}

TEST(Digest, FinishStartsAgainAndLongInputInPieces) {
    Digest d(DigestAlgorithm::Sha256);
    d.Update("ab");
    d.Finish();
    // Had Finish not reset the state, this would hash "ababc" instead of "abc".
    d.Update("abc");
    EXPECT_EQ(Digest::ToHex(d.Finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    // FIPS 180-2: one million "a", fed in uneven pieces.
    const std::string chunk(999, 'a');
    std::size_t fed = 0;
    // The loop runs 1001 times and feeds 999,999 bytes; the Update after it adds the one that is
    // left.
    while (fed + chunk.size() <= 1000000) {
        d.Update(chunk);
        fed += chunk.size();
    }
    d.Update(std::string(1000000 - fed, 'a'));
    EXPECT_EQ(Digest::ToHex(d.Finish()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Base64, RoundTripAndPadding) {
    const struct {
        std::string bytes, text;
    } cases[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"},
                 {std::string("\x00\xFB\xFF", 3), "APv/"}};
    // Each row is checked in both directions. The lengths from 0 to 6 meet every padding case:
    // none, one and two signs.
    for (const auto& c : cases) {
        EXPECT_EQ(Base64::Encode(c.bytes), c.text);
        const Bytes decoded = Base64::Decode(c.text);
        EXPECT_EQ(std::string(decoded.begin(), decoded.end()), c.bytes) << c.text;
    }
    // Line breaks inside and after the text are skipped, as in wrapped Base64.
    const Bytes wrapped = Base64::Decode("Zm9v\r\nYmFy\n");
    EXPECT_EQ(std::string(wrapped.begin(), wrapped.end()), "foobar");
}

TEST(Base64, TheUrlFormHasItsOwnTwoLettersAndNoPadding) {
    EXPECT_EQ(Base64::EncodeUrl(std::string("\x00\xFB\xFF", 3)), "APv_");
    // The bits of FB EF split into 62, 62 and 60, the last filled up with two zero bits, which
    // gives "-", "-" and "8". The standard form would write "+" for 62.
    EXPECT_EQ(Base64::EncodeUrl(std::string("\xFB\xEF", 2)), "--8");
    EXPECT_EQ(Base64::EncodeUrl("f"), "Zg");
    EXPECT_EQ(Base64::EncodeUrl(""), "");
}

TEST(Base64, MalformedTextRaises) {
    // In turn: a length that is no multiple of four, a foreign character, data after the padding,
    // too much padding, and a letter of the URL form, which Decode does not take.
    for (const char* bad : {"Zm9", "Zm9v!", "Zg==Zg==", "Z===", "Zm-v"}) {
        EXPECT_THROW(Base64::Decode(bad), Error) << bad;
    }
}

} // namespace
} // namespace wq::platform
