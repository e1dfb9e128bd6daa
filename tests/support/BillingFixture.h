#pragma once
// Charging plans, charged child sites and their traffic on the accounts' fixture: plans made from their document by
// ChargingPlans.CreateChargingPlanWithDomElement, child sites of the suite's site (the account's site) as master rows
// with their billing periods as Sites writes them, hourly statistics rows as the statistics write them, and a
// site-manager feature of the suite's site whose settings name the warning e-mail events. Before each test the plan,
// site, period, statistics and start-date tables are emptied (the suite's own site row stays).

#include "tests/support/AccountFixture.h"

#include "core/billing/ChargingPlan.h"
#include "core/billing/ChargingPlans.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include <string>
#include <vector>

namespace wq::test {

class BillingTest : public AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        Admin().Exec({"DELETE FROM wq_wendquill.site WHERE siteid <> " + Id(SiteId()),
                      "UPDATE wq_wendquill.site SET sitemanagerfeatureid = 0 WHERE siteid = " + Id(SiteId()),
                      "DELETE FROM wq_wendquill.sitebillingdetails", "DELETE FROM wq_wendquill.chargingplan",
                      "DELETE FROM wq_wendquill.chargingplanusageband", "DELETE FROM wq_wendquill.sitestats",
                      "DELETE FROM wq_wendquill.currentinvoicestartdate"});
    }

    // A plan's document: the attributes and children a plan needs, bands as "start:price,start:price".
    struct PlanFields {
        std::string name = "Plan";
        std::string monthly = "0";
        std::string startUp = "0";
        std::string creditLimit = "0";
        long unit = 0;
        long currencyId = 0;
        std::string bands = "";
        long replacementId = 0;
        std::string replacementDate = "";
        long siteReplacementId = 0;
        long siteReplacementDays = 0;
    };
    static std::string PlanXml(const PlanFields& p) {
        std::string bands;
        std::string rest = p.bands;
        while (!rest.empty()) {
            const auto comma = rest.find(',');
            const std::string band = rest.substr(0, comma);
            rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
            const auto colon = band.find(':');
            bands += "<UsageBand BandStart=\"" + band.substr(0, colon) + "\" UnitPrice=\"" + band.substr(colon + 1) +
                     "\"/>";
        }
        return "<ChargingPlan CreditLimit=\"" + p.creditLimit + "\" StartUpCharge=\"" + p.startUp +
               "\" MonthlyFixedCharge=\"" + p.monthly + "\" MonthlyUsageUnit=\"" + std::to_string(p.unit) +
               "\" CurrencyId=\"" + std::to_string(p.currencyId) + "\"><Name>" + p.name +
               "</Name><ReplacementPlan Id=\"" + std::to_string(p.replacementId) + "\"><Name/><Date>" +
               p.replacementDate + "</Date></ReplacementPlan><SiteReplacementPlan Id=\"" +
               std::to_string(p.siteReplacementId) + "\" Days=\"" + std::to_string(p.siteReplacementDays) +
               "\"><Name/></SiteReplacementPlan><UsageBands>" + bands + "</UsageBands></ChargingPlan>";
    }
    // A plan of the suite's site made from its document; its id (0 when none was made).
    static long MakePlan(Visit& visit, const PlanFields& fields) {
        auto doc = platform::XmlDocument::Create();
        EXPECT_TRUE(doc->loadXML(PlanXml(fields)));
        auto plan = visit.ChargingPlans()->CreateChargingPlanWithDomElement(SiteId(), *doc->documentElement());
        return plan ? plan->Id() : 0;
    }

    // A child site of the suite's site owned by the user, on the plan, with one billing period as Sites opens it.
    static void ChildSite(long siteId, long userId, long planId, const std::string& start,
                          const std::string& finish = "3001-01-01 00:00:00") {
        const std::string ancestors = ",0," + Id(SiteId()) + "," + Id(siteId) + ",";
        Admin().Exec("INSERT INTO wq_wendquill.site(siteid, sitename, parentsiteid, parentsiteuserid, chargingplanid, "
                     "ancestors) VALUES(" +
                     Id(siteId) + ", 'Child " + Id(siteId) + "', " + Id(SiteId()) + ", " + Id(userId) + ", " +
                     Id(planId) + ", '" + ancestors + "')");
        Period(siteId, userId, planId, start, finish);
    }
    static void Period(long siteId, long userId, long planId, const std::string& start, const std::string& finish) {
        const std::string ancestors = ",0," + Id(SiteId()) + "," + Id(siteId) + ",";
        Admin().Exec("INSERT INTO wq_wendquill.sitebillingdetails(siteid, chargingplanid, startdate, finishdate, "
                     "parentsiteid, parentsiteuserid, ancestors) VALUES(" +
                     Id(siteId) + ", " + Id(planId) + ", '" + start + "', '" + finish + "', " + Id(SiteId()) + ", " +
                     Id(userId) + ", '" + ancestors + "')");
    }
    // An hour of the site's traffic as the hourly statistics write it.
    static void Stats(long siteId, const std::string& periodStart, long pageHits, double megabytes) {
        const std::string ancestors = ",0," + Id(SiteId()) + "," + Id(siteId) + ",";
        Admin().Exec("INSERT INTO wq_wendquill.sitestats(siteid, parentsiteid, ancestors, megabytes, pagehits, "
                     "periodstart, periodfinish) VALUES(" +
                     Id(siteId) + ", " + Id(SiteId()) + ", '" + ancestors + "', " + std::to_string(megabytes) + ", " +
                     Id(pageHits) + ", '" + periodStart + "', DATE_ADD('" + periodStart +
                     "', INTERVAL 3599 SECOND))");
    }
    // The invoices as "type site plan amount invoicedate cumulativedate rawusage", by type, site and date.
    static std::vector<std::string> Invoices(const std::string& condition = "1") {
        return Admin().Rows("SELECT CONCAT_WS(' ', invoicetype, invoicesiteid, chargingplanid, amount, invoicedate, "
                            "cumulativedate, rawusage) FROM wq_wendquill.accountinvoice WHERE " +
                            condition + " ORDER BY invoicetype, invoicesiteid, invoicedate, accountinvoiceid");
    }
    static std::vector<std::string> Periods(long siteId) {
        return Admin().Rows("SELECT CONCAT_WS(' ', chargingplanid, startdate, finishdate) FROM "
                            "wq_wendquill.sitebillingdetails WHERE siteid = " +
                            Id(siteId) + " ORDER BY startdate");
    }

    // The suite's site-manager feature, made as an editor makes one (the site then names it), its settings naming
    // the warning e-mail events; its id.
    static long SiteManagerFeature(Visit& visit, long sevenDayEvent, long oneDayEvent) {
        auto features = visit.Features();
        features->InstallMandatoryComponents(SiteId());
        const long feature = features->InsertFeature2(1450, "Site manager", 0, 0, false);
        EXPECT_GT(feature, 0);
        visit.Settings()->UpdateSettingsByXmlString(
            feature, 1450,
            "<settings><setting name=\"SevenDayWarningEmailEvent\" type=\"EmailEvent\">" + Id(sevenDayEvent) +
                "</setting><setting name=\"OneDayWarningEmailEvent\" type=\"EmailEvent\">" + Id(oneDayEvent) +
                "</setting></settings>");
        return feature;
    }
};

} // namespace wq::test
