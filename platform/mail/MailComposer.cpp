// One outgoing message through GMime's message objects: the headers are added in their order, the part's own
// headers follow them, and the whole is written with CR LF line ends.
#include "platform/mail/MailComposer.h"

#include "platform/automation/Error.h"
#include "platform/crypto/Base64.h"
#include "platform/mail/GMimeLibrary.h"

#include <memory>

namespace wq::platform::mail {

namespace {

constexpr const char* kCharset = "utf-8";

void Refuse(std::string_view what) {
    throw Error(ErrorNumber::InvalidProcedureCall, "MailComposer",
                "The " + std::string(what) + " of the message holds a line break.");
}

void CheckHeaderValue(std::string_view value, std::string_view what) {
    if (MailComposer::HoldsLineBreak(value)) {
        Refuse(what);
    }
}

// Header text as valid UTF-8 (a byte that is not becomes U+FFFD), so that every 8-bit header goes encoded.
std::string ValidUtf8(const std::string& text) {
    const std::unique_ptr<char, decltype(&g_free)> valid(
        g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())), &g_free);
    return valid ? std::string(valid.get()) : std::string();
}

void AddAddress(GMimeMessage* message, GMimeAddressType type, const MailAddress& address, std::string_view what) {
    CheckHeaderValue(address.name, what);
    CheckHeaderValue(address.email, what);
    for (const char c : address.email) {
        if (static_cast<unsigned char>(c) > 0x7F) {
            throw Error(ErrorNumber::InvalidProcedureCall, "MailComposer",
                        "The " + std::string(what) + " address of the message is not ASCII.");
        }
    }
    const std::string name = ValidUtf8(address.name);
    InternetAddressList* list = g_mime_message_get_addresses(message, type);
    InternetAddress* mailbox =
        internet_address_mailbox_new(name.empty() ? nullptr : name.c_str(), address.email.c_str());
    internet_address_set_charset(mailbox, kCharset);
    internet_address_list_add(list, mailbox);
    g_object_unref(mailbox);
}

// 7bit holds only ASCII without NUL or a bare CR, in lines of at most 998 octets.
bool SevenBit(std::string_view body) {
    std::size_t lineLength = 0;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const auto c = static_cast<unsigned char>(body[i]);
        if (c == 0 || c > 0x7F) {
            return false;
        }
        if (c == '\r') {
            if (i + 1 >= body.size() || body[i + 1] != '\n') {
                return false;
            }
            continue;
        }
        if (c == '\n') {
            lineLength = 0;
            continue;
        }
        if (++lineLength > 998) {
            return false;
        }
    }
    return true;
}

// One mailbox as header text: the display name as GMime encodes a phrase (encoded words, quoted where it must be),
// then the address as it was given (GMime's own rendering turns an "xn--" domain into 8-bit text).
std::string MailboxText(const MailAddress& address) {
    const std::string name = ValidUtf8(address.name);
    if (name.empty()) {
        return address.email;
    }
    const std::unique_ptr<char, decltype(&g_free)> phrase(
        g_mime_utils_header_encode_phrase(nullptr, name.c_str(), kCharset), &g_free);
    return std::string(phrase ? phrase.get() : "") + " <" + address.email + ">";
}

// The address headers written as MailboxText gives them, folded only after the comma of an address that would pass
// 78 columns, so that no address is cut in two.
void FoldAddressHeaders(GMimeMessage* message, const MailMessage& mail) {
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(message));
    const std::vector<MailAddress> from = {mail.from};
    const std::vector<MailAddress> replyTo = {mail.replyTo};
    for (const auto& [name, list] : {std::pair<const char*, const std::vector<MailAddress>*>{"From", &from},
                                     {"Reply-To", &replyTo},
                                     {"To", &mail.to},
                                     {"Cc", &mail.cc}}) {
        GMimeHeader* header = g_mime_header_list_get_header(headers, name);
        if (!header || list->empty()) {
            continue;
        }
        std::string raw;
        std::size_t column = std::string_view(name).size() + 1;
        for (std::size_t i = 0; i < list->size(); ++i) {
            std::string item = MailboxText((*list)[i]);
            if (i + 1 < list->size()) {
                item += ',';
            }
            if (i > 0 && column + 1 + item.size() > 78) {
                raw += "\n\t";
                column = 1;
            } else {
                raw += ' ';
                ++column;
            }
            raw += item;
            column += item.size();
        }
        raw += '\n';
        g_mime_header_set_raw_value(header, raw.c_str());
    }
}

// A subject that holds "=?" is written whole as encoded words: GMime leaves such text as it is, and a reader would
// then decode what only looks like an encoded word into another subject.
void EncodeSubjectWhole(GMimeMessage* message, const std::string& subject) {
    if (subject.find("=?") == std::string::npos) {
        return;
    }
    GMimeHeader* header =
        g_mime_header_list_get_header(g_mime_object_get_header_list(GMIME_OBJECT(message)), "Subject");
    if (!header) {
        return;
    }
    std::string raw;
    std::size_t start = 0;
    while (start < subject.size()) {
        // At most 45 bytes a word (60 base64 characters, 72 with the word's frame), cut between code points.
        std::size_t end = std::min(subject.size(), start + 45);
        while (end < subject.size() && end > start + 1 && (static_cast<unsigned char>(subject[end]) & 0xC0) == 0x80) {
            --end;
        }
        raw += (start == 0 ? " " : "\n ");
        raw += "=?UTF-8?B?" + Base64::Encode(std::string_view(subject).substr(start, end - start)) + "?=";
        start = end;
    }
    raw += '\n';
    g_mime_header_set_raw_value(header, raw.c_str());
}

} // namespace

bool MailComposer::HoldsLineBreak(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string MailComposer::CleanHeaderText(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    bool inRun = false;
    for (const char c : text) {
        if (c == '\r' || c == '\n' || c == '\0') {
            if (!inRun) {
                clean += ' ';
            }
            inRun = true;
        } else {
            clean += c;
            inRun = false;
        }
    }
    return clean;
}

std::string MailComposer::Compose(const MailMessage& mail) {
    SharedParserOptions(); // the library's set-up
    CheckHeaderValue(mail.subject, "subject");
    CheckHeaderValue(mail.xTo, "X-To list");
    CheckHeaderValue(mail.xCc, "X-Cc list");
    CheckHeaderValue(mail.xBcc, "X-Bcc list");
    CheckHeaderValue(mail.messageIdLocalPart, "message id");
    CheckHeaderValue(mail.messageIdDomain, "message id");

    GObjectPtr<GMimeMessage> message(g_mime_message_new(FALSE));
    AddAddress(message.get(), GMIME_ADDRESS_TYPE_FROM, mail.from, "sender");
    if (!mail.replyTo.email.empty()) {
        AddAddress(message.get(), GMIME_ADDRESS_TYPE_REPLY_TO, mail.replyTo, "reply address");
    }
    for (const MailAddress& to : mail.to) {
        AddAddress(message.get(), GMIME_ADDRESS_TYPE_TO, to, "recipient");
    }
    for (const MailAddress& cc : mail.cc) {
        AddAddress(message.get(), GMIME_ADDRESS_TYPE_CC, cc, "copy recipient");
    }
    const std::string subject = ValidUtf8(mail.subject);
    g_mime_message_set_subject(message.get(), subject.c_str(), kCharset);
    EncodeSubjectWhole(message.get(), subject);
    {
        const std::unique_ptr<GDateTime, decltype(&g_date_time_unref)> now(g_date_time_new_now_local(),
                                                                           &g_date_time_unref);
        g_mime_message_set_date(message.get(), now.get());
    }
    const std::string messageId = "<" + mail.messageIdLocalPart + "@" + mail.messageIdDomain + ">";
    g_mime_object_append_header(GMIME_OBJECT(message.get()), "Message-ID", messageId.c_str(), nullptr);
    g_mime_object_append_header(GMIME_OBJECT(message.get()), "MIME-Version", "1.0", nullptr);

    GObjectPtr<GMimePart> part(g_mime_part_new_with_type("text", mail.html ? "html" : "plain"));
    g_mime_object_set_content_type_parameter(GMIME_OBJECT(part.get()), "charset", kCharset);
    {
        GObjectPtr<GMimeStream> content(g_mime_stream_mem_new_with_buffer(mail.body.data(), mail.body.size()));
        GObjectPtr<GMimeDataWrapper> wrapper(
            g_mime_data_wrapper_new_with_stream(content.get(), GMIME_CONTENT_ENCODING_DEFAULT));
        g_mime_part_set_content(part.get(), wrapper.get());
    }
    g_mime_part_set_content_encoding(part.get(), mail.html             ? GMIME_CONTENT_ENCODING_BASE64
                                                 : SevenBit(mail.body) ? GMIME_CONTENT_ENCODING_7BIT
                                                                       : GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
    // The X- lists follow the part's headers, which GMime writes after the message's own.
    for (const auto& [name, value] :
         {std::pair<const char*, const std::string*>{"X-To", &mail.xTo}, {"X-Cc", &mail.xCc}, {"X-Bcc", &mail.xBcc}}) {
        if (!value->empty()) {
            g_mime_object_append_header(GMIME_OBJECT(part.get()), name, ValidUtf8(*value).c_str(), kCharset);
        }
    }
    g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(part.get()));
    FoldAddressHeaders(message.get(), mail);

    const std::unique_ptr<GMimeFormatOptions, decltype(&g_mime_format_options_free)> format(
        g_mime_format_options_new(), &g_mime_format_options_free);
    g_mime_format_options_set_newline_format(format.get(), GMIME_NEWLINE_FORMAT_DOS);
    GObjectPtr<GMimeStream> out(g_mime_stream_mem_new());
    if (g_mime_object_write_to_stream(GMIME_OBJECT(message.get()), format.get(), out.get()) < 0) {
        throw Error(ErrorNumber::InternalError, "MailComposer", "The message could not be written.");
    }
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
    return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

} // namespace wq::platform::mail
