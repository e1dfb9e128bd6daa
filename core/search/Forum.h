#pragma once
// The forums of a site. Its members come with the search subsystem; until then they raise.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"

namespace wq {

class Forum : public Manager {
public:
    // Creates the site's forum table when missing.
    virtual void CreateDbTables(long siteId) {
        (void)siteId;
        RaiseNotBuilt("Forum", "CreateDbTables");
    }
};

} // namespace wq
