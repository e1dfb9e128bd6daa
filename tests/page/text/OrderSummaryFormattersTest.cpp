// The shop's order summary text and the mail-server delivery texts under its items, on real orders of the root site:
// the order's field tags (encoded but for the two countries), the whole summary table (quantities, descriptions with
// their style sheets, the delivery text of each delivered, failed or waiting item, charges, total with the currency
// code, payments) byte for byte, the two-column table, and the delivery tags read from the item's comment (encoded;
// a comment that does not parse gives nothing), a summary asked for inside a delivery text giving nothing.

#include "tests/page/text/TextSiteFixture.h"

#include "core/shop/Order.h"
#include "core/shop/OrderItem.h"
#include "core/styles/Settings.h"
#include "page/components/QuenlowDelFailTextFormatter.h"
#include "page/components/QuenlowDelSuccessTextFormatter.h"

#include <gmock/gmock.h>

namespace wq::page::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class OrderSummaryFormattersTest : public TextSiteTest {
protected:
    // This hides the base class's static function of the same name, so it has to call that one
    // itself, and does so first because the code below opens a visit on the site.
    static void SetUpTestSuite() {
        TextSiteTest::SetUpTestSuite();
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        const auto features = visit->Features();
        shop = features->InsertFeature2(OrderProcessorComponent, "Shop", 0, 0, false);
        purchase = features->InsertFeature2(1800, "Licences", 0, 0, false);
        renewal = features->InsertFeature2(5500, "Renewals", 0, 0, false);
        // One zero id makes the whole product zero, so a single check covers the three inserts.
        Require(shop * purchase * renewal > 0, "the shop pages were not inserted");
        // The second argument picks the delivery text by outcome: the expected table shows text 1
        // under failed items, 2 under delivered ones and 3 under those still waiting. The square
        // brackets mark tags that are expected to come out empty, so that "[]" can be seen in the
        // result.
        WriteText(purchase, 1, "Failed <#Embed.5.0#>: <#Embed.5.1#>[<#Embed.5.2#>]");
        WriteText(purchase, 2, "Key <#Embed.4.0#>[<#Embed.4.1#>] of order <#Embed.6.14#>[<#Embed.6.0#>]");
        WriteText(purchase, 3, "Pending");
        WriteText(renewal, 1, "Renewal failed");
        WriteText(renewal, 2, "Renewed");
        WriteText(renewal, 3, "Renewal pending");
        // The currency and country ids are looked up by their codes, so the tests do not depend on
        // how the database numbers them. They stay strings because they are only joined into SQL.
        eur = Admin().Scalar("SELECT currencyid FROM wq_wendquill.currency WHERE currencycode = 'EUR'");
        gb = Admin().Scalar("SELECT countryid FROM wq_wendquill.country WHERE acronym = 'GB'");
    }
    // The site and its pages last for the whole suite, so each test begins by removing the rows an
    // earlier one left. The settings are written again as well, because the table test ends with
    // quantities switched off.
    void SetUp() override {
        for (const char* table : {"customerorder", "orderitem", "ordercharge", "orderpayment"}) {
            Admin().Exec("DELETE FROM " + Db() + "." + table);
        }
        SetShopSettings(true);
    }
    // Writes the shop's settings document in one go. The flag chooses between the four-column
    // table and the two-column one, and the heading texts (Items, Qty, What, Each, Sum and so on)
    // are the words the expected html looks for.
    static void SetShopSettings(bool quantities) {
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        visit->Settings()->UpdateSettingsDom(
            site, shop, OrderProcessorComponent,
            std::string("<settings><setting name=\"UseQuantities\" type=\"boolean\">") +
                (quantities ? "True" : "False") +
                "</setting><setting name=\"SummaryTableHeading\" type=\"text\">Items</setting>"
                "<setting name=\"QuantityTitleText\" type=\"text\">Qty</setting>"
                "<setting name=\"DescriptionTitleText\" type=\"text\">What</setting>"
                "<setting name=\"PriceTitleText\" type=\"text\">Each</setting>"
                "<setting name=\"TotalTitleText\" type=\"text\">Sum</setting>"
                "<setting name=\"SubTotalText\" type=\"text\">Subtotal</setting>"
                "<setting name=\"TotalText\" type=\"text\">Total</setting>"
                "<setting name=\"PaymentTableHeading\" type=\"text\">Paid</setting></settings>");
        // ASSERT needs a function that returns void, and on failure it leaves only this function;
        // the calling test carries on.
        ASSERT_FALSE(visit->IsShutDown()) << wq::test::SiteDatabaseFixture::ErrorReports();
    }
    // Inserts a completed, paid order in EUR, with -1 as the true value of its flags, and returns
    // its id as text. In the notes the doubled backslash sends a backslash and an n to the server,
    // whose SQL string syntax reads them as a line feed; field 29 then shows it as a br tag.
    static std::string AddOrder(const std::string& billingName = "Ada") {
        Admin().Exec("INSERT INTO " + Db() +
                     ".customerorder(featureid, billingname, billingorganization, billingaddress1, billingtown, "
                     "billingcountryid, shippingname, shippingcountryid, shippingnotes, currencyid, completed, "
                     "locked, fullypaid) VALUES(" +
                     Id(shop) + ", '" + billingName + "', 'A&B <Ltd>', '1 \"Main\" St', 'Bath', " + gb + ", 'Bo', " +
                     gb + ", 'ring\\ntwice <b>', " + eur + ", '2027-01-02 10:11:12', -1, -1)");
        // Relies on order ids growing with each insert, so the highest one is the row just added.
        return Admin().Scalar("SELECT MAX(orderid) FROM " + Db() + ".customerorder");
    }
    // The two optional strings extend the column list and the value list. Both must begin with a
    // comma and name the same number of entries in the same order, for example ",
    // deliveryfeatureid" with ", 12". The title is placed between quotes as it stands.
    static void AddItem(const std::string& order, const std::string& title, const std::string& price, long quantity,
                        const std::string& more = {}, const std::string& values = {}) {
        Admin().Exec("INSERT INTO " + Db() + ".orderitem(orderid, title, price, quantity" + more + ") VALUES(" + order +
                     ", '" + title + "', " + price + ", " + std::to_string(quantity) + values + ")");
    }
    // Formats the text against a freshly loaded order, so it sees the rows as they are in the
    // database at the time of the call. Rows and settings must therefore be written before it is
    // called.
    std::string Summary(const std::string& order, const std::string& text) {
        Request request(top, "");
        auto o = std::make_shared<Order>();
        o->Configure(request.visit.get(), std::stol(order));
        const std::string html =
            request.Facade().FormatOrderPaymentSummaryText(0, text, request.visit->Features()->GetFeature(shop), o);
        // EXPECT is used because ASSERT cannot stand in a function that returns a value.
        EXPECT_FALSE(request.visit->IsShutDown()) << wq::test::SiteDatabaseFixture::ErrorReports();
        // Read after formatting, since the style sheets of the item descriptions are linked to the
        // page while the table is built.
        styleSheets = request.page.GetFileLinksHtml();
        return html;
    }

    // Makes a SQL string literal by doubling each apostrophe: it's becomes 'it''s'. Other
    // characters, backslashes included, pass through unchanged.
    static std::string Quoted(const std::string& text) {
        std::string out = "'";
        for (const char c : text) {
            out += c == '\'' ? std::string("''") : std::string(1, c);
        }
        return out + "'";
    }

    // Set once for the suite and shared by its tests; static inline lets them be defined here,
    // without a separate definition outside the class.
    static inline long shop = 0, purchase = 0, renewal = 0;
    static inline std::string eur, gb;
    // Holds the links of the latest Summary call only, so check it before calling Summary again.
    std::string styleSheets;
};

TEST_F(OrderSummaryFormattersTest, TheOrdersFieldsAreEncodedButTheCountries) {
    // The name holds markup and also an entity that is already encoded. The expected &amp;amp;
    // shows that encoding is applied to the stored text as it is, without sparing entities.
    const std::string order = AddOrder("Ann <b>&amp;</b>");
    struct Case {
        long minor;
        std::string html;
    };
    // Here minor is the number after "6." in the tag. Fields 4 and 11 give the same country
    // because the order uses one country id for billing and shipping. Fields 30 and 99 are
    // expected to give nothing.
    const Case cases[] = {
        {1, "Ann &lt;b&gt;&amp;amp;&lt;/b&gt;"},
        {2, "A&amp;B &lt;Ltd&gt;"},
        {4, "United Kingdom"},
        {11, "United Kingdom"},
        {14, order},
        {15, "2 January 2027 10:11:12"},
        {16, "1 &quot;Main&quot; St"},
        {18, "Bath"},
        {29, "ring<br />twice &lt;b&gt;"},
        {30, ""},
        {99, ""},
    };
    // The brackets make an empty result visible: field 99 must give exactly "[]", so a tag left
    // standing in the text would fail the case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minor);
        EXPECT_EQ(Summary(order, "[<#Embed.6." + std::to_string(c.minor) + "#>]"), "[" + c.html + "]");
    }
    // Field 3 joins several address fields, ending each with a line break. Only the run from
    // street to town is checked, so what stands before or after it is left open.
    EXPECT_THAT(Summary(order, "<#Embed.6.3#>"), HasSubstr("1 &quot;Main&quot; St<br />Bath<br />"));
}

TEST_F(OrderSummaryFormattersTest, TheSummaryTableWithDeliveriesChargesTotalAndPayments) {
    const std::string order = AddOrder();
    // The line total is 10.00 times 2, so 20.00. The title is encoded, while the description goes
    // out as the html it is. In the style sheet list "7,x,8" the entry that is not a number is
    // passed over and 7 and 8 are still linked.
    AddItem(order, "Album <1>", "10.00", 2, ", description, descriptionstylesheetids", ", '<i>rich</i>', '7,x,8'");
    // Actioned but not failed, so the success text applies. Parsing the comment turns K&lt;1&gt;
    // into K<1>, and output encodes it again, which is why the expected cell looks the same as the
    // stored text.
    AddItem(order, "Bought", "5.00", 1, ", deliveryfeatureid, deliveryactioned, deliveryfailed, deliverycomment",
            ", " + Id(purchase) +
                ", -1, 0, '<DeliveryComment><InstallationTag>K&lt;1&gt;</InstallationTag>"
                "</DeliveryComment>'");
    // Both flags are set here, and the failure text is the one expected: a failed delivery does
    // not count as delivered.
    AddItem(order, "Failed", "1.00", 1, ", deliveryfeatureid, deliveryactioned, deliveryfailed, deliverycomment",
            ", " + Id(purchase) +
                ", -1, -1, '<DeliveryComment><ErrorCode>12</ErrorCode><ErrorMessage>No &amp; "
                "&lt;never&gt;</ErrorMessage></DeliveryComment>'");
    // The title has the same words as the failure text of the renewal page, and the expected row
    // shows them once, with nothing after the line break.
    AddItem(order, "Renewal failed", "2.00", 1, ", deliveryfeatureid, deliveryactioned, deliveryfailed",
            ", " + Id(renewal) + ", -1, -1");
    // Neither delivery flag is given, so the column defaults apply and the item counts as waiting.
    AddItem(order, "Waiting", "3.00", 1, ", deliveryfeatureid", ", " + Id(renewal));
    // The item totals 20.00, 5.00, 1.00, 2.00 and 3.00 make the subtotal 31.00; this charge brings
    // the order to 35.50, the same amount as the payment below.
    Admin().Exec("INSERT INTO " + Db() + ".ordercharge(orderid, chargeid, name, chargeamount) VALUES(" + order +
                 ", 1, 'Post & <pack>', 4.50)");
    Admin().Exec("INSERT INTO " + Db() + ".orderpayment(orderid, amount, transactionid, created, currency) VALUES(" +
                 order + ", 35.50, 'T<1>', '2027-01-02 10:11:12', 'EUR')");
    // Stops in the middle of the style attribute, so whatever follows must begin with the
    // alignment value and close the attribute.
    const std::string cell = "<td class=\"row-1\" style=\"text-align: ";
    // The row opens the title span and its cell but closes neither, so the what argument has to
    // carry both closing tags. That lets each caller put its description or delivery text between
    // them.
    const auto row = [&](const std::string& qty, const std::string& what, const std::string& each,
                         const std::string& sum) {
        return "<tr>" + cell + "center; vertical-align: top;\"><span class=\"quantity\">" + qty +
               "</span></td><td class=\"row-1\"><span class=\"title\">" + what + cell +
               "right; vertical-align: top;\"><span class=\"price\">" + each + "</span></td>" + cell +
               "right; vertical-align: top;\"><span class=\"total\">" + sum + "</span></td></tr>";
    };
    const std::string expected =
        "<table border=\"0\" width=\"100%\" cellspacing=\"0\" cellpadding=\"5\"><tr><td class=\"subheadingbar\" "
        "colspan=\"4\" width=\"100%\">Items</td></tr><tr><td class=\"titlerow\">Qty</td><td class=\"titlerow\" "
        "width=\"100%\">What</td><td class=\"titlerow\" style=\"text-align: right;\">Each</td><td class=\"titlerow\" "
        "style=\"text-align: right;\">Sum</td></tr>" +
        row("2", "Album &lt;1&gt;</span><br /><div class=\"description\"><i>rich</i></div></td>", "10.00", "20.00") +
        row("1", "Bought</span><br /><br />Key K&lt;1&gt;[] of order " + order + "[]</td>", "5.00", "5.00") +
        row("1", "Failed</span><br /><br />Failed 12: No &amp; &lt;never&gt;[]</td>", "1.00", "1.00") +
        row("1", "Renewal failed</span><br /></td>", "2.00", "2.00") +
        row("1", "Waiting</span><br /><br />Renewal pending</td>", "3.00", "3.00") +
        "<tr><td colspan=\"3\" class=\"totalrow\" align=\"right\">Subtotal</td><td class=\"totalrow\" "
        "align=\"right\">31.00</td></tr><tr><td colspan=\"3\" class=\"shippingchargerow\" align=\"right\">Post &amp; "
        "&lt;pack&gt;</td><td class=\"shippingchargerow\" align=\"right\">4.50</td></tr><tr><td colspan=\"3\" "
        "class=\"totalrow\" align=\"right\">Total</td><td class=\"totalrow\" align=\"right\"><nobr>EUR "
        "35.50</nobr></td></tr><tr><td><br /></td></tr><tr><td class=\"subheadingbar\" colspan=\"4\" "
        "width=\"100%\">Paid</td></tr><tr><td class=\"row-1\" colspan=\"3\">2 January 2027 10:11:12 (Ref: "
        "T&lt;1&gt;)</td><td class=\"row-1\" align=\"right\"><nobr><span class=\"total\">EUR&nbsp;35.50</span>"
        "</nobr></td></tr></table>";
    // Compared as a whole string, so a change of attribute order or spacing in the table fails
    // here too.
    EXPECT_EQ(Summary(order, "<#Embed.6.0#>"), expected);
    EXPECT_THAT(styleSheets, HasSubstr("../g/7ie.css"));
    EXPECT_THAT(styleSheets, HasSubstr("../g/8ie.css"));
    EXPECT_THAT(styleSheets, Not(HasSubstr("../g/xie.css")));

    // Two columns: no quantity or price cells; without charges no subtotal.
    SetShopSettings(false);
    const std::string plain = AddOrder();
    // The quantity has no column in this layout but still counts: 2.50 times 2 gives the total of
    // 5.00.
    AddItem(plain, "One", "2.50", 2);
    const std::string html = Summary(plain, "<#Embed.6.0#>");
    EXPECT_THAT(html, HasSubstr("<td class=\"subheadingbar\" colspan=\"2\" width=\"100%\">Items</td>"));
    EXPECT_THAT(html, Not(HasSubstr("quantity")));
    EXPECT_THAT(html, Not(HasSubstr("Subtotal")));
    EXPECT_THAT(html, HasSubstr("<tr><td colspan=\"1\" class=\"totalrow\" align=\"right\">Total</td><td "
                                "class=\"totalrow\" align=\"right\"><nobr>EUR 5.00</nobr></td></tr>"));
}

TEST_F(OrderSummaryFormattersTest, DeliveryTagsComeFromTheItemsComment) {
    const std::string order = AddOrder();
    AddItem(order, "Item", "1.00", 1);
    // The order was just given its single item, so the highest item id is that one.
    const long itemId = std::stol(Admin().Scalar("SELECT MAX(orderitemid) FROM " + Db() + ".orderitem"));
    struct Case {
        // Each text joins its tags with bars, so an empty tag still shows its place: "-1||" would
        // mean a code and no message.
        const char* what;
        std::string comment;
        std::string success; // 4.0 | 4.1
        std::string failure; // 5.0 | 5.1 | 5.2
    };
    // A comment carries either an installation tag or an error, so the other text comes out as
    // bars alone. The error code is passed on as text, sign included, and quotes in the message
    // are encoded on output.
    const Case cases[] = {
        {"success", "<DeliveryComment><InstallationTag>QX-1&amp;2</InstallationTag></DeliveryComment>", "QX-1&amp;2|",
         "||"},
        {"failure",
         "<DeliveryComment><ErrorCode>-1</ErrorCode><ErrorMessage>a \"b\" &lt;c&gt;</ErrorMessage>"
         "</DeliveryComment>",
         "|", "-1|a &quot;b&quot; &lt;c&gt;|"},
        {"an ampersand unescaped: nothing parses",
         "<DeliveryComment><ErrorCode>3</ErrorCode><ErrorMessage>a & b"
         "</ErrorMessage></DeliveryComment>",
         "|", "||"},
        {"empty", "", "|", "||"},
        {"another element", "<Other>1</Other>", "|", "||"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases reuse one item row. The request, order and item below are made anew in each
        // pass, so the comment just written is the one read.
        Admin().Exec("UPDATE " + Db() + ".orderitem SET deliverycomment = " + Quoted(c.comment) +
                     " WHERE orderitemid = " + Id(itemId));
        Request request(top, "");
        auto o = std::make_shared<Order>();
        o->Configure(request.visit.get(), std::stol(order));
        auto item = o->GetOrderItem(itemId);
        auto& facade = request.Facade();
        EXPECT_EQ(facade.FormatQuenlowDelSuccessText(0, "<#Embed.4.0#>|<#Embed.4.1#>",
                                                     request.visit->Features()->GetFeature(shop), o, item),
                  c.success);
        // This call takes the item without its order or the shop page, unlike the success call
        // above.
        EXPECT_EQ(facade.FormatQuenlowDelFailText(0, "<#Embed.5.0#>|<#Embed.5.1#>|<#Embed.5.2#>", item), c.failure);
    }
    // The order's tags reach the success text, not the failure text.
    Request request(top, "");
    auto o = std::make_shared<Order>();
    o->Configure(request.visit.get(), std::stol(order));
    auto item = o->GetOrderItem(itemId);
    // The item still has the comment of the last case, which yields no delivery tag; the order's
    // id is found all the same.
    EXPECT_EQ(request.Facade().FormatQuenlowDelSuccessText(0, "<#Embed.6.14#>",
                                                           request.visit->Features()->GetFeature(shop), o, item),
              order);
    // Asserts only that the order's id does not appear as the result; what the tag leaves in its
    // place is not fixed here.
    EXPECT_NE(request.Facade().FormatQuenlowDelFailText(0, "<#Embed.6.14#>", item), order);
}

} // namespace
} // namespace wq::page::test
