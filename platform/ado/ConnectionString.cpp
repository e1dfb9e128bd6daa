/*
 * Parses a connection string in one pass into entries that hold key, unescaped value and the
 * value's byte range in the original text. Lookups walk the entries backwards, which is what makes
 * the last occurrence win. Masked uses the byte ranges to rebuild the text with passwords covered.
 * Port and Option are converted once, after all entries are read, so a bad number raises during
 * construction.
 */
#include "platform/ado/ConnectionString.h"

#include "platform/ado/AdoEnums.h"
#include "platform/automation/Ascii.h"
#include "platform/automation/Error.h"

#include <charconv>

namespace wq::platform {

namespace {

[[noreturn]] void Invalid(const std::string& what) {
    throw Error(AdoError::InvalidArgument, "ADODB.Connection", "Invalid connection string: " + what);
}

// The whole value must be consumed: "3306" passes, while "3306x", "+1", an empty value or one too
// large for T raises. With an unsigned T a minus sign is refused too.
template <class T> T WholeNumber(const std::string& key, const std::string& value) {
    T result{};
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), result);
    if (value.empty() || ec != std::errc{} || end != value.data() + value.size())
        Invalid(key + " must be a whole number");
    return result;
}

} // namespace

ConnectionString::ConnectionString(std::string_view text) : text_(text) {
    std::size_t pos = 0;
    while (pos < text_.size()) {
        // One entry: blanks, key, "=", value up to ";" (or a {braced} value that may hold ";").
        std::size_t begin = pos;
        while (begin < text_.size() && ascii::IsSpace(text_[begin]))
            ++begin;
        std::size_t eq = begin;
        while (eq < text_.size() && text_[eq] != '=' && text_[eq] != ';')
            ++eq;
        // No "=" before the next ";" or the end: blank entries, as in "a=1;;b=2", are skipped, and
        // anything else raises.
        if (eq >= text_.size() || text_[eq] == ';') {
            std::string_view rest(text_.data() + begin, eq - begin);
            while (!rest.empty() && ascii::IsSpace(rest.back()))
                rest.remove_suffix(1);
            if (!rest.empty())
                Invalid("\"" + std::string(rest) + "\" has no value");
            pos = eq + 1;
            continue;
        }
        std::size_t keyEnd = eq;
        while (keyEnd > begin && ascii::IsSpace(text_[keyEnd - 1]))
            --keyEnd;
        if (keyEnd == begin)
            Invalid("an entry has no key");

        std::size_t valueBegin = eq + 1;
        while (valueBegin < text_.size() && ascii::IsSpace(text_[valueBegin]))
            ++valueBegin;
        std::size_t valueEnd;
        std::string value;
        if (valueBegin < text_.size() && text_[valueBegin] == '{') {
            // ODBC braces: "}}" stands for one "}".
            std::size_t i = valueBegin + 1;
            for (;;) {
                if (i >= text_.size())
                    Invalid("unterminated {");
                if (text_[i] == '}') {
                    if (i + 1 < text_.size() && text_[i + 1] == '}') {
                        value += '}';
                        i += 2;
                        continue;
                    }
                    break;
                }
                value += text_[i++];
            }
            // The range runs from the opening brace to just past the closing one, so masking
            // covers the braces too. "Pwd={a}}b}" gives the value "a}b" and the range 4 to 10.
            valueEnd = i + 1;
            pos = valueEnd;
            while (pos < text_.size() && text_[pos] != ';')
                ++pos;
            // May step past the end of the text when no ";" follows; the outer loop's test then
            // ends the parse.
            ++pos;
        } else {
            valueEnd = valueBegin;
            while (valueEnd < text_.size() && text_[valueEnd] != ';')
                ++valueEnd;
            pos = valueEnd + 1;
            while (valueEnd > valueBegin && ascii::IsSpace(text_[valueEnd - 1]))
                --valueEnd;
            value = text_.substr(valueBegin, valueEnd - valueBegin);
        }
        entries_.push_back(Entry{text_.substr(begin, keyEnd - begin), std::move(value), valueBegin, valueEnd});
    }
    // Only the last Port entry is looked at, so "Port=3307;Port=" leaves port_ unset.
    if (auto p = Get("Port"); p && !p->empty()) {
        port_ = WholeNumber<unsigned>("Port", *p);
        if (*port_ > 65535)
            Invalid("Port must be at most 65535");
    }
    if (auto o = Get("Option"); o && !o->empty())
        option_ = WholeNumber<long>("Option", *o);
}

std::optional<std::string> ConnectionString::Get(std::string_view key) const {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (ascii::EqualsNoCase(it->key, key))
            return it->value;
    return std::nullopt;
}

// Both spellings are searched in a single pass, so the later entry wins whichever key it uses:
// "Uid=a;User=b" gives "b". A missing key and an empty value both give "".
std::string ConnectionString::LastOf(std::string_view key1, std::string_view key2) const {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
        if (ascii::EqualsNoCase(it->key, key1) || ascii::EqualsNoCase(it->key, key2))
            return it->value;
    return "";
}

std::string ConnectionString::Masked() const {
    // A fixed mask, so that neither the length nor the emptiness of a password shows.
    static constexpr std::string_view mask = "********";
    std::string out;
    std::size_t copied = 0;
    for (const auto& e : entries_) {
        if (!ascii::EqualsNoCase(e.key, "Pwd") && !ascii::EqualsNoCase(e.key, "Password"))
            continue;
        // Entries are stored in text order, so the ranges only move forward and the text between
        // them is copied unchanged. For "Uid=a;Pwd=x;" it copies bytes 0 to 10, adds the mask and
        // resumes at 11.
        out.append(text_, copied, e.valueBegin - copied);
        out.append(mask);
        copied = e.valueEnd;
    }
    out.append(text_, copied);
    return out;
}

} // namespace wq::platform
