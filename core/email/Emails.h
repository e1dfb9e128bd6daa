#pragma once
// E-mail templates per event, and the formatters of the occasions that fire them. Their members
// come with the e-mail subsystem; until then they raise, and IsBuilt answers false for them. Virtual
// so that tests can give the visit a double (Visit::SetEmailsFactory).

#include "core/common/Manager.h"

#include <memory>
#include <string_view>

namespace wq {

class IEmailFormatter2;
class ISiteEmailEvent;
class Site;
class User;

class Emails : public Manager {
public:
    // The site's e-mail event of the id (it sends nothing for id 0).
    virtual std::shared_ptr<ISiteEmailEvent> GetSiteEmailEvent(long siteId, long emailEventId);
    // The formatter of the e-mails about a page of the site (a text waiting for approval).
    virtual std::shared_ptr<IEmailFormatter2> GetWebPageEF(long siteId, long featureId);
    // The formatter of the e-mails about a new site, made by a page of the site and feature.
    virtual std::shared_ptr<IEmailFormatter2> GetNewSiteEF(long siteId, long featureId, Site& newSite);
    // The formatter of the e-mails about a site suspended because the reseller's account at the
    // parent site is.
    virtual std::shared_ptr<IEmailFormatter2> GetSiteSuspendedEF(long siteId, User& reseller, Site& suspendedSite);
    // The formatter of the e-mails about a site suspended because a site above it is.
    virtual std::shared_ptr<IEmailFormatter2> GetUpstreamSiteSuspendedEF(long siteId, User& reseller, User& owner,
                                                                         Site& affectedSite);

    bool IsBuilt(std::string_view member) const override;
};

} // namespace wq
