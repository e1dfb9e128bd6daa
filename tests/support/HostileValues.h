#pragma once
// The hostile values that request parameters, stored texts and criteria are tried with: quotes, backslash, the LIKE
// wildcards, markup, line ends, NUL, a 30-digit number, a negative number and the empty text.

#include <initializer_list>
#include <string>
#include <vector>

namespace wq::test {

// As a request sends them: the line ends alone.
inline const std::vector<std::string>& HostileValues() {
    static const std::vector<std::string> values = {"'",
                                                    "\"",
                                                    "\\",
                                                    "%",
                                                    "_",
                                                    "<",
                                                    "</script>",
                                                    "\r",
                                                    "\n",
                                                    std::string("a\0b", 3),
                                                    "123456789012345678901234567890",
                                                    "-1",
                                                    ""};
    return values;
}

// As texts kept in records: the line ends inside a text (a stored text is not only a line end), a negative number
// other than -1; followed by `more` (injection attempts a test adds).
inline std::vector<std::string> StoredHostileValues(std::initializer_list<std::string> more = {}) {
    std::vector<std::string> values = {"'",
                                       "\"",
                                       "\\",
                                       "%",
                                       "_",
                                       "<",
                                       "</script>",
                                       "a\rb",
                                       "a\nb",
                                       std::string("a\0b", 3),
                                       "123456789012345678901234567890",
                                       "-5",
                                       ""};
    values.insert(values.end(), more);
    return values;
}

} // namespace wq::test
