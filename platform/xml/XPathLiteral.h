#pragma once
// The one way a text from records or requests enters an XPath expression or a generated stylesheet's
// `select`: as an XPath 1.0 string literal that evaluates to exactly that text.

#include <string>
#include <string_view>

namespace wq::platform {

// 'text' when the text holds no apostrophe, "text" when it holds no quotation mark, and otherwise
// concat() of such literals, the quotation marks in apostrophes (XPath 1.0 has no escapes in literals).
std::string XPathLiteral(std::string_view text);

} // namespace wq::platform
