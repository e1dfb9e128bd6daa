#pragma once
// The small pieces of SQL text that the users and groups classes share: ids, escaped texts, the
// present moment, id lists for IN(...), and whole-id tests on the comma lists of group ids.

#include "core/common/Common.h"
#include "platform/automation/Date.h"

#include <string>
#include <string_view>

namespace wq::usersql {

inline std::string Id(long id) {
    return std::to_string(id);
}

inline std::string Esc(std::string_view text) {
    return Common::SqlEscape(text);
}

// The present moment as a date-time literal's text (without the quotes).
inline std::string Now() {
    return Common::SqlDateTime(platform::Now());
}

// A comma list of whole numbers fit for IN(...): an empty or unusable list gives "0", which matches
// nothing in IN(0) and excludes nothing in NOT IN(0).
inline std::string IdList(std::string_view list) {
    return Common::CleanIdList(list, "0");
}

// The server lock that makes one site's check of a user name and the write of that name one step, so
// that two visits cannot register one name at once; the wait for it in seconds.
inline std::string UserNamesLockName(long siteId) {
    return "wq_user_" + std::to_string(siteId);
}
inline constexpr long kUserNamesLockWait = 10;

// Whether the comma list holds the id as a whole element ("12" is not in "0,112,120").
bool ListHasId(std::string_view list, long id);

// The name followed by the present date and time, the name shortened so that the whole fits a
// VARCHAR(50) column: the name under which a group gives way to another of its name.
std::string NameWithDateTime(std::string_view name);

// The first text appended to the second with a comma between, when both are not empty.
void AppendToList(std::string& list, std::string_view item);

} // namespace wq::usersql
