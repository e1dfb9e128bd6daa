#pragma once
// The page library's own helper functions: conversions and the texts of query strings and scripts. They live
// apart from the core's helper module (wq::Common): ToLong here never fails on a number out of range, and the
// script and pattern escapes exist only here.

#include "platform/automation/Date.h"
#include "platform/automation/Variant.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wq {
class Feature;
}

namespace wq::page {
class WqClass;
}

namespace wq::page::Common {

// The value as a 32-bit whole number (rounded half to even); `defaultValue` for an empty or non-numeric value and
// for a number outside -2147483648..2147483647, so an id of 30 digits is simply no id.
long ToLong(const platform::Variant& value, long defaultValue);

// Whether the feature's setting is a Boolean True: an empty setting, or one that is no Boolean, is not.
bool SettingIsTrue(Feature& feature, std::string_view name);

// The largest whole number not above the value (the whole part of a positive value).
double RoundDown(double value);

// The text as a regular expression that matches exactly that text: every character with a meaning in a pattern is
// preceded by a backslash. Keys and names that go into patterns pass through here.
std::string RegExpEscape(std::string_view text);

// The core's percent-decoding ("+" a blank, "%hh" a byte; the bytes read as UTF-8).
std::string UrlDecode(std::string_view text);

// The text made fit to stand between double quotes of a page's script: "\" doubled, the double quote as \",
// CR LF and a lone LF as "\n", a lone CR as "\r", and "</" as "<"+"/" so that no "</script>" closes the script.
std::string JsEscape(std::string_view text);
// The text made fit to stand between single (or double) quotes of a page's script: a backslash, a single and a
// double quote, CR, LF and "</" become \\, \', \", \r, \n and <\/. Addresses and names that go into script
// strings pass through here.
std::string JsQuoteEscape(std::string_view text);
// One line of script: var name = "escaped value";
std::string JsVar(std::string_view name, std::string_view value);

// The text when it is one or more unsigned whole numbers separated by single commas, else "".
std::string ValidIdList(std::string_view text);

// The query string without the parameter `name` wherever it stands (with or without a leading "?").
std::string RemoveQueryParam(std::string_view queryString, std::string_view name);
// Every value of the parameter `key` in a query string, URL-decoded and joined by ","; nullopt when it holds none
// (a parameter without a value is none).
std::optional<std::string> QueryStringValues(std::string_view queryString, std::string_view key);

// Text of the request's address (its query string, a path) as a browser sends it: the characters of the query
// percent-encode set (controls, the blank, '"', '#', '<', '>' and DEL) percent-encoded, everything else as it came.
// Its values decode to the same text, and no element or embed tag can come of it in a page.
std::string EncodeAddressText(std::string_view text);
// Html made of request text (an HTML-encoded request value) for a page whose html a tag scan still reads (a
// formatted text, the page's own tags at its end): every "#" written "&#35;", which a browser reads as "#", so that
// no embed tag ("<#Embed." or "&lt;#Embed.") comes of it.
std::string EscapeTagMarks(std::string_view html);

// The reply record id that the query string names for the form ("form_<id>.replyids=<n>" exactly once), else 0.
long GetReplyId(std::string_view formId, std::string_view queryString);

// The date by a format of plain tokens replaced in this order: "d" day, "M" month number, "lm" English month name,
// "sm" its first three letters, "yyyy", "yy", "hh" 24-hour, "mh" 12-hour, "mer" AM/PM, "mm" minutes, "ss"
// seconds. Every "d" of the format is the day, inside words too. The not-set date 1000-01-01 gives "";
// an empty format is "d lm yyyy".
std::string FormatDate(platform::Date date, std::string_view format);
// A date as it is; "Now Plus|Minus <n> Days|Months|Years" from today's midnight; anything else now.
platform::Date RelativeDate(const platform::Variant& value);
// "Tue, 6 Dec 2011 09:07:09 -0500": the date shifted by the whole hours of the offset, with that zone.
std::string FormatRfc822Date(platform::Date date, long gmtOffsetHours);
// The value when it is a double, else 0.
double DoubleOrZero(const platform::Variant& value);
// Every element of an array as text (none for a value that is no array).
std::vector<std::string> ToStringArray(const platform::Variant& array);

// A date input of selects and text boxes whose post gives, for the name N, the fields N_Present, N_Day_ID,
// N_Month_ID, N_Year_ID (and with `withTime` N_Hour_ID, N_Minute_ID). It shows `value` when that is a set date,
// else `defaultDate` when the input is required, else nothing; an input that is not required can be left empty
// (day -1). The page links the calendar's script and style.
std::string GetDateTimeInputHtml(WqClass& page, std::string_view name, bool required, const platform::Variant& value,
                                 const platform::Variant& defaultDate, std::string_view className, bool withTime);

} // namespace wq::page::Common
