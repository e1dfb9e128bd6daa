#pragma once
// Data feeds and external look-ups of a site. Its members come with the feeds subsystem; until then
// they raise.

#include "core/common/Manager.h"

namespace wq {

class DataFeeds : public Manager {
public:
    // Runs the external look-up of a feature of the site (scheduled task type 10).
    virtual void RunScheduledLookup(long siteId, long featureId);
};

} // namespace wq
