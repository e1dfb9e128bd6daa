// A plan's charges on the real server, checked on the accountinvoice rows: part months, bands and units, the usage
// invoice's dates, the start-up charge, the adjustment when sites leave the plan; and the plan's deletion, its list
// document and a plan made from a document that fails.

#include "tests/support/BillingFixture.h"

#include "core/billing/BillingEnums.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/HostileValues.h"
#include "tests/support/LocalTime.h"

#include <gmock/gmock.h>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The argument is in ten-thousandths, so 22581 is 2.2581. This shows digits that the two places of
// the amount column would hide.
platform::Currency Money(std::int64_t scaled) {
    return platform::Currency::FromScaled(scaled);
}

// Without a time the date is midnight, so the end of a day has to be written out as 23, 59, 59.
platform::Date D(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
    return platform::Date::FromParts(y, m, d, h, mi, s);
}

class ChargingPlanChargesTest : public BillingTest {
protected:
    void SetUp() override {
        BillingTest::SetUp();
        // Accounts and child sites are made for this user, so she must exist before any test body
        // runs.
        ann = AddUser("ann");
    }
    // The account comes from the visit passed in, so that the test charges it through the same
    // visit as its plans.
    std::shared_ptr<Account> AnnsAccount(Visit& visit) { return MakeAccount(visit, ann, eur); }
    long ann = 0;
};

TEST_F(ChargingPlanChargesTest, FixedChargesArePricedByTheDaysOfTheMonth) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    // At 30.00 a month, a day of November costs exactly 1.00, which lets the expected amounts be
    // read as numbers of days.
    const long plan = MakePlan(*visit, {.monthly = "30.00", .currencyId = eur});
    const long tenPerMonth = MakePlan(*visit, {.monthly = "10.00", .currencyId = eur});
    auto account = AnnsAccount(*visit);
    // This far date stands for a period without an end, so that nothing is deducted for the days
    // after it.
    const platform::Date open = D(3001, 1, 1);
    // The price is the part of the month from the start, less the part after the finish if that
    // falls in the same month. From the 5th of November 26 days remain, worth 26.00; after the
    // 20th there are 10, worth 10.00; so 16.00 is charged. A finish in a later month deducts
    // nothing.
    struct Case {
        long plan;
        platform::Date monthDate;
        platform::Date finish;
        const char* amount; // "" when no invoice
    };
    // November 2026 has 30 days, December 31.
    const Case cases[] = {
        {plan, D(2026, 11, 20, 10, 30), open, "11.00"},                      // 11 of 30 days, any time
        {plan, D(2026, 11, 1), open, "30.00"},                               // the whole month
        {plan, D(2026, 11, 30), open, "1.00"},                               // the last day
        {plan, D(2026, 11, 5), D(2026, 11, 20, 23, 59, 59), "16.00"},        // 26/30 - 10/30
        {plan, D(2026, 10, 1), D(2026, 10, 31, 23, 59, 59), "30.00"},        // ends on the month's last day
        {plan, D(2026, 9, 20), D(2026, 9, 20, 23, 59, 59), "1.00"},          // one day
        {plan, D(2026, 8, 10), D(2026, 9, 5), "21.29"},                      // 22/31: ends in a later month
        {tenPerMonth, D(2026, 12, 25), open, "2.26"},                        // 7/31 of 10.00
    };
    for (const Case& c : cases) {
        visit->ChargingPlans()->GetChargingPlan(c.plan)->InvoiceFixedCharge(*account, 7001, c.monthDate, c.finish);
    }
    // Each text holds the type, site, plan, amount, two dates and the usage. The rows come back
    // ordered by date here, not in the order of the cases. A start with a time keeps it in the
    // dates, though the price counts whole days.
    EXPECT_THAT(Invoices(), ElementsAre("1 7001 " + Id(plan) + " 21.29 2026-08-10 00:00:00 2026-08-10 00:00:00 0",
                                        "1 7001 " + Id(plan) + " 1.00 2026-09-20 00:00:00 2026-09-20 00:00:00 0",
                                        "1 7001 " + Id(plan) + " 30.00 2026-10-01 00:00:00 2026-10-01 00:00:00 0",
                                        "1 7001 " + Id(plan) + " 30.00 2026-11-01 00:00:00 2026-11-01 00:00:00 0",
                                        "1 7001 " + Id(plan) + " 16.00 2026-11-05 00:00:00 2026-11-05 00:00:00 0",
                                        "1 7001 " + Id(plan) + " 11.00 2026-11-20 10:30:00 2026-11-20 10:30:00 0",
                                        "1 7001 " + Id(plan) + " 1.00 2026-11-30 00:00:00 2026-11-30 00:00:00 0",
                                        "1 7001 " + Id(tenPerMonth) +
                                            " 2.26 2026-12-25 00:00:00 2026-12-25 00:00:00 0"));
    // Exactly, before the column's two places: 7/31 of 10.00 is 2.2581; a start on the 1st is the whole charge and
    // an end on the last day leaves nothing.
    auto ten = visit->ChargingPlans()->GetChargingPlan(tenPerMonth);
    // With true the day itself counts: the 25th to the 31st are 7 days, whatever the hour. With
    // false only the days after it count, so the 30th leaves one day and the 31st none.
    EXPECT_EQ(ten->GetPartMonthPrice(D(2026, 12, 25, 18), true), Money(22581));
    EXPECT_EQ(ten->GetPartMonthPrice(D(2026, 12, 1), true), Money(100000));
    EXPECT_EQ(ten->GetPartMonthPrice(D(2026, 12, 31, 23, 59, 59), false), Money(0));
    EXPECT_EQ(ten->GetPartMonthPrice(D(2026, 12, 30), false), Money(3226)); // 1/31 of 10.00 = 0.32258

    // A month already invoiced for the site and plan is not invoiced again.
    visit->ChargingPlans()->GetChargingPlan(plan)->InvoiceFixedCharge(*account, 7001, D(2026, 11, 1), open);
    // The four different November dates in the table each got their invoice; the date passed a
    // second time adds none.
    EXPECT_EQ(Count("wq_wendquill.accountinvoice WHERE invoicedate = '2026-11-01'"), "1");
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(ChargingPlanChargesTest, UsageIsPricedInBandsOfWholeUnits) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    // Each band is written as its start and its unit price, and it reaches up to the start of the
    // next one. 1500 units are 100 free, 900 at 0.10 and 500 at 0.05: 90.00 and 25.00 make 115.00.
    const long megabytes = MakePlan(*visit, {.unit = MegabyteMonthlyUsageUnit, .currencyId = eur,
                                             .bands = "0:0.00,100:0.10,1000:0.05"});
    const long gigabytes = MakePlan(*visit, {.unit = GigaByteMonthlyUsageUnit, .currencyId = eur, .bands = "0:2.00"});
    const long pages = MakePlan(*visit, {.unit = KPageMonthlyUsageUnit, .currencyId = eur, .bands = "0:1.50"});
    // No band starts at 0 here, so the units before the first band cost nothing.
    const long freeFirst = MakePlan(*visit, {.unit = MegabyteMonthlyUsageUnit, .currencyId = eur, .bands = "100:0.25"});
    // The band has a price of 9.00 on purpose: an invoice would appear if the plan's unit were
    // ignored.
    const long none = MakePlan(*visit, {.unit = NoMonthlyUsageUnit, .currencyId = eur, .bands = "0:9.00"});
    auto account = AnnsAccount(*visit);
    // The clock stands before the end of the month being charged, which makes the run's day the
    // invoice date. Without a fixed clock the expected dates would change with the day of the test
    // run.
    FrozenClock clock(2026, 11, 15, 9, 0, 0);
    struct Case {
        long plan;
        long site;
        long pageHits;
        double megabytes;
    };
    // A started unit counts as a whole one: 1.234 thousand pages are 2 units of 1.50, so 3.00. The
    // plan's unit decides which of the two traffic figures is used.
    const Case cases[] = {
        {megabytes, 7001, 0, 1500.0},  // 0 + 900 x 0.10 + 500 x 0.05
        {megabytes, 7002, 0, 50.0},    // the free band only: no invoice
        {megabytes, 7003, 0, 0.0},     // nothing used
        {gigabytes, 7004, 0, 0.4},     // 0.0004 thousand megabytes: one whole unit
        {pages, 7005, 1234, 0.0},      // 1.234 thousand pages: two units
        {freeFirst, 7006, 0, 120.0},   // 20 units beyond the free 100
        {none, 7007, 50000, 9000.0},   // no usage charge whatever the traffic
    };
    for (const Case& c : cases) {
        visit->ChargingPlans()->GetChargingPlan(c.plan)->InvoiceUsage(*account, c.site, c.pageHits, c.megabytes,
                                                                      D(2026, 11, 30));
    }
    // The first date is the day of the run and the second the month's end that was passed in.
    const std::string dates = " 2026-11-15 00:00:00 2026-11-30 00:00:00 ";
    // Three of the seven cases leave no row, since a price of zero writes no invoice. The last
    // column keeps the usage as measured, 0.4 or 1234, not the units it was rounded up to. The
    // rows are ordered by type before site, so 7006 comes before 7004.
    EXPECT_THAT(Invoices(), ElementsAre("2 7001 " + Id(megabytes) + " 115.00" + dates + "1500",
                                        "2 7006 " + Id(freeFirst) + " 5.00" + dates + "120",
                                        "3 7004 " + Id(gigabytes) + " 2.00" + dates + "0.4",
                                        "4 7005 " + Id(pages) + " 3.00" + dates + "1234"));

    auto bands = visit->ChargingPlans()->GetChargingPlan(megabytes);
    // Units are numbered from 0, so index 99 is the hundredth unit and still free, and index 100
    // is the first one to cost 0.10. The pairs test both sides of each band's start; the last band
    // has no upper end.
    for (const auto& [index, price] : std::vector<std::pair<long, std::int64_t>>{
             {0, 0}, {99, 0}, {100, 1000}, {999, 1000}, {1000, 500}, {50000, 500}}) {
        EXPECT_EQ(bands->GetUnitPrice(index), Money(price)) << index;
    }
    EXPECT_EQ(visit->ChargingPlans()->GetChargingPlan(freeFirst)->GetUnitPrice(99), Money(0));
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(ChargingPlanChargesTest, TheUsageInvoiceOfAMonthIsDatedTheRunUntilTheMonthHasPassedAndStaysOneRow) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    const long plan = MakePlan(*visit, {.unit = MegabyteMonthlyUsageUnit, .currencyId = eur, .bands = "0:1.00"});
    auto account = AnnsAccount(*visit);
    const std::string head = "2 7001 " + Id(plan);
    {
        // On the 15th the month is still running, so the invoice is dated that day. The block ends
        // this clock before the next one is set.
        FrozenClock clock(2026, 11, 15, 9, 0, 0);
        visit->ChargingPlans()->GetChargingPlan(plan)->InvoiceUsage(*account, 7001, 0, 10.0, D(2026, 11, 30));
        EXPECT_THAT(Invoices(), ElementsAre(head + " 10.00 2026-11-15 00:00:00 2026-11-30 00:00:00 10"));
    }
    {
        // By the 3rd of December the month has passed, and the invoice is dated its last day
        // instead. Both runs replace the amount, the usage and the date of the row written in
        // November.
        FrozenClock clock(2026, 12, 3, 9, 0, 0);
        visit->ChargingPlans()->GetChargingPlan(plan)->InvoiceUsage(*account, 7001, 0, 12.5, D(2026, 11, 30));
        visit->ChargingPlans()->GetChargingPlan(plan)->InvoiceUsage(*account, 7001, 0, 14.0, D(2026, 11, 30));
    }
    // One row remains from three runs. It holds the latest usage, 14.0, and not the sum of the
    // three.
    EXPECT_THAT(Invoices(), ElementsAre(head + " 14.00 2026-11-30 00:00:00 2026-11-30 00:00:00 14"));
}

TEST_F(ChargingPlanChargesTest, TheStartUpChargeIsInvoicedOnlyWhenAboveZero) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    const long free = MakePlan(*visit, {.currencyId = eur});
    const long paid = MakePlan(*visit, {.startUp = "25.50", .currencyId = eur});
    auto account = AnnsAccount(*visit);
    // The plan without a start-up charge goes first; were it invoiced, a second row would appear
    // in the list below.
    visit->ChargingPlans()->GetChargingPlan(free)->InvoiceStartUpCharge(*account, 7001, D(2026, 3, 4, 5, 6, 7));
    visit->ChargingPlans()->GetChargingPlan(paid)->InvoiceStartUpCharge(*account, 7001, D(2026, 3, 4, 5, 6, 7));
    EXPECT_THAT(Invoices(), ElementsAre("0 7001 " + Id(paid) + " 25.50 2026-03-04 05:06:07 2026-03-04 05:06:07 0"));
}

TEST_F(ChargingPlanChargesTest, SitesLeavingThePlanMidMonthHaveThatMonthsFixedInvoicesCut) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    // At 31.00 a month, a day of December costs 1.00. Leaving on the 14th takes off the 17 days
    // after it, so a whole month drops to 14.00.
    const long plan = MakePlan(*visit, {.monthly = "31.00", .unit = MegabyteMonthlyUsageUnit, .currencyId = eur,
                                        .bands = "0:1.00"});
    const long other = MakePlan(*visit, {.monthly = "31.00", .currencyId = eur});
    auto account = AnnsAccount(*visit);
    const std::string end = "2026-12-14 23:59:59";
    ChildSite(7001, ann, plan, "2026-11-01 00:00:00", end);   // invoiced from the 1st
    // From the 10th on 22 days are invoiced, worth 22.00. Less the 17 days after the 14th this
    // leaves 5.00, the 10th to the 14th.
    ChildSite(7002, ann, plan, "2026-12-10 00:00:00", end);   // began on the 10th
    ChildSite(7003, ann, plan, "2026-12-01 00:00:00");        // stays on the plan
    ChildSite(7004, ann, other, "2026-12-01 00:00:00", end);  // another plan's period
    auto p = visit->ChargingPlans()->GetChargingPlan(plan);
    // Both sites are invoiced for the whole month at first. Only 7001 is named in the adjustment,
    // so 7003 shows that a site not listed keeps its 31.00.
    for (const long site : {7001L, 7003L}) {
        p->InvoiceFixedCharge(*account, site, D(2026, 12, 1), D(3001, 1, 1));
    }
    p->InvoiceFixedCharge(*account, 7002, D(2026, 12, 10), D(3001, 1, 1));
    visit->ChargingPlans()->GetChargingPlan(other)->InvoiceFixedCharge(*account, 7004, D(2026, 12, 1), D(3001, 1, 1));
    p->InvoiceStartUpCharge(*account, 7001, D(2026, 12, 1)); // none: no start-up charge
    // This usage invoice has the same site, plan and month as a fixed one that is cut. It must
    // keep its 7.00, because only fixed charges are priced by days.
    account->AddInvoice(Money(70000), D(2026, 12, 5), InvoiceTypeMonthlyMbCharge, 7001, plan, "", 7.0);

    // The list passes the id cleaner: whatever else it holds reaches no statement.
    p->AdjustInvoicesForPlanEnd("7001,7002,7004); DELETE FROM wq_wendquill.accountinvoice; --", D(2026, 12, 14, 23, 59, 59));
    EXPECT_FALSE(visit->IsShutDown());
    // The invoice of 7004 keeps its 31.00, as it belongs to the other plan.
    EXPECT_THAT(Invoices("invoicetype = 1"),
                ElementsAre("1 7001 " + Id(plan) + " 14.00 2026-12-01 00:00:00 2026-12-01 00:00:00 0",
                            "1 7002 " + Id(plan) + " 5.00 2026-12-10 00:00:00 2026-12-10 00:00:00 0",
                            "1 7003 " + Id(plan) + " 31.00 2026-12-01 00:00:00 2026-12-01 00:00:00 0",
                            "1 7004 " + Id(other) + " 31.00 2026-12-01 00:00:00 2026-12-01 00:00:00 0"));
    EXPECT_THAT(Invoices("invoicetype = 2"),
                ElementsAre("2 7001 " + Id(plan) + " 7.00 2026-12-05 00:00:00 2026-12-05 00:00:00 7"));
    // A finish on the month's last day leaves the invoices as they are.
    p->AdjustInvoicesForPlanEnd("7003", D(2026, 12, 31, 23, 59, 59));
    EXPECT_EQ(Admin().Scalar("SELECT amount FROM wq_wendquill.accountinvoice WHERE invoicesiteid = 7003"), "31.00");
}

TEST_F(ChargingPlanChargesTest, DeletingALockedPlanMarksItRemovedAndAnUnlockedOneGoesWithItsBands) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    const long locked = MakePlan(*visit, {.name = "Locked", .bands = "0:1.00,10:2.00"});
    const long unlocked = MakePlan(*visit, {.name = "Unlocked", .bands = "0:1.00,10:2.00"});
    // The lock is the only difference between the two plans, so it alone decides between marking
    // and deleting.
    visit->ChargingPlans()->GetChargingPlan(locked)->SetLocked();
    // The plan is fetched again after the lock is set, and Delete is called on that object.
    auto lockedPlan = visit->ChargingPlans()->GetChargingPlan(locked);
    lockedPlan->Delete();
    // The object gives up its id in both cases, even though the locked plan's row is still there.
    EXPECT_EQ(lockedPlan->Id(), 0);
    EXPECT_EQ(Admin().Scalar("SELECT removed FROM wq_wendquill.chargingplan WHERE id = " + Id(locked)), "-1");
    // The bands stay with the marked row, so a removed plan keeps its prices.
    EXPECT_EQ(Count("wq_wendquill.chargingplanusageband WHERE chargingplanid = " + Id(locked)), "2");

    auto unlockedPlan = visit->ChargingPlans()->GetChargingPlan(unlocked);
    unlockedPlan->Delete();
    EXPECT_EQ(unlockedPlan->Id(), 0);
    EXPECT_EQ(Count("wq_wendquill.chargingplan WHERE id = " + Id(unlocked)), "0");
    // The bands have to go with the plan, or rows would be left that name a plan which no longer
    // exists.
    EXPECT_EQ(Count("wq_wendquill.chargingplanusageband WHERE chargingplanid = " + Id(unlocked)), "0");
    // Neither is listed any more; the removed plan still loads.
    auto list = visit->ChargingPlans()->GetChargingPlansXmlDom(SiteId());
    // An empty list is still a document with its root element, so callers need no check for a
    // missing one.
    EXPECT_EQ(list->documentElement()->xml(), "<ChargingPlans/>");
    EXPECT_EQ(visit->ChargingPlans()->GetChargingPlan(locked)->Name(), "Locked");
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(ChargingPlanChargesTest, ThePlanListDocumentHoldsTheSitesPlansByNameWithHostileNamesAsText) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    std::vector<long> ids;
    for (const std::string& name : HostileValues()) {
        // The document's text is the hostile value itself, XML-escaped where the markup needs it.
        auto doc = platform::XmlDocument::Create();
        ASSERT_TRUE(doc->loadXML(PlanXml({.currencyId = eur})));
        // The name is set as the text of a node after parsing. Put into the XML string, a value
        // with markup characters would change the document instead of being its name.
        doc->documentElement()->selectSingleNode("Name")->text(name);
        auto plan = visit->ChargingPlans()->CreateChargingPlanWithDomElement(SiteId(), *doc->documentElement());
        ASSERT_TRUE(plan);
        // The plan is fetched by its id, and its name compared with what the document holds rather
        // than with the raw value, so the check is about what the plan does with the text it was
        // given.
        EXPECT_EQ(visit->ChargingPlans()->GetChargingPlan(plan->Id())->Name(),
                  doc->documentElement()->selectSingleNode("Name")->text())
            << name;
        ids.push_back(plan->Id());
    }
    const long dollars = MakePlan(*visit, {.name = "Dollars", .currencyId = usd});
    // Hiding does not take a plan out of this list; it only shows in the Hidden attribute.
    Admin().Exec("UPDATE wq_wendquill.chargingplan SET hidden = -1 WHERE id = " + Id(dollars));
    // The plans made above are in euros, so the dollar filter leaves exactly one, and its whole
    // markup can be compared.
    auto list = visit->ChargingPlans()->GetChargingPlansXmlDom(SiteId(), usd);
    EXPECT_EQ(list->documentElement()->xml(),
              "<ChargingPlans><ChargingPlan Id=\"" + Id(dollars) + "\" Hidden=\"-1\"><Name>Dollars</Name></ChargingPlan>"
              "</ChargingPlans>");
    auto all = visit->ChargingPlans()->GetChargingPlansXmlDom(SiteId());
    // Without a currency the list holds the plans of both, one for each hostile name and the
    // dollar plan.
    EXPECT_EQ(all->documentElement()->selectNodes("ChargingPlan").length(), static_cast<long>(ids.size()) + 1);
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(ChargingPlanChargesTest, APlanDocumentThatFailsLeavesNoRow) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    // The documents fail at different depths: the first has no name, the second has a name but no
    // charges, and the third has both but a band with only its start.
    for (const std::string& broken :
         {std::string("<ChargingPlan CreditLimit=\"1\"><ReplacementPlan><Date/></ReplacementPlan></ChargingPlan>"),
          std::string("<ChargingPlan><Name>x</Name><ReplacementPlan><Date/></ReplacementPlan></ChargingPlan>"),
          std::string("<ChargingPlan CreditLimit=\"1\" StartUpCharge=\"1\" MonthlyFixedCharge=\"1\"><Name>x</Name>"
                      "<ReplacementPlan><Date/></ReplacementPlan><SiteReplacementPlan/><UsageBands>"
                      "<UsageBand BandStart=\"0\"/></UsageBands></ChargingPlan>")}) {
        auto doc = platform::XmlDocument::Create();
        ASSERT_TRUE(doc->loadXML(broken));
        // The failure must reach the caller as an error. A quiet return without a plan would give
        // 0 here.
        EXPECT_NE(ErrorNumberOf([&] {
                      visit->ChargingPlans()->CreateChargingPlanWithDomElement(SiteId(), *doc->documentElement());
                  }),
                  0)
            << broken;
    }
    // The counts are taken after all three failures, so a row left by any one of them would show,
    // as a plan or as a band.
    EXPECT_EQ(Count("wq_wendquill.chargingplan"), "0");
    EXPECT_EQ(Count("wq_wendquill.chargingplanusageband"), "0");
    // The same visit then makes a sound plan, which shows that the failures leave it usable.
    EXPECT_GT(MakePlan(*visit, {.name = "Sound"}), 0);
    EXPECT_EQ(Count("wq_wendquill.chargingplan"), "1");
}

TEST_F(ChargingPlanChargesTest, HostileDatesIdsAndMoneyTextsInAPlanDocumentAreBoundOrRefused) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    // This counts the documents that were accepted. Each holds exactly one band, so after every
    // attempt both tables must have this many rows, and a refused document must add to neither.
    long plans = 0;
    for (const std::string& value : HostileValues()) {
        // Where each value goes: the replacement's date, the ids and days, a band's start, the money attributes.
        for (int place = 0; place < 4; ++place) {
            auto doc = platform::XmlDocument::Create();
            ASSERT_TRUE(doc->loadXML(PlanXml({.bands = "0:1.00"})));
            auto element = doc->documentElement();
            switch (place) {
            case 0: element->selectSingleNode("ReplacementPlan/Date")->text(value); break;
            // The ids and the days are set together, so this round tests three numeric fields at
            // once.
            case 1:
                element->selectSingleNode("ReplacementPlan")->setAttribute("Id", value);
                element->selectSingleNode("SiteReplacementPlan")->setAttribute("Days", value);
                element->setAttribute("CurrencyId", value);
                break;
            case 2: element->selectSingleNode("UsageBands/UsageBand")->setAttribute("BandStart", value); break;
            default: element->setAttribute("CreditLimit", value); break;
            }
            std::shared_ptr<ChargingPlan> plan;
            // A refusal is as good a result as a stored plan, so the error is caught as a number
            // and not treated as a failure of the test.
            const long error = ErrorNumberOf(
                [&] { plan = visit->ChargingPlans()->CreateChargingPlanWithDomElement(SiteId(), *element); });
            // A refused value must not shut the visit down, since the remaining rounds go on using
            // it.
            ASSERT_FALSE(visit->IsShutDown()) << place << " " << value;
            if (error == 0 && plan) {
                ++plans;
                // What is stored is a number or a date, never the text.
                const std::string row = Admin().Scalar(
                    "SELECT CONCAT_WS('|', replacementplanid, replacementdate, sitereplacementplandays, currencyid) "
                    "FROM wq_wendquill.chargingplan WHERE id = " + Id(plan->Id()));
                // Digits, hyphens, colons and spaces are all that numbers and dates need, and the
                // bar is the separator. Any other character would mean that text from the document
                // got into the row.
                EXPECT_EQ(row.find_first_not_of("0123456789-|: "), std::string::npos) << row;
            }
            // The check runs after every attempt, so a failure names the place and the value that
            // caused it.
            EXPECT_EQ(Count("wq_wendquill.chargingplan"), Id(plans)) << place << " " << value;
            EXPECT_EQ(Count("wq_wendquill.chargingplanusageband"), Id(plans)) << place << " " << value;
        }
    }
    // The replacement date that is no date is stored as no replacement.
    EXPECT_EQ(Count("wq_wendquill.chargingplan WHERE replacementdate <> '3001-01-01 00:00:00'"), "0");
}

} // namespace
} // namespace wq::test
