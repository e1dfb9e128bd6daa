// The patterns that find embed tags in texts.

#include "core/texts/Texts.h"

#include "core/common/Patterns.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"
#include "platform/regexp/RegExp.h"

namespace wq {

namespace {

// The texts reach the pattern as they stand, so they must be what the callers build: numbers.
bool IsMajorAlternation(std::string_view major) {
    thread_local const platform::RegExp shape = patterns::MakeRegExp(R"(^\d+(\|\d+)*$)");
    return shape.Test(major);
}

bool IsIdList(std::string_view list) {
    return list.find_first_not_of("0123456789,") == std::string_view::npos;
}

std::string Prefix(bool isEmailEmbed) {
    return isEmailEmbed ? "E-Embed" : "Embed";
}

std::shared_ptr<platform::RegExp> GlobalPattern(const std::string& pattern) {
    auto regExp = std::make_shared<platform::RegExp>();
    regExp->Pattern(pattern);
    regExp->Global(true);
    return regExp;
}

// "(?:a|b)" of a comma list (empty items dropped), or any number for a list without items.
std::string Alternation(std::string_view list) {
    std::string items;
    for (const std::string& item : platform::Split(list, ",")) {
        if (!item.empty()) {
            items += (items.empty() ? "" : "|") + item;
        }
    }
    return items.empty() ? std::string(R"(\d+)") : "(?:" + items + ")";
}

} // namespace

std::shared_ptr<platform::RegExp> Texts::GetEmbedTagRegExp(std::string_view major, bool isEmailEmbed) {
    if (!IsMajorAlternation(major)) {
        throw Error(ErrorNumber::InvalidProcedureCall, "Texts",
                    "The embed major is not a number: " + std::string(major));
    }
    return GlobalPattern("((?:<|&lt;)#" + Prefix(isEmailEmbed) + "\\.)(" + std::string(major) +
                         R"()(\.)(\d+)(?:(/)((?:[^:#]|(?:&#35;))+))?(:?(?:[^#]|(?:&#35;))*#(?:>|&gt;)))");
}

std::shared_ptr<platform::RegExp> Texts::GetMajorMinorOptionsExp(std::string_view majorTypes,
                                                                 std::string_view minorTypes, bool isEmailEmbed) {
    if (!IsIdList(majorTypes) || !IsIdList(minorTypes)) {
        throw Error(ErrorNumber::InvalidProcedureCall, "Texts", "The embed type lists are not lists of numbers");
    }
    return GlobalPattern("(?:<|&lt;)#" + Prefix(isEmailEmbed) + "\\.(" + Alternation(majorTypes) + ")\\.(" +
                         Alternation(minorTypes) + R"()(?:/((?:[^:#]|(?:&#35;))+))?:?(?:[^#]|(?:&#35;))*#(?:>|&gt;))");
}

} // namespace wq
