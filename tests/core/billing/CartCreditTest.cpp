// The cart credit of a buyer's account: which carts take it, the balance against the proportion thresholds, the
// highest proportion winning, a charge that fits exactly or by a cent not, the charge's comment, the exact
// arithmetic of proportions and charges, and one credit paying one cart only: carts one after the other, and two
// visits charging at once.

#include "tests/support/AccountFixture.h"

#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/styles/Settings.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "tests/support/HostileValues.h"
#include "tests/support/StatementLog.h"

#include <gmock/gmock.h>

#include <thread>

namespace wq::test {
namespace {

using ::testing::IsEmpty;


// FromScaled counts ten-thousandths of a unit, so a cent is 100 of them: Cents(4999) passes
// 499900, which is 49.99. Whole cents as integers keep the expected amounts free of floating
// point.
platform::Currency Cents(std::int64_t cents) {
    return platform::Currency::FromScaled(cents * 100);
}

// Comparing amounts as text makes a failed expectation print readable amounts on both sides.
std::string Text(platform::Currency value) {
    return platform::CStr(platform::Variant(value));
}

class CartCreditTest : public AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        shop = AddFeature(1000, "Shop");
        // The page names the shop as its cart, so the shop must exist first. The tests then ask
        // for credit by the shop's id, while the rules are stored under the page's id.
        accountPage = AddAccountPage(shop);
        ann = AddUser("ann");
        club = AddGroup("club");
        // Rules are written per group, so this membership is what makes a rule for the club apply
        // to Ann.
        AddMember(ann, club);
    }
    // Ann's euro account holding `held` (a payment; negative: owing, an invoice) with the credit limit.
    long AnnsAccount(std::int64_t heldCents, std::int64_t limitCents) {
        // The visit lives only inside this helper. The tests open their own afterwards and so have
        // to find the account in the database.
        auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
        auto account = MakeAccount(*visit, ann, eur, Cents(limitCents));
        const platform::Date day = platform::Date::FromParts(2020, 1, 1);
        // Zero writes neither a payment nor an invoice, which leaves an account without any
        // movement.
        if (heldCents > 0) {
            account->AddOrderPayment(1, Cents(heldCents), day, "in");
        } else if (heldCents < 0) {
            // The sign is turned, so -15000 becomes an invoice of 150.00. Its type is 5, which
            // Invoices() leaves out, so a debt set up here is never mistaken for a charge made by
            // a cart.
            account->AddInvoice(Cents(-heldCents), day, 5, 0, 0, "owed", 0);
        }
        return account->accountId();
    }
    // The rule holds for euros on the account page only. The threshold is given in cents and the
    // proportion in percent, where a negative one lowers the credit.
    void Rule(long groupId, std::int64_t thresholdCents, double proportion) {
        auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
        visit->Accounts()->AddProportion(accountPage, eur, groupId, Cents(thresholdCents), proportion);
    }
    std::vector<std::string> Invoices() {
        // Only type 6, the type a cart's charge is written with, is selected, in the order of
        // writing. CONCAT_WS skips NULL columns, so a NULL would shorten the row text and fail the
        // comparison.
        return Admin().Rows("SELECT CONCAT_WS('|', amount, invoicetype, invoicesiteid, chargingplanid, comment) FROM "
                            "wq_wendquill.accountinvoice WHERE invoicetype = 6 ORDER BY accountinvoiceid");
    }

    long shop = 0;
    long accountPage = 0;
    long ann = 0;
    long club = 0;
};

TEST_F(CartCreditTest, TheCreditOfACartAsTheBalanceAndTheRulesGiveIt) {
    struct RuleRow {
        long group; // 0: club
        std::int64_t thresholdCents;
        double proportion;
    };
    // The expected credit is the balance plus the limit, changed by the share of the winning rule.
    // It may be negative: 150.00 owed against a limit of 100.00 gives -50.00, not zero.
    // proportionRead says whether the rules are queried, which happens only when there is a credit
    // above zero to apply them to.
    struct Case {
        const char* name;
        bool hasAccount;
        std::int64_t heldCents;
        std::int64_t limitCents;
        std::vector<RuleRow> rules;
        std::int64_t creditCents;
        bool proportionRead;
    } cases[] = {
        {"no account", false, 0, 0, {{0, 0, 10}}, 0, false},
        {"owing more than the limit", true, -15000, 10000, {{0, 0, 10}}, -5000, false},
        {"nothing held, no limit", true, 0, 0, {{0, 0, 10}}, 0, false},
        // 50.00 + 5.00 (50.00 × 10 = 500, less a half, to the even 500 cents / 100)
        {"the balance reaches the higher threshold", true, 5000, 0, {{0, 0, 5}, {0, 5000, 10}}, 5500, true},
        // 49.99 + 2.49 (49.99 × 5 = 249.95, less a half: 249.45, to 249)
        {"the balance a cent below it", true, 4999, 0, {{0, 0, 5}, {0, 5000, 10}}, 5248, true},
        // The balance, not the credit, meets the threshold: 10.00 held and 90.00 of limit stay below 50.00.
        {"the credit above the threshold, the balance not", true, 1000, 9000, {{0, 5000, 10}}, 10000, true},
        {"a negative rule under a higher one", true, 2000, 0, {{0, 0, -5}, {0, 1000, 0}}, 2000, true},
        // 100.00 - 5.00 (100 × -5 = -500, less a half: -500.5, to the even -500)
        {"a negative rule alone", true, 10000, 0, {{0, 0, -5}}, 9500, true},
        {"a rule of a group the buyer is not in", true, 10000, 0, {{-1, 0, 10}}, 10000, true},
        // 80.00 + 2.00 (80 × 2.5 = 200, less a half: 199.5, to the even 200)
        {"a proportion with decimals", true, 8000, 0, {{0, 0, 2.5}}, 8200, true},
    };
    // Ann is not added to this group, so a rule written for it must not change her credit.
    const long other = AddGroup("other");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from empty tables. A payment, invoice or rule left from the case before
        // would change the balance or the winning proportion.
        Admin().Exec("DELETE FROM wq_wendquill.account");
        Admin().Exec("DELETE FROM wq_wendquill.accountinvoice");
        Admin().Exec("DELETE FROM wq_wendquill.accountpayment");
        Admin().Exec("DELETE FROM " + Site() + "accountproportion");
        if (c.hasAccount) {
            AnnsAccount(c.heldCents, c.limitCents);
        }
        for (const auto& r : c.rules) {
            // Any group value other than 0 selects the other group. The -1 in the table is only a
            // marker and is never used as an id.
            Rule(r.group == 0 ? club : other, r.thresholdCents, r.proportion);
        }
        auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
        auto user = visit->Users()->GetUser(SiteId(), ann);
        // The log is opened after the account and the rules are written and the user is fetched,
        // so that the count is about the credit calculation.
        StatementLog log(Admin());
        EXPECT_EQ(Text(visit->Accounts()->GetMaximumCartCredit(shop, eur, *user)), Text(Cents(c.creditCents)));
        // One query is expected even where two rules exist: the winning proportion comes from a
        // single read, not from one read per rule.
        EXPECT_EQ(log.Count("SELECT proportion"), c.proportionRead ? 1U : 0U);
        // Asking for the credit must not charge it, so no invoice of a cart may appear.
        EXPECT_THAT(Invoices(), IsEmpty());
        EXPECT_FALSE(visit->IsShutDown());
    }
    // A cart that no account page names offers nothing, whatever the account holds.
    Admin().Exec("DELETE FROM wq_wendquill.account");
    // The account holds 100.00, so the zeros below can only come from the cart or the currency
    // asked for.
    AnnsAccount(10000, 0);
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto user = visit->Users()->GetUser(SiteId(), ann);
    // The account page is itself a feature, but no page names it as a cart.
    EXPECT_EQ(visit->Accounts()->GetMaximumCartCredit(accountPage, eur, *user), platform::Currency{});
    // Ann's account is in euros, and its balance is not offered to a cart in dollars.
    EXPECT_EQ(visit->Accounts()->GetMaximumCartCredit(shop, usd, *user), platform::Currency{});
}

TEST_F(CartCreditTest, AChargeFitsTheWholeCreditOrNothingIsCharged) {
    // The invoice carries the amount taken from the account, not the cart's amount: a cart of
    // 110.00 at 10 percent is paid with 100.00. The reference and the signed proportion end up in
    // the comment, and without a rule the percent part is missing altogether.
    struct Case {
        const char* name;
        double proportion; // 0: no rule
        std::int64_t heldCents;
        std::int64_t amountCents;
        long reference;
        const char* invoice; // "" none
        const char* balanceAfter; // what the account owes afterwards (negative: holds)
    } cases[] = {
        {"the credit exactly, at 10", 10, 10000, 11000, 512, "100.00|6|91001|0|Shop (Ref: 512) +10%", "0.00"},
        {"a cent over the credit", 10, 10000, 11001, 512, "", "-100.00"},
        {"no proportion", 0, 3000, 2999, 3, "29.99|6|91001|0|Shop (Ref: 3)", "-0.01"},
        // 41.00 / 1.025 = 40.00, and 40.00 + 1.00 is 41.00
        {"two and a half", 2.5, 8000, 4100, 7, "40.00|6|91001|0|Shop (Ref: 7) +2.5%", "-40.00"},
        // 95.00 / 0.95 = 100.00, and 100.00 - 5.00 is 95.00
        {"minus five", -5, 10000, 9500, 9, "100.00|6|91001|0|Shop (Ref: 9) -5%", "0.00"},
        // 50.00 / 1.1 = 45.4545, its share 4.54: 50.00 - 4.54
        {"a base that does not add up", 10, 5000, 5000, 11, "45.46|6|91001|0|Shop (Ref: 11) +10%", "-4.54"},
        {"nothing to pay", 10, 5000, 0, 12, "", "-50.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Admin().Exec("DELETE FROM wq_wendquill.account");
        Admin().Exec("DELETE FROM wq_wendquill.accountinvoice");
        Admin().Exec("DELETE FROM wq_wendquill.accountpayment");
        Admin().Exec("DELETE FROM " + Site() + "accountproportion");
        // The limit is 0, so the credit rests on the held amount and the rule alone: 100.00 at 10
        // percent covers 110.00, and 110.01 is refused as a whole.
        const long account = AnnsAccount(c.heldCents, 0);
        // For 0 no rule is written at all, so the case covers a missing rule and not a stored
        // proportion of zero.
        if (c.proportion != 0) {
            Rule(club, 0, c.proportion);
        }
        auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
        auto user = visit->Users()->GetUser(SiteId(), ann);
        // The returned id is that of the invoice written, as the comparison with accountinvoiceid
        // below shows, and 0 when nothing was charged.
        const auto id = visit->Accounts()->GetCartCreditAccountId(shop, c.reference, eur, *user, Cents(c.amountCents));
        const std::vector<std::string> invoices = Invoices();
        // An empty text means that no invoice is expected.
        if (*c.invoice) {
            // This has to be an assertion that stops the test, because the next line reads the
            // first element.
            ASSERT_EQ(invoices.size(), 1U);
            EXPECT_EQ(invoices[0], c.invoice);
            // The tables were emptied for this case, so the highest id belongs to the invoice just
            // written.
            EXPECT_EQ(Admin().Scalar("SELECT MAX(accountinvoiceid) FROM wq_wendquill.accountinvoice"),
                      std::to_string(id));
        } else {
            EXPECT_THAT(invoices, IsEmpty());
            EXPECT_EQ(id, 0);
        }
        // The balances count the charge before the credit is left.
        EXPECT_EQ(AccountColumns(account, "currentbalance"), c.balanceAfter);
    }
}

TEST_F(CartCreditTest, TheArithmeticOfProportionsAndCharges) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto accounts = visit->Accounts();
    // The value times the percentage gives the share in cents; a half is taken off and the result
    // rounded to the nearest whole, ties to the even one. 12.30 at 10 gives 123, less a half
    // 122.5, so 1.22. 90.00 at 0.1 gives 9, then 8.5, so 0.08, while 100.00 at 0.1 gives 10, then
    // 9.5, so 0.10.
    struct Share {
        std::int64_t valueCents;
        double proportion;
        std::int64_t shareCents;
    } shares[] = {
        {10000, 10, 1000}, {12345, 10, 1234}, {1230, 10, 122}, {50, 10, 4},     {10000, -10, -1000},
        {8000, 2.5, 200},  {3333, 2.5, 83},   {1999, -5, -100}, {10000, 0.1, 10}, {9000, 0.1, 8}, {0, 10, 0},
    };
    for (const Share& s : shares) {
        EXPECT_EQ(Text(accounts->GetProportionAmount(Cents(s.valueCents), s.proportion)), Text(Cents(s.shareCents)))
            << s.valueCents << " at " << s.proportion;
    }
    // The charge is the amount less the share of its base. 10.00 at 10 has the base 9.0909, whose
    // share is 0.90, so 9.10 is charged. 10.00 at -5 has the base 10.5263 and the share -0.53, so
    // 10.53 is charged.
    struct Charge {
        std::int64_t amountCents;
        double proportion;
        std::int64_t chargedCents;
    } charges[] = {
        {11000, 10, 10000}, {5000, 10, 4546}, {1000, 10, 910}, {9000, -10, 10000}, {4100, 2.5, 4000},
        {1000, -5, 1053},   {1234, 0, 1234},
    };
    for (const Charge& c : charges) {
        EXPECT_EQ(Text(accounts->GetCreditChargeAmount(Cents(c.amountCents), c.proportion)), Text(Cents(c.chargedCents)))
            << c.amountCents << " at " << c.proportion;
    }
}

TEST_F(CartCreditTest, CartsOneAfterTheOtherSeeTheLoweredCredit) {
    AnnsAccount(10000, 0);
    // All three calls go through one visit, so the second must see what the first one charged and
    // not a balance remembered from before it.
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto user = visit->Users()->GetUser(SiteId(), ann);
    EXPECT_GT(visit->Accounts()->GetCartCreditAccountId(shop, 1, eur, *user, Cents(6000)), 0);
    // The first cart leaves 40.00, and 60.00 does not fit. The refusal takes nothing, which is why
    // the full 40.00 is still offered afterwards.
    EXPECT_EQ(visit->Accounts()->GetCartCreditAccountId(shop, 2, eur, *user, Cents(6000)), 0);
    EXPECT_EQ(visit->Accounts()->GetMaximumCartCredit(shop, eur, *user), Cents(4000));
    EXPECT_EQ(Invoices().size(), 1U);
}

// Two charges of 60.00 do not fit into 100.00 together, though each fits alone. If both visits
// read the balance before either wrote its invoice, two invoices would result.
TEST_F(CartCreditTest, TwoVisitsChargingOneCreditAtOnceWriteOneInvoice) {
    AnnsAccount(10000, 0);
    // The vector has its final size before the threads start, so each thread writes only its own
    // element and no lock is needed.
    std::vector<std::int64_t> ids(2);
    auto charge = [&](int i) {
        // Each thread opens its own visit and fetches its own user, so the two share nothing but
        // the database and the result vector.
        auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
        auto user = visit->Users()->GetUser(SiteId(), ann);
        ids[i] = visit->Accounts()->GetCartCreditAccountId(shop, 10 + i, eur, *user, Cents(6000));
    };
    std::thread a(charge, 0);
    std::thread b(charge, 1);
    // Both threads must have ended before the ids are read, and before the locals captured by
    // reference go out of scope.
    a.join();
    b.join();
    EXPECT_EQ(Invoices().size(), 1U);
    // Either thread may win, so the test asks only that exactly one of them got an id.
    EXPECT_EQ((ids[0] > 0 ? 1 : 0) + (ids[1] > 0 ? 1 : 0), 1);
}

TEST_F(CartCreditTest, HostileGroupListsReachNoStatement) {
    const long account = AnnsAccount(10000, 0);
    (void)account;
    Rule(club, 0, 10);
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    for (const std::string& value : HostileValues()) {
        // The club's id stands in front of the hostile value. One row shows that the good id still
        // counts and that the rest of the list neither breaks the query nor widens it.
        auto rs = visit->Accounts()->GetAccountProportionRs(accountPage, eur, std::to_string(club) + "," + value);
        ASSERT_NE(rs, nullptr) << value;
        EXPECT_EQ(rs->RecordCount(), 1) << value;
        // With no usable id the result is an empty recordset, not a null one, so a caller can read
        // its count directly.
        auto none = visit->Accounts()->GetAccountProportionRs(accountPage, eur, value);
        ASSERT_NE(none, nullptr) << value;
        EXPECT_EQ(none->RecordCount(), 0) << value;
    }
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(CartCreditTest, TheProportionRulesAndTheirCurrencies) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto accounts = visit->Accounts();
    accounts->AddProportion(accountPage, eur, club, Cents(0), 5);
    accounts->AddProportion(accountPage, eur, club, Cents(5000), 10);
    accounts->AddProportion(accountPage, usd, club, Cents(0), 2.5);
    auto rs = accounts->GetAccountProportionRs(accountPage, eur, std::to_string(club));
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->RecordCount(), 2);
    // Two euro rules and one dollar rule make two currencies: a currency counts once, however many
    // rules it has.
    auto currencies = accounts->GetProportionCurrencyRs(accountPage, 0);
    EXPECT_EQ(currencies->RecordCount(), 2);
    const long gbp = Currency("GBP");
    // The second argument adds a currency to the list although it has no rule, which makes three.
    // The available list below leaves the same currency out, so the two lists together always make
    // up the whole table.
    EXPECT_EQ(accounts->GetProportionCurrencyRs(accountPage, gbp)->RecordCount(), 3);
    // The total is read from the table, so the test does not depend on how many currencies are set
    // up.
    const long all = std::stol(Admin().Scalar("SELECT COUNT(*) FROM wq_wendquill.currency"));
    EXPECT_EQ(accounts->GetAvailableProportionCurrencyRs(accountPage, 0)->RecordCount(), all - 2);
    EXPECT_EQ(accounts->GetAvailableProportionCurrencyRs(accountPage, gbp)->RecordCount(), all - 3);
    accounts->ClearProportions(accountPage, eur, club);
    EXPECT_EQ(accounts->GetAccountProportionRs(accountPage, eur, std::to_string(club))->RecordCount(), 0);
    // Clearing takes the two euro rules of the group and leaves the dollar rule.
    EXPECT_EQ(Count(Site() + "accountproportion"), "1");
}

// An account page made as an editor makes one: inserted through the features and its "CartFeatureId" posted through
// the settings, not read since (its set of settings is not stored yet); the cart it names takes the account's credit.
TEST_F(CartCreditTest, AnAccountPageMadeThroughTheFeaturesAndSettingsTakesItsCart) {
    // This removes the shop and the account page made in SetUp, so the page made below is the only
    // one left that names a cart.
    Admin().Exec("DELETE FROM " + Site() + "feature");
    AnnsAccount(2500, 0);
    long cart = 0;
    long page = 0;
    {
        // The block ends the visit that makes the features. The credit is then asked for in a new
        // visit, which has to find the page and its cart from what was stored.
        auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
        auto features = visit->Features();
        features->InstallMandatoryComponents(SiteId());
        cart = features->InsertFeature2(SecurePageComponent, "Basket", 0, 0, false);
        page = MakeAccountPage(*visit, cart, "My account");
        // These stop the test before an id of 0 is used as a cart, and print the reported errors
        // as the reason.
        ASSERT_GT(cart, 0) << SiteDatabaseFixture::ErrorReports();
        ASSERT_GT(page, 0) << SiteDatabaseFixture::ErrorReports();
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto user = visit->Users()->GetUser(SiteId(), ann);
    // No rule exists for the new page, so the credit is the held 25.00 unchanged.
    EXPECT_EQ(visit->Accounts()->GetMaximumCartCredit(cart, eur, *user), Cents(2500));
    EXPECT_GT(visit->Accounts()->GetCartCreditAccountId(cart, 31, eur, *user, Cents(2500)), 0);
    EXPECT_EQ(Invoices(), std::vector<std::string>{"25.00|6|91001|0|Basket (Ref: 31)"});
    EXPECT_EQ(visit->Accounts()->GetMaximumCartCredit(page, eur, *user), platform::Currency{});
}

} // namespace
} // namespace wq::test
