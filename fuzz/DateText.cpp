// Date text (IsDate and CDate of a String): any text is a date exactly when CDate takes it, and the text CStr
// writes for that date reads back as the same date.

#include "fuzz/Require.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

using wq::fuzz::Require;
using wq::platform::Variant;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Variant text{std::string(wq::fuzz::Text(data, size))};
    const bool isDate = wq::platform::IsDate(text);
    std::optional<wq::platform::Date> date;
    try {
        date = wq::platform::CDate(text);
    } catch (const wq::Error&) {
    }
    Require(isDate == date.has_value(), "IsDate is true exactly when CDate takes the text");
    if (date) {
        const std::string written = wq::platform::CStr(Variant(*date));
        Require(wq::platform::IsDate(Variant(written)), "CStr writes a date text");
        Require(wq::platform::CStr(Variant(wq::platform::CDate(Variant(written)))) == written,
                "CDate reads back what CStr writes");
    }
    return 0;
}
