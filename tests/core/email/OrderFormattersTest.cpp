// The order e-mail formatters on a real order of the root site's shop: the order tags (amounts, listings by title,
// the fields, the summary link), line breaks only in the multi-line texts of an HTML e-mail and the values encoded
// there, the payment tags from the payments in the order's currency read once, the recipients and the options.

#include "tests/support/ShopFixture.h"
#include "tests/support/StatementLog.h"

#include "core/email/Email.h"
#include "core/email/EmailEnums.h"
#include "core/email/Emails.h"
#include "core/email/IEmailFormatter2.h"
#include "core/shop/Order.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/automation/Conversions.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include <gmock/gmock.h>

namespace wq::test {
namespace {

using ::testing::HasSubstr;

class OrderFormattersTest : public ShopFixtureTest {
protected:
    void SetUp() override {
        ShopFixtureTest::SetUp();
        ShopOrders::Uninstall(); // the real orders
        // The code is read from the table so that the payments inserted later are in the order's
        // own currency, whatever that is called.
        code = Column("SELECT currencycode FROM wq_wendquill.currency WHERE currencyid = 1");
        // The values are chosen for the tags: markup characters in the name, a comma in the
        // address and a line break in the notes.
        Admin().Exec("INSERT INTO " + Db() +
                     ".customerorder SET featureid = " + N(shop) +
                     ", currencyid = 1, billingname = 'Ada <b>&', billingemail = 'ada@example.org', billingaddress1 = "
                     "'1 Loop Rd, Flat 2', billingtown = 'Camelot', shippingname = 'Bob', shippingemail = "
                     "'bob@example.org', shippingnotes = 'Ring\r\ntwice', completed = '2026-03-04 05:06:07'");
        // The id is the one last made on this connection, so it must be read right after the
        // insert and before the items.
        order = std::stol(Admin().Scalar("SELECT LAST_INSERT_ID()"));
        // The mug goes in before the cup, so a listing that starts with the cup has been sorted by
        // title. The amounts give 2 x 5 + 1 x 1.5 = 11.50.
        Admin().Exec("INSERT INTO " + Db() + ".orderitem(orderid, title, itemid, price, quantity) VALUES(" + N(order) +
                     ", 'mug', 'M1', 5, 2), (" + N(order) + ", 'cup', 'C1', 1.5, 1)");
    }

    std::string code;
    long order = 0;
};

TEST_F(OrderFormattersTest, TheOrderTags) {
    auto visit = ShopVisit();
    auto theOrder = Manager(*visit)->GetOrder(order);
    auto formatter = theOrder->GetOrderEmailFormatter(shop);
    ASSERT_TRUE(formatter);
    EXPECT_EQ(formatter->FormatterType(), OrderEF2);
    // One formatter serves both e-mails: the form of the result depends on the e-mail passed in,
    // not on the formatter.
    auto text = visit->Emails()->CreateEmail(shop);
    auto html = visit->Emails()->CreateEmail(shop);
    html->IsHtml(true);
    const std::string listing = "cup x 1 @ 1.50 = 1.50\r\nmug x 2 @ 5.00 = 10.00\r\n";
    const std::string numbered = "cup (C1) x 1 @ 1.50 = 1.50\r\nmug (M1) x 2 @ 5.00 = 10.00\r\n";
    struct Case {
        long minor;
        std::string text;     // in a text e-mail
        std::string html;     // ExpandEmbedTag in an HTML e-mail
        std::string htmlSafe; // the tag's text inside an HTML template
    };
    // The link joins its parameters with an ampersand, so its text inside an HTML template differs
    // from the plain one.
    const std::string link = visit->SiteUrl() + "/" + N(shop) + "/returnsummary.wq?o=" + N(order) + "&v=" +
                             Common::UrlEncode(theOrder->GetValidateCode());
    // In the address the comma becomes a line break and the blank after it stays, which explains
    // the space before the flat. The notes keep their raw line break even in HTML, unlike the
    // listings and the address. Tags 1 and 3 agree here because the order has no charges.
    const Case cases[] = {
        {0, N(order), N(order), N(order)},
        {1, "11.50", "11.50", "11.50"},
        {3, "11.50", "11.50", "11.50"},
        {4, listing, "cup x 1 @ 1.50 = 1.50<br>mug x 2 @ 5.00 = 10.00<br>",
         "cup x 1 @ 1.50 = 1.50<br>mug x 2 @ 5.00 = 10.00<br>"},
        {5, numbered, "cup (C1) x 1 @ 1.50 = 1.50<br>mug (M1) x 2 @ 5.00 = 10.00<br>",
         "cup (C1) x 1 @ 1.50 = 1.50<br>mug (M1) x 2 @ 5.00 = 10.00<br>"},
        {6, "Ada <b>&", "Ada <b>&", "Ada &lt;b&gt;&amp;"},
        {8, "1 Loop Rd\r\n Flat 2\r\nCamelot\r\n", "1 Loop Rd<br> Flat 2<br>Camelot<br>",
         "1 Loop Rd<br> Flat 2<br>Camelot<br>"},
        {12, "ada@example.org", "ada@example.org", "ada@example.org"},
        {19, link, link, platform::asp::HTMLEncode(link)},
        {20, platform::CStr(platform::Variant(platform::Date::FromParts(2026, 3, 4, 5, 6, 7))),
         platform::CStr(platform::Variant(platform::Date::FromParts(2026, 3, 4, 5, 6, 7))),
         platform::CStr(platform::Variant(platform::Date::FromParts(2026, 3, 4, 5, 6, 7)))},
        {34, "Ring\r\ntwice", "Ring\r\ntwice", "Ring\r\ntwice"},
        {35, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minor);
        // The first two calls leave markup characters alone, even for an HTML e-mail. The third
        // encodes them, yet keeps the line breaks it made itself as tags: the name turns into
        // entities while the address still has its break tags.
        EXPECT_EQ(formatter->ExpandEmbedTag(text.get(), 17, c.minor), c.text);
        EXPECT_EQ(formatter->ExpandEmbedTag(html.get(), 17, c.minor), c.html);
        EXPECT_EQ(formatter->ExpandEmbedTagAsHtml(html.get(), 17, c.minor), c.htmlSafe);
    }
    EXPECT_EQ(theOrder->GetChargeSummaryText(), "");
    // The recipients: the billing and shipping addresses, nobody's user id.
    std::string address, name;
    // Starting at 9 shows that the call really writes 0 instead of leaving the variable alone.
    long userId = 9;
    formatter->ExpandToEmbed(17, 12, address, name, userId);
    EXPECT_EQ(address + "|" + name + "|" + N(userId), "ada@example.org|Ada <b>&|0");
    // The variables still hold the billing values, so this call has to overwrite them.
    formatter->ExpandToEmbed(17, 18, address, name, userId);
    EXPECT_EQ(address + "|" + name + "|" + N(userId), "bob@example.org|Bob|0");
    // The options: the order's group in the text list and in both recipient lists.
    auto options = formatter->GetEmbedOptionsDom();
    ASSERT_TRUE(options);
    const std::string xml = options->xml();
    EXPECT_THAT(xml, HasSubstr("Delivery Instructions"));
    EXPECT_THAT(xml, HasSubstr("Billing Address 1"));
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(OrderFormattersTest, ThePaymentTagsReadThePaymentsInTheOrdersCurrencyOnce) {
    auto visit = ShopVisit();
    auto theOrder = Manager(*visit)->GetOrder(order);
    auto email = visit->Emails()->CreateEmail(shop);
    {
        // No payment yet: a zero amount, no ids, the zero date's text.
        auto formatter = visit->Emails()->GetOrderPaymentEF(site, shop, *theOrder);
        // The log starts after the formatter is made and counts the query that the tags cause.
        // Three tags must share one query even when it finds no row, so an empty result is
        // remembered too.
        StatementLog log(Admin());
        EXPECT_EQ(formatter->ExpandEmbedTag(email.get(), 18, 0), "0.00");
        EXPECT_EQ(formatter->ExpandEmbedTag(email.get(), 18, 1), "");
        EXPECT_EQ(formatter->ExpandEmbedTag(email.get(), 18, 2), platform::CStr(platform::Variant(platform::Date{})));
        EXPECT_EQ(log.Count("SELECT amount, transactionid"), 1u);
    }
    // The third payment is the newest and the largest but in another currency, so it would show up
    // in every tag if it were not left out.
    Admin().Exec("INSERT INTO " + Db() + ".orderpayment(orderid, amount, currency, transactionid, created) VALUES(" +
                 N(order) + ", 10, '" + code + "', 'T1', '2026-01-01 10:00:00'), (" + N(order) + ", 5.5, '" + code +
                 "', 'T2', '2026-01-02 11:00:00'), (" + N(order) + ", 99, 'ZZZ', 'T3', '2026-01-03 12:00:00')");
    // A new formatter is needed after the insert, because the first one has already read its
    // payments and would not look again.
    auto formatter = visit->Emails()->GetOrderPaymentEF(site, shop, *theOrder);
    EXPECT_EQ(formatter->FormatterType(), OrderPaymentEF2);
    StatementLog log(Admin());
    // The sum is 10 + 5.5. The ids come newest first, and the date is that of T2, the newest
    // payment that counts.
    EXPECT_EQ(formatter->ExpandEmbedTag(email.get(), 18, 0), "15.50");
    EXPECT_EQ(formatter->ExpandEmbedTag(email.get(), 18, 1), "T2, T1");
    EXPECT_EQ(formatter->ExpandEmbedTag(email.get(), 18, 2),
              platform::CStr(platform::Variant(platform::Date::FromParts(2026, 1, 2, 11, 0, 0))));
    // A tag number without a meaning here gives an empty text instead of an error.
    EXPECT_EQ(formatter->ExpandEmbedTag(email.get(), 18, 3), "");
    EXPECT_EQ(log.Count("SELECT amount, transactionid"), 1u);
    // The order's tags pass through to the order formatter.
    EXPECT_EQ(formatter->ExpandEmbedTag(email.get(), 17, 0), N(order));
    std::string address, name;
    long userId = 9;
    formatter->ExpandToEmbed(17, 12, address, name, userId);
    EXPECT_EQ(address, "ada@example.org");
    EXPECT_THAT(formatter->GetEmbedOptionsDom()->xml(), HasSubstr("Order Payment"));
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::test
