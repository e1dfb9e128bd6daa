/*
 * Holds the small shared pieces of the statistics class: the pass-through and constant members,
 * access to the site database, error reporting and the route check. The block and aggregate code
 * gets its database through Db, tests Stopped after statements, and passes routes through
 * CheckedRoute before building SQL.
 */
#include "core/search/Performance.h"

#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "platform/automation/Error.h"

namespace wq {

std::shared_ptr<platform::Dictionary> Performance::NewInfoDictionary() {
    return std::make_shared<platform::Dictionary>();
}

std::shared_ptr<platform::Dictionary> Performance::TakeInfoDictionary(std::shared_ptr<platform::Dictionary> given) {
    return given;
}

long Performance::GetMinPageHitId(long, platform::Date, platform::Date) {
    return 0;
}

long Performance::GetMaxPageHitId(long, platform::Date, platform::Date) {
    return 0;
}

long Performance::GetTotalSitePageHits2(long, platform::Date, platform::Date, long, long) {
    return 0;
}

std::string Performance::GetLinkTextByLinkQueryString(std::string_view) {
    return {};
}

Service<DB> Performance::Db() const {
    return Utility() ? Utility()->SiteDB() : nullptr;
}

// A missing service locator counts as stopped, so callers need no separate null test.
bool Performance::Stopped() const {
    return Utility() == nullptr || Utility()->IsShutDown();
}

void Performance::Report(std::string_view method, std::string_view message, std::string_view source,
                         std::string_view description) const {
    if (Visit* visit = Utility() ? Utility()->GetVisit() : nullptr) {
        visit->ReportError("Performance", method, message, source, description, false);
    }
}

std::string Performance::CheckedRoute(std::string_view pageRoute) {
    // "0," then ids, each followed by ",": the only texts that enter the statements as routes.
    bool valid = pageRoute.size() >= 2 && pageRoute.substr(0, 2) == "0,";
    bool digitSeen = false;
    // Starts behind "0,", so that text alone is a valid route. "0,12,5," passes, while "0,,5,"
    // fails at the second comma, which has no digit before it.
    for (std::size_t i = 2; valid && i < pageRoute.size(); ++i) {
        const char c = pageRoute[i];
        if (c >= '0' && c <= '9') {
            digitSeen = true;
        } else if (c == ',' && digitSeen) {
            digitSeen = false;
        } else {
            valid = false;
        }
    }
    // A digit still pending means the last id lacks its comma, as in "0,12".
    if (!valid || digitSeen) {
        throw Error(ErrorNumber::InvalidProcedureCall, "Performance", "Invalid page route");
    }
    return std::string(pageRoute);
}

} // namespace wq
