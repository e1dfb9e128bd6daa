// The composer of outgoing messages: the exact bytes of a text and an HTML message (header order, encodings, the
// part's transfer encoding), address headers folded only between addresses, and hostile subjects, names and bodies:
// a line break in a header value is refused, a cleaned value keeps its text on one line, no header gains a line,
// and each message reads back through the stored-mail layer to the same subject and addresses.
#include "platform/mail/MailComposer.h"

#include "platform/automation/Error.h"
#include "platform/crypto/Base64.h"
#include "platform/mail/MailHeaders.h"
#include "tests/support/HostileValues.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>

namespace wq::platform::mail {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Composes messages and checks the resulting bytes, then reads some of them back with MailHeaders
// to see that the receiving side finds the same values. Each test that composes starts from Sample
// and changes only the fields it is about, so a difference in the output has one cause.
// WithoutDate takes out the one part that changes with the time, and HeaderBlock and BodyOf cut
// the bytes at the first empty line. The last test joins these parts: it cleans a hostile value,
// puts it in several headers, checks the header lines and reads the message back.
MailMessage Sample() {
    MailMessage m;
    m.from = {"Wendquill Server", "server@example.org"};
    m.to = {{"Ada Lovelace", "ada@example.org"}, {"", "bob@example.org"}};
    m.cc = {{"Cy", "cy@example.org"}};
    m.subject = "Your page";
    m.body = "Hello Ada,\r\nyour page waits.\r\n";
    m.messageIdLocalPart = "3F2504E04F8941D39A0C0305E82C3301";
    m.messageIdDomain = "mail.example.org";
    return m;
}

// The message with its Date line, which holds the time of composing, replaced by "Date: <date>".
std::string WithoutDate(const std::string& bytes) {
    // The pattern covers the whole line with the line breaks around it. A date in another shape is
    // not replaced, so the exact comparison fails and the format is tested as well.
    static const std::regex date(
        "\r\nDate: [A-Z][a-z]{2}, \\d{2} [A-Z][a-z]{2} \\d{4} \\d{2}:\\d{2}:\\d{2} [+-]\\d{4}\r\n");
    // Only the first match is replaced, so a similar line in the body would stay visible to the
    // comparison.
    return std::regex_replace(bytes, date, "\r\nDate: <date>\r\n", std::regex_constants::format_first_only);
}

// Adding 2 keeps the CR LF of the last header and leaves out the empty line: "A: b\r\n\r\nbody"
// gives "A: b\r\n". The message must hold an empty line.
std::string HeaderBlock(const std::string& bytes) {
    return bytes.substr(0, bytes.find("\r\n\r\n") + 2);
}

// Adding 4 steps over both line breaks, the one that ends the last header and the empty line
// itself.
std::string BodyOf(const std::string& bytes) {
    return bytes.substr(bytes.find("\r\n\r\n") + 4);
}

// Every line of the header block starts a known header or continues one (a blank or a TAB first).
void ExpectOnlyKnownHeaderLines(const std::string& bytes) {
    // X-Bcc is in the list and plain Bcc is not, so a Bcc line smuggled in through a value fails
    // the match.
    static const std::regex known("^(From|Reply-To|To|Cc|Subject|Date|Message-ID|MIME-Version|Content-Type|"
                                  "Content-Transfer-Encoding|X-To|X-Cc|X-Bcc): .*|^[ \t].*");
    const std::string headers = HeaderBlock(bytes);
    std::size_t start = 0;
    while (start < headers.size()) {
        const std::size_t end = headers.find("\r\n", start);
        // A failed ASSERT leaves only this function, which must return void for that; the calling
        // test goes on.
        ASSERT_NE(end, std::string::npos);
        const std::string line = headers.substr(start, end - start);
        EXPECT_TRUE(std::regex_match(line, known)) << "header line: " << line;
        EXPECT_THAT(line, Not(HasSubstr(std::string("\r")))) << line;
        EXPECT_THAT(line, Not(HasSubstr(std::string("\n")))) << line;
        start = end + 2;
    }
    // The first LF must stand directly behind the first CR. A bare LF earlier in the bytes would
    // be found first and make the two positions differ.
    EXPECT_EQ(bytes.find('\n'), bytes.find("\r\n") + 1) << "lines end with CR LF";
}

TEST(MailComposer, ATextMessageExactly) {
    MailMessage m = Sample();
    // With an empty name the address is written bare, without angle brackets.
    m.replyTo = {"", "visitor@example.net"};
    // The X- values are ready-made header text and appear exactly as given, quotes included. xCc
    // stays empty, and so no X-Cc line is expected.
    m.xTo = "\"Dee\" <dee@example.org>,eve@example.org";
    m.xBcc = "fay@example.org";
    EXPECT_EQ(WithoutDate(MailComposer::Compose(m)),
              "From: Wendquill Server <server@example.org>\r\n"
              "Reply-To: visitor@example.net\r\n"
              "To: Ada Lovelace <ada@example.org>, bob@example.org\r\n"
              "Cc: Cy <cy@example.org>\r\n"
              "Subject: Your page\r\n"
              "Date: <date>\r\n"
              "Message-ID: <3F2504E04F8941D39A0C0305E82C3301@mail.example.org>\r\n"
              "MIME-Version: 1.0\r\n"
              "Content-Type: text/plain; charset=utf-8\r\n"
              "Content-Transfer-Encoding: 7bit\r\n"
              "X-To: \"Dee\" <dee@example.org>,eve@example.org\r\n"
              "X-Bcc: fay@example.org\r\n"
              "\r\n"
              "Hello Ada,\r\n"
              "your page waits.\r\n");
}

TEST(MailComposer, AnHtmlMessageIsOneBase64PartInUtf8) {
    MailMessage m = Sample();
    // An empty list must leave out the whole Cc line.
    m.cc.clear();
    m.html = true;
    // The body has non-ASCII letters, a lone LF and a line of more than 300 characters, and base64
    // has to bring all of them back byte for byte.
    m.body = "<html><body><p>Grüße, Ada</p>\n<p>" + std::string(300, 'x') + "</p></body></html>";
    const std::string bytes = MailComposer::Compose(m);
    EXPECT_EQ(WithoutDate(HeaderBlock(bytes)), "From: Wendquill Server <server@example.org>\r\n"
                                               "To: Ada Lovelace <ada@example.org>, bob@example.org\r\n"
                                               "Subject: Your page\r\n"
                                               "Date: <date>\r\n"
                                               "Message-ID: <3F2504E04F8941D39A0C0305E82C3301@mail.example.org>\r\n"
                                               "MIME-Version: 1.0\r\n"
                                               "Content-Type: text/html; charset=utf-8\r\n"
                                               "Content-Transfer-Encoding: base64\r\n");
    const std::string encoded = BodyOf(bytes);
    EXPECT_THAT(encoded, Not(HasSubstr("<html>")));
    const Bytes decoded = Base64::Decode(encoded);
    EXPECT_EQ(std::string(decoded.begin(), decoded.end()), m.body);
}

TEST(MailComposer, TheTextPartsTransferEncoding) {
    // An empty encodedBody means that only the encoding's name and the line lengths are checked.
    // The limit is tested from both sides: a line of 998 characters stays 7bit, one of 999 goes to
    // quoted-printable. A NUL also rules out 7bit, and its string needs an explicit length or it
    // would end at the NUL.
    struct Case {
        std::string body;
        std::string encoding;
        std::string encodedBody;
    } const cases[] = {
        {"plain ASCII\r\n", "7bit", "plain ASCII\r\n"},
        {"Grüße\r\n", "quoted-printable", "Gr=C3=BC=C3=9Fe\r\n"},
        {std::string(998, 'a') + "\r\n", "7bit", std::string(998, 'a') + "\r\n"},
        {std::string(999, 'a') + "\r\n", "quoted-printable", ""},
        {std::string("a\0b", 3), "quoted-printable", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.substr(0, 20));
        MailMessage m = Sample();
        m.body = c.body;
        const std::string bytes = MailComposer::Compose(m);
        EXPECT_THAT(HeaderBlock(bytes), HasSubstr("\r\nContent-Transfer-Encoding: " + c.encoding + "\r\n"));
        if (!c.encodedBody.empty()) {
            EXPECT_EQ(BodyOf(bytes), c.encodedBody);
        }
        std::size_t longest = 0;
        // Measures each line from its start to the next CR LF, headers included and the two break
        // characters not counted. The body of 998 characters reaches the limit exactly.
        for (std::size_t start = 0, end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
            longest = std::max(longest, end - start);
        }
        EXPECT_LE(longest, 998u);
    }
}

TEST(MailComposer, NonAsciiHeaderTextGoesInEncodedWords) {
    MailMessage m = Sample();
    m.subject = "Grüße aus Köln";
    m.from.name = "Zoë Server";
    const std::string bytes = MailComposer::Compose(m);
    EXPECT_THAT(HeaderBlock(bytes), HasSubstr("\r\nSubject: =?UTF-8?B?R3LDvMOfZSBhdXMgS8O2bG4=?=\r\n"));
    // The cast matters: where char is signed, a byte such as 0xC3 is negative and would pass as
    // less than 0x80.
    for (const char c : HeaderBlock(bytes)) {
        EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "header bytes are ASCII";
    }
    const MailHeaders read = MailHeaders::Read(bytes);
    EXPECT_EQ(read.subject, "Grüße aus Köln");
    EXPECT_EQ(read.from, "Zoë Server <server@example.org>");
}

TEST(MailComposer, AddressHeadersFoldOnlyAfterAComma) {
    MailMessage m = Sample();
    m.to.clear();
    // Each entry takes 37 characters. The first line has room for one, since a second would bring
    // it to 80, while a continuation line holds a TAB and two entries with their commas in 78.
    for (int i = 0; i < 6; ++i) {
        m.to.push_back({"Person Number " + std::to_string(i), "person" + std::to_string(i) + "@example.org"});
    }
    const std::string headers = HeaderBlock(MailComposer::Compose(m));
    EXPECT_THAT(headers, HasSubstr("To: Person Number 0 <person0@example.org>,\r\n"
                                   "\tPerson Number 1 <person1@example.org>, Person Number 2 <person2@example.org>,\r\n"
                                   "\tPerson Number 3 <person3@example.org>, Person Number 4 <person4@example.org>,\r\n"
                                   "\tPerson Number 5 <person5@example.org>\r\n"));
}

TEST(MailComposer, ALineBreakInAHeaderValueIsRefused) {
    // NUL counts as a break too. It is built with a length because a plain "\0" would make an
    // empty string, and appending that would change nothing.
    const std::string breaks[] = {"\r", "\n", std::string("\0", 1), "\r\nBcc: eve@example.org"};
    for (const std::string& bad : breaks) {
        SCOPED_TRACE(bad);
        // The functions refer to the current bad value, so they are built anew inside the loop.
        // Between them they reach the subject, names, an address, Reply-To and an X- header.
        const std::function<void(MailMessage&)> edits[] = {
            [&](MailMessage& m) { m.subject += bad; },
            [&](MailMessage& m) { m.from.name += bad; },
            [&](MailMessage& m) { m.to[0].email += bad; },
            [&](MailMessage& m) { m.cc[0].name += bad; },
            [&](MailMessage& m) {
                m.replyTo = {"", "r@example.org" + bad};
            },
            [&](MailMessage& m) { m.xCc = "a@example.org" + bad; },
        };
        for (const auto& edit : edits) {
            // A fresh message for each edit, so that the exception can come only from the field
            // just changed.
            MailMessage m = Sample();
            edit(m);
            EXPECT_THROW(MailComposer::Compose(m), Error);
        }
    }
}

TEST(MailComposer, CleanHeaderTextMakesEachRunOfBreaksOneBlank) {
    // A run may mix CR and LF: both "\r\n" and "\n\n\r" become one blank. The text after a break
    // is kept, now harmlessly inside the same line.
    EXPECT_EQ(MailComposer::CleanHeaderText("a\r\nBcc: x@y\n\n\rb"), "a Bcc: x@y b");
    EXPECT_EQ(MailComposer::CleanHeaderText(std::string("a\0\0b", 4)), "a b");
    EXPECT_EQ(MailComposer::CleanHeaderText("no break"), "no break");
    // A TAB is no line break and may stay in a value.
    EXPECT_TRUE(MailComposer::HoldsLineBreak(std::string("x\0", 2)));
    EXPECT_FALSE(MailComposer::HoldsLineBreak("x\ty"));
}

TEST(MailComposer, HostileValuesNeverAddAHeaderLine) {
    // To the shared values this adds text that already looks like an encoded word, a value far
    // longer than a line, and names with the quotes, commas and brackets that address lists use.
    std::vector<std::string> values = test::StoredHostileValues(
        {"Zoë", "東京", "=?utf-8?B?QmNjOiBldmVAZXhhbXBsZS5vcmc=?=", "a\r\nBcc: eve@example.org", std::string(2000, 'w'),
         "\"quoted\" <evil@example.org>", "a, b; c: d"});
    for (const std::string& value : values) {
        SCOPED_TRACE(value.substr(0, 40));
        // Compose throws on a line break, so the value has to be cleaned before it goes into a
        // header.
        const std::string clean = MailComposer::CleanHeaderText(value);
        for (const bool html : {false, true}) {
            MailMessage m = Sample();
            m.subject = clean;
            m.from.name = clean;
            m.to[0].name = clean;
            m.xTo = clean;
            // The body takes the raw value, breaks and all, and ends with a line that looks like a
            // header; it must remain body text.
            m.body = value + "\r\nBcc: eve@example.org\r\n";
            m.html = html;
            const std::string bytes = MailComposer::Compose(m);
            ExpectOnlyKnownHeaderLines(bytes);
            const MailHeaders read = MailHeaders::Read(bytes);
            // GMime reads runs of blanks as one when it unfolds an encoded header.
            std::string expected = clean;
            // A subject of nothing but blanks reads back as empty.
            if (clean.find_first_not_of(' ') == std::string::npos) {
                expected.clear();
            }
            EXPECT_EQ(read.subject, expected);
            // A name that is empty or blank leaves the bare address; with any other name the real
            // address must still come last, in brackets.
            EXPECT_THAT(read.from,
                        ::testing::AnyOf("server@example.org", ::testing::EndsWith(" <server@example.org>")));
            // Whatever the name holds, the list is the two addresses (a name that looks like an address is quoted).
            EXPECT_THAT(read.to, ::testing::AnyOf("ada@example.org, bob@example.org",
                                                  ::testing::EndsWith(" <ada@example.org>, bob@example.org")));
            EXPECT_EQ(read.messageId, "3F2504E04F8941D39A0C0305E82C3301@mail.example.org");
        }
    }
}

} // namespace
} // namespace wq::platform::mail
