#pragma once
// The charging plans of the installation's sites, as far as they are listed, made and copied: one
// per visit, made by Visit.ChargingPlans. A site's plans are the rows of wq_wendquill.chargingplan
// with its siteid; removed plans are never listed or copied, but GetChargingPlan still loads them.
// The monthly invoicing comes with the billing run. Virtual so that tests can give the visit a
// double (Visit::SetChargingPlansFactory).

#include "core/common/Manager.h"

#include <memory>
#include <string_view>

namespace wq::platform {
class Recordset;
}

namespace wq {

class ChargingPlan;

class ChargingPlans : public Manager {
public:
    // id, name and hidden of the site's plans that are not removed (of one currency when the id is
    // above 0), by name.
    virtual std::shared_ptr<platform::Recordset> GetChargingPlanRs(long siteId, long currencyId = 0);
    // A new plan object of the id; nothing is read until a property is used.
    virtual std::shared_ptr<ChargingPlan> GetChargingPlan(long chargingPlanId);

    // The monthly invoicing run over every site's plan, called once an hour by the background service; it
    // comes with the billing run and raises the not-built error until then.
    virtual void CalculateMonthlyInvoices();
    bool IsBuilt(std::string_view member) const override { return member != "CalculateMonthlyInvoices"; }

    // ---- internal
    // A new plan of the site (a row of defaults).
    std::shared_ptr<ChargingPlan> CreateChargingPlan(long siteId);
    // A new plan of the site filled from the plan's document: an unlocked copy with every field.
    std::shared_ptr<ChargingPlan> CopyChargingPlan(ChargingPlan& plan, long destinationSiteId);
    // Copies every listed plan of the source site to the destination site and points the copies'
    // replacement plans at the copies (a replacement outside the source's list keeps its id; the site
    // replacement plans keep theirs). An error ends the copy: it is reported ("ChargingPlans",
    // "CopyChargingPlans") and the result is False; the plans copied so far stay.
    bool CopyChargingPlans(long sourceSiteId, long destinationSiteId);
};

} // namespace wq
