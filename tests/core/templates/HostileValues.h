#pragma once
// The values that every request parameter the query services read is tried with: quotes, backslash, the LIKE
// wildcards, markup, line ends, NUL, a 30-digit number, a negative number and the empty text.

#include <string>
#include <vector>

namespace wq::test {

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

} // namespace wq::test
