#pragma once
// Invariant numbers, dates, text and HTML helpers and the SQL condition builders of a visit.
// One object per visit; the visit configures it with its service locator and shuts it down.
// Only GetDateFromRequest needs the visit (for the request); every other member keeps no state.

#include "core/common/Manager.h"
#include "platform/automation/Collection.h"
#include "platform/automation/Currency.h"
#include "platform/automation/Date.h"
#include "platform/automation/Variant.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wq::platform {
class Field;
class Recordset;
} // namespace wq::platform

namespace wq {

// Display formats of numbers: decimal mark and thousands separator.
enum NumericFormatTypeEnum : long {
    NumericFormatUs = 0,        // 1,234.5
    NumericFormatDutch = 1,     // 1.234,5
    NumericFormatUsNoKs = 2,    // 1234.5
    NumericFormatDutchNoKs = 3, // 1234,5
};

enum DateFormatTypeEnum : long { DateFormatTypeIso8601 = 0 };

// The kind of a value compared in a query condition.
enum DataFeedPrimitiveType : long {
    DataFeedUnknownPrimitive = 0,
    DataFeedLongPrimitive = 1,
    DataFeedStringPrimitive = 2,
    DataFeedDatePrimitive = 3,
    DataFeedCurrencyPrimitive = 4,
    DataFeedBooleanPrimitive = 5,
    DataFeedDoublePrimitive = 6,
    DataFeedSingleRecordLinkPrimitive = 7,
    DataFeedMultiRecordLinkPrimitive = 8,
};

// The two texts of a date range read from a search form (either may be "": no bound).
struct DateRangeTexts {
    std::string fromText;
    std::string toText;
};

class Utilities : public Manager {
public:
    // ---- Numbers and currency -------------------------------------------------------------
    // Invariant text ("-1234.5": "-", digits, "." and digits, no separators) in, display text out.
    // dps: -1 keeps every decimal, n >= 1 gives exactly n (truncated), anything else none.
    std::string FormatNumeric(std::string_view value, long dps, NumericFormatTypeEnum formatType) const;
    // As FormatNumeric, for invariant text that may carry "," thousands separators.
    std::string FormatUsNumericStr(std::string_view value, long dps, NumericFormatTypeEnum formatType) const;
    std::string FormatDouble(double value, long dps, NumericFormatTypeEnum formatType) const;
    std::string FormatLong(long value, NumericFormatTypeEnum formatType) const;
    // Always two decimals, truncated.
    std::string FormatCurrency(platform::Currency value, NumericFormatTypeEnum formatType) const;
    std::string GetUsDblStr(double value) const;
    std::string GetUsCurrStr(platform::Currency value) const;
    // Invariant text to a number: "," removed; text that is no invariant number gives 0.
    double GetDblFromUsStr(std::string_view usDblStr) const;
    platform::Currency GetCurrFromUsStr(std::string_view usCurrStr) const;
    // The Long value of the text, or the default when the text is no Long.
    long IntegerValue(std::string_view value, long defaultValue = 0) const;
    // A field's value as invariant text, by the field's type ("" for Null).
    std::string GetUnformattedRsFieldStr(const platform::Field& field) const;
    // A byte count for display, decimal units: "999KB", "1.99MB", "2.50GB"; "" for -1 or less.
    std::string FormatDoubleRounded(double value, NumericFormatTypeEnum formatType) const;
    bool IsLongStr(std::string_view value) const;
    // Whether GetDblFromUsStr reads the text as a number (at least one digit, no other signs).
    bool IsUsDblStr(std::string_view value) const;
    bool IsBoolStr(std::string_view value) const;
    bool IsCurrencyStr(std::string_view value) const;

    // ---- Dates and times ------------------------------------------------------------------
    // "yyyy-mm-dd hh:nn:ss" (year unpadded).
    std::string GetIsoDateTime(platform::Date dateTime) const;
    // The same text of a date's parts as Common::SecondParts gives them.
    std::string GetIsoDateTime(const platform::DateParts& secondParts) const;
    // "yyyy-mm-dd", or with the time "yyyy-mm-ddThh:nn:ss[.fff]Z" (milliseconds when ms >= 0).
    // The date is written as given: no time-zone conversion.
    std::string GetIso8601DateTime(platform::Date dateTime, bool addTime = false, long milliSeconds = -1) const;
    // The current UTC time to the second.
    platform::Date GetSystemNow() const;
    // The current UTC time as "yyyy-mm-ddThh:nn:ss.fffZ".
    std::string GetUTCSystemNow() const;
    // Milliseconds since UTC midnight.
    long GetMilliSeconds() const;
    std::string FormatSystemTime(long flag = 0) const;
    // The last `width` characters of `width` zeros followed by the number.
    std::string ZeroPad(std::int16_t number, long width) const;
    // A date-time received from outside (feeds, mail headers, lookups): the platform's date
    // forms, ISO 8601 with an optional offset, RFC 822 with an optional zone; results with an
    // offset or zone are UTC. Unreadable text gives the unset date 1000-01-01 00:00:00.
    platform::Date ParseDateTime(std::string_view text) const;
    // The unset date.
    static platform::Date NotSetDate();
    // Reads <name>_Year_ID, _Month_ID, _Day_ID, _Hour_ID, _Minute_ID of both names from the
    // request and gives the start and end texts of the range (swapped when both sides are set and
    // from is after to; a side without year, month and day gives "").
    DateRangeTexts GetDateFromRequest(std::string_view fromName, std::string_view toName) const;

    // ---- Hashes, e-mail, text, HTML, XML, lists -------------------------------------------
    // True for one whole e-mail address (no control characters, a dot after the at sign).
    bool ValidateEmail(std::string_view email) const;
    // Lower-case hex digests of the text's UTF-8 bytes; "" when hashing fails.
    std::string GetMd5Hash(std::string_view arg) const;
    std::string GetSha1Hash(std::string_view arg) const;
    std::string GetSha256Hash(std::string_view arg) const;
    // Percent-encodes every UTF-8 byte outside the unreserved set of RFC 3986 (A-Z a-z 0-9 - _ . ~).
    std::string PercentEncode(std::string_view text) const;
    // Removes the C0 control characters other than NUL, TAB, LF and CR.
    std::string StripControlChars(std::string_view text) const;
    // Whether the text holds a character StripControlChars removes.
    static bool HasControlChars(std::string_view text);
    // The field's text padded with spaces or cut to the length in the field <name>len (when > 0).
    std::string GetFixedLenFieldStr(platform::Recordset& rs, std::string_view fieldName) const;
    // The same with both fields at hand (for a reader that walks many rows).
    std::string GetFixedLenFieldStr(const platform::Field& field, const platform::Field& lengthField) const;
    // Characters to named HTML entities, LF to "<br />".
    std::string TextToHtml(std::string_view text) const;
    // HTML to plain text: line breaks of br, tr, div and p kept as CR LF, tags dropped, entities
    // read back, runs of spaces made one.
    std::string HtmlToText(std::string_view text) const;
    // The text of the first node the XPath selects; "" when none.
    template <class Node> std::string GetNodeText(const Node& node, std::string_view xpath) const {
        auto found = node.selectSingleNode(xpath);
        return found ? found->text() : std::string();
    }
    // A new element with the text, appended to the parent.
    template <class Document, class NodePtr>
    NodePtr AddTextElement(Document& doc, const NodePtr& parent, std::string_view name, std::string_view text) const {
        NodePtr element = doc.createElement(name);
        parent->appendChild(element);
        element->text(text);
        return element;
    }
    // The whole-number values of every <name>=<value> parameter of the query text, as a comma list.
    std::string GetRegExpSubMatch(std::string_view query, std::string_view name) const;
    bool IsInCommaList(std::string_view list, long n) const;
    // The smallest / largest whole number of a comma list (items that are no number never win).
    long SplitToLongArray(std::string_view list) const;
    long SplitToLongArray2(std::string_view list) const;
    // A new collection of the same items, stably ordered by their Sequence() (Item is the item class).
    template <class Item> platform::Collection SplitToSequencedStrings(const platform::Collection& items) const;
    // The comma list of whole numbers sorted ascending (duplicates kept); "" for "".
    std::string SortIntList(std::string_view intList) const;
    std::vector<std::int32_t> ToLongArray(const platform::VariantArray& values) const;
    std::vector<std::string> ToStringArray(const platform::VariantArray& values) const;

    // ---- SQL conditions -------------------------------------------------------------------
    // The date-part codes a condition compares: 0 whole value, 1..6 YEAR..SECOND.
    std::vector<long> GetDatePartList(DataFeedPrimitiveType kind, std::string_view mask) const;
    // The SQL literal of one value; texts always quoted and escaped.
    std::string FormatSqlConditionValue(DataFeedPrimitiveType kind, long part, const platform::Variant& value) const;
    // A condition on one field for a list of values (an array; for Long kind its first element
    // is a comma list). The operator must be one of =, <>, <, <=, >, >=, LIKE, NOT LIKE, REGEXP
    // (else error 5). "" when there are no values.
    std::string BuildSqlCondition(std::string_view fieldExpr, DataFeedPrimitiveType kind, std::string_view op,
                                  const platform::Variant& values, std::string_view mask) const;
    // Link conditions for items "<target form id>:<record id list>" (kind 7 single, 8 multi link).
    std::string CombineConditions(DataFeedPrimitiveType kind, std::string_view alias, long fieldId, std::string_view op,
                                  const std::vector<std::string>& items, bool allOf = false) const;
    std::string BuildSingleLinkCondition(std::string_view alias, long fieldId, long targetFormId, std::string_view op,
                                         std::string_view ids) const;
    // With allOf every id must be met (one EXISTS term each; the strictest bound for <, <=, >, >=),
    // else any of them.
    std::string BuildMultiLinkCondition(std::string_view alias, long fieldId, long targetFormId, std::string_view op,
                                        std::string_view ids, bool allOf = false) const;
};

template <class Item> platform::Collection Utilities::SplitToSequencedStrings(const platform::Collection& items) const {
    // Stable insertion: each item goes before the first of the trailing run of larger sequences.
    auto sequenceOf = [](const platform::Variant& item) -> long {
        auto object = item.ObjectAs<Item>();
        if (!object)
            throw Error(ErrorNumber::TypeMismatch, "Utilities", "Type mismatch");
        return object->Sequence();
    };
    std::vector<platform::Variant> sorted;
    for (const platform::Variant& item : items) {
        const long sequence = sequenceOf(item);
        std::size_t position = sorted.size();
        while (position > 0 && sequence < sequenceOf(sorted[position - 1]))
            --position;
        sorted.insert(sorted.begin() + static_cast<std::ptrdiff_t>(position), item);
    }
    platform::Collection result;
    for (auto& item : sorted)
        result.Add(std::move(item));
    return result;
}

} // namespace wq
