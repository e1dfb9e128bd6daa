#pragma once
// VB's conversion functions over Variant, with VB's rules and error numbers.
//
// Common rules:
// - Null raises 94 (Invalid use of Null) wherever a value is needed; Empty is 0, "" or False.
// - Boolean True is -1 and False is 0 as a number.
// - Objects, arrays and byte arrays raise 13 (Type mismatch) where a number is needed.
// - Text is read and written in the C locale whatever the user's locale is: "." is the
//   decimal point and "," the thousands separator (en-US).
// - Conversions to whole numbers round half to even (2.5 -> 2, 3.5 -> 4, -2.5 -> -2);
//   a result outside the target's range raises 6 (Overflow).
//
// Numeric text (IsNumeric, and every conversion of a String to a number):
//   blanks (spaces, tabs) around it are ignored; then an optional "+" or "-"; digits, where a
//   "," may stand between any two digits before the decimal point (VB does not check the
//   grouping); an optional "." followed by digits (digits on at least one side of it); an
//   optional exponent "E" or "e", optional sign and digits. No currency symbol, no
//   parentheses, no hexadecimal. Anything else raises 13.
//
// Date text (IsDate, CDate of a String), after trimming blanks, one of:
//   yyyy-mm-dd[ time]      2024-03-05, 2024-3-5 14:30
//   m/d/yyyy[ time]        3/5/2024, 03/05/2024 2:30:15 PM
//   d mmm yyyy[ time]      5 Mar 2024, 5 march 2024 (English month names or their first three
//                          letters, any case)
//   time                   a time alone is that time on day 0 (1899-12-30), as CStr writes it
// where time is h:nn or h:nn:ss (hour 0-23; minutes and seconds may have one digit, as in
// "0:0:0"), optionally followed by AM or PM (then hour 1-12;
// 12 AM is midnight). Years have four digits, 100 to 9999; the day must exist in its month.
// Not accepted: ISO 8601 "T" forms, RFC 822 with a weekday, two-digit years, time zones.
//
// CStr's forms:
//   Double   15 significant digits; "E+nn"/"E-nn" from 1E+15 up and below 0.0001, and where
//            the plain form would need more than 15 digits after the point (1/300 is
//            3.33333333333333E-03). No trailing zeros; -0 is "0". Single likewise with 7.
//   Currency no trailing zeros: "12.345", "5", "-0.1".
//   Date     "yyyy-mm-dd hh:nn:ss"; "yyyy-mm-dd" when the time is midnight; "hh:nn:ss" when the
//            date part is 0 (1899-12-30). Seconds are rounded. CDate reads every form back.
//   Boolean  "True" / "False".   Decimal: its text.   Bytes: the bytes as UTF-8 text.

#include "platform/automation/Currency.h"
#include "platform/automation/Date.h"
#include "platform/automation/Decimal.h"
#include "platform/automation/Variant.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wq::platform {

std::int32_t CLng(const Variant& v);
std::int16_t CInt(const Variant& v);
std::int64_t CLngLng(const Variant& v);
double CDbl(const Variant& v);
float CSng(const Variant& v);
Currency CCur(const Variant& v);
// Non-zero is True; text "True"/"False" in any case, or numeric text.
bool CBool(const Variant& v);
std::string CStr(const Variant& v);
// Exact where the source is exact (integers, Currency, Decimal, numeric text); a Double or
// Single is taken at its CStr digits (15 or 7 significant). The result is canonical: no
// exponent, no leading zeros, no trailing zeros after the point, "0" for zero.
Decimal CDec(const Variant& v);
// A number is taken as an OLE date (raises 6 outside 100-01-01 .. 9999-12-31); text must be
// one of the date forms above (else 13).
Date CDate(const Variant& v);

// True for Empty, Boolean, the numeric kinds and numeric text; False for "", Null, dates,
// other text, objects and arrays.
bool IsNumeric(const Variant& v);
// True for a Date and for text in one of the date forms above.
bool IsDate(const Variant& v);

// Text helpers behind the conversions, for callers that hold text rather than a Variant.
std::string DoubleToText(double value);
std::string SingleToText(float value);
std::string DateToText(Date value);
std::optional<Date> DateFromText(std::string_view text);
// Numeric text to a Double: nullopt when the text is not numeric; raises 6 past the range.
std::optional<double> ParseNumber(std::string_view text);

// Currency text: numeric text rounded half to even to four places (13 when not numeric,
// 6 out of range), and the CStr form.
Currency CurrencyFromText(std::string_view text);
std::string CurrencyToText(Currency value);

// Decimal text from numeric text, canonical as CDec gives it (13 when not numeric).
Decimal DecimalFromText(std::string_view text);
Currency DecimalToCurrency(const Decimal& value); // exact up to four places, else half to even; 6 out of range
Decimal DecimalFromCurrency(Currency value);      // exact
double DecimalToDouble(const Decimal& value);

// VB's loose comparison, for sorting and filtering: <0, 0 or >0.
// - Numbers of any kind (and Boolean) compare by value; integers, Currency and Decimal exactly.
// - Strings compare by code point (binary) or case-insensitively when textCompare is set.
// - A Date compares with a Date chronologically and with a number as its OLE value.
// - A number and a String: numerically when the text is numeric, else the number is smaller.
//   A Date and a String: as dates when the text is a date, else the Date is smaller.
// - Empty is 0 against a number or Date, "" against a String, and equal to Empty.
// - Null equals Null and is smaller than everything else (it sorts first).
// - Byte arrays compare bytewise with byte arrays. Objects, arrays and other mixes raise 13.
int CompareVariants(const Variant& a, const Variant& b, bool textCompare = false);

} // namespace wq::platform
