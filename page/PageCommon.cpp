/*
 * Converts values, escapes text for query strings, scripts and html, and formats dates, including
 * the html of a date input. Each escape fits one destination and cannot stand in for another:
 * JsEscape suits double-quoted script strings, RegExpEscape suits patterns and EncodeAddressText
 * suits addresses. The functions keep no changing state between calls, so they need no set order.
 * Date output and date input share one marker date that counts as not set, and the input builder
 * also registers its script and style files with the page it is given.
 */
#include "page/PageCommon.h"

#include "core/common/Common.h"
#include "core/common/Patterns.h"
#include "core/common/SettingValues.h"
#include "core/features/Feature.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"
#include "platform/regexp/MatchCollection.h"

#include <cmath>
#include <optional>

namespace wq::page::Common {

double RoundDown(double value) {
    // Rounds towards minus infinity, so -2.5 gives -3 and not -2.
    return std::floor(value);
}

long ToLong(const platform::Variant& value, long defaultValue) {
    // The full qualification is needed: inside this namespace a plain Common means
    // wq::page::Common, and the call would run into itself without end.
    return wq::Common::ToLong(value, defaultValue);
}

std::string RegExpEscape(std::string_view text) {
    return patterns::EscapeForPattern(text);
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
            // A CR LF pair is one line break: the extra step of i skips the LF, so the pair yields
            // a single \n and not two.
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
                out += "\\n";
            } else {
                out += "\\r";
            }
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '<' && i + 1 < text.size() && text[i + 1] == '/') {
            // Ends the script string and starts a second one joined by a plus; the slash itself is
            // copied in the next round. This splice works only between double quotes, so the
            // result must not be put into a single-quoted string.
            out += "<\"+\"";
        } else {
            out += c;
        }
    }
    return out;
}

bool SettingIsTrue(Feature& feature, std::string_view name) { return wq::SettingIsTrue(feature.GetSetting(name)); }

std::string JsQuoteEscape(std::string_view text) {
    return wq::Common::JsQuoteEscape(text);
}

std::string JsVar(std::string_view name, std::string_view value) {
    // Only the value is escaped. The name is written as it stands and has to be a valid script
    // identifier.
    return "var " + std::string(name) + " = \"" + JsEscape(value) + "\";";
}

std::string ValidIdList(std::string_view text) {
    // Built once, on the first call. "1,22,3" comes back unchanged, while "1,,2", "1, 2" and a
    // trailing comma give empty text. The size of the numbers is not checked.
    static const platform::RegExp kIdList = patterns::MakeRegExp("^\\d+(,\\d+)*$");
    return kIdList.Test(text) ? std::string(text) : std::string();
}

std::optional<std::string> QueryStringValues(std::string_view queryString, std::string_view key) {
    // The closing ampersand is only looked at, not consumed, because the next match needs it as
    // its start: "id=1&id=2" gives "1,2", and consuming it would lose the second value. A leading
    // question mark is not accepted before the key, so pass the query string without it.
    const platform::RegExp regExp = patterns::MakeRegExp("(?:^|&)" + RegExpEscape(key) + "=([^&]+)(?=&|$)", true);
    const platform::MatchCollection matches = regExp.Execute(queryString);
    if (matches.Count() == 0) {
        return std::nullopt;
    }
    std::string joined;
    for (long i = 0; i < matches.Count(); ++i) {
        joined += (i > 0 ? "," : "") + UrlDecode(platform::CStr(matches.Item(i).SubMatches(0)));
    }
    return joined;
}

std::string RemoveQueryParam(std::string_view queryString, std::string_view name) {
    // The value may be empty here, so "a=" is removed too, although QueryStringValues treats it as
    // no value.
    const std::string p = RegExpEscape(name) + "=[^&]*";
    const platform::RegExp regExp =
        patterns::MakeRegExp("(?:(?:(?:(?:\\?|^)" + p + "$|(\\?)" + p + "&)|^(?:" + p + "&)*)|&" + p + ")", true);
    // Group 1 holds the question mark when other parameters follow, and putting it back keeps the
    // string well formed: removing a from "?a=1&b=2" gives "?b=2". In "a=1&b=2" the group is empty
    // and "b=2" remains; "?a=1" alone becomes empty text.
    return regExp.Replace(queryString, "$1");
}

std::string EncodeAddressText(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Without the cast, bytes of 0x80 and above could be negative where char is signed; they
        // would pass the control test and index kHex below 0. With it, UTF-8 bytes are copied
        // unchanged.
        const auto byte = static_cast<unsigned char>(c);
        // The percent sign is not in the list, so text that is already encoded is not encoded
        // twice. A blank, 0x20, is split into its halves 2 and 0 and becomes "%20".
        if (byte <= 0x20 || byte == 0x7f || c == '"' || c == '#' || c == '<' || c == '>') {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0f];
        } else {
            out += c;
        }
    }
    return out;
}

std::string EscapeTagMarks(std::string_view html) {
    // Apply this once per text: the replacement contains a number sign itself, which a second pass
    // would replace again.
    return platform::Replace(html, "#", "&#35;");
}

long GetReplyId(std::string_view formId, std::string_view queryString) {
    const platform::RegExp regExp =
        patterns::MakeRegExp("(?:^|&)form_" + RegExpEscape(formId) + ".replyids=(\\d+)(?:&|$)", true);
    const platform::MatchCollection matches = regExp.Execute(queryString);
    // "form_12.replyids=34" gives 34 for form 12. Any match count other than one gives 0, as does
    // a number too large for ToLong.
    if (matches.Count() != 1) {
        return 0;
    }
    return ToLong(matches.Item(0).SubMatches(0), 0);
}

namespace {

// Indexed by month number minus 1. The first three letters also serve as the short names.
constexpr std::string_view kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
// Starts with Sunday, and is indexed by the weekday number minus 1.
constexpr std::string_view kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// The search resumes behind the inserted value, so a value that contains the token is not replaced
// again. The token must not be empty, or the loop would never end.
void ReplaceAll(std::string& text, std::string_view token, std::string_view value) {
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size())) {
        text.replace(at, token.size(), value);
    }
}

// Expects a number of 0 or more: 7 gives "07", 12 stays "12", and longer numbers are not cut.
std::string TwoDigits(int value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

bool IsNotSetDate(platform::Date date) {
    return date == platform::Date::FromParts(1000, 1, 1);
}

} // namespace

std::string FormatDate(platform::Date date, std::string_view format) {
    if (IsNotSetDate(date)) {
        return {};
    }
    std::string text(format.empty() ? std::string_view("d lm yyyy") : format);
    const int month = platform::Month(date);
    const int hour = platform::Hour(date);
    const std::string monthName(kMonths[month - 1]);
    // The order of these steps matters, because each one also scans what earlier ones inserted.
    // "M" comes before the month names, or "March" would turn into "3arch"; "yyyy" comes before
    // "yy", or 2011 would come out as "1111". With the default format, 6 December 2011 goes from
    // "6 lm yyyy" to "6 December yyyy" to "6 December 2011".
    ReplaceAll(text, "d", std::to_string(platform::Day(date)));
    ReplaceAll(text, "M", std::to_string(month));
    ReplaceAll(text, "lm", monthName);
    ReplaceAll(text, "sm", monthName.substr(0, 3));
    ReplaceAll(text, "yyyy", std::to_string(platform::Year(date)));
    ReplaceAll(text, "yy", TwoDigits(platform::Year(date) % 100));
    ReplaceAll(text, "hh", TwoDigits(hour));
    // Hour 0 and hour 12 both show as 12; hour 13 shows as 1.
    ReplaceAll(text, "mh", std::to_string(hour % 12 == 0 ? 12 : hour % 12));
    ReplaceAll(text, "mer", hour >= 12 ? "PM" : "AM");
    ReplaceAll(text, "mm", TwoDigits(platform::Minute(date)));
    ReplaceAll(text, "ss", TwoDigits(platform::Second(date)));
    return text;
}

platform::Date RelativeDate(const platform::Variant& value) {
    if (value.Type() == platform::VarType::Date) {
        return value.AsDate();
    }
    const auto matches =
        patterns::MakeRegExp("^Now( (Plus|Minus) (\\d+) (Days|Months|Years))?$").Execute(platform::CStr(value));
    // Group 0 is the whole optional tail. A plain "Now" matches with that group empty and, like
    // unreadable text, gives the current time of day as well as the date.
    if (matches.Count() == 0 || platform::CStr(matches.Item(0).SubMatches(0)).empty()) {
        return platform::Now();
    }
    const auto& match = matches.Item(0);
    const double count = platform::CDbl(match.SubMatches(2));
    const double signedCount = platform::CStr(match.SubMatches(1)) == "Minus" ? -count : count;
    const std::string unit = platform::CStr(match.SubMatches(3));
    // "Now Minus 3 Months" arrives here as count -3 with interval "m", counted from today without
    // a time of day.
    return platform::DateAdd(unit == "Days" ? "d" : unit == "Months" ? "m" : "yyyy", signedCount, platform::Today());
}

std::string FormatRfc822Date(platform::Date date, long gmtOffsetHours) {
    // The date is expected in GMT. It is shifted before any part is read, so weekday and day
    // follow the target zone: 6 Dec 2011 02:00 with offset -5 becomes "Mon, 5 Dec 2011 21:00:00
    // -0500".
    const platform::Date shifted = platform::DateAdd("h", static_cast<double>(gmtOffsetHours), date);
    // The sign is written separately, because TwoDigits cannot pad a negative number.
    const long absolute = gmtOffsetHours < 0 ? -gmtOffsetHours : gmtOffsetHours;
    return std::string(kDays[platform::Weekday(shifted) - 1]) + ", " + std::to_string(platform::Day(shifted)) + " " +
           std::string(kMonths[platform::Month(shifted) - 1].substr(0, 3)) + " " +
           std::to_string(platform::Year(shifted)) + " " + TwoDigits(platform::Hour(shifted)) + ":" +
           TwoDigits(platform::Minute(shifted)) + ":" + TwoDigits(platform::Second(shifted)) + " " +
           (gmtOffsetHours < 0 ? "-" : "+") + TwoDigits(static_cast<int>(absolute)) + "00";
}

double DoubleOrZero(const platform::Variant& value) {
    // The type must be exactly Double: a whole number or numeric text also gives 0 and is not
    // converted.
    return value.Type() == platform::VarType::Double ? platform::CDbl(value) : 0;
}

std::vector<std::string> ToStringArray(const platform::Variant& array) {
    std::vector<std::string> texts;
    if (array.IsArray()) {
        for (const platform::Variant& element : array.AsArray()) {
            texts.push_back(platform::CStr(element));
        }
    }
    return texts;
}

namespace {

// Adds the quotes but escapes nothing, so the text must not contain a double quote.
std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// A select of the numbers first..last, the shown one selected, each option's text given by `text`.
template <class Text>
std::string NumberSelect(const std::string& name, std::string_view className, bool required, int first, int last,
                         std::optional<int> shown, Text text) {
    std::string html = "<select name=" + Quoted(name) + " id=" + Quoted(name) + " class=" + Quoted(className) + ">";
    // This entry comes first, so a browser shows it when no number is selected. A required input
    // lacks it, and its first number shows instead.
    if (!required) {
        html += "<option value=\"-1\">";
    }
    for (int n = first; n <= last; ++n) {
        // An empty `shown` equals no number, so no option is marked.
        html += "<option value=" + Quoted(std::to_string(n)) + (shown == n ? " selected=\"selected\"" : "") + ">" +
                text(n) + "</option>";
    }
    return html + "</select>";
}

std::string TextBox(const std::string& name, std::string_view className, int size, const std::string& value) {
    const std::string length = Quoted(std::to_string(size));
    return "<input class=" + Quoted(className) + " type=\"text\" name=" + Quoted(name) + " id=" + Quoted(name) +
           " size=" + length + " maxlength=" + length + " value=" + Quoted(value) + " />";
}

// Folds a value that is no date and the marker date into one empty result, so the caller has a
// single case to test.
std::optional<platform::Date> SetDate(const platform::Variant& value) {
    if (value.Type() != platform::VarType::Date || IsNotSetDate(value.AsDate())) {
        return std::nullopt;
    }
    return value.AsDate();
}

} // namespace

std::string GetDateTimeInputHtml(WqClass& page, std::string_view name, bool required, const platform::Variant& value,
                                 const platform::Variant& defaultDate, std::string_view className, bool withTime) {
    const std::optional<platform::Date> fallback = SetDate(defaultDate);
    std::optional<platform::Date> shown = SetDate(value);
    // An optional input stays blank even when a default exists. A required one with neither date
    // has nothing selected, so the browser shows day 1 and the first month beside an empty year.
    if (!shown && required) {
        shown = fallback;
    }
    const std::string base(name);
    // Reads `shown` when called, so the fallback must be settled above.
    const auto part = [&](int (*of)(platform::Date)) { return shown ? std::optional<int>(of(*shown)) : std::nullopt; };
    const auto abbreviation = [](int month) { return std::string(kMonths[month - 1]).substr(0, 3); };
    // A hidden field is posted even when the visible fields are left blank, so the receiver can
    // tell a blank date from a form without this input.
    std::string html = "<input type=\"hidden\" name=" + Quoted(base + "_Present") + " value=\"1\" />";
    // The list runs to 31 whatever the month, so a post can name a day that the month does not
    // have.
    html += NumberSelect(base + "_Day_ID", className, required, 1, 31, part(platform::Day),
                         [](int day) { return std::to_string(day); });
    html += NumberSelect(base + "_Month_ID", className, required, 1, 12, part(platform::Month), abbreviation);
    html += TextBox(base + "_Year_ID", className, 4, shown ? std::to_string(platform::Year(*shown)) : "");
    if (withTime) {
        html += TextBox(base + "_Hour_ID", className, 2, shown ? TwoDigits(platform::Hour(*shown)) : "") + ":";
        html += TextBox(base + "_Minute_ID", className, 2, shown ? TwoDigits(platform::Minute(*shown)) : "");
    }
    // Taken from the default and not from the shown date, so the script receives it even when the
    // fields are blank or hold another date. Without a default it is empty text.
    const std::string defaultText = fallback ? std::to_string(platform::Day(*fallback)) + " " +
                                                   abbreviation(platform::Month(*fallback)) + " " +
                                                   std::to_string(platform::Year(*fallback))
                                             : std::string();
    html +=
        "<script type=\"text/javascript\">wqDateInput('" + base + "', '" + defaultText + "', '../v/images/');</script>";
    // These links go to the page object and not into the returned html, so the call has an effect
    // even if the caller drops the result.
    for (const char* file : {"../v/js/wqCalendar.js", "../v/js/Validation.js", "../v/css/wqEdit.css"}) {
        page.AddFileLink1(file);
    }
    return html;
}

} // namespace wq::page::Common
