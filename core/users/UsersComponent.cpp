/*
 * Asks the visit's service locator for its database, site and state, and answers as for an ended
 * visit without one.
 */
#include "core/users/UsersComponent.h"

#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"

namespace wq {

Service<DB> UsersComponent::Db() const {
    return Utility() ? Utility()->SiteDB() : nullptr;
}

long UsersComponent::CurrentSiteId() const {
    return Utility() ? Utility()->ContextSiteId() : 0;
}

bool UsersComponent::ShutDownNow() const {
    return !Utility() || Utility()->IsShutDown();
}

} // namespace wq
