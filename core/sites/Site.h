#pragma once
// One site of the master table `wq_wendquill.site`. The row is read on first use of a getter.
// Only the fields the request context needs are here; the rest comes with the sites subsystem.

#include "core/common/Manager.h"

namespace wq {

class Site : public Manager {
public:
    void Configure(IUtility* utility, long siteId);

    long SiteId();
    bool SiteStarted();
    long SiteManagerFeatureId();
    // The defaultfeatureid field when it is 1 or more, else the logonfeatureid field.
    long DefaultFeatureId();
    long ParentSiteId();

private:
    void Load();

    long siteId_ = 0;
    bool loaded_ = false;
    bool siteStarted_ = false;
    long siteManagerFeatureId_ = 0;
    long defaultFeatureId_ = 0;
    long logonFeatureId_ = 0;
    long parentSiteId_ = 0;
};

} // namespace wq
