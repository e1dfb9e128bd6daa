#include "core/search/SearchString.h"

#include "core/common/NotBuilt.h"

namespace wq {

void SearchString::AddField(std::string_view, std::string_view, bool, double, std::string_view) {
    RaiseNotBuilt("SearchString", "AddField");
}

void SearchString::SetSearchString(std::string_view) {
    RaiseNotBuilt("SearchString", "SearchString");
}

std::string SearchString::Parse() {
    RaiseNotBuilt("SearchString", "Parse");
}

} // namespace wq
