#pragma once
// The encodings of the ASP server object and the parsing of query strings and urlencoded form
// bodies: concrete code that the HTTP host and the fake context share.

#include "platform/asp/RequestCollection.h"

#include <string>
#include <string_view>

namespace wq::platform::asp {

// Server.URLEncode: ASCII letters and digits stay, a space becomes "+", every other byte of
// the UTF-8 text becomes "%" and two upper-case hexadecimal digits.
std::string URLEncode(std::string_view text);

// Server.HTMLEncode: "&", "<", ">" and the double quote become "&amp;", "&lt;", "&gt;" and
// "&quot;"; every character from U+00A0 up becomes "&#n;" with n its decimal code point; all
// else, spaces included, stays. A byte that is not part of valid UTF-8 becomes "&#65533;".
std::string HTMLEncode(std::string_view text);

// Percent-decoding as browsers encode forms: "+" is a space, "%" and two hexadecimal digits
// (either case) the byte they give; a "%" not followed by two hexadecimal digits stays as it
// is. The bytes are returned as they decode (browsers send UTF-8).
std::string URLDecode(std::string_view text);

// Adds the fields of a query string or an application/x-www-form-urlencoded body ("a=1&b=2",
// without a leading "?") to `collection`, names and values decoded. A repeated name adds a
// value to that name; a field without "=" has the empty value; empty fields ("&&") and fields
// with an empty name are skipped.
void ParseUrlEncoded(std::string_view text, RequestCollection& collection);

} // namespace wq::platform::asp
