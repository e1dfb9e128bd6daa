// The accounts manager and the account entity on the real server: making an account once (also from two threads at
// once, and not at all while another visit holds its lock), the inherited cookie life and the referral cookie's
// expiry, the referral's account, the lists and monthly totals, the lazy load, Update and the three balances.

#include "tests/support/AccountFixture.h"

#include "core/billing/BillingEnums.h"
#include "core/billing/ChargingPlan.h"
#include "core/billing/ChargingPlans.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/LocalTime.h"
#include "tests/support/RecordsetRows.h"
#include "tests/support/StatementLog.h"

#include <gmock/gmock.h>

#include <thread>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Currency counts in ten-thousandths of a unit, so a cent is 100 steps: Cents(5000) gives 500000
// scaled, which the account row shows as 50.00.
platform::Currency Cents(std::int64_t cents) {
    return platform::Currency::FromScaled(cents * 100);
}

// Adds nothing to AccountTest; it gives the tests below their suite name, while set-up and helpers
// come from the base fixture and its header.
class AccountsTest : public AccountTest {};

// GetOrCreateAccount takes its named lock and does its locking read even when the account is
// there, so this pins both the result and the exact statements of that path.
TEST_F(AccountsTest, AnExistingAccountIsReturnedWithOneLockingReadAndNoInsert) {
    const long ann = AddUser("ann");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto first = MakeAccount(*visit, ann, eur, Cents(5000));
    const long id = first->accountId();
    ASSERT_GT(id, 0);
    EXPECT_EQ(AccountColumns(id, "siteid, userid, currencyid, creditlimit, associatecookielife"),
              Id(SiteId()) + "|" + Id(ann) + "|" + Id(eur) + "|50.00|0-0-30 0:0:0");

    // Opened after the first account is made, so that account's own INSERT and lock do not count
    // in the checks below.
    StatementLog log(Admin());
    // Starts as true so that the false checked below must have been written by the call.
    bool created = true;
    // The limit passed, 99.00, differs from the stored 50.00; with equal limits an overwrite would
    // go unnoticed.
    auto again = visit->Accounts()->GetOrCreateAccount(SiteId(), ann, eur, Cents(9900), created);
    EXPECT_FALSE(created);
    EXPECT_EQ(again->accountId(), id);
    EXPECT_EQ(again->CreditLimit(), Cents(5000)); // the existing limit stays
    EXPECT_THAT(log.Statements("INSERT"), IsEmpty());
    EXPECT_THAT(log.Containing("FOR UPDATE"),
                ElementsAre("SELECT accountid FROM wq_wendquill.account WHERE siteid = " + Id(SiteId()) +
                            " AND userid = " + Id(ann) + " AND currencyid = " + Id(eur) + " LIMIT 1 FOR UPDATE"));
    // These counts are read before CreateAccount runs below, since that call sends statements of
    // its own.
    EXPECT_EQ(log.Containing("GET_LOCK").size(), 1U);
    EXPECT_EQ(log.Count("SELECT a.*"), 1U); // the load
    // CreateAccount of the visit's site: the same account.
    EXPECT_EQ(visit->Accounts()->CreateAccount(ann, eur)->accountId(), id);
    // Counts the whole table without a filter, so the test relies on starting with no accounts.
    EXPECT_EQ(Count("wq_wendquill.account"), "1");
}

TEST_F(AccountsTest, ASecondAccountInheritsTheCookieLife) {
    const long ann = AddUser("ann");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto euros = MakeAccount(*visit, ann, eur);
    // The setter changes the object; Update writes the row. Without the Update the stored cookie
    // life would still be the default when the dollar account is made.
    euros->AssociateCookieLife("0-2-0 0:0:0");
    euros->Update();
    auto dollars = MakeAccount(*visit, ann, usd);
    // The life follows the user across currencies: the dollar account takes two months from the
    // euro account, not the default of 30 days.
    EXPECT_EQ(dollars->AssociateCookieLife(), "0-2-0 0:0:0");
    // Another user's first account takes the default.
    EXPECT_EQ(MakeAccount(*visit, AddUser("bob"), usd)->AssociateCookieLife(), "0-0-30 0:0:0");
}

TEST_F(AccountsTest, TwoVisitsMakingOneAccountAtOnceLeaveOneRow) {
    const long ann = AddUser("ann");
    // Both vectors get their full size before the threads start, so each thread writes its own
    // element and nothing is reallocated. made holds int because neighbouring elements of a
    // vector<bool> share storage and could not be written from two threads.
    std::vector<long> ids(2);
    std::vector<int> made(2);
    auto make = [&](int i) {
        // Each thread opens its own visit, so the two calls meet in the database and not in a
        // shared object.
        auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
        bool created = false;
        ids[i] = visit->Accounts()->GetOrCreateAccount(SiteId(), ann, eur, {}, created)->accountId();
        made[i] = created ? 1 : 0;
    };
    std::thread a(make, 0);
    std::thread b(make, 1);
    // Both joins come before the checks: until then ids and made may still be written.
    a.join();
    b.join();
    EXPECT_EQ(Count("wq_wendquill.account"), "1");
    EXPECT_EQ(ids[0], ids[1]);
    // Either thread may win, so the sum is checked: one call reports a new account and the other
    // finds it, 1 + 0 or 0 + 1.
    EXPECT_EQ(made[0] + made[1], 1);
}

TEST_F(AccountsTest, ALockHeldElsewhereRefusesWithFiveAndWritesNothing) {
    const long ann = AddUser("ann");
    // Must match the name GetOrCreateAccount builds from site, user and currency, in that order.
    // With any other name the lock taken here would not stand in its way and the call would
    // succeed.
    const std::string name = "wq_account_" + Id(SiteId()) + "_" + Id(ann) + "_" + Id(eur);
    // A timeout of 0 makes GET_LOCK answer at once, with 1 when the lock was free. The lock
    // belongs to the session of Admin(), so the visit has to ask for it on another connection to
    // be refused.
    ASSERT_EQ(Admin().Scalar("SELECT GET_LOCK('" + name + "', 0)"), "1");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    bool created = true;
    EXPECT_EQ(ErrorNumberOf([&] { visit->Accounts()->GetOrCreateAccount(SiteId(), ann, eur, {}, created); }), 5);
    // A named lock lasts until it is released or its session ends, so it is given back here before
    // it can block later tests that use Admin()'s session.
    Admin().Scalar("SELECT RELEASE_LOCK('" + name + "')");
    EXPECT_EQ(Count("wq_wendquill.account"), "0");
    // The refusal reaches the caller as an error and leaves the visit usable.
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(AccountsTest, TheReferralCookieLastsTheAssociatesCookieLife) {
    const long ann = AddUser("ann");
    const long bob = AddUser("bob");
    const long nobody = AddUser("nobody");
    {
        // The accounts are made in a visit of their own that ends with this block, so the visit
        // under the frozen clock starts afresh from the stored rows.
        auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
        MakeAccount(*visit, ann, eur);
        auto bobs = MakeAccount(*visit, bob, eur);
        bobs->AssociateCookieLife("0-2-0 0:0:0");
        bobs->Update();
    }
    // The last day of January in a leap year tells days from months: 30 days on is 1 March, as
    // February has 29, while two months on is 31 March. Adding the months one at a time would stop
    // at 29 February and end on 29 March.
    FrozenClock clock(2024, 1, 31, 10, 0, 0);
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    struct Case {
        long associate;
        platform::Date expected;
    } cases[] = {
        {ann, platform::Date::FromParts(2024, 3, 1, 10, 0, 0)},     // 30 days
        {bob, platform::Date::FromParts(2024, 3, 31, 10, 0, 0)},    // two months
        {nobody, platform::Date::FromParts(2024, 1, 31, 10, 0, 0)}, // no account: now
    };
    for (const Case& c : cases) {
        // Both dates go through CStr, so they are compared, and shown on failure, as text with
        // their time of day.
        EXPECT_EQ(platform::CStr(platform::Variant(visit->Accounts()->GetReferalCookieExpiryDate(SiteId(), c.associate))),
                  platform::CStr(platform::Variant(c.expected)))
            << "associate " << c.associate;
    }
}

TEST_F(AccountsTest, AReferralFindsItsAssociatesAccountInTheCurrency) {
    const long ann = AddUser("ann");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    const long euros = MakeAccount(*visit, ann, eur)->accountId();
    Admin().Exec("INSERT INTO " + Site() + "referal(associateid) VALUES(" + Id(ann) + ")");
    // Takes the highest id as that of the row just inserted, which holds while nothing else adds
    // referrals to this site.
    const long referal = std::stol(Admin().Scalar("SELECT MAX(referalid) FROM " + Site() + "referal"));
    auto account = visit->Accounts()->GetReferalAccount(SiteId(), referal, eur);
    // An assertion that ends the test, because the next line dereferences the pointer.
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(account->accountId(), euros);
    // A referral without a matching account gives nullptr, unlike GetSiteUserAccount, which gives
    // an object whose ids read 0. Here the associate has no dollar account; in the next check the
    // id lies above the highest one, so there is no referral.
    EXPECT_EQ(visit->Accounts()->GetReferalAccount(SiteId(), referal, usd), nullptr);
    EXPECT_EQ(visit->Accounts()->GetReferalAccount(SiteId(), referal + 1, eur), nullptr);
}

TEST_F(AccountsTest, ListsAndMonthlyTotals) {
    const long ann = AddUser("ann", "Ann", "Lee");
    const long bob = AddUser("bob", "Bob", "Roe");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto annEur = MakeAccount(*visit, ann, eur, Cents(1000));
    auto annUsd = MakeAccount(*visit, ann, usd);
    auto bobEur = MakeAccount(*visit, bob, eur);
    // An account whose user has no row is not summarised.
    auto ghost = MakeAccount(*visit, 777, eur);
    // This and the next invoice fall in one month and currency and must be summed: 10.00 + 2.50
    // gives the 12.50 of December 2011.
    annEur->AddInvoice(Cents(1000), platform::Date::FromParts(2011, 12, 3), InvoiceTypeAdHocCharge, 0, 0, "a", 0);
    annEur->AddInvoice(Cents(250), platform::Date::FromParts(2011, 12, 28), InvoiceTypeAdHocCharge, 0, 0, "b", 0);
    bobEur->AddInvoice(Cents(1), platform::Date::FromParts(2012, 1, 1), InvoiceTypeAdHocCharge, 0, 0, "c", 0);
    annUsd->AddInvoice(Cents(700), platform::Date::FromParts(2011, 12, 5), InvoiceTypeAdHocCharge, 0, 0, "d", 0);
    // The id is kept because the invoice is made pending afterwards, by SQL.
    const auto pendingInvoice =
        bobEur->AddInvoice(Cents(300), platform::Date::FromParts(2011, 11, 5), InvoiceTypeAdHocCharge, 0, 0, "e", 0);
    Admin().Exec("UPDATE wq_wendquill.accountinvoice SET pending = -1 WHERE accountinvoiceid = " +
                 std::to_string(pendingInvoice));
    // The two payments belong to different accounts but share month and currency, so they come out
    // as one total, 4.00 + 6.00 = 10.00. The second is dated on the last day of the month.
    annEur->AddOrderPayment(12, Cents(400), platform::Date::FromParts(2011, 12, 9), "order");
    bobEur->AddOrderPayment(13, Cents(600), platform::Date::FromParts(2011, 12, 31), "order");

    // ElementsAre also fixes the order: euro before dollar, and within the euro the pending
    // November row after the settled ones, though its month is the earliest. Pending and settled
    // amounts are not added together. The month text has a two-digit month and a bare 1 for the
    // day.
    EXPECT_THAT(RowsOf(visit->Accounts()->GetInvoicesByMonthRs(SiteId()), {"amount", "month", "pending", "currencycode"}),
                ElementsAre("12.50|2011-12-1|0|EUR", "0.01|2012-01-1|0|EUR", "3.00|2011-11-1|-1|EUR",
                            "7.00|2011-12-1|0|USD"));
    EXPECT_THAT(RowsOf(visit->Accounts()->GetPaymentsByMonthRs(SiteId()), {"amount", "month", "pending", "currencycode"}), ElementsAre("10.00|2011-12-1|0|EUR"));
    const std::string a = Id(annEur->accountId());
    const std::string b = Id(bobEur->accountId());
    const std::string u = Id(annUsd->accountId());
    const std::string e = Id(eur);
    // The balances read 0.00 in spite of the invoices and payments above: the summary shows what
    // the account rows hold, and RecalculateBalances has not been called here.
    EXPECT_THAT(RowsOf(visit->Accounts()->GetSummaryByAccountRs(SiteId()), {"accountid", "accountname", "balance", "suspended", "creditlimit", "dayscredit", "overdayscredit", "currencyid", "currencycode", "currencysymbol"}),
                ElementsAre(a + "|Ann Lee (ann)|0.00|0|10.00|0|0|" + e + "|EUR|€",
                            b + "|Bob Roe (bob)|0.00|0|0.00|0|0|" + e + "|EUR|€",
                            u + "|Ann Lee (ann)|0.00|0|0.00|0|0|" + Id(usd) + "|USD|$"));
    // The optional second argument is an account id as text and narrows the summary to that
    // account.
    EXPECT_THAT(RowsOf(visit->Accounts()->GetSummaryByAccountRs(SiteId(), bob), {"accountid", "accountname", "balance", "suspended", "creditlimit", "dayscredit", "overdayscredit", "currencyid", "currencycode", "currencysymbol"}),
                ElementsAre(b + "|Bob Roe (bob)|0.00|0|0.00|0|0|" + e + "|EUR|€"));
    EXPECT_THAT(RowsOf(visit->Accounts()->GetAccountsForUserRs(SiteId(), ann), {"accountid", "currencyid", "currencycode"}),
                ElementsAre(a + "|" + e + "|EUR", u + "|" + Id(usd) + "|USD"));
    // Currencies in which a user can still open an account.
    const long all = std::stol(Admin().Scalar("SELECT COUNT(*) FROM wq_wendquill.currency"));
    // Ann has a euro and a dollar account, so two currencies drop out. The total is read from the
    // table, so the check holds however many currencies it has.
    auto open = visit->Accounts()->GetAvailableNewAccountCurrencyRs(ann);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->RecordCount(), all - 2);
    // Gives user 555 an account in each currency with one statement. Nothing is left to open, and
    // the result is then a recordset of 0 rows, not a null pointer.
    Admin().Exec("INSERT INTO wq_wendquill.account(siteid, userid, currencyid) SELECT " + Id(SiteId()) +
                 ", 555, currencyid FROM wq_wendquill.currency");
    EXPECT_EQ(visit->Accounts()->GetAvailableNewAccountCurrencyRs(555)->RecordCount(), 0);
    // Shows that the ghost account was really made, so its absence from the summary comes from its
    // missing user.
    EXPECT_GT(ghost->accountId(), 0);
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(AccountsTest, AMissingRowReadsIdsZeroAndACurrencyWithoutARowLoads) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    // No account exists for user 42, yet an object comes back. Once a getter has looked for the
    // row and found none, the site, user and currency asked for here read as 0 too, so accountId()
    // 0 is the sign of a missing account.
    auto missing = visit->Accounts()->GetSiteUserAccount(SiteId(), 42, eur);
    EXPECT_EQ(missing->SuggestedPaymentDays(), 30); // before any read
    EXPECT_EQ(missing->accountId(), 0);
    EXPECT_EQ(missing->SiteId(), 0);
    EXPECT_EQ(missing->UserId(), 0);
    EXPECT_EQ(missing->CurrencyId(), 0);
    EXPECT_EQ(missing->CurrencyCode(), "");
    EXPECT_EQ(missing->CurrentBalance(), platform::Currency{});
    EXPECT_EQ(visit->Accounts()->GetAccountByAccountId(987654)->accountId(), 0);

    // The account must load even when its currency has no row: user and currency id are kept and
    // only the code is empty. A load that demanded a matching currency row would lose the account.
    const long ann = AddUser("ann");
    const long id = MakeAccount(*visit, ann, kNoCurrencyRow)->accountId();
    auto byId = visit->Accounts()->GetAccountByAccountId(id);
    EXPECT_EQ(byId->UserId(), ann);
    EXPECT_EQ(byId->CurrencyId(), kNoCurrencyRow);
    EXPECT_EQ(byId->CurrencyCode(), "");
    EXPECT_EQ(visit->Accounts()->GetAccountByCurrencyId(ann, kNoCurrencyRow)->accountId(), id);
    EXPECT_EQ(MakeAccount(*visit, ann, eur)->CurrencyCode(), "EUR");
    // The code reads empty here too while the currency id stays, so an empty code does not mean
    // that the account is missing.
    auto noCode = MakeAccount(*visit, ann, kNoCode);
    EXPECT_EQ(visit->Accounts()->GetAccountByAccountId(noCode->accountId())->CurrencyCode(), "");
    EXPECT_EQ(visit->Accounts()->GetAccountByAccountId(noCode->accountId())->CurrencyId(), kNoCode);
}

TEST_F(AccountsTest, UpdateWritesItsColumnsInOrderSpreadsTheCookieLifeAndLeavesTheBalances) {
    const long ann = AddUser("ann");
    const long bob = AddUser("bob");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto euros = MakeAccount(*visit, ann, eur);
    const long dollars = MakeAccount(*visit, ann, usd)->accountId();
    const long bobs = MakeAccount(*visit, bob, eur)->accountId();
    // Sets the balances behind the object's back. If Update wrote those columns, the object's own
    // values would replace 12.34, 1.00 and 2.00, and the row check below would fail.
    Admin().Exec("UPDATE wq_wendquill.account SET currentbalance = 12.34, futurebalance = 1.00, pendingbalance = 2.00 "
                 "WHERE accountid = " +
                 Id(euros->accountId()));

    // Opened after the UPDATE above, which would otherwise be listed among the statements of
    // Update.
    StatementLog log(Admin());
    euros->CreditLimit(Cents(25050));
    euros->AssociatePercentage(12.5);
    // Holds both quotes and a backslash, the characters that need escaping in an SQL literal; the
    // row and a fresh object must give them back unchanged.
    euros->AssociateChargePassword("it's \\ 'secret'");
    // Update puts this value in two statements, as a bound value and then as escaped text. Without
    // escaping, the quote after the last 0 would end the literal and the rest would be read as
    // SQL.
    euros->AssociateCookieLife("0-1-0 0:0:0' OR '1'='1");
    euros->DaysCredit(17);
    euros->OverDaysCredit(true);
    euros->SuggestedPayment(Cents(999));
    euros->Suspended(true);
    euros->FirstWarningSent(platform::Date::FromParts(2024, 5, 6, 7, 8, 9));
    euros->Update();
    // The first statement writes the one account; the second goes by site and user, so it reaches
    // Ann's dollar account and not Bob's. Amounts are logged without trailing zeros, 25050 cents
    // as 250.5, and true is stored as -1. The final warning was not set and keeps its year 1001
    // default.
    EXPECT_THAT(log.Statements("UPDATE"),
                ElementsAre("UPDATE wq_wendquill.account SET creditlimit = 250.5, dayscredit = 17, overdayscredit = -1, "
                            "suggestedpayment = 9.99, suspended = -1, firstwarningsent = '2024-05-06 07:08:09', "
                            "finalwarningsent = '1001-01-01 00:00:00', associatepercentage = 12.5, "
                            "associatechargepassword = 'it\\'s \\\\ \\'secret\\'', associatecookielife = "
                            "'0-1-0 0:0:0\\' OR \\'1\\'=\\'1' WHERE accountid = " +
                                Id(euros->accountId()),
                            "UPDATE wq_wendquill.account SET associatecookielife = '0-1-0 0:0:0'' OR ''1''=''1' "
                            "WHERE siteid = " +
                                Id(SiteId()) + " AND userid = " + Id(ann)))
        << "the bound values as the server logged them, then the escaped cookie life";
    EXPECT_EQ(AccountColumns(euros->accountId(), "creditlimit, dayscredit, overdayscredit, suggestedpayment, suspended, "
                                                 "firstwarningsent, associatepercentage, associatechargepassword, "
                                                 "associatecookielife, currentbalance, futurebalance, pendingbalance"),
              "250.50|17|-1|9.99|-1|2024-05-06 07:08:09|12.5|it's \\ 'secret'|0-1-0 0:0:0' OR '1'='1|12.34|1.00|2.00");
    EXPECT_EQ(AccountColumns(dollars, "associatecookielife"), "0-1-0 0:0:0' OR '1'='1");
    EXPECT_EQ(AccountColumns(bobs, "associatecookielife"), "0-0-30 0:0:0");
    // A fresh object reads what was written.
    auto again = visit->Accounts()->GetAccountByAccountId(euros->accountId());
    EXPECT_EQ(again->AssociateChargePassword(), "it's \\ 'secret'");
    EXPECT_DOUBLE_EQ(again->AssociatePercentage(), 12.5);
    EXPECT_TRUE(again->Suspended());
    EXPECT_EQ(again->CurrentBalance(), Cents(1234));
}

TEST_F(AccountsTest, EachRowCountsInOneOfTheThreeBalances) {
    // Rows are split by the frozen time, to the second: an invoice at 12:00:00 is current and one
    // at 12:00:01 is future. By today's date all rows of June 2024 would be past.
    FrozenClock clock(2024, 6, 15, 12, 0, 0);
    const long ann = AddUser("ann");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto account = MakeAccount(*visit, ann, eur);
    // The amounts all differ, and the pending rows have one past and one future date, to show that
    // pending outweighs the date.
    struct Row {
        bool invoice;
        std::int64_t cents;
        platform::Date date;
        bool pending;
    } rows[] = {
        {true, 10000, platform::Date::FromParts(2024, 6, 15, 12, 0, 0), false}, // now: current
        {true, 2550, platform::Date::FromParts(2024, 6, 1), false},            // past: current
        {true, 4000, platform::Date::FromParts(2024, 6, 15, 12, 0, 1), false}, // a second ahead: future
        {true, 700, platform::Date::FromParts(2020, 1, 1), true},              // pending, past: pending only
        {false, 3000, platform::Date::FromParts(2024, 6, 10), false},          // current
        {false, 1000, platform::Date::FromParts(2024, 6, 16), false},          // tomorrow: future
        {false, 200, platform::Date::FromParts(2030, 1, 1), true},             // pending
    };
    for (const Row& r : rows) {
        if (r.invoice) {
            const auto id = account->AddInvoice(Cents(r.cents), r.date, InvoiceTypeAdHocCharge, 0, 0, "", 0);
            if (r.pending) {
                // Pending is set by SQL right after the insert, for invoices by the id that
                // AddInvoice returned.
                Admin().Exec("UPDATE wq_wendquill.accountinvoice SET pending = -1 WHERE accountinvoiceid = " +
                             std::to_string(id));
            }
        } else {
            account->AddOrderPayment(1, Cents(r.cents), r.date, "");
            if (r.pending) {
                // Finds the payment by the highest id instead, so this has to run before the next
                // payment is added.
                Admin().Exec("UPDATE wq_wendquill.accountpayment SET pending = -1 ORDER BY accountpaymentid DESC "
                             "LIMIT 1");
            }
        }
    }
    // Invoices add and payments subtract, so a positive balance is money the account owes.
    account->RecalculateBalances();
    // current 100.00 + 25.50 - 30.00; future 40.00 - 10.00; pending 7.00 - 2.00
    EXPECT_EQ(account->CurrentBalance(), Cents(9550));
    EXPECT_EQ(account->FutureBalance(), Cents(3000));
    EXPECT_EQ(account->PendingBalance(), Cents(500));
    // The row must hold the same three figures as the object, so the recalculation also stores
    // them.
    EXPECT_EQ(AccountColumns(account->accountId(), "currentbalance, futurebalance, pendingbalance"), "95.50|30.00|5.00");
    // Without rows all three are 0.
    auto empty = MakeAccount(*visit, ann, usd);
    // Starts from 5 because a new account's balances are 0 already; the zeros below then prove
    // that the row was written.
    Admin().Exec("UPDATE wq_wendquill.account SET currentbalance = 5, futurebalance = 5, pendingbalance = 5 WHERE "
                 "accountid = " +
                 Id(empty->accountId()));
    empty->RecalculateBalances();
    EXPECT_EQ(AccountColumns(empty->accountId(), "currentbalance, futurebalance, pendingbalance"), "0.00|0.00|0.00");
}

TEST_F(AccountsTest, EveryMemberIsBuiltTheForecastToo) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    // IsBuilt looks members up by name, which the compiler cannot check, so a renamed member has
    // to be changed here too. The manager also answers for members of the account object, such as
    // Update and RecalculateSuspensionDate.
    for (const char* member : {"CalculateSuspensionDates", "GetRawUsageSince", "RecalculateSuspensionDate",
                               "CalculateSuspensionDate", "GetOrCreateAccount", "GetReferalCookieExpiryDate",
                               "GetReferalAccount", "GetMaximumCartCredit", "AssociateChargePassword", "Update",
                               "AssociatePercentage"}) {
        EXPECT_TRUE(visit->Accounts()->IsBuilt(member)) << member;
    }
    // The test makes no plan; the object is fetched just to be asked about its members.
    auto plan = visit->ChargingPlans()->GetChargingPlan(1);
    for (const char* member : {"InvoiceStartUpCharge", "AdjustInvoicesForPlanEnd"}) {
        EXPECT_TRUE(plan->IsBuilt(member)) << member;
    }
    EXPECT_TRUE(visit->ChargingPlans()->IsBuilt("CalculateMonthlyInvoices"));
    // The run for an account without a row does nothing and fails nothing.
    visit->Accounts()->GetAccountByAccountId(1)->RecalculateSuspensionDate();
    // Without an id the run covers all accounts, and this test has made none.
    visit->Accounts()->CalculateSuspensionDates();
    EXPECT_FALSE(visit->IsShutDown());
}

} // namespace
} // namespace wq::test
