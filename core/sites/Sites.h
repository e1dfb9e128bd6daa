#pragma once
// The site tree. Loading one site is here; the other members come with the sites subsystem.

#include "core/common/Manager.h"

#include <memory>

namespace wq::platform {
class Recordset;
}

namespace wq {

class Site;

class Sites : public Manager {
public:
    // A site object for the id; its row is read on first use.
    virtual std::shared_ptr<Site> GetSite(long siteId);
    // siteid and parentsiteid of every site not in a background transaction.
    virtual std::shared_ptr<platform::Recordset> GetSiteListRs(bool includeDeleted, bool includeHardDeleted);
    // Removes the users and groups of template sites (comes with the users subsystem).
    virtual void PurgeTemplateUsers();
};

} // namespace wq
