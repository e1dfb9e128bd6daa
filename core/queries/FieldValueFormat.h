#pragma once
// What FormTemplateField::FormatValue reads of its column, read once: the values of a column formatted many times
// (the records of a page) take the column's type, formats and affixes from here instead of from the column each
// time. FormatValue is made of it, so both format alike; FormatDate takes a date value already at hand as its parts
// instead of its text. Read-only after construction; it reads the column again only for what FormatValue reads
// anew on each call (the stored regular expression, the friendly-URL cleaning).

#include "core/common/Common.h"
#include "core/common/Utilities.h"

#include <optional>
#include <string>
#include <string_view>

namespace wq {

class FormTemplateField;
class QueryOutputPage;

class FieldValueFormat {
public:
    // Loads the column and reads its type, format string and affixes.
    explicit FieldValueFormat(FormTemplateField& column);

    // FormatValue of the column: the value (as the record set gives it in text form) as the record document shows it.
    std::string Format(QueryOutputPage& page, std::string_view value, bool noAffixes) const;
    // The column's values are dates ("date", "created", "updated").
    bool IsDate() const noexcept { return kind_ == Kind::Date; }
    // Format of the ISO text of a date of the years 1000 to 9999 (Common::SecondParts of it), without that text.
    std::string FormatDate(QueryOutputPage& page, const platform::DateParts& secondParts, bool noAffixes) const;

private:
    enum class Kind { Timespan, Date, Boolean, FileSize, Float, Integer, CountryId, Currency, Text, OtherText, Other };
    std::string WithAffixes(std::string out, bool noAffixes) const;
    FormTemplateField* column_;
    Kind kind_ = Kind::Other;
    NumericFormatTypeEnum numericFormat_ = NumericFormatUs;
    long decimals_ = 0; // a file size's
    std::optional<Common::DateFormat> dateFormat_;
    std::string prefix_, suffix_;
};

} // namespace wq
