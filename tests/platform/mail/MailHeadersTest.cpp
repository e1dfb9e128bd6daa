// The mail layer: the headers of stored messages as GMime reads them (address lists in display form, encoded words,
// unfolded and repeated headers by RFC 5322, the first Message-ID, dates with their zone to the minute as UTC, an
// unreadable date absent) and the text of text parts (UTF-8, else Windows-1252, without control characters).
#include "platform/mail/MailHeaders.h"
#include "platform/mail/MailText.h"

#include <gtest/gtest.h>

#include <string>

namespace wq::platform::mail {
namespace {

// Feeds raw message bytes to MailHeaders::Read and MailText::Decode and compares the result with
// readable UTF-8 text. The first test reads one ordinary message in full; the others go through
// tables in which each row is one odd header, date or text. Both functions work on their argument
// alone, so the rows do not depend on each other.
TEST(MailHeaders, TheHeadersOfAStoredMessage) {
    const MailHeaders h = MailHeaders::Read("From: Ada Lovelace <ada@example.org>\r\n"
                                            "To: bob@example.org, \"Carr, Cy\" <cy@example.org>\r\n"
                                            "Cc: dee@example.org\r\n"
                                            "Reply-To: replies@example.org\r\n"
                                            "Subject: =?UTF-8?B?R3LDvMOfZQ==?= and =?ISO-8859-1?Q?caf=E9?=\r\n"
                                            "Message-ID: <part1.abc@example.org>\r\n"
                                            "In-Reply-To: <parent@example.org> <grand@example.org>\r\n"
                                            "Date: Tue, 5 Mar 2024 10:00:00 +0200 (CEST)\r\n"
                                            "\r\n"
                                            "Body: not a header\r\n");
    EXPECT_EQ(h.from, "Ada Lovelace <ada@example.org>");
    EXPECT_EQ(h.to, "bob@example.org, \"Carr, Cy\" <cy@example.org>");
    EXPECT_EQ(h.cc, "dee@example.org");
    EXPECT_EQ(h.replyTo, "replies@example.org");
    // Two encoded words in different character sets and the plain text between them come out as
    // one UTF-8 string.
    EXPECT_EQ(h.subject, "Grüße and café");
    EXPECT_EQ(h.messageId, "part1.abc@example.org");
    // The header names two messages, and only the first id is kept, without its angle brackets.
    EXPECT_EQ(h.inReplyTo, "parent@example.org");
    EXPECT_EQ(h.dateUtc, "2024-03-05 08:00:00");
}

TEST(MailHeaders, FoldedRepeatedAndOddHeaders) {
    struct Case {
        std::string text;
        // A member pointer lets each row name the field it checks. It fits only the string fields;
        // dateUtc is optional and has its own test.
        std::string MailHeaders::*field;
        std::string value;
    } const cases[] = {
        {"Subject: Hello\r\n  world\r\n", &MailHeaders::subject, "Hello  world"},
        {"From: ada@example.org\r\n (Ada)\r\n", &MailHeaders::from, "Ada <ada@example.org>"},
        {"To: a@example.org\r\nTo: b@example.org\r\n", &MailHeaders::to, "a@example.org, b@example.org"},
        {"Message-ID: <first@x>\r\nMessage-ID: <second@x>\r\n", &MailHeaders::messageId, "first@x"},
        {"Message-ID: <part1.abc>\r\n", &MailHeaders::messageId, "part1.abc"},
        {"Message-ID: <>\r\n", &MailHeaders::messageId, ""},
        {"Subject: bell\x07 and nul\r\n", &MailHeaders::subject, "bell and nul"},
        {"Subject: 8-bit caf\xE9\r\n", &MailHeaders::subject, "8-bit café"},
        {"Subject: utf-8 caf\xC3\xA9\r\n", &MailHeaders::subject, "utf-8 café"},
        {"From: J\xF6rg <j@example.org>\r\n", &MailHeaders::from, "Jörg <j@example.org>"},
        {"Reply-To: r@example.org\r\xF6\xAC\x8A\x9Aject: x\r\n", &MailHeaders::replyTo, "r@example.org, ö¬Ššject: x;"},
        {"X-Other: x\r\n", &MailHeaders::subject, ""},
        {"", &MailHeaders::from, ""},
        {"no colon at all\r\n", &MailHeaders::from, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The texts have no empty line after the headers, and some have no header at all; Read
        // must still return, with an empty string for what it does not find. A missing header and
        // an empty Message-ID therefore look the same to the caller.
        EXPECT_EQ(MailHeaders::Read(c.text).*c.field, c.value);
    }
}

TEST(MailHeaders, DatesAreTakenWithTheirZoneToTheMinute) {
    struct Case {
        std::string date;
        // The offset is subtracted: 10:00 at -0500 becomes 15:00. It can also move the day, as
        // 02:15 at +0530 on 1 March 2024 is 20:45 on 29 February in UTC.
        std::optional<std::string> utc;
    } const cases[] = {
        {"Tue, 5 Mar 2024 10:00:00 +0200 (CEST)", "2024-03-05 08:00:00"},
        {"5 Mar 2024 10:00:00 -0500", "2024-03-05 15:00:00"},
        {"Tue, 5 Mar 2024 10:00:00 +0530", "2024-03-05 04:30:00"},
        {"Fri, 1 Mar 2024 02:15:00 +0530", "2024-02-29 20:45:00"},
        {"5 Mar 2024 10:00:00 +0000", "2024-03-05 10:00:00"},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        // An empty date, unlike a missing header, still has its header line; both must give no
        // value.
        EXPECT_EQ(MailHeaders::Read("Date: " + c.date + "\r\n").dateUtc, c.utc);
    }
    EXPECT_EQ(MailHeaders::Read("Subject: no date\r\n").dateUtc, std::nullopt);
}

TEST(MailText, TextPartsAreUtf8OrWindows1252WithoutControlCharacters) {
    // Bytes that are valid UTF-8 are taken as such; a lone E9 or 80 is not, so that text is read
    // as Windows-1252 and gives é and €. TAB, CR and LF stay, while other control characters go
    // without a replacement, which is why "c1  gone" keeps two blanks. The five bytes that
    // Windows-1252 leaves undefined vanish the same way. The row with the NUL gives its length,
    // 20, because the string would otherwise stop after "nul".
    struct Case {
        std::string bytes;
        std::string text;
    } const cases[] = {
        {"plain\r\n\ttext\n", "plain\r\n\ttext\n"},
        {"caf\xC3\xA9 \xE2\x82\xAC", "café €"},
        {"caf\xE9 \x80 \x93quoted\x94", "café € “quoted”"},
        {std::string("nul\0 bell\x07 del\x7F esc\x1B", 20), "nul bell del esc"},
        {"c1 \xC2\x85 gone", "c1  gone"},
        {"undefined \x81\x8D\x8F\x90\x9D in 1252 \xE9", "undefined  in 1252 é"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MailText::Decode(c.bytes), c.text);
    }
}

} // namespace
} // namespace wq::platform::mail
