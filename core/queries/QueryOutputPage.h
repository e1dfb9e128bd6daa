#pragma once
// The engine that runs a placed query and renders a page of its results. Its members come with the
// query output engine.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"

#include <string>
#include <string_view>

namespace wq {

class QueryOutputPage : public Manager {
public:
    // The target link of the first record whose friendly-URL field (the query field) matches the
    // path and query string; "" when none.
    virtual std::string FindDirectUrlRecord(long queryFieldId, std::string_view path, std::string_view queryString) {
        (void)queryFieldId, (void)path, (void)queryString;
        RaiseNotBuilt("QueryOutputPage", "FindDirectUrlRecord");
    }
};

} // namespace wq
