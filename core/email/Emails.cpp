#include "core/email/Emails.h"

#include "core/common/NotBuilt.h"

namespace wq {

std::shared_ptr<ISiteEmailEvent> Emails::GetSiteEmailEvent(long, long) {
    RaiseNotBuilt("Emails", "GetSiteEmailEvent");
}

std::shared_ptr<IEmailFormatter2> Emails::GetWebPageEF(long, long) {
    RaiseNotBuilt("Emails", "GetWebPageEF");
}

std::shared_ptr<IEmailFormatter2> Emails::GetNewSiteEF(long, long, Site&) {
    RaiseNotBuilt("Emails", "GetNewSiteEF");
}

std::shared_ptr<IEmailFormatter2> Emails::GetSiteSuspendedEF(long, User&, Site&) {
    RaiseNotBuilt("Emails", "GetSiteSuspendedEF");
}

std::shared_ptr<IEmailFormatter2> Emails::GetUpstreamSiteSuspendedEF(long, User&, User&, Site&) {
    RaiseNotBuilt("Emails", "GetUpstreamSiteSuspendedEF");
}

bool Emails::IsBuilt(std::string_view member) const {
    return member != "GetSiteEmailEvent" && member != "GetWebPageEF" && member != "GetNewSiteEF" && member != "GetSiteSuspendedEF" &&
           member != "GetUpstreamSiteSuspendedEF";
}

} // namespace wq
