// The text of stored text parts: charset by GMime, control characters left out.
#include "platform/mail/MailText.h"

#include <glib.h>

#include <algorithm>
#include <memory>

namespace wq::platform::mail {

std::string MailText::WithoutControlCharacters(std::string_view utf8) {
    std::string text;
    text.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x20) {
            if (c == '\t' || c == '\n' || c == '\r') {
                text += static_cast<char>(c);
            }
            continue;
        }
        if (c == 0x7F) {
            continue;
        }
        // C1 controls, U+0080 to U+009F: C2 80 to C2 9F.
        if (c == 0xC2 && i + 1 < utf8.size()) {
            const auto next = static_cast<unsigned char>(utf8[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                ++i;
                continue;
            }
        }
        text += static_cast<char>(c);
    }
    return text;
}

std::string MailText::Decode(std::string_view bytes) {
    // NUL bytes go first: GLib's checks and conversions stop at them, and they are left out anyway.
    std::string raw(bytes);
    raw.erase(std::remove(raw.begin(), raw.end(), '\0'), raw.end());
    if (raw.empty()) {
        return {};
    }
    if (g_utf8_validate(raw.data(), static_cast<gssize>(raw.size()), nullptr)) {
        return WithoutControlCharacters(raw);
    }
    // Windows-1252 leaves five bytes undefined; read as the C1 controls they stand for elsewhere, they would be left
    // out anyway, and iconv refuses them.
    raw.erase(std::remove_if(raw.begin(), raw.end(),
                             [](char c) {
                                 const auto u = static_cast<unsigned char>(c);
                                 return u == 0x81 || u == 0x8D || u == 0x8F || u == 0x90 || u == 0x9D;
                             }),
              raw.end());
    std::string utf8;
    gsize written = 0;
    const std::unique_ptr<char, decltype(&g_free)> decoded(
        g_convert(raw.data(), static_cast<gssize>(raw.size()), "UTF-8", "WINDOWS-1252", nullptr, &written, nullptr),
        &g_free);
    if (decoded) {
        utf8.assign(decoded.get(), written);
    }
    return WithoutControlCharacters(utf8);
}

} // namespace wq::platform::mail
