/*
 * Supplies the values and text steps that signing a request needs. The nonce and time stamp are
 * object state, made at first use and repeated afterwards, so a signature and the header sent with
 * it can carry the same pair. Encoding, sorting and answer parsing are static and share nothing.
 */
#include "core/feeds/OAuthUtils.h"

#include "core/common/Utilities.h"
#include "platform/automation/Error.h"
#include "platform/os/SecureRandom.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace wq {

namespace {

// Days from the OLE date's day 0 (1899-12-30) to 1970-01-01.
constexpr double kUnixEpochOle = 25569.0;

// The unreserved characters of RFC 3986, copied as they are.
constexpr auto kUnreserved = [] {
    // Built at compile time with one entry per octet value, so UrlEncode decides each octet by a
    // single lookup.
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) {
        table[static_cast<std::size_t>(c)] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                             (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~';
    }
    return table;
}();

} // namespace

std::string OAuthUtils::Nonce() {
    if (nonce_.empty()) {
        // Fixes the time stamp together with the nonce, even if the caller asks for the time
        // later.
        TimeStamp();
        unsigned char bytes[16];
        platform::SecureRandom::Fill(bytes, sizeof bytes);
        static constexpr char kHex[] = "0123456789abcdef";
        nonce_.reserve(32);
        for (const unsigned char b : bytes) {
            // High half first: the byte 0x4F adds "4f".
            nonce_ += kHex[b >> 4];
            nonce_ += kHex[b & 0x0F];
        }
    }
    return nonce_;
}

std::int32_t OAuthUtils::TimeStamp() {
    if (!timeTaken_) {
        const Utilities utilities;
        const double ole = utilities.GetSystemNow().value;
        // OLE dates count days, so 25570.5 gives 1.5 * 86400 = 129600 seconds. Rounding rather
        // than truncating keeps a day fraction that falls just under a whole second from losing
        // that second.
        timeStamp_ = static_cast<std::int32_t>(std::llround((ole - kUnixEpochOle) * 86400.0));
        timeTaken_ = true;
    }
    return timeStamp_;
}

// Walks the parts between "&" and returns at the first match: for b in "a=1&b=2&b=3" it gives "2".
std::string OAuthUtils::Get_ResponseValue(std::string_view text, std::string_view name) {
    std::size_t start = 0;
    while (start <= text.size() && !text.empty()) {
        const std::size_t amp = text.find('&', start);
        const std::string_view part =
            text.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
        const std::size_t eq = part.find('=');
        if (eq == std::string_view::npos) {
            // A part without "=" has no value to give: asked for by its name, that is an error.
            if (part == name) {
                throw Error(ErrorNumber::SubscriptOutOfRange, "OAuthUtils",
                            "The answer's part has no value: " + std::string(name));
            }
        } else if (part.substr(0, eq) == name) {
            const std::string_view rest = part.substr(eq + 1);
            return std::string(rest.substr(0, rest.find('=')));
        }
        if (amp == std::string_view::npos) {
            break;
        }
        start = amp + 1;
    }
    return {};
}

void OAuthUtils::SortDictionary(OAuthParameterSet& parameters, long sortBy) {
    if (sortBy != 1 || parameters.size() < 2) {
        return;
    }
    // std::string compares its characters as unsigned, which gives the byte order: "B" comes
    // before "a", and "a" before "a1".
    std::stable_sort(parameters.begin(), parameters.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

std::string OAuthUtils::UrlEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Sized for the worst case of three characters per octet and cut at the end: "a b" reserves 9
    // and keeps the 5 of "a%20b".
    std::string out(text.size() * 3, '\0');
    char* to = out.data();
    for (const char ch : text) {
        // char may be signed; without the cast an octet from 0x80 up could index the table with a
        // negative number.
        const auto c = static_cast<unsigned char>(ch);
        if (kUnreserved[c]) {
            *to++ = ch;
        } else {
            *to++ = '%';
            *to++ = kHex[c >> 4];
            *to++ = kHex[c & 0x0F];
        }
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
    return out;
}

} // namespace wq
