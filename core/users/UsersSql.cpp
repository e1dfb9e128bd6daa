#include "core/users/UsersSql.h"

#include "platform/automation/Strings.h"

namespace wq::usersql {

namespace {
constexpr long kNameColumnLength = 50;
}

bool ListHasId(std::string_view list, long id) {
    const std::string wanted = std::to_string(id);
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string_view::npos) {
            end = list.size();
        }
        if (platform::Trim(list.substr(start, end - start)) == wanted) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

std::string NameWithDateTime(std::string_view name) {
    const std::string moment = Now();
    return platform::Left(name, kNameColumnLength - platform::Len(moment)) + moment;
}

void AppendToList(std::string& list, std::string_view item) {
    if (item.empty()) {
        return;
    }
    if (!list.empty()) {
        list += ',';
    }
    list += item;
}

} // namespace wq::usersql
