/*
 * Converts bytes to Base64 text and back on top of OpenSSL's block functions. Encoding sizes the
 * output up front, and the URL form is derived from the standard form afterwards. Decoding first
 * reduces the text to whole, checked groups, because the length of the result is computed from the
 * padding counted on the way.
 */
#include "platform/crypto/Base64.h"

#include <openssl/evp.h>

namespace wq::platform {

namespace {

bool IsBase64Char(unsigned char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

[[noreturn]] void Invalid(std::string_view why) {
    throw Error(ErrorNumber::InvalidProcedureCall, "Base64", "Invalid Base64 text: " + std::string(why));
}

} // namespace

std::string Base64::Encode(std::span<const std::uint8_t> bytes) {
    // Each started group of three bytes gives four characters: 4 bytes make 2 groups, so 8
    // characters. EVP_EncodeBlock also writes a closing NUL, which lands on the string's own
    // terminator.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    if (bytes.empty())
        return out;
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string Base64::Encode(std::string_view bytes) {
    return Encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string Base64::EncodeUrl(std::string_view bytes) {
    std::string text = Encode(bytes);
    while (!text.empty() && text.back() == '=') {
        text.pop_back();
    }
    // The bytes FB FF encode as "+/8=" and leave here as "-_8".
    for (char& c : text) {
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    }
    return text;
}

Bytes Base64::Decode(std::string_view text) {
    // EVP_DecodeBlock accepts stray characters and leaves padding bytes in its output, so the
    // text is checked and cleaned here first.
    std::string clean;
    clean.reserve(text.size());
    std::size_t padding = 0;
    for (unsigned char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        if (c == '=') {
            ++padding;
        } else if (!IsBase64Char(c) || padding > 0) {
            Invalid(padding > 0 ? "characters after the padding" : "a character outside the alphabet");
        }
        // Padding is kept in the cleaned text, so the multiple-of-four check below counts it.
        clean.push_back(static_cast<char>(c));
    }
    if (clean.size() % 4 != 0)
        Invalid("its length is not a multiple of four");
    if (padding > 2)
        Invalid("too much padding");
    Bytes out(clean.size() / 4 * 3);
    if (clean.empty())
        return out;
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(clean.data()),
                                  static_cast<int>(clean.size()));
    if (n < 0)
        Invalid("it does not decode");
    // OpenSSL counts three bytes for each group, padded or not. "TQ==" gives n = 3 and padding =
    // 2, which leaves the single byte 'M'. At least one group and at most two padding characters
    // remain here, so the subtraction cannot go below zero.
    out.resize(static_cast<std::size_t>(n) - padding);
    return out;
}

} // namespace wq::platform
