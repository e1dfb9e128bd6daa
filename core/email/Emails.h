#pragma once
// E-mail templates per event. Their members come with the e-mail subsystem.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"
#include "core/email/IEmailFormatter2.h"
#include "core/sites/ISiteEmailEvent.h"

#include <memory>

namespace wq {

class Emails : public Manager {
public:
    // The e-mail event of the site.
    virtual std::shared_ptr<ISiteEmailEvent> GetSiteEmailEvent(long siteId, long emailEventId) {
        (void)siteId, (void)emailEventId;
        RaiseNotBuilt("Emails", "GetSiteEmailEvent");
    }
    // The formatter of a web page of the site, for the fields of an event's e-mails.
    virtual std::shared_ptr<IEmailFormatter2> GetWebPageEF(long siteId, long featureId) {
        (void)siteId, (void)featureId;
        RaiseNotBuilt("Emails", "GetWebPageEF");
    }
};

} // namespace wq
