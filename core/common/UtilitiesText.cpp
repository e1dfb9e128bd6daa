// Digests, the e-mail check, percent-encoding, text and HTML conversions and comma-list helpers.

#include "core/common/Utilities.h"

#include "core/common/Common.h"
#include "core/common/Patterns.h"
#include "core/common/Replacers.h"
#include "platform/ado/Field.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"
#include "platform/automation/Utf8.h"
#include "platform/crypto/Digest.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

namespace wq {

using platform::Variant;

namespace {

using patterns::EscapeForPattern;
using patterns::MakeRegExp;

std::string DigestHex(platform::DigestAlgorithm algorithm, std::string_view arg) {
    // Failures are reported only by the empty result.
    try {
        return platform::Digest::Hex(algorithm, arg);
    } catch (const Error&) {
        return {};
    }
}

// The comma-list items converted through Double to whole numbers, the default for items that
// are no number.
std::vector<long> ListValues(std::string_view list, long defaultValue) {
    std::vector<long> values;
    for (const std::string& item : platform::Split(list, ","))
        values.push_back(Common::ToLong(Variant(item), defaultValue));
    return values;
}

} // namespace

bool Utilities::ValidateEmail(std::string_view email) const {
    for (unsigned char c : email)
        if (c < 0x20 || c == 0x7F)
            return false;
    thread_local const platform::RegExp pattern =
        MakeRegExp(R"(^[\w\-_]+(?:\.[\w\-_]+)*@[\w\-_]+(?:\.[\w\-_]+)+$)", false, true);
    return pattern.Test(email);
}

std::string Utilities::GetMd5Hash(std::string_view arg) const {
    return DigestHex(platform::DigestAlgorithm::Md5, arg);
}

std::string Utilities::GetSha1Hash(std::string_view arg) const {
    return DigestHex(platform::DigestAlgorithm::Sha1, arg);
}

std::string Utilities::GetSha256Hash(std::string_view arg) const {
    return DigestHex(platform::DigestAlgorithm::Sha256, arg);
}

std::string Utilities::PercentEncode(std::string_view text) const {
    std::string result;
    result.reserve(text.size());
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '_' || c == '.' || c == '~';
        if (unreserved) {
            result += static_cast<char>(c);
        } else {
            char buffer[4];
            std::snprintf(buffer, sizeof buffer, "%%%02X", c);
            result += buffer;
        }
    }
    return result;
}

namespace {

// Whether StripControlChars keeps the byte. Control bytes never occur inside a multi-byte UTF-8 sequence, so a byte
// walk is safe.
bool KeptByStrip(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c >= 0x20 || c == 0 || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

bool Utilities::HasControlChars(std::string_view text) {
    // Eight bytes at a time while no byte of the word is below 0x20 (the test of a word tells exactly whether one
    // is); the rest, from the first word holding one, byte by byte.
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        if (((word - kOnes * 0x20) & ~word & kHigh) != 0)
            break;
    }
    return !std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(), KeptByStrip);
}

std::string Utilities::StripControlChars(std::string_view text) const {
    if (!HasControlChars(text)) // most text: one copy
        return std::string(text);
    std::string result;
    result.reserve(text.size());
    std::copy_if(text.begin(), text.end(), std::back_inserter(result), KeptByStrip);
    return result;
}

std::string Utilities::GetFixedLenFieldStr(platform::Recordset& rs, std::string_view fieldName) const {
    return GetFixedLenFieldStr(rs.Fields()[fieldName], rs.Fields()[std::string(fieldName) + "len"]);
}

std::string Utilities::GetFixedLenFieldStr(const platform::Field& field, const platform::Field& lengthField) const {
    const Variant& value = field.Value();
    std::string text = value.IsNull() ? std::string() : platform::CStr(value);
    const long length = platform::CLng(lengthField.Value());
    if (length > 0) {
        const long current = platform::Len(text);
        text = current >= length ? platform::Left(text, length) : text + std::string(length - current, ' ');
    }
    return text;
}

std::string Utilities::TextToHtml(std::string_view text) const {
    Replacer_TextToHtmlEnts replacer;
    return platform::Replace(replacer.ProcessText(text), "\n", "<br />");
}

std::string Utilities::HtmlToText(std::string_view text) const {
    static constexpr std::string_view marker = "¬~¬~¬~¬~";
    thread_local const platform::RegExp lineBreaks = MakeRegExp("<br */?>|</tr>|</div>", true, true);
    thread_local const platform::RegExp paragraphs = MakeRegExp("</p>", true, true);
    thread_local const platform::RegExp tagsAndBreaks = MakeRegExp("<[^>]+>|\\n|\\r", true, true);
    thread_local const platform::RegExp spaces = MakeRegExp("( ) +", true, true);

    std::string result = lineBreaks.Replace(text, marker);
    result = paragraphs.Replace(result, std::string(marker) + std::string(marker));
    result = tagsAndBreaks.Replace(result, "");
    result = platform::Replace(result, marker, "\r\n");

    // Entities and decimal references back to characters; anything unknown stays as written.
    Replacer_HtmlEntsToText replacer;
    const std::string decoded = replacer.ProcessText(result);
    return spaces.Replace(decoded, "$1");
}

std::string Utilities::GetRegExpSubMatch(std::string_view query, std::string_view name) const {
    if (name.empty())
        return {};
    const platform::RegExp pattern = MakeRegExp("(^|&)" + EscapeForPattern(name) + "=([^&$]+)", true);
    std::string joined;
    const auto matches = pattern.Execute(query);
    for (long i = 0; i < matches.Count(); ++i) {
        if (i > 0)
            joined += ',';
        joined += matches.Item(i).SubMatchText(1);
    }
    return Common::CleanIdList(joined);
}

bool Utilities::IsInCommaList(std::string_view list, long n) const {
    return MakeRegExp("(^|,)" + std::to_string(n) + "(,|$)").Test(list);
}

long Utilities::SplitToLongArray(std::string_view list) const {
    long smallest = 2147483647;
    for (long value : ListValues(list, 2147483647))
        smallest = std::min(smallest, value);
    return smallest;
}

long Utilities::SplitToLongArray2(std::string_view list) const {
    long largest = -2147483647;
    for (long value : ListValues(list, -2147483647))
        largest = std::max(largest, value);
    return largest;
}

std::string Utilities::SortIntList(std::string_view intList) const {
    if (intList.empty())
        return {};
    std::vector<std::int32_t> values;
    for (const std::string& item : platform::Split(intList, ","))
        values.push_back(platform::CLng(Variant(item)));
    std::sort(values.begin(), values.end());
    std::string result;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            result += ',';
        result += std::to_string(values[i]);
    }
    return result;
}

std::vector<std::int32_t> Utilities::ToLongArray(const platform::VariantArray& values) const {
    std::vector<std::int32_t> result;
    result.reserve(values.size());
    for (const Variant& value : values)
        result.push_back(platform::CLng(value));
    return result;
}

std::vector<std::string> Utilities::ToStringArray(const platform::VariantArray& values) const {
    std::vector<std::string> result;
    result.reserve(values.size());
    for (const Variant& value : values)
        result.push_back(platform::CStr(value));
    return result;
}

} // namespace wq
