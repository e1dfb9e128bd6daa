#pragma once
// The regular expressions of the helper module and Utilities: one made from a pattern and its
// flags. Compiled patterns come from the process-wide cache, so making one per call is cheap.

#include "platform/regexp/RegExp.h"

#include <string_view>

namespace wq::patterns {

inline platform::RegExp MakeRegExp(std::string_view pattern, bool global = false, bool ignoreCase = false) {
    platform::RegExp regExp;
    regExp.Pattern(pattern);
    regExp.Global(global);
    regExp.IgnoreCase(ignoreCase);
    return regExp;
}

} // namespace wq::patterns
