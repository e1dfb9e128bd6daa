#pragma once
// The bytes of one outgoing message, composed by GMime 3 and ready for an SMTP DATA command (lines ended by CR LF,
// no dot-stuffing: the transport does that).
//
// The headers come in this order: From, Reply-To (when set), To, Cc (when not empty), Subject, Date (RFC 5322, the
// local zone), Message-ID ("<id@domain>"), MIME-Version, Content-Type, Content-Transfer-Encoding, then X-To, X-Cc
// and X-Bcc when not empty. Blind copies have no header: they travel in the envelope alone. Non-ASCII header text
// goes in RFC 2047 encoded words; address headers fold between addresses.
//
// The message has one part: a text body as "text/plain; charset=utf-8" (7bit when it is ASCII with lines of at most
// 998 octets, else quoted-printable), an HTML body as "text/html; charset=utf-8" in base64.
//
// Compose raises wq::Error (InvalidProcedureCall) when a header value holds a CR, an LF or a NUL (no value can add
// a header line) or an address is not ASCII. Callers clean display names and subjects first (CleanHeaderText).
// Header text that is not valid UTF-8 has its stray bytes replaced by U+FFFD.

#include <string>
#include <string_view>
#include <vector>

namespace wq::platform::mail {

struct MailAddress {
    std::string name;  // display name; empty: the address alone
    std::string email; // the address
};

struct MailMessage {
    MailAddress from;
    MailAddress replyTo; // no header when its address is empty
    std::vector<MailAddress> to;
    std::vector<MailAddress> cc;
    std::string subject;
    std::string body;
    bool html = false;
    // The lists of a diverted mail as they were addressed; no header when empty.
    std::string xTo;
    std::string xCc;
    std::string xBcc;
    // The Message-ID is "<messageIdLocalPart@messageIdDomain>".
    std::string messageIdLocalPart;
    std::string messageIdDomain;
};

class MailComposer {
public:
    static std::string Compose(const MailMessage& message);

    // The text with each run of CR, LF and NUL made one blank, so that it can stand in one header line.
    static std::string CleanHeaderText(std::string_view text);
    // Whether the text holds a CR, an LF or a NUL.
    static bool HoldsLineBreak(std::string_view text);
};

} // namespace wq::platform::mail
