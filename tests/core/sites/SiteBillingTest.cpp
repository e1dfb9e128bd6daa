// Billing periods and charging plans of sites on rows made by the test: the boundaries of restarts and
// replacements, the first period, plan changes with the charges and the account they reach (doubles), the rights of
// a site choosing its own plan, and the copy of a site's plans into another site.

#include "tests/core/sites/TreeFixture.h"

#include "platform/automation/Date.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "tests/support/ErrorNumberOf.h"

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Expectations here are mostly checked by SQL against the stored rows, not through the objects
// that wrote them. A value held only in memory would therefore fail the test. In the literals,
// 91001, 91002 and 91003 are the sites kTop, kReseller and kCustomer, and a finish date of
// 3001-01-01 marks a period that is still open.
class SiteBillingTest : public TreeTest {
protected:
    // Gives one string per period, as plan, start and finish. ElementsAre compares in order, so
    // the tests rely on the sort by start date.
    static std::vector<std::string> Periods(long siteId) {
        return Admin().Rows("SELECT CONCAT(chargingplanid, ' ', startdate, ' ', finishdate) FROM "
                            "wq_wendquill.sitebillingdetails WHERE siteid = " +
                            std::to_string(siteId) + " ORDER BY startdate");
    }
    // Both optional strings are spliced into the INSERT as they are, so each must begin with a
    // comma and the two must agree in count and order, as in ", currencyid" with ", 2". The
    // generated name, "Plan 1" for id 1, is what the copying test later searches by.
    static void Plan(long id, long siteId, const std::string& extra = "", const std::string& values = "") {
        Admin().Exec("INSERT INTO wq_wendquill.chargingplan(id, siteid, name" + extra + ") VALUES(" +
                     std::to_string(id) + ", " + std::to_string(siteId) + ", 'Plan " + std::to_string(id) + "'" +
                     values + ")");
    }
    static platform::Date At(int hour, int minute, int second) {
        return platform::Date::FromParts(2020, 2, 10, hour, minute, second);
    }
};

TEST_F(SiteBillingTest, ARestartEndsThePeriodAtTheMomentAndOpensTheNextASecondLater) {
    auto visit = Visit();
    auto site = visit->Sites()->GetSite(kCustomer);
    // With no period to close, the new one starts at the given moment itself, not a second after
    // it.
    site->RestartBillingPeriod(At(9, 0, 0), true);
    EXPECT_THAT(Periods(kCustomer), ElementsAre("0 2020-02-10 09:00:00 3001-01-01 00:00:00"));
    // Finish dates are inclusive: the old period keeps 10:15:00 and the next begins at 10:15:01,
    // so no second is billed twice.
    site->RestartBillingPeriod(At(10, 15, 0), true);
    EXPECT_THAT(Periods(kCustomer),
                ElementsAre("0 2020-02-10 09:00:00 2020-02-10 10:15:00", "0 2020-02-10 10:15:01 3001-01-01 00:00:00"));
    // A second restart in the same second takes the row's values into the period just opened.
    Set(kCustomer, "chargingplanid = 4");
    // Closing the open period here would give it a finish of 10:15:00, before its own start of
    // 10:15:01. It is reused instead, and its plan goes from 0 to 4.
    site->RestartBillingPeriod(At(10, 15, 0), true);
    EXPECT_THAT(Periods(kCustomer),
                ElementsAre("0 2020-02-10 09:00:00 2020-02-10 10:15:00", "4 2020-02-10 10:15:01 3001-01-01 00:00:00"));
    // ... or removes it when no period is to follow.
    site->RestartBillingPeriod(At(10, 15, 0), false);
    // The closed period is untouched, which leaves the site with no open period at all.
    EXPECT_THAT(Periods(kCustomer), ElementsAre("0 2020-02-10 09:00:00 2020-02-10 10:15:00"));
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(SiteBillingTest, TheFirstPeriodStartsAtMidnightOfTheCreationDay) {
    // A creation time well into the day shows that the time part is dropped: 14:33:12 becomes
    // 00:00:00.
    Set(kCustomer, "creationdate = '2024-05-06 14:33:12'");
    auto visit = Visit();
    visit->Sites()->GetSite(kCustomer)->OpenFirstBillingPeriod();
    EXPECT_THAT(Periods(kCustomer), ElementsAre("0 2024-05-06 00:00:00 3001-01-01 00:00:00"));
}

TEST_F(SiteBillingTest, AReplacementEndsTheOldPlanTheSecondBeforeItsDate) {
    Plan(5, kReseller);
    Set(kCustomer, "chargingplanid = 5");
    // Site 40 is deleted and has no billing period, yet it is on plan 5, so the replacement has to
    // reach it too.
    Row(40, kReseller, 1, ", chargingplanid, deleted", ", 5, -1");
    Admin().Exec("INSERT INTO wq_wendquill.sitebillingdetails(siteid, chargingplanid, startdate, finishdate) "
                 "VALUES(91003, 5, '2020-01-01 00:00:00', '3001-01-01 00:00:00')");
    auto visit = Visit();
    // 2020 is a leap year, so the second before 1 March is 29 February 23:59:59.
    visit->Sites()->ReplaceSitesChargingPlan(5, 6, platform::Date::FromParts(2020, 3, 1));
    EXPECT_THAT(Periods(kCustomer),
                ElementsAre("5 2020-01-01 00:00:00 2020-02-29 23:59:59", "6 2020-03-01 00:00:00 3001-01-01 00:00:00"));
    // There was nothing to close for site 40, so it gets just the new period.
    EXPECT_THAT(Periods(40), ElementsAre("6 2020-03-01 00:00:00 3001-01-01 00:00:00"));
    EXPECT_EQ(Column(40, "chargingplanid"), "6");
    // Both sites go into a single adjustment of the old plan, not one call per site.
    EXPECT_THAT(Calls(), ElementsAre("adjust 5 sites 91003,40"));
}

TEST_F(SiteBillingTest, PlanChangesChargeTheFirstPlanAndAdjustTheOldOne) {
    Plan(5, kReseller);
    Plan(6, kReseller, ", currencyid", ", 2");
    Plan(7, kTop);
    auto visit = Visit();
    auto site = visit->Sites()->GetSite(kCustomer);
    // Choosing the current plan counts as success, while the two refusals below return false. None
    // of the three may leave a call or a period behind.
    EXPECT_TRUE(site->SetChargingPlan(0));   // the plan it has: nothing
    EXPECT_FALSE(site->SetChargingPlan(7));  // not the parent's
    EXPECT_FALSE(site->SetChargingPlan(99)); // no such plan
    EXPECT_THAT(Calls(), IsEmpty());
    EXPECT_THAT(Periods(kCustomer), IsEmpty());

    // Coming from plan 0 there is no old plan to adjust, so the startup charge is made instead.
    // The account it reaches belongs to the parent site, 91002.
    ASSERT_TRUE(site->SetChargingPlan(5));
    EXPECT_THAT(Calls(), ElementsAre("stats 0,91001,91002|91003", "account 91002/8 currency 0", "startup 5 site 91003",
                                     "recalculate"));
    // Taking up a plan locks it, which limits what can later be edited in it.
    EXPECT_EQ(Admin().Scalar("SELECT locked FROM wq_wendquill.chargingplan WHERE id = 5"), "-1");
    EXPECT_EQ(Column(kCustomer, "chargingplanid"), "5");
    // The recorded calls pile up across changes, so they are cleared to let the next expectation
    // list one change alone.
    calls_.list.clear();
    ASSERT_TRUE(site->SetChargingPlan(6));
    // The account's recalculation follows the commit of the change, the old plan's adjustment inside it.
    EXPECT_THAT(Calls(), ElementsAre("stats 0,91001,91002|91003", "account 91002/8 currency 2", "adjust 5 sites 91003",
                                     "recalculate"));
    calls_.list.clear();
    ASSERT_TRUE(site->SetChargingPlan(0));
    // Leaving for plan 0 still adjusts the old plan, but no account is looked up and nothing is
    // recalculated.
    EXPECT_THAT(Calls(), ElementsAre("stats 0,91001,91002|91003", "adjust 6 sites 91003"));
    // Three changes within a second or two: one open period, on no plan.
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT(COUNT(*), ' ', MAX(chargingplanid)) FROM wq_wendquill.sitebillingdetails "
                             "WHERE siteid = 91003 AND finishdate = '3001-01-01 00:00:00'"),
              "1 0");
}

TEST_F(SiteBillingTest, ASiteChoosingItsOwnPlanMayTakeOnlyAVisiblePlanOfItsParent) {
    Plan(5, kReseller);
    Plan(8, kReseller, ", hidden", ", -1");
    auto visit = SiteBoundVisit(kCustomer);
    auto site = visit->Sites()->GetSite(kCustomer);
    EXPECT_FALSE(site->SetChargingPlan(8));
    ASSERT_TRUE(site->SetChargingPlan(5));
    // Tried only once the site is on plan 5, because choosing 0 while already on 0 would be no
    // change.
    EXPECT_FALSE(site->SetChargingPlan(0));
    EXPECT_EQ(Column(kCustomer, "chargingplanid"), "5");
    // The reseller above may put it on the hidden plan; a site below may not touch its parent.
    auto resellerVisit = SiteBoundVisit(kReseller);
    EXPECT_TRUE(resellerVisit->Sites()->GetSite(kCustomer)->SetChargingPlan(8));
    EXPECT_FALSE(SiteBoundVisit(kCustomer)->Sites()->GetSite(kReseller)->SetChargingPlan(0));
}

TEST_F(SiteBillingTest, APlanChangeThatWouldReachAMissingBillingMemberChangesNothing) {
    Plan(5, kReseller);
    auto visit = Visit();
    // An accounts manager whose suspension run is missing.
    struct MissingRecalculation : Accounts {
        // Every other member is reported as built, so this one alone must be enough to stop the
        // change.
        bool IsBuilt(std::string_view member) const override { return member != "RecalculateSuspensionDate"; }
    };
    visit->SetAccountsFactory([] { return std::make_shared<MissingRecalculation>(); });
    EXPECT_EQ(ErrorNumberOf([&] { visit->Sites()->GetSite(kCustomer)->SetChargingPlan(5); }), 445);
    // Plan, lock, periods and calls are all read back, since a change abandoned halfway could show
    // in any one of them.
    EXPECT_EQ(Column(kCustomer, "chargingplanid"), "0");
    EXPECT_EQ(Admin().Scalar("SELECT locked FROM wq_wendquill.chargingplan WHERE id = 5"), "0");
    EXPECT_THAT(Periods(kCustomer), IsEmpty());
    EXPECT_THAT(Calls(), IsEmpty());
}

TEST_F(SiteBillingTest, ASuspendedAccountInAnyCurrencyCounts) {
    // User 8 has one active and one suspended account, so a lookup that stopped at the first
    // currency could miss the suspension.
    Admin().Exec("INSERT INTO wq_wendquill.account(siteid, userid, currencyid, suspended) VALUES(91002, 8, 1, 0), "
                 "(91002, 8, 2, -1), (91002, 9, 1, 0)");
    auto visit = SiteDatabaseFixture::MasterVisit();
    EXPECT_TRUE(visit->Accounts()->HasSuspendedAccount(kReseller, 8));
    EXPECT_FALSE(visit->Accounts()->HasSuspendedAccount(kReseller, 9));
    // The suspension belongs to the account at kReseller and does not carry over to another site.
    EXPECT_FALSE(visit->Accounts()->HasSuspendedAccount(kTop, 8));
}

TEST_F(SiteBillingTest, APlanReadsItsRowOnceAndWritesFromItsDocument) {
    Plan(1, kReseller, ", replacementplanid, sitereplacementplanid, locked, creditlimit", ", 77, 0, -1, 100");
    Admin().Exec("INSERT INTO wq_wendquill.chargingplanusageband(chargingplanid, bandstart, unitprice) VALUES(1, 0, "
                 "2.00)");
    auto visit = SiteDatabaseFixture::MasterVisit();
    auto plans = visit->ChargingPlans();
    auto missing = plans->GetChargingPlan(404);
    // An unknown id still yields an object, with zeros in it. That differs from an existing plan
    // without a usable replacement, which reports -1.
    EXPECT_EQ(missing->Id(), 0);
    EXPECT_EQ(missing->ReplacementPlanId(), 0);
    EXPECT_FALSE(missing->Locked());
    auto plan = plans->GetChargingPlan(1);
    // The stored values are 77, for which no plan is made here, and 0; both read as -1.
    EXPECT_EQ(plan->ReplacementPlanId(), -1);
    EXPECT_EQ(plan->SiteReplacementPlanId(), -1);
    auto doc = plan->GetXmlDom();
    EXPECT_EQ(doc->documentElement()->selectSingleNode("ReplacementPlan")->getAttribute("Id").value_or(""), "-1");
    // A locked plan takes only its name, credit limit and replacement; its bands stay.
    auto element = doc->documentElement();
    element->selectSingleNode("Name")->text("Renamed");
    element->setAttribute("StartUpCharge", "9.99");
    element->selectSingleNode("ReplacementPlan/Date")->text("2001-01-01 00:00:00");
    element->selectSingleNode("UsageBands")->removeChild(element->selectSingleNode("UsageBands/UsageBand"));
    // The update succeeds even though the startup charge and the band removal are ignored. The row
    // ends with 0.00 for the charge, -1 in place of 77, and 3001-01-01 where the document said
    // 2001.
    EXPECT_TRUE(plan->UpdateWithDomElement(*element));
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT(name, ' ', startupcharge, ' ', replacementplanid, ' ', replacementdate, "
                             "' ', creditlimit) FROM wq_wendquill.chargingplan WHERE id = 1"),
              "Renamed 0.00 -1 3001-01-01 00:00:00 100.00");
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM wq_wendquill.chargingplanusageband WHERE chargingplanid = 1"), "1");
    // A document missing a part writes nothing.
    element->removeChild(element->selectSingleNode("Name"));
    EXPECT_EQ(ErrorNumberOf([&] { plan->UpdateWithDomElement(*element); }), 91);
    EXPECT_EQ(Admin().Scalar("SELECT name FROM wq_wendquill.chargingplan WHERE id = 1"), "Renamed");
}

TEST_F(SiteBillingTest, CountingCreatedSitesIncludesDeletedOnes) {
    Row(40, kReseller, 8, ", createdbyfeatureid", ", 12");
    Row(41, kReseller, 8, ", createdbyfeatureid, deleted, harddeleted", ", 12, -1, -1");
    Row(42, kReseller, 9, ", createdbyfeatureid", ", 12");
    auto visit = Visit();
    // Sites 40 and 41 count, although 41 is both deleted and hard deleted; site 42 differs only in
    // its user, 9, and is left out.
    EXPECT_EQ(visit->Sites()->GetSitesCreatedForUserByFeature(kReseller, 12, 8), 2);
}

TEST_F(SiteBillingTest, CopiedPlansPointAtTheCopiesAndKeepOtherLinks) {
    Plan(3, kTop);
    // Plan 1 points to plan 2, which has the higher id, so a copy made in id order would not yet
    // know the new id this link needs.
    Plan(1, kReseller, ", replacementplanid, replacementdate, locked, startupcharge", ", 2, '2001-01-01', -1, 12.5");
    Plan(2, kReseller, ", replacementplanid, replacementdate", ", 3, '2999-05-01 00:00:00'");
    Plan(4, kReseller, ", removed", ", -1");
    Admin().Exec("INSERT INTO wq_wendquill.chargingplanusageband(chargingplanid, bandstart, unitprice) VALUES(1, 0, "
                 "1.50), (1, 100, 0.75)");
    auto visit = SiteDatabaseFixture::MasterVisit();
    ASSERT_TRUE(visit->ChargingPlans()->CopyChargingPlans(kReseller, kCustomer));
    const std::string copyOf1 = Admin().Scalar("SELECT id FROM wq_wendquill.chargingplan WHERE siteid = 91003 AND "
                                               "name = 'Plan 1'");
    const std::string copyOf2 = Admin().Scalar("SELECT id FROM wq_wendquill.chargingplan WHERE siteid = 91003 AND "
                                               "name = 'Plan 2'");
    // Plan 1's link becomes the new id of plan 2, while plan 2 keeps 3, a plan of kTop that was
    // not copied. The copy of plan 1 starts unlocked and its 2001 date turns into 3001-01-01; the
    // 2999 date stays. Plan 4 is marked removed and gets no copy.
    EXPECT_THAT(
        Admin().Rows("SELECT CONCAT(name, ' ', replacementplanid, ' ', replacementdate, ' ', locked, ' ', "
                     "startupcharge) FROM wq_wendquill.chargingplan WHERE siteid = 91003 ORDER BY name"),
        ElementsAre("Plan 1 " + copyOf2 + " 3001-01-01 00:00:00 0 12.50", "Plan 2 3 2999-05-01 00:00:00 0 0.00"));
    // Bands are looked up under the new plan's id, so this fails if they were left attached to the
    // source plan only.
    EXPECT_THAT(Admin().Rows("SELECT CONCAT(bandstart, ' ', unitprice) FROM wq_wendquill.chargingplanusageband WHERE "
                             "chargingplanid = " +
                             copyOf1 + " ORDER BY bandstart"),
                ElementsAre("0 1.50", "100 0.75"));
}

} // namespace
} // namespace wq::test
