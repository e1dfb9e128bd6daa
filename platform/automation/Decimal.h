#pragma once
// A DECIMAL value as the database sends it: exact, kept as its canonical text
// (optional "-", digits, optionally "." and digits; no exponent, no blanks).

#include <string>

namespace wq::platform {

struct Decimal {
    std::string text = "0";

    bool operator==(const Decimal&) const = default;
};

} // namespace wq::platform
