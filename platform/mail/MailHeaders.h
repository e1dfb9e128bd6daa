#pragma once
// The headers of a message that a mail server stored as a file (what CDO's message object read for the original),
// through GMime 3: the header block of the file's bytes, up to its first empty line, read by RFC 5322 (folded lines
// unfolded, repeated address headers joined, encoded words decoded; 8-bit header text read as UTF-8, else as
// Windows-1252).
//
// Read never raises for what the bytes hold: a header that is missing or unreadable is empty (the date: absent).

#include <optional>
#include <string>
#include <string_view>

namespace wq::platform::mail {

struct MailHeaders {
    // The address lists in display form ("Ada Lovelace <ada@example.org>, bob@example.org").
    std::string to;
    std::string cc;
    std::string from;
    std::string replyTo;
    // Decoded.
    std::string subject;
    // The first Message-ID and In-Reply-To, without their angle brackets.
    std::string messageId;
    std::string inReplyTo;
    // The Date with its zone, to the minute, as UTC "yyyy-mm-dd hh:nn:ss"; absent when there is no Date header or
    // the first one is not a date.
    std::optional<std::string> dateUtc;

    static MailHeaders Read(std::string_view bytes);
};

} // namespace wq::platform::mail
