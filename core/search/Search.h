#pragma once
// The site search of a visit. Its members come with the search subsystem; until then they raise, and IsBuilt
// answers false for them.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"

#include <memory>
#include <string_view>

namespace wq::platform {
class Recordset;
}

namespace wq {

// One page of search results: how many features were found, and the rows of this page.
class PagingInfo {
public:
    virtual ~PagingInfo() = default;
    virtual long TotalResults() { RaiseNotBuilt("PagingInfo", "TotalResults"); }
    // The fields featureid and featurename, in result order.
    virtual std::shared_ptr<platform::Recordset> GetResultsRs() { RaiseNotBuilt("PagingInfo", "GetResultsRs"); }
};

class Search : public Manager {
public:
    // The features below the root feature that the groups may view and that match the search text.
    virtual std::shared_ptr<PagingInfo> GetSearchResults(long rootFeatureId, std::string_view userGroups, long pageSize,
                                                         long startPoint, std::string_view searchString,
                                                         bool returnDetails, bool orderBySequence,
                                                         long excludeFeatureId, bool ignoreFragments, bool returnHidden,
                                                         bool returnDeadLinks) {
        (void)rootFeatureId, (void)userGroups, (void)pageSize, (void)startPoint, (void)searchString,
            (void)returnDetails, (void)orderBySequence, (void)excludeFeatureId, (void)ignoreFragments,
            (void)returnHidden, (void)returnDeadLinks;
        RaiseNotBuilt("Search", "GetSearchResults");
    }

    bool IsBuilt(std::string_view member) const override { return member != "GetSearchResults"; }
};

} // namespace wq
