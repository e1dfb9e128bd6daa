// Stored messages' header files and text parts: any bytes read without a crash, every text comes back as UTF-8
// without control characters but TAB, LF and CR, and a date, when there is one, is a "yyyy-mm-dd hh:nn:ss" text.

#include "platform/mail/MailHeaders.h"
#include "fuzz/Require.h"
#include "platform/mail/MailText.h"

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string>

using wq::fuzz::Require;
namespace mail = wq::platform::mail;

namespace {

bool CleanText(const std::string& text) {
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr) && !text.empty()) {
        return false;
    }
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0x7F) {
            return false;
        }
    }
    return true;
}

bool DateText(const std::string& date) {
    if (date.size() != 19) {
        return false;
    }
    for (std::size_t i = 0; i < date.size(); ++i) {
        const char expected = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : '0';
        if (expected == '0' ? (date[i] < '0' || date[i] > '9') : date[i] != expected) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = wq::fuzz::Text(data, size);
    const mail::MailHeaders headers = mail::MailHeaders::Read(bytes);
    for (const std::string* text : {&headers.to, &headers.cc, &headers.from, &headers.replyTo, &headers.subject,
                                    &headers.messageId, &headers.inReplyTo}) {
        Require(CleanText(*text), "every header is UTF-8 without control characters");
    }
    if (headers.dateUtc) {
        Require(DateText(*headers.dateUtc), "a date is yyyy-mm-dd hh:nn:ss");
    }
    Require(CleanText(mail::MailText::Decode(bytes)), "a text part is UTF-8 without control characters");
    return 0;
}
