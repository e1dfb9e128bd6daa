/*
 * Stores and looks up the parameter strings of single placed instances, with the parent string as
 * the fallback. ConfigureInstParams fills a map under "pp<n>" keys and GetParamStr builds the same
 * key from its index, so the two must agree on how the number is written.
 */
#include "page/text/EmbedParam.h"

#include "core/common/Patterns.h"
#include "platform/regexp/RegExp.h"

namespace wq::page {

std::string EmbedParam::GetParamStr(long type, long index) const {
    if (type == ParamStrTypeParent) {
        if (index > 0 && instParams_) {
            const auto entry = instParams_->find("pp" + std::to_string(index));
            // An empty entry counts as absent: with "pp5" stored as "", index 5 gives the parent
            // string.
            if (entry != instParams_->end() && !entry->second.empty()) {
                return entry->second;
            }
        }
        return parentParamStr_;
    }
    if (type == ParamStrTypeFormRecord) {
        return formRecordParamStr_;
    }
    return {};
}

void EmbedParam::ConfigureInstParams(const platform::XmlNode& element) {
    static const platform::RegExp kName = patterns::MakeRegExp(R"(^InstParamStr(\d+)$)");
    // Starts from an empty map, so entries of an earlier element do not survive.
    instParams_.emplace();
    for (const platform::XmlNodePtr& attribute : element.attributes()) {
        const platform::MatchCollection matches = kName.Execute(attribute->nodeName());
        if (matches.Count() == 0) {
            continue;
        }
        // The digits as a whole number, so "InstParamStr05" is instance 5; a number past 32 bits names no instance.
        const std::string& digits = matches.Item(0).SubMatchText(0);
        const auto first = digits.find_first_not_of('0');
        const std::string number = first == std::string::npos ? "0" : digits.substr(first);
        // The length is tested first so that std::stoll sees at most ten digits and cannot
        // overflow. "2147483647" is kept and "2147483648" skipped.
        if (number.size() > 10 || std::stoll(number) > 2147483647LL) {
            continue;
        }
        (*instParams_)["pp" + number] = attribute->nodeValue().value_or("");
    }
}

} // namespace wq::page
