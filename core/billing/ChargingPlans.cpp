/*
 * Lists, loads, creates and copies plans as rows of the chargingplan table, through the database
 * of the visit's utility. Copying builds on the other steps: the source site's list gives the ids,
 * each plan is loaded, and its XML document is written into a new row of defaults at the
 * destination. Links between plans are set in a second pass, once each source id has its copy's
 * id. Failure comes back as nullptr or false, and the shutdown flag is asked after the steps that
 * may end the visit.
 */
#include "core/billing/ChargingPlans.h"

#include "core/billing/ChargingPlan.h"
#include "core/common/FieldValues.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/visit/Visit.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Error.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include <string>
#include <utility>
#include <vector>

namespace wq {

std::shared_ptr<platform::Recordset> ChargingPlans::GetChargingPlanRs(long siteId, long currencyId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return nullptr;
    }
    std::string query =
        "SELECT id, name, hidden FROM wq_wendquill.chargingplan WHERE siteid=" + std::to_string(siteId) +
        " AND removed = 0 ";
    if (currencyId > 0) {
        query += "AND currencyid=" + std::to_string(currencyId) + " ";
    }
    return db->RunQuery(query + "ORDER BY name;");
}

// The result is never null, even for an id without a row. Callers learn that from Id(), which is
// then 0, as PlanAndAccount::Take checks.
std::shared_ptr<ChargingPlan> ChargingPlans::GetChargingPlan(long chargingPlanId) {
    auto plan = std::make_shared<ChargingPlan>();
    plan->Configure(Utility(), chargingPlanId);
    return plan;
}

std::shared_ptr<ChargingPlan> ChargingPlans::CreateChargingPlan(long siteId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return nullptr;
    }
    // The master table named in full, whatever site the visit serves.
    if (db->ExecuteQuery("INSERT INTO wq_wendquill.chargingplan(SiteId) VALUES(" + std::to_string(siteId) + ");") < 1 ||
        Utility()->IsShutDown()) {
        return nullptr;
    }
    // The insert id belongs to the connection's latest insert, so it has to be read before another
    // statement inserts a row.
    return GetChargingPlan(static_cast<long>(db->GetLastInsertId()));
}

std::shared_ptr<ChargingPlan> ChargingPlans::CopyChargingPlan(ChargingPlan& plan, long destinationSiteId) {
    auto copy = CreateChargingPlan(destinationSiteId);
    if (!copy) {
        return nullptr;
    }
    auto document = plan.GetXmlDom();
    if (Utility()->IsShutDown()) {
        return nullptr;
    }
    copy->UpdateWithDomElement(*document->documentElement());
    return copy;
}

bool ChargingPlans::CopyChargingPlans(long sourceSiteId, long destinationSiteId) {
    Visit* visit = Utility() ? Utility()->GetVisit() : nullptr;
    try {
        // No currency is given, so plans of every currency are copied.
        auto rs = GetChargingPlanRs(sourceSiteId);
        if (!rs) {
            return false; // the statement failed and has ended the visit
        }
        std::vector<std::pair<long, long>> copies; // (source id, copy id)
        for (; !rs->Eof(); rs->MoveNext()) {
            auto source = GetChargingPlan(FieldLong(rs->Fields()["id"]));
            auto copy = CopyChargingPlan(*source, destinationSiteId);
            if (!copy || Utility()->IsShutDown()) {
                return false;
            }
            // Both ids are kept because a plan may name one that comes later in the list, whose
            // copy does not exist yet.
            copies.emplace_back(source->Id(), copy->Id());
        }
        rs->Close();
        // The copies that named a copied plan as their replacement name its copy. New ids are above
        // every id that existed before, so a repointed link is never caught by a later statement.
        auto db = Utility()->SiteDB();
        for (const auto& [sourceId, copyId] : copies) {
            // Only a negative count is a failure. Zero is normal, as a copied plan need not be the
            // replacement of another. If plan 5 became 21 and plan 8 became 22, a copy of 5 that
            // still names 8 is changed to name 22.
            if (!db ||
                db->ExecuteQuery("UPDATE wq_wendquill.chargingplan SET replacementplanid=" + std::to_string(copyId) +
                                 " WHERE replacementplanid=" + std::to_string(sourceId) +
                                 " AND siteid=" + std::to_string(destinationSiteId) + ";") < 0) {
                return false;
            }
        }
        return true;
    } catch (const Error& e) {
        if (visit) {
            visit->ReportError("ChargingPlans", "CopyChargingPlans", "", e.Source(), e.Description());
        }
        return false;
    }
}

} // namespace wq
