// Criteria of form records (field type, operator, value): which make sense for a type, their values as SQL for the
// record finder, the same test in memory for the events, and relative dates. The field types fall into groups,
// and every rule goes by the group, so that the SQL search and the in-memory test agree.
#include "core/forms/wqForms.h"

#include "core/common/Common.h"
#include "core/common/Patterns.h"
#include "core/forms/FormsSql.h"
#include "core/users/User.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"

#include <cmath>
#include <optional>

namespace wq {

namespace {

// Decides by field type how a criterion is checked, written as SQL and tested in memory. The three
// public entry points, IsValidCriteria, GetCriteriaValueSql and ValueMatchesCriteria, each map the
// type to a group first and then switch on it. They share the small readers that turn text into a
// number, a date or a link value, or report that it is none. Relative dates become date-time text
// in ExpandRelativeDate and then pass through the same date reader as absolute ones. The only
// state kept between calls is the compiled patterns, one per thread.
constexpr std::string_view kClassName = "wqForms";
constexpr std::string_view kLinkValuePattern = "^(\\d+)_(\\d+)$";
constexpr std::string_view kRelativeDatePattern =
    "^Now( (Plus|Minus) (\\d+) (Seconds|Minutes|Hours|Days|Months|Years))?$";

// Other is the group of an unknown type: no criterion is valid for it, it has no SQL value and it
// matches nothing. A new group needs a case in all three switches below.
enum class Group { Numeric, Boolean, Text, Date, Link, Option, User, Other };

// The lookup is case-sensitive. A type with a comma is turned away first because it could match
// across two entries: "created,updated" would otherwise be found as if it were one type.
Group GroupOf(std::string_view type) {
    struct Entry {
        std::string_view types;
        Group group;
    };
    static constexpr Entry kGroups[] = {
        {",integer,recordid,float,currency,", Group::Numeric},
        {",boolean,", Group::Boolean},
        {",dhtml,viewhash,edithash,text,memo,email,creationreferer,creationip,creationserverip,image,file,"
         "creationpagereferer,",
         Group::Text},
        {",created,updated,date,", Group::Date},
        {",formlink,multiformlink,productfamily,", Group::Link},
        {",radiooption,ddloption,", Group::Option},
        {",username,updatedby,", Group::User},
    };
    if (type.empty() || type.find(',') != std::string_view::npos) {
        return Group::Other;
    }
    // The commas on both sides make the search match whole names: ",date," is not found inside
    // ",updated,", though "date" alone would be.
    const std::string key = "," + std::string(type) + ",";
    for (const Entry& entry : kGroups) {
        if (entry.types.find(key) != std::string_view::npos) {
            return entry.group;
        }
    }
    return Group::Other;
}

bool IsComparison(std::string_view op) {
    for (const std::string_view known : {"<", "<=", "=", ">=", ">", "<>"}) {
        if (op == known) {
            return true;
        }
    }
    return false;
}

bool IsEqualityOp(std::string_view op) {
    return op == "=" || op == "<>";
}

// The value as a number when the automation layer reads it as one (nothing past the range of a Double).
std::optional<double> NumberOf(std::string_view text) {
    // The parser reports unreadable text by raising an Error; here that becomes an empty optional,
    // so callers can test a value without handling errors.
    try {
        return platform::ParseNumber(text);
    } catch (const Error&) {
        return std::nullopt;
    }
}

std::optional<platform::Date> DateOf(std::string_view text) {
    try {
        return platform::DateFromText(text);
    } catch (const Error&) {
        return std::nullopt;
    }
}

// A criteria date: a date, else a relative date that expands.
std::optional<platform::Date> CriteriaDateOf(std::string_view text) {
    // Absolute dates are tried first. An expansion that fails comes back as empty text, and a
    // successful one is parsed again, so both kinds end as the same Date type.
    if (auto date = DateOf(text)) {
        return date;
    }
    const std::string expanded = wqForms::ExpandRelativeDate(text);
    return expanded.empty() ? std::nullopt : DateOf(expanded);
}

bool IsLinkValue(std::string_view value) {
    // One compiled pattern per thread saves compiling it for each value and keeps threads from
    // sharing the object. "12_345" passes; "12" and "12_" do not.
    thread_local const platform::RegExp link = patterns::MakeRegExp(kLinkValuePattern);
    return link.Test(value);
}

bool IsBooleanValue(std::string_view value) {
    const auto number = NumberOf(value);
    // Both bounds are exclusive: 0 and 1 pass, -1 and 2 do not, although -1 is what
    // GetCriteriaValueSql writes for true.
    return number && *number > -1 && *number < 2;
}

// The comparison of two ordered values by a comparison operator.
template <class T> bool Compare(const T& a, std::string_view op, const T& b) {
    if (op == "<") {
        return a < b;
    }
    if (op == "<=") {
        return a <= b;
    }
    if (op == "=") {
        return a == b;
    }
    if (op == ">=") {
        return a >= b;
    }
    if (op == ">") {
        return a > b;
    }
    // An operator that is none of the six ends here and gives false.
    return op == "<>" && a != b;
}

// "=" and "<>" over exact texts; false for every other operator.
bool TextEquality(std::string_view a, std::string_view op, std::string_view b) {
    // Comparing the two truth values covers both operators: for "<>" with "5" and "7" both sides
    // are false, so the result is true.
    return IsEqualityOp(op) && (op == "=") == (a == b);
}

// Multi-form links: whether an item of the comma-separated list (blanks around items dropped, the form-id prefix
// too when the criterion is a bare record id) is the criterion.
bool ListHasItem(std::string_view list, std::string_view criteria) {
    // With the list "3_7, 3_9" the criterion "9" is compared with "7" and "9" and found, while a
    // criterion that is no number, such as "3_9", is compared with the whole items.
    const bool recordIdOnly = NumberOf(criteria).has_value();
    thread_local const platform::RegExp prefix = patterns::MakeRegExp("^\\d+_");
    for (const std::string& part : platform::Split(list, ",")) {
        std::string item = platform::Trim(part);
        if (recordIdOnly) {
            item = prefix.Replace(item, "");
        }
        if (item == criteria) {
            return true;
        }
    }
    return false;
}

} // namespace

// Each call builds a new object, so a caller never holds the one IsLinkValue uses; the pattern
// text is the same.
std::shared_ptr<platform::RegExp> wqForms::GetLinkValueRegExp() {
    return std::make_shared<platform::RegExp>(patterns::MakeRegExp(kLinkValuePattern));
}

std::shared_ptr<platform::RegExp> wqForms::GetRelativeDateRegExp() {
    return std::make_shared<platform::RegExp>(patterns::MakeRegExp(kRelativeDatePattern));
}

// Returns SQL date-time text, or empty text when the value is no relative date or the result is
// out of range. "Now Minus 3 Days" splits into "Minus", "3" and "Days" and becomes DateAdd("d",
// -3, now).
std::string wqForms::ExpandRelativeDate(std::string_view value) {
    thread_local const platform::RegExp relative = patterns::MakeRegExp(kRelativeDatePattern);
    const auto matches = relative.Execute(value);
    if (matches.Count() == 0) {
        return {};
    }
    const platform::Match& match = matches.Item(0);
    const platform::Date now = platform::Now();
    if (platform::CStr(match.SubMatches(0)).empty()) { // "Now" alone
        return Common::SqlDateTime(platform::Variant(now));
    }
    const std::string digits = platform::CStr(match.SubMatches(2));
    const auto amount = NumberOf(digits);
    // The largest signed 32-bit number is the last amount taken; 2147483648 gives empty text
    // before any date arithmetic.
    if (!amount || *amount > 2147483647.0) {
        return {};
    }
    const std::string unit = platform::CStr(match.SubMatches(3));
    // The pattern admits just six units, so the last arm can only mean Years. A unit added to the
    // pattern without an arm here would be counted in years. Minutes are "n" because "m" is taken
    // by months.
    const std::string_view interval = unit == "Seconds"   ? "s"
                                      : unit == "Minutes" ? "n"
                                      : unit == "Hours"   ? "h"
                                      : unit == "Days"    ? "d"
                                      : unit == "Months"  ? "m"
                                                          : "yyyy";
    const double signedAmount = platform::CStr(match.SubMatches(1)) == "Minus" ? -*amount : *amount;
    try {
        const platform::Date result = platform::DateAdd(interval, signedAmount, now);
        const int year = platform::Year(result);
        // Only four-digit years are returned. Evaluated in 2024, "Now Minus 1500 Years" lands in
        // 524 and gives empty text.
        if (year < 1000 || year > 9999) {
            return {};
        }
        return Common::SqlDateTime(platform::Variant(result));
    } catch (const Error&) {
        return {}; // beyond the dates the automation layer holds
    }
}

// Answers without raising. Operators must be spelled exactly, with no blanks around them.
bool wqForms::IsValidCriteria(std::string_view fieldType, std::string_view op, std::string_view value) {
    switch (GroupOf(fieldType)) {
    case Group::Numeric:
        // The optional is tested for holding a number, not for the number itself, so "0" is a
        // valid value.
        return IsComparison(op) && NumberOf(value);
    case Group::Boolean:
        return op == "=" && IsBooleanValue(value);
    case Group::Text:
        // Any text is a valid value here, the empty one included, so only the operator is checked.
        return op == "LIKE" || IsEqualityOp(op);
    case Group::Date:
        return IsComparison(op) && CriteriaDateOf(value);
    case Group::Link:
        return IsEqualityOp(op) && IsLinkValue(value);
    case Group::Option:
        return IsEqualityOp(op) && !value.empty() && NumberOf(value);
    case Group::User:
        // These two operators take their user from the session, so a value given with them makes
        // the criterion invalid.
        if (op == "CURRENTUSER" || op == "NOTCURRENTUSER") {
            return value.empty();
        }
        return IsEqualityOp(op) && NumberOf(value);
    case Group::Other:
        break;
    }
    return false;
}

// Returns the literal with its quotes where the group needs them. The operator is not known here,
// so pairing it with the value is left to IsValidCriteria.
std::string wqForms::GetCriteriaValueSql(std::string_view fieldType, std::string_view value) {
    const auto refuse = [&]() {
        forms::RaiseInvalid(kClassName, "\"" + std::string(value) + "\" is no criteria value of a field of type \"" +
                                            std::string(fieldType) + "\".");
    };
    switch (GroupOf(fieldType)) {
    case Group::Numeric:
    case Group::Option:
    case Group::User:
        // Only the digits, sign, point and exponent of the number's own text reach SQL.
        if (const auto number = NumberOf(value)) {
            return platform::DoubleToText(*number);
        }
        break;
    case Group::Boolean:
        if (IsBooleanValue(value)) {
            // True is written as -1, so the criterion "1" becomes "-1" and "0" stays "0".
            return *NumberOf(value) != 0 ? "-1" : "0";
        }
        break;
    case Group::Text:
        // No wildcards are added, so for LIKE the literal holds just the escaped text.
        return "'" + Common::SqlEscape(platform::Variant(value)) + "'";
    case Group::Date:
        if (const auto date = CriteriaDateOf(value)) {
            // The text is rebuilt from the parsed date, so a relative date becomes the fixed
            // moment computed during this call.
            return "'" + Common::SqlDateTime(platform::Variant(*date)) + "'";
        }
        break;
    case Group::Link:
        if (IsLinkValue(value)) {
            return fieldType == "formlink" ? std::string(value) : "NULL";
        }
        break;
    case Group::Other:
        break;
    }
    // Every case that could not read its value breaks out of the switch to this point.
    refuse();
    return {};
}

// A value that cannot be read for its group gives false instead of an error, so an event's
// condition simply does not hold.
bool wqForms::ValueMatchesCriteria(std::string_view fieldType, std::string_view recordValue, std::string_view op,
                                   std::string_view criteriaValue) {
    switch (GroupOf(fieldType)) {
    case Group::Numeric: {
        // Equality goes by the exact text; only the ordering operators below read numbers.
        if (IsEqualityOp(op)) {
            return TextEquality(recordValue, op, criteriaValue);
        }
        // Rounding comes before comparing: a record value of 2.5 becomes 2, so it is not > 2 but
        // is >= 2.
        const auto v = NumberOf(recordValue);
        const auto c = NumberOf(criteriaValue);
        // Whole numbers rounded half to even, compared as doubles: money beyond 32 bits compares as well.
        return IsComparison(op) && v && c && Compare(std::nearbyint(*v), op, std::nearbyint(*c));
    }
    case Group::Boolean:
        try {
            // The operator is not read, since "=" is the only one IsValidCriteria accepts for this
            // group. A record value that CBool cannot convert matches neither true nor false.
            return platform::CBool(platform::Variant(recordValue)) == (criteriaValue == "1");
        } catch (const Error&) {
            return false;
        }
    case Group::Text:
        if (op == "LIKE") {
            // A plain case-sensitive substring search; an empty criterion is found in every text.
            return recordValue.find(criteriaValue) != std::string_view::npos;
        }
        return TextEquality(recordValue, op, criteriaValue);
    case Group::Date: {
        // The record's own value must be an absolute date; only the criterion may be relative, and
        // it is expanded anew on each call.
        const auto v = DateOf(recordValue);
        const auto c = CriteriaDateOf(criteriaValue);
        return IsComparison(op) && v && c && Compare(*v, op, *c);
    }
    case Group::Option:
        return TextEquality(recordValue, op, criteriaValue);
    case Group::Link:
        if (fieldType == "formlink") {
            std::string v(recordValue);
            if (NumberOf(criteriaValue)) {
                // Drops everything up to the first underscore: in "12_345" it stands at 3, so the
                // text from position 4 is "345". Without an underscore InStr gives 0 and the whole
                // text stays.
                v = platform::Mid(v, platform::InStr(v, "_") + 1);
            }
            return TextEquality(v, op, criteriaValue);
        }
        if (!IsEqualityOp(op)) {
            return false;
        }
        // Zero asks for "no link": "=" holds for an empty list and "<>" for one with any content.
        if (criteriaValue == "0" || criteriaValue == "0_0") {
            return (op == "=") == recordValue.empty();
        }
        return (op == "=") == ListHasItem(recordValue, criteriaValue);
    case Group::User: {
        if (op == "CURRENTUSER" || op == "NOTCURRENTUSER") {
            // A record value that is no number matches neither operator, so NOTCURRENTUSER is not
            // simply the opposite of CURRENTUSER.
            const auto v = NumberOf(recordValue);
            if (!v) {
                return false;
            }
            // Without a utility or a user the id compared is 0.
            auto user = Utility() ? Utility()->CurrentUser() : nullptr;
            const double userId = user ? static_cast<double>(user->UserId()) : 0.0;
            return (op == "CURRENTUSER") == (std::nearbyint(*v) == userId);
        }
        return TextEquality(recordValue, op, criteriaValue);
    }
    case Group::Other:
        break;
    }
    return false;
}

} // namespace wq
