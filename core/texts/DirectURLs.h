#pragma once
// Direct (friendly) URLs of a site: rows of the site table `directurl` (type 0: a feature's URL,
// intval1 the feature, sequence its place in the feature's list; type 1: a form record's URL,
// intval1 the form field, intval2 the record). This build has the members the feature life cycle
// needs; the rest comes with the texts subsystem. Members with a site id name wq_<siteId> in full.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"

#include <string>
#include <string_view>

namespace wq {

class DirectURLs : public Manager {
public:
    // internal: adds the feature's URL (type 0, sequence 0) in the site's database.
    void InsertSiteDirectUrl(long siteId, long featureId, std::string_view url);
    // internal: deletes the feature's URLs (type 0) in the site's database.
    void DeleteSiteFeatureDirectUrls(long siteId, long featureId);
    // Removes the feature's URLs and, when the site has form fields, the record URLs that lead to
    // the feature; those fields then lead nowhere (directurlfeatureid 0).
    virtual void DeleteFeatureDirectUrls(long siteId, long featureId);
    // The target the direct URL stands for; "" when there is none (comes with the texts subsystem).
    virtual std::string CheckForDirectURL(std::string_view directUrl) {
        (void)directUrl;
        RaiseNotBuilt("DirectURLs", "CheckForDirectURL");
    }
};

} // namespace wq
