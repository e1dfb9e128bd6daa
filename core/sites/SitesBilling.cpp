// Sites: charging plans of many sites at a date, and the count of sites a feature created.

#include "core/billing/ChargingPlan.h"
#include "core/billing/ChargingPlans.h"
#include "core/common/Common.h"
#include "core/common/NotBuilt.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Sites.h"
#include "platform/automation/Variant.h"

namespace wq {

namespace {

std::string Num(long value) {
    return std::to_string(value);
}

std::string DateText(platform::Date date) {
    return Common::SqlDateTime(platform::Variant(date));
}

} // namespace

void Sites::ReplaceSitesChargingPlan(long oldPlanId, long newPlanId, platform::Date replacementDate) {
    const std::string list =
        IdList("SELECT siteid FROM wq_wendquill.site WHERE chargingplanid = " + Num(oldPlanId) + ";", "siteid");
    if (!list.empty()) {
        SetSitesChargingPlan(list, oldPlanId, newPlanId, replacementDate);
    }
}

void Sites::SetSitesChargingPlan(std::string_view siteIds, long oldPlanId, long newPlanId,
                                 platform::Date replacementDate) {
    Visit* visit = Utility() ? Utility()->GetVisit() : nullptr;
    auto plans = visit ? visit->ChargingPlans() : nullptr;
    if (!plans) {
        return;
    }
    auto oldPlan = plans->GetChargingPlan(oldPlanId);
    RequireBuilt(*oldPlan, "ChargingPlan", "AdjustInvoicesForPlanEnd");
    const std::string list = Common::CleanIdList(siteIds, "0");
    const platform::Date end = platform::DateAdd("s", -1, replacementDate);
    Execute("UPDATE wq_wendquill.site SET chargingplanid = " + Num(newPlanId) + " WHERE siteid IN(" + list + ");");
    Execute("UPDATE wq_wendquill.sitebillingdetails SET finishdate = '" + DateText(end) + "' WHERE siteid IN(" + list +
            ") AND chargingplanid = " + Num(oldPlanId) + " AND finishdate >= '" + DateText(replacementDate) + "';");
    Execute("INSERT INTO wq_wendquill.sitebillingdetails(siteid, chargingplanid, startdate, finishdate, parentsiteid, "
            "parentsiteuserid, ancestors) SELECT siteid, " +
            Num(newPlanId) + ", '" + DateText(replacementDate) +
            "', '3001-01-01 00:00:00', parentsiteid, parentsiteuserid, ancestors FROM wq_wendquill.site WHERE siteid "
            "IN(" +
            list + ") AND chargingplanid = " + Num(newPlanId) + ";");
    if (Utility()->IsShutDown()) {
        return;
    }
    oldPlan->AdjustInvoicesForPlanEnd(list, end);
}

long Sites::GetSitesCreatedForUserByFeature(long siteId, long featureId, long userId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    auto databases = Utility() ? Utility()->DataBases() : nullptr;
    if (!db || !databases) {
        return 0;
    }
    return databases->GetLongFromQuery(
        "SELECT COUNT(*) AS sites FROM wq_wendquill.site WHERE parentsiteid = " + Num(siteId) +
            " AND createdbyfeatureid = " + Num(featureId) + " AND parentsiteuserid = " + Num(userId) + ";",
        "sites", db.get(), 0);
}

} // namespace wq
