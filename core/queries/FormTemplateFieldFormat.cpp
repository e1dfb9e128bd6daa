// FormTemplateField.FormatValue: one raw value of the column, as the record set gives it in text form, as
// the record document shows it.

#include "core/queries/FormTemplateField.h"

#include "core/common/Common.h"
#include "core/common/Utilities.h"
#include "core/queries/QueryOutputPage.h"
#include "core/request/visit/IUtility.h"
#include "core/texts/DirectURLs.h"
#include "core/texts/RegularExpressions.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

#include <algorithm>
#include <cmath>

namespace wq {

namespace {

constexpr long kCountryIdDataType = 4; // DataFeedCountryIdDataType: the id is shown as it is
constexpr long kFileSizeSubType = 1;   // QueryFieldSrcSubTypeEnum: the size of a file

// The numeric format of the column's format string; a number outside the known forms counts as the US form.
NumericFormatTypeEnum NumericFormat(long value) {
    return value >= NumericFormatUs && value <= NumericFormatDutchNoKs ? static_cast<NumericFormatTypeEnum>(value)
                                                                       : NumericFormatUs;
}

// A number column's value must be a number; anything else is VB's type mismatch, as the conversion raised it.
std::string_view Number(const Utilities& utilities, std::string_view value) {
    if (!utilities.IsUsDblStr(value))
        throw Error(ErrorNumber::TypeMismatch, "FormTemplateField.FormatValue",
                    "The value \"" + std::string(value) + "\" is not a number.");
    return value;
}

} // namespace

std::string FormTemplateField::FormatValue(QueryOutputPage& page, std::string_view value, bool noAffixes) {
    Load();
    const std::string typeText = FormDataType();
    const std::string_view type = typeText; // compared by length first
    // The format string as a number: only the number kinds read it.
    auto format = [this] { return Common::ToLong(platform::Variant(FormatString()), 0); };
    const Utilities utilities;
    std::string out;
    if (type == "timespan") {
        out = Common::FormatPeriod(value);
    } else if (type == "date" || type == "created" || type == "updated") {
        const platform::Date date = Common::DateOfText(value);
        // A column without a date format shows the date in the default form rather than nothing.
        std::string dateFormat = FormatString();
        if (dateFormat.empty())
            dateFormat = "d lm yyyy";
        out = Common::FormatDate(date, dateFormat, page.GetMonthArr(), page.GetDayArr());
    } else if (type == "boolean") {
        out = platform::CBool(platform::Variant(std::string(value))) ? "Yes" : "No";
    } else if (type == "float" && SubType() == kFileSizeSubType) {
        // A file size rounded to the format string's number of decimals (none without one), in the US form: the
        // number formatter cuts off further decimals, so the rounding comes first.
        const long decimals = std::clamp(format(), 0L, 15L);
        const double scale = std::pow(10.0, static_cast<double>(decimals));
        const double size = utilities.GetDblFromUsStr(Number(utilities, value));
        out = utilities.FormatDouble(std::round(size * scale) / scale, decimals, NumericFormatUs);
    } else if (type == "float") {
        out = utilities.FormatUsNumericStr(Number(utilities, value), -1, NumericFormat(format()));
    } else if (type == "integer") {
        out = DataFeedDataType() == kCountryIdDataType
                  ? std::string(value)
                  : utilities.FormatUsNumericStr(Number(utilities, value), 0, NumericFormat(format()));
    } else if (type == "currency") {
        out = utilities.FormatUsNumericStr(Number(utilities, value), 2, NumericFormat(format()));
    } else if (type == "text" || type == "dhtml" || type == "email" || type == "memo") {
        out = std::string(value);
        if (auto regEx = RegEx())
            out = regEx->Apply(out);
        if (type == "text") {
            if (!CharReplacement().empty())
                out = Utility()->DirectURLs()->CleanDirectUrl(out, CharReplacement(), ReplaceDotAndQ());
            if (UrlEncode())
                out = Common::UrlEncode(out);
        }
    } else {
        out = std::string(value);
    }
    if (noAffixes)
        return out;
    const std::string prefix = Prefix(), suffix = Suffix();
    if (prefix.empty() && suffix.empty())
        return out;
    return prefix + out + suffix;
}

} // namespace wq
