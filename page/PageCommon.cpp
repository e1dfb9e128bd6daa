#include "page/PageCommon.h"

#include "core/common/Common.h"
#include "core/common/Patterns.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"
#include "platform/regexp/MatchCollection.h"

#include <cmath>

namespace wq::page::Common {

long ToLong(const platform::Variant& value, long defaultValue) {
    const std::string text = platform::Trim(platform::CStr(value));
    if (text.empty() || !platform::IsNumeric(value)) {
        return defaultValue;
    }
    const double number = platform::CDbl(value);
    // The rounding to even may carry a value just below a bound past it: check the rounded value.
    const double rounded = std::nearbyint(number);
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) {
        return defaultValue;
    }
    return platform::CLng(value);
}

std::string RegExpEscape(std::string_view text) {
    static constexpr std::string_view kSpecial = "\\^$.|?*+()[]{}/-";
    std::string out;
    out.reserve(text.size() * 2);
    for (const char c : text) {
        if (kSpecial.find(c) != std::string_view::npos) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

std::string UrlDecode(std::string_view text) {
    return wq::Common::UrlDecode(text);
}

std::string JsEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
                out += "\\n";
            } else {
                out += "\\r";
            }
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '<' && i + 1 < text.size() && text[i + 1] == '/') {
            out += "<\"+\"";
        } else {
            out += c;
        }
    }
    return out;
}

std::string JsVar(std::string_view name, std::string_view value) {
    return "var " + std::string(name) + " = \"" + JsEscape(value) + "\";";
}

std::string ValidIdList(std::string_view text) {
    static const platform::RegExp kIdList = patterns::MakeRegExp("^\\d+(,\\d+)*$");
    return kIdList.Test(text) ? std::string(text) : std::string();
}

std::string RemoveQueryParam(std::string_view queryString, std::string_view name) {
    const std::string p = RegExpEscape(name) + "=[^&]*";
    const platform::RegExp regExp =
        patterns::MakeRegExp("(?:(?:(?:(?:\\?|^)" + p + "$|(\\?)" + p + "&)|^(?:" + p + "&)*)|&" + p + ")", true);
    return regExp.Replace(queryString, "$1");
}

long GetReplyId(std::string_view formId, std::string_view queryString) {
    const platform::RegExp regExp =
        patterns::MakeRegExp("(?:^|&)form_" + RegExpEscape(formId) + ".replyids=(\\d+)(?:&|$)", true);
    const platform::MatchCollection matches = regExp.Execute(queryString);
    if (matches.Count() != 1) {
        return 0;
    }
    return ToLong(matches.Item(0).SubMatches(0), 0);
}

} // namespace wq::page::Common
