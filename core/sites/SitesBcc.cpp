// Sites: the addresses that receive a blind copy of a site's mail.

#include "core/common/Common.h"
#include "core/request/data/DB.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/sites/Sites.h"
#include "core/sites/WebServerRights.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"

#include <algorithm>
#include <set>

namespace wq {

namespace {

// The width of mailbcc.emailaddress.
constexpr std::size_t kAddressWidth = 50;
constexpr long kPermissionDenied = 70;

// An address as the table's key compares it: without trailing blanks, letters in one case.
std::string KeyOf(std::string_view address) {
    std::string key(address);
    while (!key.empty() && key.back() == ' ') {
        key.pop_back();
    }
    return platform::LCase(key);
}

} // namespace

std::shared_ptr<platform::Recordset> Sites::GetBccRs(long siteId, bool includeAncestors) {
    std::string condition = "s.siteid = " + std::to_string(siteId) + " ";
    if (includeAncestors) {
        auto site = GetSite(siteId);
        condition = "s.siteid IN (0," + Common::CleanIdList(site->Ancestors(), "0") + ",0) ";
        site->ShutDown();
    }
    return RunQuery("SELECT DISTINCT mb.emailaddress FROM wq_wendquill.site s INNER JOIN wq_wendquill.mailbcc mb ON "
                    "s.siteid = mb.siteid WHERE " +
                    condition + "AND s.deleted = 0 AND s.harddeleted = 0;");
}

void Sites::SetBccs(long siteId, std::string_view bccs) {
    auto site = GetSite(siteId);
    if (!IsInBoundSitesBranch(Utility(), *site)) {
        throw Error(kPermissionDenied, "Sites", "Permission denied");
    }
    const std::string id = std::to_string(siteId);
    std::string values;
    std::set<std::string> keys;
    long tooLong = 0;
    for (const std::string& part : platform::Split(bccs, ",")) {
        if (part.empty()) {
            continue;
        }
        if (platform::Len(part) > static_cast<long>(kAddressWidth)) {
            ++tooLong;
            continue;
        }
        if (!keys.insert(KeyOf(part)).second) {
            continue;
        }
        values += (values.empty() ? "(" : ", (") + id + ", '" + Common::SqlEscape(platform::Variant(part)) + "')";
    }
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db || Utility()->IsShutDown()) {
        return;
    }
    if (tooLong > 0) {
        if (Visit* visit = Utility()->GetVisit()) {
            visit->ReportError("Sites", "SetBccs",
                               std::to_string(tooLong) + " address(es) longer than " + std::to_string(kAddressWidth) +
                                   " characters left out",
                               "", "", true);
        }
    }
    DbTransaction transaction(db, Utility());
    db->ExecuteQuery("DELETE FROM wq_wendquill.mailbcc WHERE siteid = " + id + ";");
    if (!values.empty() && !Utility()->IsShutDown()) {
        db->ExecuteQuery("INSERT IGNORE INTO wq_wendquill.mailbcc(siteid, emailaddress) VALUES" + values + ";");
    }
    if (!Utility()->IsShutDown()) {
        transaction.Commit();
    }
}

} // namespace wq
