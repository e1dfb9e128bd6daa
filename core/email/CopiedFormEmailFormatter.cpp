#include "core/email/CopiedFormEmailFormatter.h"

#include "core/common/Common.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"

#include <cctype>
#include <string_view>

namespace wq {

namespace {

bool StartsWith(std::string_view text, std::size_t pos, std::string_view prefix) {
    return text.substr(pos, prefix.size()) == prefix;
}

} // namespace

std::string CopiedFormEmailFormatter::RewriteFieldTags(const std::string& text, const std::map<long, long>& idMap) {
    static constexpr std::string_view kTag = "#E-Embed.13.";
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t at = text.find(kTag); at != std::string::npos; at = text.find(kTag, at + 1)) {
        const bool opened = (at >= 1 && text[at - 1] == '<') || (at >= 4 && text.compare(at - 4, 4, "&lt;") == 0);
        if (!opened) {
            continue;
        }
        const std::size_t digits = at + kTag.size();
        std::size_t pos = digits;
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
            ++pos;
        }
        if (pos == digits || pos - digits > 9) {
            continue;
        }
        const std::size_t digitsEnd = pos;
        if (pos < text.size() && text[pos] == ':') {
            ++pos;
            while (pos < text.size() && text[pos] != '#') {
                pos += StartsWith(text, pos, "&#35;") ? 5 : 1;
            }
        }
        if (pos >= text.size() || text[pos] != '#' ||
            !(StartsWith(text, pos + 1, ">") || StartsWith(text, pos + 1, "&gt;"))) {
            continue;
        }
        const long source = std::stol(text.substr(digits, digitsEnd - digits));
        const auto found = idMap.find(source);
        if (found == idMap.end()) {
            continue;
        }
        out.append(text, copied, digits - copied);
        out += std::to_string(found->second);
        copied = digitsEnd;
    }
    out.append(text, copied, std::string::npos);
    return out;
}

void CopiedFormEmailFormatter::FormatEmailFields(std::string& fromList, std::string& toList, std::string& ccList,
                                                 std::string& bccList, std::string& subject, std::string& message) {
    std::map<long, long> idMap;
    if (fieldRs_) {
        for (fieldRs_->MoveFirst(); !fieldRs_->Eof(); fieldRs_->MoveNext()) {
            idMap[Common::ToLong(fieldRs_->Fields()["copiedformfieldid"].Value(), 0)] =
                Common::ToLong(fieldRs_->Fields()["formfieldid"].Value(), 0);
        }
    }
    if (idMap.empty()) {
        return;
    }
    for (std::string* text : {&fromList, &toList, &ccList, &bccList, &subject, &message}) {
        *text = RewriteFieldTags(*text, idMap);
    }
}

} // namespace wq
