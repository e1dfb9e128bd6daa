// Outgoing messages composed from any texts: the input gives a subject, a display name, an address, an X- list and
// a body (split at 0x01 bytes). Values with a line break are refused with wq::Error; cleaned ones never add a header
// line: every line of the header block starts a known header or continues one, the block is ASCII, lines end with
// CR LF, and the stored-mail layer reads the message back with the address in its From.

#include "fuzz/Require.h"
#include "platform/automation/Error.h"
#include "platform/mail/MailComposer.h"
#include "platform/mail/MailHeaders.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using wq::fuzz::Require;
namespace mail = wq::platform::mail;

namespace {

bool KnownHeaderLine(std::string_view line) {
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
        return true;
    }
    for (std::string_view name :
         {"From: ", "Reply-To: ", "To: ", "Cc: ", "Subject: ", "Date: ", "Message-ID: ", "MIME-Version: ",
          "Content-Type: ", "Content-Transfer-Encoding: ", "X-To: ", "X-Cc: ", "X-Bcc: "}) {
        if (line.starts_with(name)) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = wq::fuzz::Text(data, size);
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (fields.size() < 4) {
        const std::size_t end = bytes.find('\x01', start);
        fields.emplace_back(bytes.substr(start, end == std::string_view::npos ? bytes.size() - start : end - start));
        if (end == std::string_view::npos) {
            start = bytes.size();
            break;
        }
        start = end + 1;
    }
    fields.resize(4);
    mail::MailMessage message;
    message.from = {"Sender", "sender@example.org"};
    message.to = {{fields[1], fields[2].empty() ? "to@example.org" : fields[2]}};
    message.subject = fields[0];
    message.xTo = fields[3];
    message.body = std::string(bytes.substr(start));
    message.html = !message.body.empty() && message.body[0] == '<';
    message.messageIdLocalPart = "ID";
    message.messageIdDomain = "example.org";

    for (char& c : message.to[0].email) {
        if (static_cast<unsigned char>(c) > 0x7F) {
            c = 'x'; // addresses are ASCII (an 8-bit one is refused)
        }
    }
    const bool raw =
        mail::MailComposer::HoldsLineBreak(message.subject) || mail::MailComposer::HoldsLineBreak(message.to[0].name) ||
        mail::MailComposer::HoldsLineBreak(message.to[0].email) || mail::MailComposer::HoldsLineBreak(message.xTo);
    if (raw) {
        bool refused = false;
        try {
            (void)mail::MailComposer::Compose(message);
        } catch (const wq::Error&) {
            refused = true;
        }
        Require(refused, "a value with a line break is refused");
        message.subject = mail::MailComposer::CleanHeaderText(message.subject);
        message.to[0].name = mail::MailComposer::CleanHeaderText(message.to[0].name);
        message.xTo = mail::MailComposer::CleanHeaderText(message.xTo);
        if (mail::MailComposer::HoldsLineBreak(message.to[0].email)) {
            message.to[0].email = "to@example.org";
        }
    }
    const std::string composed = mail::MailComposer::Compose(message);
    const std::size_t blank = composed.find("\r\n\r\n");
    Require(blank != std::string::npos, "the header block ends with an empty line");
    const std::string_view headers(composed.data(), blank + 2);
    for (std::size_t at = 0; at < headers.size();) {
        const std::size_t end = headers.find("\r\n", at);
        Require(end != std::string_view::npos, "header lines end with CR LF");
        const std::string_view line = headers.substr(at, end - at);
        Require(KnownHeaderLine(line), "no header gains a line");
        Require(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos, "one line is one line");
        at = end + 2;
    }
    for (const char c : headers) {
        Require(static_cast<unsigned char>(c) < 0x80, "the header block is ASCII");
    }
    const mail::MailHeaders read = mail::MailHeaders::Read(composed);
    Require(read.from.find("sender@example.org") != std::string::npos, "the sender reads back");
    return 0;
}
