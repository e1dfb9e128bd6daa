// Invoices and payments of an account: the lets that only the administrator's rows take, a new row written twice,
// the cumulative invoice written again in place, the commission's comment, the list orders, another account's row,
// the writers refusing an account that does not exist, and hostile texts bound as they are.

#include "tests/support/AccountFixture.h"

#include "core/billing/AccountInvoice.h"
#include "core/billing/AccountPayment.h"
#include "core/billing/BillingEnums.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/HostileValues.h"
#include "tests/support/RecordsetRows.h"

#include <gmock/gmock.h>

#include <functional>

namespace wq::test {
namespace {

using ::testing::ElementsAre;

// Currency keeps four decimal places in an integer, so a cent is 100 units: Cents(1250) is 125000
// scaled, which the amount column shows as 12.50.
platform::Currency Cents(std::int64_t cents) {
    return platform::Currency::FromScaled(cents * 100);
}

// The tests write through the account's objects and check the result with plain SQL on the admin
// connection, so a wrong write can't be hidden by a getter that returns what was just set.
class MoneyRowsTest : public AccountTest {
protected:
    // The columns come back as one text joined by bars. CONCAT_WS leaves out NULL values together
    // with their bar, so an expected text with an empty place, such as "Ann's|", also says that
    // the column holds an empty string and not NULL.
    std::string Invoice(std::int64_t id, const std::string& columns) {
        return Admin().Scalar("SELECT CONCAT_WS('|', " + columns +
                              ") FROM wq_wendquill.accountinvoice WHERE accountinvoiceid = " + std::to_string(id));
    }
    // The tests take a new payment's id from here after AddOrderPayment. It needs at least one
    // stored payment, since MAX over an empty table is NULL, and it names the latest row only as
    // long as ids rise with each insert.
    std::int64_t LastPaymentId() {
        return std::stoll(Admin().Scalar("SELECT MAX(accountpaymentid) FROM wq_wendquill.accountpayment"));
    }
};

// Two invoices that differ only in type and comment get the same changes. The fixed charge keeps
// its amount, comment and date, yet both rows take the administrator's comment and the pending
// flag, so a refused let must neither raise an error nor stop the rest of the Update.
TEST_F(MoneyRowsTest, OnlyAnAdministratorsRowTakesANewCommentDateOrAmount) {
    const long ann = AddUser("ann");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto account = MakeAccount(*visit, ann, eur);
    const platform::Date march = platform::Date::FromParts(2024, 3, 1);
    const platform::Date april = platform::Date::FromParts(2024, 4, 1);
    const auto fixed = account->AddInvoice(Cents(1000), march, InvoiceTypeMonthlyFixedCharge, 0, 0, "Fixed", 0);
    const auto adHoc = account->AddInvoice(Cents(1000), march, InvoiceTypeAdHocCharge, 0, 0, "Hoc", 0);
    for (const auto id : {fixed, adHoc}) {
        auto invoice = account->GetInvoice(id);
        invoice->Amount(Cents(5));
        invoice->Comment("changed");
        invoice->InvoiceDate(april);
        invoice->AdminComment("seen");
        invoice->Pending(true);
        invoice->Update();
    }
    // Pending is stored as -1 for true, so SQL that compares the column with 1 would miss these
    // rows.
    EXPECT_EQ(Invoice(fixed, "amount, comment, invoicedate, admincomment, pending"),
              "10.00|Fixed|2024-03-01 00:00:00|seen|-1");
    EXPECT_EQ(Invoice(adHoc, "amount, comment, invoicedate, admincomment, pending"),
              "0.05|changed|2024-04-01 00:00:00|seen|-1");
    // Delete: only the administrator's row.
    account->GetInvoice(fixed)->Delete();
    account->GetInvoice(adHoc)->Delete();
    // Both deletes were asked for and one row is left: deleting the fixed charge does nothing and
    // raises nothing.
    EXPECT_EQ(Count("wq_wendquill.accountinvoice"), "1");

    account->AddOrderPayment(5, Cents(2000), march, "Order 5");
    const auto order = LastPaymentId();
    auto payment = account->GetPayment(order);
    EXPECT_EQ(payment->PaymentType(), PaymentTypeOrderPayment);
    // An order payment follows the same rule as the fixed charge: the new amount is dropped, the
    // administrator's comment is kept, and Delete leaves the row, which is why the query below
    // still finds it with 20.00.
    payment->Amount(Cents(1));
    payment->AdminComment("checked");
    payment->Update();
    payment->Delete();
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT_WS('|', amount, comment, admincomment, paymenttype, cartorderid) FROM "
                             "wq_wendquill.accountpayment WHERE accountpaymentid = " +
                             std::to_string(order)),
              "20.00|Order 5|checked|1|5");
}

// A new row's object starts with id -1, and its first Update inserts the row and gives the object
// the stored id. The second Update must use that id to change the row in place; if the object kept
// -1, each Update would add another invoice.
TEST_F(MoneyRowsTest, ANewAdHocRowWrittenTwiceIsOneRow) {
    const long ann = AddUser("ann");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto account = MakeAccount(*visit, ann, eur);
    auto invoice = account->CreateAdHocInvoice();
    EXPECT_EQ(invoice->AccountInvoiceId(), -1);
    invoice->Amount(Cents(1250));
    invoice->Comment("Set-up");
    invoice->InvoiceDate(platform::Date::FromParts(2024, 2, 3));
    invoice->Update();
    const auto id = invoice->AccountInvoiceId();
    EXPECT_GT(id, 0);
    invoice->Amount(Cents(1300));
    invoice->Update();
    EXPECT_EQ(Count("wq_wendquill.accountinvoice"), "1");
    // CreateAdHocInvoice stores type 5, the number that other tests here pass straight to
    // AddInvoice. The amount is the 13.00 of the second write.
    EXPECT_EQ(Invoice(id, "accountid, invoicetype, amount, comment"), Id(account->accountId()) + "|5|13.00|Set-up");

    auto payment = account->CreateAdHocPayment();
    payment->Amount(Cents(700));
    payment->Comment("Cash");
    payment->Update();
    payment->Comment("Cash, counted");
    payment->Update();
    EXPECT_EQ(payment->AccountPaymentId(), LastPaymentId());
    // The MAX calls only allow the columns to stand beside COUNT(*) in one result; with a count of
    // 1 they are the values of the single row. An ad hoc payment has type 0.
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT_WS('|', COUNT(*), MAX(comment), MAX(paymenttype), MAX(amount)) FROM "
                             "wq_wendquill.accountpayment"),
              "1|Cash, counted|0|7.00");
}

// The cumulative date decides whether a write replaces a row or adds one. The invoice date does
// not: it moves from 10 to 20 May here and the row stays the same one.
TEST_F(MoneyRowsTest, ACumulativeInvoiceIsWrittenAgainInPlace) {
    const long ann = AddUser("ann");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto account = MakeAccount(*visit, ann, eur);
    const platform::Date may = platform::Date::FromParts(2024, 5, 1);
    const platform::Date june = platform::Date::FromParts(2024, 6, 1);
    // The type and the two numbers after it are fixed in this helper, so the May and June writes
    // can't end up in different rows because of them.
    const auto write = [&](std::int64_t cents, platform::Date invoiceDate, platform::Date cumulative,
                           const char* comment, double usage) {
        account->AddCumulativeInvoice(Cents(cents), invoiceDate, cumulative, InvoiceTypeMonthlyMbCharge, 40, 3, comment,
                                      usage);
    };
    write(500, platform::Date::FromParts(2024, 5, 10), may, "Usage", 12.5);
    write(800, platform::Date::FromParts(2024, 5, 20), may, "Usage more", 20.0);
    // MySQL by default reports no affected rows when an UPDATE sets the values a row already has.
    // A writer that took that as "no such row" and inserted would leave two rows here.
    write(800, platform::Date::FromParts(2024, 5, 20), may, "Usage more", 20.0); // the same values: still one row
    EXPECT_EQ(Admin().Rows("SELECT CONCAT_WS('|', amount, comment, rawusage, invoicedate, cumulativedate) FROM "
                           "wq_wendquill.accountinvoice ORDER BY accountinvoiceid"),
              std::vector<std::string>{"8.00|Usage more|20|2024-05-20 00:00:00|2024-05-01 00:00:00"});
    // A new cumulative date starts a second row, and May's stays beside it.
    write(100, platform::Date::FromParts(2024, 6, 2), june, "June", 1.0);
    EXPECT_EQ(Count("wq_wendquill.accountinvoice"), "2");
    // AddInvoice: its cumulative date is its invoice date.
    const auto id = account->AddInvoice(Cents(1), platform::Date::FromParts(2024, 7, 8, 9, 10, 11), 0, 0, 0, "", 0);
    EXPECT_EQ(Invoice(id, "invoicedate, cumulativedate"), "2024-07-08 09:10:11|2024-07-08 09:10:11");
}

// The order's amount becomes the comment without trailing zeros: 1250 cents gives "12.5" and 1000
// gives "10", while a single cent keeps both places as "0.01". The commission itself, 125 cents,
// goes into the amount column as 1.25.
TEST_F(MoneyRowsTest, TheCommissionsCommentIsTheOrderAmount) {
    const long ann = AddUser("ann");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto account = MakeAccount(*visit, ann, eur);
    for (const std::int64_t cents : {1250, 1000, 1, 123456}) {
        account->AddCommissionPayment(77, Cents(cents), Cents(125), platform::Date::FromParts(2024, 1, 2));
    }
    // The expected vector stands in parentheses because the macro would otherwise split its braced
    // list at the commas.
    EXPECT_EQ(Admin().Rows("SELECT CONCAT_WS('|', comment, amount, paymenttype, cartorderid) FROM "
                           "wq_wendquill.accountpayment ORDER BY accountpaymentid"),
              (std::vector<std::string>{"12.5|1.25|2|77", "10|1.25|2|77", "0.01|1.25|2|77", "1234.56|1.25|2|77"}));
}

// Rows are added out of date order, and the pending one has the latest date of all. Neither
// insertion order nor date alone could give the expected lists; the flag has to be sorted before
// the date.
TEST_F(MoneyRowsTest, ListsPutPendingRowsFirstThenByDate) {
    const long ann = AddUser("ann");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto account = MakeAccount(*visit, ann, eur);
    const auto late = account->AddInvoice(Cents(1), platform::Date::FromParts(2024, 3, 1), 5, 0, 0, "late", 0);
    // Only this invoice names a site. The other two have site 0 and must still be listed, with an
    // empty site name, so the lookup of the name may not drop invoices that match no site.
    account->AddInvoice(Cents(2), platform::Date::FromParts(2024, 1, 1), 5, SiteId(), 0, "early", 0);
    const auto pending = account->AddInvoice(Cents(3), platform::Date::FromParts(2024, 6, 1), 5, 0, 0, "pending", 0);
    // AddInvoice is given no pending flag here, so the stored row is read back, marked and
    // updated.
    auto p = account->GetInvoice(pending);
    p->Pending(true);
    p->Update();
    EXPECT_GT(late, 0);
    const std::string siteName = Admin().Scalar("SELECT sitename FROM wq_wendquill.site WHERE siteid = " + Id(SiteId()));
    EXPECT_THAT(RowsOf(account->GetInvoiceRs(), {"comment", "sitename"}),
                ElementsAre("pending|", "early|" + siteName, "late|"));
    account->AddOrderPayment(1, Cents(1), platform::Date::FromParts(2024, 5, 1), "may");
    account->AddOrderPayment(1, Cents(1), platform::Date::FromParts(2024, 4, 1), "april");
    account->AddOrderPayment(1, Cents(1), platform::Date::FromParts(2024, 6, 1), "june, pending");
    // June's payment was added last, so it has the highest id.
    const std::int64_t june = std::stoll(Admin().Scalar("SELECT MAX(accountpaymentid) FROM wq_wendquill.accountpayment"));
    auto pendingPayment = account->GetPayment(june);
    pendingPayment->Pending(true);
    pendingPayment->Update();
    EXPECT_THAT(RowsOf(account->GetPaymentRs(), {"comment"}), ElementsAre("june, pending", "april", "may"));
    EXPECT_EQ(account->GetInvoice(pending)->InvoiceSiteName(), "");
}

// Asking for a row of another account gives an object with id 0 and empty texts instead of an
// error. Update and Delete on that object must then leave the real row alone.
TEST_F(MoneyRowsTest, AnotherAccountsRowReadsIdZeroAndIsNeverWritten) {
    const long ann = AddUser("ann");
    const long bob = AddUser("bob");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto anns = MakeAccount(*visit, ann, eur);
    auto bobs = MakeAccount(*visit, bob, eur);
    // Type 5 and the ad hoc payment below are kinds that their own account may change and delete,
    // so it is the account check that keeps these rows, not the rule about types.
    const auto invoiceId = anns->AddInvoice(Cents(999), platform::Date::FromParts(2024, 3, 1), 5, 0, 0, "Ann's", 0);
    auto payment = anns->CreateAdHocPayment();
    payment->Amount(Cents(5));
    payment->Update();
    const auto paymentId = payment->AccountPaymentId();

    auto invoice = bobs->GetInvoice(invoiceId);
    EXPECT_EQ(invoice->AccountInvoiceId(), 0);
    EXPECT_EQ(invoice->Comment(), "");
    invoice->AdminComment("bob was here");
    invoice->Update();
    invoice->Delete();
    auto other = bobs->GetPayment(paymentId);
    EXPECT_EQ(other->AccountPaymentId(), 0);
    other->AdminComment("bob was here");
    other->Update();
    other->Delete();
    // The bar after the comment shows the administrator's comment still empty, so Bob's text did
    // not reach the row.
    EXPECT_EQ(Invoice(invoiceId, "comment, admincomment"), "Ann's|");
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT_WS('|', COUNT(*), MAX(admincomment)) FROM wq_wendquill.accountpayment"), "1|");
    EXPECT_EQ(Count("wq_wendquill.accountinvoice"), "1");
}

// The manager hands out an object even for a user without an account, and the error comes only
// when something is written through it. ErrorNumberOf gives 0 when nothing is raised, so 5 also
// proves that each call failed.
TEST_F(MoneyRowsTest, AWriterOnAMissingAccountRaisesFiveAndWritesNothing) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto missing = visit->Accounts()->GetSiteUserAccount(SiteId(), 4242, eur);
    const platform::Date day = platform::Date::FromParts(2024, 1, 1);
    EXPECT_EQ(ErrorNumberOf([&] { missing->AddInvoice(Cents(1), day, 6, 0, 0, "", 0); }), 5);
    EXPECT_EQ(ErrorNumberOf([&] { missing->AddCumulativeInvoice(Cents(1), day, day, 2, 0, 0, "", 0); }), 5);
    EXPECT_EQ(ErrorNumberOf([&] { missing->AddOrderPayment(1, Cents(1), day, ""); }), 5);
    EXPECT_EQ(ErrorNumberOf([&] { missing->AddCommissionPayment(1, Cents(1), Cents(1), day); }), 5);
    // Creating and updating run inside the same lambda, so the check covers the pair and does not
    // tell which of the two raises the error.
    EXPECT_EQ(ErrorNumberOf([&] { missing->CreateAdHocInvoice()->Update(); }), 5);
    EXPECT_EQ(ErrorNumberOf([&] { missing->CreateAdHocPayment()->Update(); }), 5);
    EXPECT_EQ(Count("wq_wendquill.accountinvoice"), "0");
    EXPECT_EQ(Count("wq_wendquill.accountpayment"), "0");
    missing->Update(); // no row: nothing
    // Updating the missing account raises nothing and, just as important, does not create the
    // account.
    EXPECT_EQ(Count("wq_wendquill.account"), "0");
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(MoneyRowsTest, HostileTextsAreStoredAsTheyAre) {
    const long ann = AddUser("ann");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto account = MakeAccount(*visit, ann, eur);
    for (const std::string& value : StoredHostileValues()) {
        auto invoice = account->CreateAdHocInvoice();
        invoice->Comment(value);
        invoice->AdminComment(value);
        invoice->Update();
        account->AddOrderPayment(1, Cents(1), platform::Date::FromParts(2024, 1, 1), value);
        // The charge password is cut to 20 because 21 characters are refused. The cookie life
        // takes the value whole, so a text added to StoredHostileValues must stay short enough for
        // that column too, which refuses 36.
        account->AssociateChargePassword(value.substr(0, 20));
        account->AssociateCookieLife(value);
        account->Update();
        // An ASSERT ends the test at the first value that shuts the visit down, so the message
        // names that value and not a later one.
        ASSERT_FALSE(visit->IsShutDown()) << value;
        auto again = visit->Accounts()->GetAccountByAccountId(account->accountId());
        EXPECT_EQ(again->AssociateChargePassword(), value.substr(0, 20));
        EXPECT_EQ(again->AssociateCookieLife(), value);
        auto stored = account->GetInvoice(invoice->AccountInvoiceId());
        EXPECT_EQ(stored->Comment(), value);
        EXPECT_EQ(stored->AdminComment(), value);
    }
    // Count puts its argument after FROM, so a WHERE can follow the table name. The literal is a
    // lone apostrophe: exactly one payment has it as its whole comment, with no escaping character
    // stored.
    EXPECT_EQ(Count("wq_wendquill.accountpayment WHERE comment = '\\''"), "1");
}

TEST_F(MoneyRowsTest, TypedTextsLongerThanTheirColumnsAreRefusedWhole) {
    const long ann = AddUser("ann");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto account = MakeAccount(*visit, ann, eur);
    const std::string fits(255, 'x');
    const std::string over = std::string(254, 'x') + "\xC3\xA9\xC3\xA9"; // 256 characters, the last two two bytes each
    struct Case {
        const char* name;
        std::function<void()> write;
        bool refused;
    } cases[] = {
        {"an invoice comment of 255", [&] { auto i = account->CreateAdHocInvoice(); i->Comment(fits); i->Update(); }, false},
        {"an invoice comment of 256", [&] { auto i = account->CreateAdHocInvoice(); i->Comment(over); i->Update(); }, true},
        {"an administrator's comment of 256",
         [&] { auto p = account->CreateAdHocPayment(); p->AdminComment(over); p->Update(); }, true},
        {"a charge password of 21",
         [&] { account->AssociateChargePassword(std::string(21, 'p')); account->Update(); }, true},
        {"a cookie life of 36", [&] { account->AssociateCookieLife(std::string(36, '1')); account->Update(); }, true},
    };
    // The state is taken anew for each case because the accepted comment of 255 characters does
    // add an invoice. A refused write must leave both row counts and both account columns as they
    // were, so a text that is too long is neither cut to fit nor stored in part.
    for (const Case& c : cases) {
        const std::string before = Count("wq_wendquill.accountinvoice") + Count("wq_wendquill.accountpayment") +
                                   AccountColumns(account->accountId(), "associatechargepassword, associatecookielife");
        EXPECT_EQ(ErrorNumberOf(c.write), c.refused ? 5 : 0) << c.name;
        if (c.refused) {
            EXPECT_EQ(Count("wq_wendquill.accountinvoice") + Count("wq_wendquill.accountpayment") +
                          AccountColumns(account->accountId(), "associatechargepassword, associatecookielife"),
                      before)
                << c.name;
        }
    }
    // The refusals reach the caller as errors and leave the visit running.
    EXPECT_FALSE(visit->IsShutDown());
}

} // namespace
} // namespace wq::test
