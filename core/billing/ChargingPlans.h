#pragma once
// The charging plans of the installation's sites, as far as they are listed, made and copied: one
// per visit, made by Visit.ChargingPlans. A site's plans are the rows of wq_wendquill.chargingplan
// with its siteid; removed plans are never listed or copied, but GetChargingPlan still loads them.
// The monthly invoicing run is in ChargingPlansInvoicing.cpp. Virtual so that tests can give the
// visit a double (Visit::SetChargingPlansFactory).

#include "core/common/Manager.h"
#include "platform/automation/Date.h"

#include <memory>
#include <string_view>

namespace wq::platform {
class Recordset;
class XmlDocument;
class XmlNode;
} // namespace wq::platform

namespace wq {

class ChargingPlan;

class ChargingPlans : public Manager {
public:
    // id, name and hidden of the site's plans that are not removed (of one currency when the id is
    // above 0), by name.
    virtual std::shared_ptr<platform::Recordset> GetChargingPlanRs(long siteId, long currencyId = 0);
    // The plan list as a document: ChargingPlans with one ChargingPlan (Id, Hidden, child Name) per row.
    std::shared_ptr<platform::XmlDocument> GetChargingPlansXmlDom(long siteId, long currencyId = 0);
    // A new plan object of the id; nothing is read until a property is used.
    virtual std::shared_ptr<ChargingPlan> GetChargingPlan(long chargingPlanId);
    // A new plan of the site written from the element, in one transaction: nullptr, and no row, when
    // the element does not make a plan.
    std::shared_ptr<ChargingPlan> CreateChargingPlanWithDomElement(long siteId, platform::XmlNode& element);

    // The monthly invoicing run over every site's plan, called once an hour: the plan replacements
    // fallen due, the fixed-charge invoices, the usage invoices, every account's suspension date, then
    // the start of the next run's window. One run at a time (a run that finds another going returns at
    // once); each state change is its own transaction, so a run that fails part-way leaves what it
    // finished and the next run completes the same window without writing an invoice twice.
    virtual void CalculateMonthlyInvoices();

    // ---- internal steps of the run
    platform::Date GetInvoiceStartDate();
    void SetInvoiceStartDate(platform::Date date);
    void ApplyPlanReplacements(platform::Date windowStart, platform::Date now);
    void InvoiceMonthlyFixedCharges(platform::Date windowStart, platform::Date monthStart, platform::Date now);
    void InvoiceMonthlyUsage(platform::Date monthStart);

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
