// The replacer framework and the two entity replacers.

#include "core/common/Replacers.h"

#include "core/common/Common.h"
#include "core/common/Patterns.h"
#include "platform/automation/Strings.h"
#include "platform/automation/Utf8.h"

#include <array>
#include <optional>

namespace wq {

namespace {

// HTML 4 names of U+00A1 .. U+00FF, in code order.
constexpr std::array<std::string_view, 95> kLatin1Entities = {
    "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",   "laquo",
    "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",  "para",
    "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute",
    "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave",
    "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",
    "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute", "acirc",
    "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute",
    "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash",
    "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

// The entity name written for a code point, or "" when it is written as itself.
std::string_view EntityName(char32_t cp) {
    switch (cp) {
    case 0x2122:
        return "trade";
    case 0x20AC:
        return "euro";
    case '"':
        return "quot";
    case '\'':
        return "apos";
    case '&':
        return "amp";
    case '<':
        return "lt";
    case '>':
        return "gt";
    default:
        if (cp >= 0xA1 && cp <= 0xFF) {
            // The table starts at U+00A1 and holds 95 names, so its order is the mapping: U+00E9
            // gives index 0xE9 - 0xA1 = 72, "eacute". An entry added or moved would shift every
            // name after it.
            return kLatin1Entities[cp - 0xA1];
        }
        // The empty name is the signal by which ProcessMatch leaves a character unchanged.
        return {};
    }
}

// The character of a name read back (with case: "Agrave" and "agrave" differ); nullopt when unknown.
std::optional<char32_t> EntityChar(std::string_view name) {
    // Read one way only: EntityName has no name for U+00A0, so a space read from this entity is
    // not written back as one.
    if (name == "nbsp") {
        return 0xA0;
    }
    // Asking EntityName keeps both directions on one set of names. The apostrophe is not in the
    // list, so "apos" falls through to nullopt.
    for (char32_t cp :
         {char32_t{0x2122}, char32_t{0x20AC}, char32_t{'"'}, char32_t{'&'}, char32_t{'<'}, char32_t{'>'}}) {
        if (EntityName(cp) == name) {
            return cp;
        }
    }
    for (std::size_t i = 0; i < kLatin1Entities.size(); ++i) {
        if (kLatin1Entities[i] == name) {
            return static_cast<char32_t>(0xA1 + i);
        }
    }
    return std::nullopt;
}

// The text must not be empty, since its first byte is read unchecked; the caller passes a match of
// a one-character class.
char32_t FirstCodePoint(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t length = platform::utf8::SequenceLength(lead);
    if (length == 1 || length > text.size()) {
        return lead;
    }
    // The mask strips the length bits of the lead byte, and each later byte adds six bits. For the
    // euro sign, E2 82 AC: 0xE2 & 0x0F = 2, then 0x82, then 0x20AC.
    char32_t cp = lead & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) {
        cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    }
    return cp;
}

} // namespace

std::string Replacer_Helper::ProcessText(std::string_view text, IReplacer& replacer) {
    std::string output;
    output.reserve(text.size());
    // Match positions count code points; the walk keeps the byte offset of its position alongside.
    long position = 0;
    std::size_t byte = 0;
    for (const auto& match : replacer.GetExp().Execute(text)) {
        // Counts only from the end of the previous match, so earlier text is not scanned again. In
        // "é&lt;b" the match has index 1 but starts at byte 2; afterwards position is 5 and byte
        // is 6.
        const std::size_t start =
            byte +
            platform::utf8::ByteOffset(text.substr(byte), static_cast<std::size_t>(match.FirstIndex() - position));
        if (match.FirstIndex() > position) {
            output += replacer.ProcessNonMatch(text.substr(byte, start - byte));
        }
        output += replacer.ProcessMatch(match);
        // Both offsets must move past the same match, one in code points and the other in bytes,
        // or the next stretch is cut at the wrong place.
        position = match.FirstIndex() + match.Length();
        byte = start + match.Value().size();
    }
    // Runs even when nothing is left, so ProcessNonMatch must accept an empty text.
    output += replacer.ProcessNonMatch(text.substr(byte));
    return output;
}

const platform::RegExp& Replacer_TextToHtmlEnts::GetExp() {
    // Built once per thread on first use. The global flag makes Execute return all matches, not
    // just the first. A character must be in this class as well as in EntityName to be rewritten.
    thread_local const platform::RegExp exp = patterns::MakeRegExp("[\u2122\u20AC\"'&<>\u00A1-\u00FF]", true);
    return exp;
}

std::string Replacer_TextToHtmlEnts::ProcessMatch(const platform::Match& match) {
    const std::string_view name = EntityName(FirstCodePoint(match.Value()));
    return name.empty() ? match.Value() : "&" + std::string(name) + ";";
}

const platform::RegExp& Replacer_HtmlEntsToText::GetExp() {
    // The first group tells a numeric reference from a name, the second holds the digits or the
    // name: "&#233;" gives "#" and "233".
    thread_local const platform::RegExp exp = patterns::MakeRegExp("&(#?)([^;]*);", true);
    return exp;
}

std::string Replacer_HtmlEntsToText::ProcessMatch(const platform::Match& match) {
    std::optional<char32_t> cp;
    if (match.SubMatchText(0) == "#") {
        // Decimal digits only: longer runs are out of range anyway and would overflow the conversion.
        const std::string& digits = match.SubMatchText(1);
        // A hexadecimal form such as "&#x41;" fails here on the "x", gets -1 and stays as written.
        const bool plain =
            !digits.empty() && digits.size() <= 6 && digits.find_first_not_of("0123456789") == std::string::npos;
        const long code = plain ? Common::ToLong(platform::Variant(digits), -1) : -1;
        if (code > 0 && code < 65536 && !(code >= 0xD800 && code <= 0xDFFF)) {
            cp = static_cast<char32_t>(code);
        }
    } else {
        cp = EntityChar(match.SubMatchText(1));
    }
    // The result is not scanned again, so "&amp;lt;" becomes "&lt;" and not "<".
    return cp ? platform::Chr(static_cast<long>(*cp)) : match.Value();
}

} // namespace wq
