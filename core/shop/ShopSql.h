#pragma once
// The small pieces of SQL text the shop's classes share: whole numbers, cleaned id lists, escaped texts and the
// current time as literals.

#include "core/common/Common.h"
#include "platform/automation/Date.h"
#include "platform/automation/Variant.h"

#include <string>
#include <string_view>

namespace wq::shopsql {

inline std::string Id(long value) {
    return std::to_string(value);
}
// An id list for IN(...): "0" when it holds no usable id.
inline std::string Ids(std::string_view list) {
    return Common::CleanIdList(list, "0");
}
inline std::string Text(std::string_view text) {
    return Common::SqlEscape(platform::Variant(text));
}
inline std::string DateTime(platform::Date date) {
    return Common::SqlDateTime(platform::Variant(date));
}
// The current time (whole seconds) as a literal, made once a second on each thread.
inline std::string NowLiteral() {
    struct Last {
        platform::Date moment;
        std::string literal;
    };
    thread_local Last last{platform::Date(), DateTime(platform::Date())};
    const platform::Date now = platform::Now();
    if (now != last.moment) {
        last = {now, DateTime(now)};
    }
    return last.literal;
}

} // namespace wq::shopsql
