// The header block of a stored message through GMime's parser.
#include "platform/mail/MailHeaders.h"

#include "platform/mail/GMimeLibrary.h"
#include "platform/mail/MailText.h"

#include <memory>

namespace wq::platform::mail {

namespace {

using GText = std::unique_ptr<char, decltype(&g_free)>;

// Takes ownership of a string GMime allocated and frees it with g_free on return; null gives an
// empty string. Text that still belongs to a GMime object must not be passed in.
std::string Taken(char* text) {
    const GText owned(text, &g_free);
    // GMime passes 8-bit bytes of some headers through as they were: the text is made UTF-8 here.
    return owned ? MailText::Decode(owned.get()) : std::string();
}

// The list stays the message's own and is not released here, while the string made from it is new
// and goes to Taken. FALSE asks for readable names instead of encoded words.
std::string Addresses(GMimeMessage* message, GMimeAddressType type) {
    InternetAddressList* list = g_mime_message_get_addresses(message, type);
    if (!list || internet_address_list_length(list) == 0) {
        return {};
    }
    return Taken(internet_address_list_to_string(list, nullptr, FALSE));
}

// The value of the first header of the name (GMime's unfolded value), or nothing.
const char* FirstHeader(GMimeMessage* message, const char* name) {
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(message));
    const int count = headers ? g_mime_header_list_get_count(headers) : 0;
    for (int i = 0; i < count; ++i) {
        GMimeHeader* header = g_mime_header_list_get_header_at(headers, i);
        // Header names are compared without regard to ASCII case, so "message-id" matches
        // "Message-ID".
        if (header && g_ascii_strcasecmp(g_mime_header_get_name(header), name) == 0) {
            // The pointer belongs to the header, so it must be used while the message lives and
            // must not be freed.
            return g_mime_header_get_value(header);
        }
    }
    return nullptr;
}

std::string MessageId(GMimeMessage* message, const char* name) {
    const char* value = FirstHeader(message, name);
    return value ? Taken(g_mime_utils_decode_message_id(value)) : std::string();
}

// Converts the zone before formatting, so the day may change: "Mon, 1 Jan 2024 00:30:00 +0200"
// gives "2023-12-31 22:30:00". Each step that yields null ends in an absent date, not an error.
std::optional<std::string> UtcDate(GMimeMessage* message) {
    const char* value = FirstHeader(message, "Date");
    if (!value) {
        return std::nullopt;
    }
    const std::unique_ptr<GDateTime, decltype(&g_date_time_unref)> date(g_mime_utils_header_decode_date(value),
                                                                        &g_date_time_unref);
    if (!date) {
        return std::nullopt;
    }
    const std::unique_ptr<GDateTime, decltype(&g_date_time_unref)> utc(g_date_time_to_utc(date.get()),
                                                                       &g_date_time_unref);
    if (!utc) {
        return std::nullopt;
    }
    const GText text(g_date_time_format(utc.get(), "%Y-%m-%d %H:%M:%S"), &g_free);
    return text ? std::optional<std::string>(text.get()) : std::nullopt;
}

} // namespace

MailHeaders MailHeaders::Read(std::string_view bytes) {
    MailHeaders headers;
    // Fetched before any stream or parser is made, because the first call also initialises GMime.
    GMimeParserOptions* options = SharedParserOptions();
    // The stream copies the bytes; the parser reads the header block and whatever body follows it.
    GObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.empty() ? "" : bytes.data(), bytes.size()));
    GObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    // The bytes are one bare message, not an mbox with "From " separator lines.
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    GObjectPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), options));
    // When the parser builds no message, the caller gets the empty headers and no date.
    if (!message) {
        return headers;
    }
    headers.to = Addresses(message.get(), GMIME_ADDRESS_TYPE_TO);
    headers.cc = Addresses(message.get(), GMIME_ADDRESS_TYPE_CC);
    headers.from = Addresses(message.get(), GMIME_ADDRESS_TYPE_FROM);
    headers.replyTo = Addresses(message.get(), GMIME_ADDRESS_TYPE_REPLY_TO);
    // The subject is null when the message has none, and headers.subject then stays empty.
    if (const char* subject = g_mime_message_get_subject(message.get())) {
        headers.subject = MailText::Decode(subject);
    }
    headers.messageId = MessageId(message.get(), "Message-ID");
    headers.inReplyTo = MessageId(message.get(), "In-Reply-To");
    headers.dateUtc = UtcDate(message.get());
    // The result holds copies of the text, so it outlives the message, parser and stream released
    // here.
    return headers;
}

} // namespace wq::platform::mail
