// FormTemplateField.FormatValue: one raw value of the column, as the record set gives it in text form, as
// the record document shows it (through FieldValueFormat, which reads the column once for many values).

#include "core/queries/FormTemplateField.h"

#include "core/common/Common.h"
#include "core/common/Utilities.h"
#include "core/queries/FieldValueFormat.h"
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
    return FieldValueFormat(*this).Format(page, value, noAffixes);
}

FieldValueFormat::FieldValueFormat(FormTemplateField& column) : column_(&column) {
    column.Load();
    const std::string type = column.FormDataType();
    // The format string as a number: only the number kinds read it.
    auto format = [&column] { return Common::ToLong(platform::Variant(column.FormatString()), 0); };
    if (type == "timespan") {
        kind_ = Kind::Timespan;
    } else if (type == "date" || type == "created" || type == "updated") {
        kind_ = Kind::Date;
        // A column without a date format shows the date in the default form rather than nothing.
        std::string dateFormat = column.FormatString();
        dateFormat_.emplace(dateFormat.empty() ? std::string_view("d lm yyyy") : std::string_view(dateFormat));
    } else if (type == "boolean") {
        kind_ = Kind::Boolean;
    } else if (type == "float" && column.SubType() == kFileSizeSubType) {
        kind_ = Kind::FileSize;
        decimals_ = std::clamp(format(), 0L, 15L);
    } else if (type == "float" || type == "integer" || type == "currency") {
        kind_ = type == "float" ? Kind::Float : type == "currency" ? Kind::Currency : Kind::Integer;
        if (kind_ == Kind::Integer && column.DataFeedDataType() == kCountryIdDataType)
            kind_ = Kind::CountryId;
        else
            numericFormat_ = NumericFormat(format());
    } else if (type == "text") {
        kind_ = Kind::Text;
    } else if (type == "dhtml" || type == "email" || type == "memo") {
        kind_ = Kind::OtherText;
    }
    prefix_ = column.Prefix();
    suffix_ = column.Suffix();
}

std::string FieldValueFormat::WithAffixes(std::string out, bool noAffixes) const {
    if (noAffixes || (prefix_.empty() && suffix_.empty()))
        return out;
    out.insert(0, prefix_);
    out += suffix_;
    return out;
}

std::string FieldValueFormat::FormatDate(QueryOutputPage& page, const platform::DateParts& secondParts,
                                         bool noAffixes) const {
    // The page's names are read only by a format that writes them, and only the kinds it writes.
    page.LoadCalendarNames(dateFormat_->Names());
    std::string out;
    dateFormat_->Append(out, secondParts, page.MonthNames(), page.DayNames());
    return WithAffixes(std::move(out), noAffixes);
}

std::string FieldValueFormat::Format(QueryOutputPage& page, std::string_view value, bool noAffixes) const {
    std::string out;
    switch (kind_) {
    case Kind::Timespan:
        out = Common::FormatPeriod(value);
        break;
    case Kind::Date:
        return FormatDate(page, Common::SecondParts(Common::DateOfText(value)), noAffixes);
    case Kind::Boolean:
        out = platform::CBool(platform::Variant(std::string(value))) ? "Yes" : "No";
        break;
    case Kind::FileSize: {
        // A file size rounded to the format string's number of decimals (none without one), in the US form: the
        // number formatter cuts off further decimals, so the rounding comes first.
        const Utilities utilities;
        const double scale = std::pow(10.0, static_cast<double>(decimals_));
        const double size = utilities.GetDblFromUsStr(Number(utilities, value));
        out = utilities.FormatDouble(std::round(size * scale) / scale, decimals_, NumericFormatUs);
        break;
    }
    case Kind::Float:
    case Kind::Integer:
    case Kind::Currency: {
        const Utilities utilities;
        const long dps = kind_ == Kind::Float ? -1 : kind_ == Kind::Integer ? 0 : 2;
        out = utilities.FormatUsNumericStr(Number(utilities, value), dps, numericFormat_);
        break;
    }
    case Kind::Text:
    case Kind::OtherText:
        out = std::string(value);
        if (auto regEx = column_->RegEx())
            out = regEx->Apply(out);
        if (kind_ == Kind::Text) {
            const std::string replacement = column_->CharReplacement();
            if (!replacement.empty())
                out = column_->Utility()->DirectURLs()->CleanDirectUrl(out, replacement, column_->ReplaceDotAndQ());
            if (column_->UrlEncode())
                out = Common::UrlEncode(out);
        }
        break;
    case Kind::CountryId:
    case Kind::Other:
        out = std::string(value);
        break;
    }
    return WithAffixes(std::move(out), noAffixes);
}

} // namespace wq
