// The accounts' credit forecast on the real server at fixed clocks: the walk of the days (days of credit, the
// suggested payment, suspension), the plans' charges of the sites an account pays for, the warnings through the SMTP
// sink (once per period, the band change resetting them, no mail without the setting), and the owner's child sites
// suspended and released through the real Sites while another currency's account keeps them suspended.

#include "tests/support/BillingFixture.h"

#include "core/billing/BillingEnums.h"
#include "core/common/Common.h"

#include "tests/support/LocalTime.h"
#include "tests/support/SmtpSinkFixture.h"

#include <gmock/gmock.h>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::SizeIs;

platform::Currency Whole(std::int64_t units) {
    return platform::Currency::FromWhole(units);
}

class AccountSuspensionTest : public BillingTest {
protected:
    void SetUp() override {
        BillingTest::SetUp();
        SiteDatabaseFixture::UseTestInstallation();
        Admin().Exec({"DELETE FROM " + Site() + "email", "DELETE FROM " + Site() + "emailevent",
                      "DELETE FROM wq_wendquill.emailerror"});
    }
    // An invoice of the account dated days from today at 12:00 (the clocks stand at 09:00), or at 00:00 of a day
    // already past when days is negative.
    static void Invoice(long accountId, long days, const std::string& amount, bool pending = false) {
        const std::string date = Common::SqlDateTime(platform::Variant(
            platform::DateAdd("h", days < 0 ? 0 : 12, platform::DateAdd("d", static_cast<double>(days), platform::Today()))));
        Admin().Exec("INSERT INTO wq_wendquill.accountinvoice(accountid, amount, invoicedate, cumulativedate, pending) "
                     "VALUES(" +
                     Id(accountId) + ", " + amount + ", '" + date + "', '" + date + "', " + (pending ? "-1" : "0") + ")");
    }
    static void Payment(long accountId, long days, const std::string& amount) {
        const std::string date = Common::SqlDateTime(
            platform::Variant(platform::DateAdd("h", 12, platform::DateAdd("d", static_cast<double>(days), platform::Today()))));
        Admin().Exec("INSERT INTO wq_wendquill.accountpayment(accountid, amount, paymentdate) VALUES(" + Id(accountId) +
                     ", " + amount + ", '" + date + "')");
    }
    // 10.00 a day from today for the 41 days the walk reads.
    static void TenADay(long accountId) {
        for (long d = 0; d <= 40; ++d) {
            Invoice(accountId, d, "10.00");
        }
    }
    static std::string State(long accountId) {
        return AccountColumns(accountId, "dayscredit, overdayscredit, suggestedpayment, suspended");
    }
    // An event of the site-manager feature whose template mails the account's days of credit and currency.
    static long WarningEvent(long feature, const std::string& subject) {
        Admin().Exec("INSERT INTO " + Site() + "emailevent(featureid, name, editpermission, emaileventtype) VALUES(" +
                     Id(feature) + ", '" + subject + "', 'EditMails', 0)");
        const std::string event = Admin().Scalar("SELECT MAX(emaileventid) FROM " + Site() + "emailevent");
        Admin().Exec("INSERT INTO " + Site() + "email(emaileventid, name, fromlist, tolist, subject, message, ishtml) "
                     "VALUES(" +
                     event + ", 'warning', 'billing@example.org', 'owner@example.org', '" + subject +
                     "', 'Credit for <#E-Embed.10.1#> days in <#E-Embed.10.0#>', 0)");
        return std::stol(event);
    }
};

TEST_F(AccountSuspensionTest, TheWalkGivesTheDaysOfCreditTheSuggestedPaymentAndTheSuspension) {
    FrozenClock clock(2027, 3, 10, 9, 0, 0);
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    struct Case {
        const char* name;
        std::int64_t creditLimit;
        void (*rows)(long accountId);
        const char* state; // dayscredit|overdayscredit|suggestedpayment|suspended
    };
    const Case cases[] = {
        // 110 > 100 on day 10; days 0 to 29 (300) less 100.
        {"runsout", 100, [](long a) { TenADay(a); }, "10|0|200.00|0"},
        // 310 on day 30 and lasting to day 40: 310 less 1000.
        {"lasts", 1000, [](long a) { TenADay(a); }, "40|-1|-690.00|0"},
        // 50 over the limit: day 0 exhausts it, 0 less -50; suspended.
        {"over", 0, [](long a) { Invoice(a, -3, "50.00"); }, "0|0|50.00|-1"},
        // Exactly at the limit: not suspended, and with no charges the credit lasts.
        {"atlimit", 50, [](long a) { Invoice(a, -3, "50.00"); }, "40|-1|0.00|0"},
        // A pending future invoice is not forecast; a payment in 5 days comes off; an invoice later today is day 0.
        {"pending", 100,
         [](long a) {
             Invoice(a, 2, "500.00", true);
             Invoice(a, 0, "60.00");
             Invoice(a, 4, "60.00");
             Payment(a, 4, "30.00");
         },
         "40|-1|-10.00|0"},
        // 101 on day 0 against 100.
        {"today", 100, [](long a) { Invoice(a, 0, "101.00"); }, "0|0|1.00|0"},
    };
    std::vector<long> ids;
    for (const Case& c : cases) {
        auto account = MakeAccount(*visit, AddUser(c.name), eur, Whole(c.creditLimit));
        ids.push_back(account->accountId());
        c.rows(ids.back());
    }
    visit->Accounts()->CalculateSuspensionDates();
    EXPECT_FALSE(visit->IsShutDown());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(State(ids[i]), cases[i].state) << cases[i].name;
    }
    // Both warning times stay "never" beyond seven days and when suspended.
    EXPECT_EQ(AccountColumns(ids[2], "firstwarningsent, finalwarningsent"), "1001-01-01 00:00:00|1001-01-01 00:00:00");
}

TEST_F(AccountSuspensionTest, ThePlansOfTheSitesAnAccountPaysForAreForecastInItsCurrencyOnly) {
    FrozenClock clock(2027, 1, 10, 9, 0, 0);
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    const long ann = AddUser("ann");
    const long bob = AddUser("bob");
    const long euros = MakePlan(*visit, {.monthly = "30.00", .currencyId = eur});
    const long dollars = MakePlan(*visit, {.monthly = "500.00", .currencyId = usd});
    auto account = MakeAccount(*visit, ann, eur, Whole(20));
    auto idle = MakeAccount(*visit, bob, eur, Whole(20));
    ChildSite(7001, ann, euros, "2026-05-01 00:00:00");
    ChildSite(7002, ann, dollars, "2026-05-01 00:00:00"); // another currency: nothing for the euro account
    // 1 February (slot 22): 30.00 > 20.00.
    account->RecalculateSuspensionDate();
    EXPECT_EQ(account->DaysCredit(), 22); // the row written, read again
    EXPECT_EQ(State(account->accountId()), "22|0|10.00|0");
    // bob pays for no site: evaluated all the same, with nothing forecast.
    EXPECT_EQ(State(idle->accountId()), "0|0|0.00|0");
    idle->RecalculateSuspensionDate();
    EXPECT_EQ(State(idle->accountId()), "40|-1|-20.00|0");
    // An account without a row does nothing; the run for a missing id neither.
    auto missing = visit->Accounts()->GetAccountByAccountId(999999);
    missing->RecalculateSuspensionDate();
    visit->Accounts()->CalculateSuspensionDates(999999);
    EXPECT_FALSE(visit->IsShutDown());

    // The raw usage counts only this account's invoices of the site and plan from the date on.
    account->AddInvoice(Whole(1), platform::Date::FromParts(2027, 1, 2), InvoiceTypeMonthlyMbCharge, 7001, euros, "", 12.5);
    account->AddInvoice(Whole(1), platform::Date::FromParts(2027, 1, 5), InvoiceTypeMonthlyMbCharge, 7001, euros, "", 2.0);
    account->AddInvoice(Whole(1), platform::Date::FromParts(2026, 12, 31), InvoiceTypeMonthlyMbCharge, 7001, euros, "", 100);
    account->AddInvoice(Whole(1), platform::Date::FromParts(2027, 1, 5), InvoiceTypeMonthlyMbCharge, 7002, euros, "", 100);
    idle->AddInvoice(Whole(1), platform::Date::FromParts(2027, 1, 5), InvoiceTypeMonthlyMbCharge, 7001, euros, "", 100);
    EXPECT_DOUBLE_EQ(visit->Accounts()->GetRawUsageSince(account->accountId(), euros, 7001,
                                                         platform::Date::FromParts(2027, 1, 1)),
                     14.5);
}

TEST_F(AccountSuspensionTest, WarningsGoOutOncePerPeriodWithTheDaysOfCredit) {
    SmtpSinkFixture sink;
    sink.SaveIntoInstallation(Admin());
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    const long ann = AddUser("ann");
    long accountId = 0;
    std::int64_t limit = 45; // runs out on day 4 at 10.00 a day
    const auto run = [&](int month, int day, int hour) {
        FrozenClock clock(2027, month, day, hour, 0, 0);
        Admin().Exec("DELETE FROM wq_wendquill.accountinvoice");
        TenADay(accountId);
        Admin().Exec("UPDATE wq_wendquill.account SET creditlimit = " + Id(static_cast<long>(limit)) +
                     " WHERE accountid = " + Id(accountId));
        auto runVisit = SiteDatabaseFixture::SiteVisit(SiteId());
        runVisit->Accounts()->CalculateSuspensionDates(accountId);
        EXPECT_FALSE(runVisit->IsShutDown());
    };
    const auto times = [&] { return AccountColumns(accountId, "firstwarningsent, finalwarningsent"); };
    accountId = MakeAccount(*visit, ann, eur)->accountId();

    // Without the setting no mail, and the time is set all the same.
    const long feature = SiteManagerFeature(*visit, 0, 0);
    run(1, 10, 9);
    EXPECT_EQ(times(), "2027-01-10 09:00:00|1001-01-01 00:00:00");
    EXPECT_THAT(sink.Messages(), SizeIs(0));

    Admin().Exec("UPDATE wq_wendquill.account SET firstwarningsent = '1001-01-01' WHERE accountid = " + Id(accountId));
    const long seven = WarningEvent(feature, "Seven days");
    const long one = WarningEvent(feature, "One day");
    visit->Settings()->UpdateSettingsByXmlString(
        feature, 1450,
        "<settings><setting name=\"SevenDayWarningEmailEvent\" type=\"EmailEvent\">" + Id(seven) +
            "</setting><setting name=\"OneDayWarningEmailEvent\" type=\"EmailEvent\">" + Id(one) +
            "</setting></settings>");

    run(1, 10, 9); // 4 days of credit: the seven-day warning
    ASSERT_THAT(sink.WaitForMessages(1), SizeIs(1));
    run(1, 13, 9); // three days later: nothing
    run(1, 18, 9); // eight days after the first: again
    ASSERT_THAT(sink.WaitForMessages(2), SizeIs(2));
    EXPECT_EQ(times(), "2027-01-18 09:00:00|1001-01-01 00:00:00");
    limit = 15; // day 1: the one-day band keeps the seven-day time
    run(1, 18, 10);
    run(1, 18, 20); // the same day: nothing
    run(1, 19, 11); // a day later: again
    const auto messages = sink.WaitForMessages(4);
    ASSERT_THAT(messages, SizeIs(4));
    EXPECT_EQ(times(), "2027-01-18 09:00:00|2027-01-19 11:00:00");
    EXPECT_THAT(messages[0].data, HasSubstr("Subject: Seven days"));
    EXPECT_THAT(messages[0].data, HasSubstr("Credit for 4 days in EUR"));
    EXPECT_THAT(messages[2].data, HasSubstr("Subject: One day"));
    EXPECT_THAT(messages[3].data, HasSubstr("Credit for 1 days in EUR"));
    EXPECT_THAT(messages[3].rcptTo, ElementsAre("owner@example.org"));

    limit = 125; // 12 days: both times reset, so the next entry into the band warns at once
    run(1, 20, 9);
    EXPECT_EQ(times(), "1001-01-01 00:00:00|1001-01-01 00:00:00");
    limit = 45;
    run(1, 20, 10);
    EXPECT_THAT(sink.WaitForMessages(5), SizeIs(5));
    EXPECT_EQ(Count("wq_wendquill.emailerror"), "0");
}

TEST_F(AccountSuspensionTest, CrossingTheLimitSuspendsTheOwnersSitesWhileAnyOfHisAccountsIsSuspended) {
    FrozenClock clock(2027, 3, 10, 9, 0, 0);
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    const long ann = AddUser("ann");
    const long bob = AddUser("bob");
    auto euros = MakeAccount(*visit, ann, eur, Whole(10));
    auto dollars = MakeAccount(*visit, ann, usd, Whole(10));
    ChildSite(7001, ann, 0, "2027-01-01 00:00:00");
    ChildSite(7002, ann, 0, "2027-01-01 00:00:00");
    ChildSite(7003, bob, 0, "2027-01-01 00:00:00"); // another owner's
    const auto flags = [] {
        return Admin().Rows("SELECT CONCAT(siteid, ' ', autosuspended) FROM wq_wendquill.site WHERE siteid BETWEEN 7000 AND 8000 "
                            "ORDER BY siteid");
    };
    Invoice(euros->accountId(), -2, "20.00");
    Invoice(dollars->accountId(), -2, "20.00");
    euros->RecalculateSuspensionDate();
    EXPECT_THAT(flags(), ElementsAre("7001 -1", "7002 -1", "7003 0"));
    dollars->RecalculateSuspensionDate();
    EXPECT_EQ(AccountColumns(dollars->accountId(), "suspended"), "-1");

    // The euro account paid: released, but the dollar account still holds the sites.
    Payment(euros->accountId(), -1, "20.00");
    Admin().Exec("UPDATE wq_wendquill.accountpayment SET paymentdate = '2027-03-09' WHERE accountid = " +
                 Id(euros->accountId()));
    euros->RecalculateSuspensionDate();
    EXPECT_EQ(AccountColumns(euros->accountId(), "suspended"), "0");
    EXPECT_THAT(flags(), ElementsAre("7001 -1", "7002 -1", "7003 0"));
    // Then the dollar account: the sites come back.
    Admin().Exec("UPDATE wq_wendquill.account SET creditlimit = 100 WHERE accountid = " + Id(dollars->accountId()));
    dollars->RecalculateSuspensionDate();
    EXPECT_THAT(flags(), ElementsAre("7001 0", "7002 0", "7003 0"));
    EXPECT_FALSE(visit->IsShutDown());
}

} // namespace
} // namespace wq::test
