#include "core/sites/WebServerRights.h"

#include "core/request/visit/IUtility.h"
#include "core/sites/Site.h"

#include <string>

namespace wq {

bool MayChangeWebServerOf(IUtility* utility, Site& site) {
    return IsInBoundSitesBranch(utility, site);
}

bool IsInBoundSitesBranch(IUtility* utility, Site& site) {
    const long bound = utility ? utility->ContextSiteId() : 0;
    if (bound <= 0) {
        return true;
    }
    // The ancestors list names the site itself too.
    return site.Ancestors().find("," + std::to_string(bound) + ",") != std::string::npos;
}

} // namespace wq
