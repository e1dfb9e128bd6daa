#pragma once
// The site search of a visit: the pages (features) of the current site whose name, keywords or texts match a
// phrase, limited to those the visitor's groups may view, as a PagingInfo whose rows the caller renders; and the
// script file of a satellite search box that other web sites include with one script tag.

#include "core/common/Manager.h"
#include "core/search/PagingInfo.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {

class Search : public Manager {
public:
    // Stored; no search reads it.
    virtual void ShowRestrictedChildren(std::string_view value);
    // The phrase of the last search as the parser reports it (composed from the parts for a search by parts).
    virtual std::string SearchString();
    // The features below the root feature (0: the whole site) that the groups may view and that match the phrase.
    virtual std::shared_ptr<PagingInfo> GetSearchResults(long rootFeatureId, std::string_view userGroups, long pageSize,
                                                         long startPoint, std::string_view searchString,
                                                         bool returnDetails, bool orderBySequence,
                                                         long excludeFeatureId, bool ignoreFragments, bool returnHidden,
                                                         bool returnDeadLinks);
    // The same by the four parts of an advanced search form.
    virtual std::shared_ptr<PagingInfo> GetSearchResultsByParts(long rootFeatureId, std::string_view userGroups,
                                                                long pageSize, long startPoint,
                                                                std::string_view allWords, std::string_view exactPhrase,
                                                                std::string_view anyWords,
                                                                std::string_view withoutWords, bool returnDetails,
                                                                bool orderBySequence, long excludeFeatureId,
                                                                bool ignoreFragments, bool returnHidden,
                                                                bool returnDeadLinks);
    // Writes the satellite search script of a search feature into the feature's folder and answers the script tag
    // that includes it; for any other feature (or none) no file is written and the tag's source is "/" and the name.
    virtual std::string GetSatelliteSearchLink(long featureId);

    // internal
    std::shared_ptr<PagingInfo> RunSearch(long rootFeatureId, std::string_view userGroups, long pageSize,
                                          long startPoint, std::string_view searchString, bool advanced,
                                          std::string_view allWords, std::string_view exactPhrase,
                                          std::string_view anyWords, std::string_view withoutWords, bool returnDetails,
                                          bool orderBySequence, long excludeFeatureId, bool ignoreFragments,
                                          bool returnHidden, bool returnDeadLinks);

private:
    std::string searchString_;
    bool showRestrictedChildren_ = false;
};

} // namespace wq
