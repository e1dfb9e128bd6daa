// The shop feature on the root site: a basket handed out in a web request gets its order with the referral of the
// signed cookie (an unsigned or altered one counts as none), outside one it gets none; the order summary follows
// its flags and dates; password options are found both ways; validation codes are 13 characters of the
// installation key's MAC, the same in another process, different for neighbouring ids and another site, with the
// older crypt form for legacy orders; the gateway-unavailable mails go out through the mail core.

#include "tests/support/ErrorNumberOf.h"
#include "tests/support/HostileValues.h"
#include "tests/support/ShopFixture.h"
#include "tests/support/SmtpSinkFixture.h"
#include "tests/support/StatementLog.h"

#include "core/email/IEmailFormatter2.h"
#include "core/request/installation/Registry.h"
#include "core/request/visit/SignedCookies.h"
#include "core/shop/ChargeGroup.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/asp/FakeScriptingContext.h"
#include "platform/automation/Conversions.h"
#include "platform/crypto/KeyedMac.h"
#include "platform/registry/Registry.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <fstream>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Adds two helpers to the shop fixture: a visit that runs inside a web request, and a column
// reader for a recordset that is already open. The fixture's own ShopVisit serves the tests that
// need a visit without a request.
class ShopFeatureTest : public ShopFixtureTest {
protected:
    // A visit of a web request with the cookies given (name, value).
    static std::shared_ptr<wq::Visit> WebVisit(const std::vector<std::pair<std::string, std::string>>& cookies = {}) {
        // The cookies are put into the request before OnStartPage receives the context, and the
        // accounts factory is set before the visit starts, so the visit works with the
        // ShopAccounts double from the beginning.
        auto context = std::make_shared<platform::asp::FakeScriptingContext>();
        for (const auto& [name, value] : cookies) {
            context->Request().AddCookie(name, value);
        }
        auto visit = std::make_shared<wq::Visit>();
        visit->SetAccountsFactory([] { return std::make_shared<ShopAccounts>(); });
        visit->OnStartPage(context);
        visit->Configure2(site);
        return visit;
    }
    // Reads from the current row to the end and leaves the cursor there, so a second call on the
    // same recordset returns an empty list. Declaring this overload hides the inherited Column,
    // which takes SQL text; the using declaration below makes that form callable here again.
    static std::vector<std::string> Column(platform::Recordset& rs, const char* field) {
        std::vector<std::string> values;
        for (; !rs.Eof(); rs.MoveNext()) {
            values.push_back(platform::CStr(rs.Fields()[field].Value()));
        }
        return values;
    }
    using ShopFixtureTest::Column;
};

TEST_F(ShopFeatureTest, ABasketHandedOutInAWebRequestGetsItsOrderWithTheSignedReferral) {
    // The site number is part of the cookie's name, and the same name goes into Sign, so a
    // signature holds for one name only.
    const std::string name = N(site) + "-7";
    // These are static settings of the accounts double and stay the same for all the cases below.
    // The password should reach an order only when the referral counts.
    ShopAccounts::ReferalId() = 31;
    ShopAccounts::Password() = "FRIENDS";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> cookies;
        long referal;
    };
    // The altered case overwrites the first two characters after signing, so the rest still
    // belongs to 31 while the value now begins with 32. The case for another site is signed under
    // the name of site + 1 but sent under this site's name, so it fails only if the name takes
    // part in the signature.
    std::vector<Case> cases = {
        {"signed", {{name, SignedCookies::Sign(name, "31")}}, 31},
        {"unsigned", {{name, "31"}}, 0},
        {"altered", {{name, SignedCookies::Sign(name, "31").replace(0, 2, "32")}}, 0},
        {"signed for another site", {{name, SignedCookies::Sign(N(site + 1) + "-7", "31")}}, 0},
        {"none", {}, 0},
    };
    // These values are signed correctly under the right name, so the signature cannot be what
    // turns them away: the referral has to come out as 0 because of what the value holds.
    for (const std::string& value : HostileValues()) {
        cases.push_back({"hostile", {{name, SignedCookies::Sign(name, value)}}, 0});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (c.cookies.empty() ? "" : " " + c.cookies[0].second));
        ShopAccounts::Calls().clear();
        auto visit = WebVisit(c.cookies);
        auto basket = Shop(*visit)->CreateBasket();
        ASSERT_NE(basket, nullptr) << SiteDatabaseFixture::ErrorReports();
        // The order id is positive once an order exists; 0 means the basket has none, and the
        // queries below would then look at no real order.
        const long order = basket->OrderId();
        ASSERT_GT(order, 0) << SiteDatabaseFixture::ErrorReports();
        // The row and the order double must agree: the signed 31 gives a referalid of "31" and the
        // single password FRIENDS, while the altered cookie gives "0" and an empty list.
        EXPECT_EQ(Column("SELECT referalid FROM " + Db() + ".customerorder WHERE orderid = " + N(order)), N(c.referal));
        EXPECT_EQ(ShopOrders::Get(order)->passwords,
                  c.referal ? std::vector<std::string>{"FRIENDS"} : std::vector<std::string>{});
        // Handed out again by id: the same order.
        EXPECT_EQ(Shop(*visit)->GetBasket(basket->BasketId())->OrderId(), order);
        // Checked before the test's own ShutDown, so that a shutdown caused by an error in the
        // case can still be told apart.
        EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        visit->ShutDown();
    }
}

TEST_F(ShopFeatureTest, OutsideAWebRequestAndByOrderIdNoOrderIsMade) {
    auto visit = ShopVisit();
    auto basket = Shop(*visit)->CreateBasket();
    ASSERT_NE(basket, nullptr);
    EXPECT_TRUE(basket->Exists());
    EXPECT_EQ(basket->OrderId(), 0);
    // Both columns are read as one text, so a single comparison covers the owning shop and the
    // user id, which is 0 for this basket.
    EXPECT_EQ(Column("SELECT CONCAT(featureid, '|', userid) FROM " + Db() +
                     ".basket WHERE basketid = " + N(basket->BasketId())),
              N(shop) + "|0");
    EXPECT_EQ(Count("basket WHERE basketid = " + N(basket->BasketId()) + " AND created > NOW() - INTERVAL 1 MINUTE"),
              1);
    // Counts the whole table, not just this basket's order, so an order made under any id would
    // show.
    EXPECT_EQ(Count("customerorder"), 0);

    // By order id, even in a web request with a referral: no preparation.
    const std::string name = N(site) + "-7";
    auto web = WebVisit({{name, SignedCookies::Sign(name, "31")}});
    // Sets the order id to 0 explicitly, so that the lookup by order id 0 below has this basket's
    // row to find.
    Admin().Exec("UPDATE " + Db() + ".basket SET orderid = 0 WHERE basketid = " + N(basket->BasketId()));
    auto byOrder = Shop(*web)->GetBasketByOrderId(0);
    // The result is not needed. The basket is used once so that an order made only on first use
    // would show up in the count that follows.
    byOrder->BasketId();
    EXPECT_EQ(Count("customerorder"), 0);
    // Even the accounts double was not asked, although the cookie carries a correctly signed
    // referral.
    EXPECT_THAT(ShopAccounts::Calls(), IsEmpty());
    web->ShutDown();
}

TEST_F(ShopFeatureTest, TheSummaryFollowsItsFlagsAndDates) {
    auto visit = ShopVisit();
    // The currency ids are looked up by code, so the rows below do not depend on how the currency
    // table is numbered.
    const std::string eur = Column("SELECT currencyid FROM wq_wendquill.currency WHERE currencycode = 'EUR'");
    const std::string gbp = Column("SELECT currencyid FROM wq_wendquill.currency WHERE currencycode = 'GBP'");
    // Four of the six rows can appear. The row with feature id 0 counts for this shop as well,
    // while the row of shop + 1 and the one dated in April must stay out. Live orders have -1 in
    // the live column and test orders 0.
    Admin().Exec("INSERT INTO " + Db() +
                 ".customerorder(featureid, billingname, completed, currencyid, grossamount, chargetotal, live) "
                 "VALUES(" +
                 N(shop) + ", 'Live B', '2030-03-02 10:00:00', " + gbp + ", 10.00, 2.50, -1), (" + N(shop) +
                 ", 'Test', '2030-03-03 10:00:00', " + gbp +
                 ", 1.00, 0.00, 0), (0, 'Any shop', '2030-03-04 10:00:00', " + eur + ", 5.00, 0.00, -1), (" +
                 N(shop + 1) + ", 'Other shop', '2030-03-04 10:00:00', " + gbp + ", 5.00, 0.00, -1), (" + N(shop) +
                 ", 'Too late', '2030-04-01 10:00:00', " + gbp + ", 5.00, 0.00, -1), (" + N(shop) +
                 ", 'Live A', '2030-03-02 10:00:00', " + gbp + ", 7.00, 0.00, -1)");
    const platform::Date start = Common::DateOfText("2030-03-01 00:00:00");
    const platform::Date finish = Common::DateOfText("2030-03-31 23:59:59");
    // With both flags set, the EUR row comes first whatever its date, then the GBP rows: Test of 3
    // March before the two of 2 March. Those two share the same time, so the name decides, and
    // Live A comes before Live B although it was inserted after it.
    struct Case {
        bool live;
        bool test;
        std::vector<std::string> names;
    };
    // By currency code, then the latest first, then by name.
    const Case cases[] = {{true, true, {"Any shop", "Test", "Live A", "Live B"}},
                          {true, false, {"Any shop", "Live A", "Live B"}},
                          {false, true, {"Test"}},
                          {false, false, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.live) + std::to_string(c.test));
        auto rs = Shop(*visit)->GetOrderSummaryRs(start, finish, c.live, c.test);
        EXPECT_EQ(Column(*rs, "billingname"), c.names);
    }
    // The amount is the gross amount plus the charge total: Live B, last in the list, gives 10.00
    // + 2.50 = 12.50.
    auto rs = Shop(*visit)->GetOrderSummaryRs(start, finish, true, false);
    EXPECT_THAT(Column(*rs, "amount"), ElementsAre("5.00", "7.00", "12.50"));
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(ShopFeatureTest, PasswordOptionsAreFoundBothWays) {
    auto visit = ShopVisit();
    auto manager = Manager(*visit);
    auto shopFeature = Shop(*visit);
    const long g = manager->CreateChargeGroup2(shop)->GroupId();
    // An option with an empty password is open to everybody and must not count as a password
    // option.
    manager->CreateChargeOption(shop, g, "Open", "");
    EXPECT_FALSE(shopFeature->HasPasswordChargeOption());
    EXPECT_FALSE(shopFeature->HasPasswordChargeOption("TRADE"));
    // The quote in the password would end a text literal in SQL if it were passed on unescaped, so
    // finding TRADE'1 below shows that it survives both storing and searching.
    manager->CreateChargeOption(shop, g, "Trade", "TRADE'1");
    // Uses the same group but the next shop, so the search for OTHER can only fail because of the
    // shop.
    manager->CreateChargeOption(shop + 1, g, "Elsewhere", "OTHER");
    EXPECT_TRUE(shopFeature->HasPasswordChargeOption());
    EXPECT_TRUE(shopFeature->HasPasswordChargeOption("TRADE'1"));
    EXPECT_FALSE(shopFeature->HasPasswordChargeOption("OTHER"));
    EXPECT_TRUE(shopFeature->HasPasswordChargeOption("")); // no password given: any password
    // The empty value is left out because it asks for any password, which is true by now. The
    // others must match nothing, even if they contain SQL.
    for (const std::string& value : HostileValues()) {
        if (!value.empty()) {
            EXPECT_FALSE(shopFeature->HasPasswordChargeOption(value)) << value;
        }
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(ShopFeatureTest, ValidationCodesAreTheInstallationKeysMacOfSiteAndOrder) {
    auto visit = ShopVisit();
    auto shopFeature = Shop(*visit);
    const std::string code = shopFeature->GetValidateCode(41, false);
    EXPECT_THAT(code, SizeIs(13));
    // This is the URL form of base64, with - and _ in place of + and /. Each character carries 6
    // bits, so 13 of them hold 78 bits of the MAC, and no padding sign can fall within them.
    EXPECT_EQ(code.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    EXPECT_EQ(shopFeature->GetValidateCode(41, false), code);
    EXPECT_NE(shopFeature->GetValidateCode(42, false), code);
    EXPECT_NE(shopFeature->GetValidateCode(40, false), code);

    // Another process with the same key file (openssl) makes the same code.
    const std::string keyPath = platform::KeyFileMac("WQ_ORDER_KEY_FILE", "keys/orders.key", "key").Path();
    std::ifstream keyFile(keyPath, std::ios::binary);
    const std::string key((std::istreambuf_iterator<char>(keyFile)), std::istreambuf_iterator<char>());
    // Stops here if the key does not have its full 32 bytes, since a code computed from any other
    // key could not match.
    ASSERT_EQ(key.size(), 32u);
    std::string hex;
    // The byte has to be unsigned: a negative char would be widened and print as ffffff80 instead
    // of 80. The buffer holds two digits and the terminator, and small values keep their leading
    // zero, as in 0a.
    for (const unsigned char c : key) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    // Repeats the calculation outside this process: HMAC-SHA256 over the text order:site:id
    // without a newline, the raw digest in base64 on one line, changed to the URL alphabet and cut
    // to 13 characters.
    const auto other = [&](long siteId, long orderId) {
        const std::string command = "printf '%s' 'order:" + N(siteId) + ":" + N(orderId) +
                                    "' | openssl dgst -sha256 -mac HMAC -macopt hexkey:" + hex +
                                    " -binary | openssl base64 -A | tr '+/' '-_' | cut -c1-13";
        std::string out;
        // If the command cannot be started, the result stays empty and the comparison with the
        // real code fails, so a missing tool does not pass unnoticed.
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[64];
            while (std::fgets(buffer, sizeof buffer, pipe)) {
                out += buffer;
            }
            pclose(pipe);
        }
        // cut ends its output with a newline, which is not part of the code.
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
            out.pop_back();
        }
        return out;
    };
    EXPECT_EQ(other(site, 41), code);
    // The same order id on another site has another code.
    EXPECT_NE(other(site + 1, 41), code);

    // The older form: the crypt hash of "O" and the id.
    EXPECT_EQ(shopFeature->GetValidateCode(41, true), Common::CryptHash("O41"));
    EXPECT_NE(shopFeature->GetValidateCode(41, true), code);

    // Codes compare exactly.
    struct Case {
        std::string code;
        bool legacy;
        bool valid;
    };
    // One character less or more is refused, and the legacy flag picks a single form: the newer
    // code is not accepted when the older one is asked for.
    std::vector<Case> cases = {{code, false, true},        {code.substr(0, 12), false, false},
                               {code + "x", false, false}, {Common::CryptHash("O41"), true, true},
                               {code, true, false},        {"", false, false}};
    for (const std::string& value : HostileValues()) {
        cases.push_back({value, false, false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(shopFeature->IsValidateCode(41, c.legacy, c.code), c.valid);
    }
}

// ---------------------------------------------------------------- mails

// The order's formatter until the order subsystem builds it: "[order]" in the subject becomes the order's number.
struct OrderFormatterDouble : IEmailFormatter2 {
    explicit OrderFormatterDouble(long order) : order(order) {}
    void FormatEmailFields(Email*, std::string&, std::string&, std::string&, std::string&, std::string& subject,
                           std::string&) override {
        // Only the first placeholder is replaced; 7 is the length of "[order]". For order 4711,
        // "Gateway down for [order]" becomes "Gateway down for order 4711", and a subject without
        // the placeholder stays as it is.
        const auto at = subject.find("[order]");
        if (at != std::string::npos) {
            subject.replace(at, 7, "order " + std::to_string(order));
        }
    }
    long FormatterType() const override { return 0; }
    long order;
};

TEST_F(ShopFeatureTest, TheGatewayUnavailableMailsGoOutForAnOrderWithItsBasket) {
    SmtpSinkFixture sink;
    sink.SaveIntoInstallation(Admin());
    Admin().Exec("INSERT INTO " + Db() + ".emailevent(featureid, name, editpermission, emaileventtype) VALUES(" +
                 N(shop) + ", 'WorldPayUnavailableEmailEvent', 'EditMails', 0)");
    // The highest id belongs to the event inserted just above; the mail row needs it to be found
    // for that event.
    const long event = std::stol(Column("SELECT MAX(emaileventid) FROM " + Db() + ".emailevent"));
    Admin().Exec("INSERT INTO " + Db() +
                 ".email(emaileventid, name, fromlist, tolist, subject, message, ishtml) "
                 "VALUES(" +
                 N(event) +
                 ", 'down', 'shop@example.org', 'owner@example.org', 'Gateway down for [order]', "
                 "'Please take the payment by hand.', 0)");
    auto visit = ShopVisit();
    auto basket = Shop(*visit)->CreateBasket();
    // A basket made outside a web request has no order, so the order number is written into its
    // row by hand. No customerorder row is added for it.
    Admin().Exec("UPDATE " + Db() + ".basket SET orderid = 4711 WHERE basketid = " + N(basket->BasketId()));
    ShopOrders::Formatter() = std::make_shared<OrderFormatterDouble>(4711);

    // An order without a basket sends nothing.
    Manager(*visit)->SendWorldPayDownEmails2(shop, event, 4712);
    Manager(*visit)->SendWorldPayDownEmails2(shop, event, 4711);
    auto messages = sink.WaitForMessages(1);
    // Has to stop the test on failure, because the lines below read the first message.
    ASSERT_THAT(messages, SizeIs(1)) << SiteDatabaseFixture::ErrorReports();
    EXPECT_EQ(messages[0].mailFrom, "shop@example.org");
    EXPECT_THAT(messages[0].rcptTo, ElementsAre("owner@example.org"));
    EXPECT_THAT(messages[0].data, HasSubstr("Subject: Gateway down for order 4711\r\n"));
    // The formatter was requested for order 4711 with this shop's id; for 4712, which has no
    // basket, it was never requested and the id is still 0.
    EXPECT_EQ(ShopOrders::Get(4711)->formatterFeatureId, shop);
    EXPECT_EQ(ShopOrders::Get(4712)->formatterFeatureId, 0);

    // While the order's formatter is not built, nothing is read.
    ShopOrders::NotBuilt() = {"GetOrderEmailFormatter"};
    // Started only now, so the statements of the successful sending and of the setup are not in
    // it.
    StatementLog log(Admin());
    EXPECT_EQ(ErrorNumberOf([&] { Manager(*visit)->SendWorldPayDownEmails2(shop, event, 4711); }), ErrorNotSupported);
    EXPECT_THAT(log.Statements(""), IsEmpty());
    EXPECT_THAT(sink.Messages(), SizeIs(1));
    // The mails go first because they refer to the event by its id.
    Admin().Exec({"DELETE FROM " + Db() + ".email", "DELETE FROM " + Db() + ".emailevent"});
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::test
