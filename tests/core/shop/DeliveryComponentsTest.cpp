// The delivery components of the mail-server licences against a real HTTP stand-in of the maker's interfaces (listed
// in HTTP_CLIENT_ALLOW) and the SMTP sink: the purchase request (keys in order, every value encoded, the product
// request id from a form record), each kind of answer with the item's flags, comment and result, the failure mails'
// bytes, reports without the reseller password, an unlisted plain-http endpoint left unsent; the renewal with the
// licence status set through the form mapping; and the background queue running the items' requests.

#include "tests/support/ShopFixture.h"

#include "core/email/Mailer.h"
#include "core/features/Components.h"
#include "core/features/Features.h"
#include "core/forms/FormTypes.h"
#include "core/forms/wqForms.h"
#include "core/request/installation/Registry.h"
#include "core/request/visit/Visit.h"
#include "core/shop/IDeliveryComponent.h"
#include "core/shop/QuenlowDeliveryC.h"
#include "core/shop/QuenlowPurchase.h"
#include "core/shop/QuenlowRenewalDC.h"
#include "core/sites/BackgroundService.h"
#include "core/sites/Site.h"
#include "core/styles/Settings.h"
#include "platform/registry/Registry.h"
#include "tests/support/HostileValues.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/SmtpSinkFixture.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace wq::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The ampersand and the blank make the raw, the XML and the query form of this text differ, so the
// tests look for both the raw and the encoded form in the reports.
constexpr const char* kPassword = "p&ss w0rd";
constexpr const char* kSecret = "s3cr&t=1";

// Writes one value under the installation's key. Tests use it to redirect the components in the
// middle of a run, and TearDown uses it with an empty text to clear what SetUp wrote.
void SetRegistry(const std::string& name, const std::string& value) {
    platform::Registry().SetStringKeyValue(std::string(kInstallationKey), name, value);
}

// The features, forms, fields and options are made once for the suite and kept in static members.
// The orders, lines, local server and mail sink belong to the single test, so tests share the ids
// but not the traffic.
class DeliveryComponentsTest : public ShopFixtureTest {
protected:
    static void SetUpTestSuite() {
        ShopFixtureTest::SetUpTestSuite();
        // A failure here is only noted. SetUp asserts that the note is empty, so the tests fail
        // with its text and do not run on ids of 0.
        if (!setUpFailure.empty() || shop < 1) {
            return;
        }
        auto visit = FormVisit();
        purchaseFeature = visit->Features()->InsertFeature2(1800, "Licences", 0, 0, false);
        renewalFeature = visit->Features()->InsertFeature2(5500, "Renewals", 0, 0, false);
        productForm = InsertForm(*visit, "Products");
        // Each field is added only if the step before it gave an id above 0. A failure is thus
        // passed on as 0 to the last field of its form, and the check below needs to look at just
        // requestIdField and statusField.
        codeField = productForm > 0 ? AddField(*visit, productForm, "text", "Code") : 0;
        requestIdField = codeField > 0 ? AddField(*visit, productForm, "integer", "RequestId") : 0;
        licenceForm = InsertForm(*visit, "Licences held");
        keyField = licenceForm > 0 ? AddField(*visit, licenceForm, "text", "Key") : 0;
        statusField = keyField > 0 ? AddField(*visit, licenceForm, "dropdown", "Status") : 0;
        if (purchaseFeature < 1 || renewalFeature < 1 || requestIdField < 1 || statusField < 1 || visit->IsShutDown()) {
            setUpFailure = "the delivery features were not made: " + SiteDatabaseFixture::ErrorReports();
            return;
        }
        // The two option ids are the values stored in the status field of a licence record. A
        // successful renewal moves a record from the first to the second.
        full = Forms(*visit)->CreateFieldOption(statusField, "Full");
        temporary = Forms(*visit)->CreateFieldOption(statusField, "Temporary");
        // This record links item code QM-10 to product request id 4711. The settings below name
        // the form and both fields, which is how a purchase of QM-10 comes to ask for 4711 and an
        // unknown code for 0.
        AddRecord(*visit, productForm, {{codeField, "QM-10"}, {requestIdField, "4711"}});
        // The settings are XML text, so the ampersand in the password is written as an entity here
        // and arrives as a plain one.
        visit->Settings()->UpdateSettingsDom(
            site, purchaseFeature, 1800,
            "<settings><setting name=\"ResellerUserName\" type=\"text\">res@example.org</setting>"
            "<setting name=\"ResellerPassword\" type=\"text\">p&amp;ss w0rd</setting>"
            "<setting name=\"FormFeatureId\" type=\"integer\">" +
                N(productForm) +
                "</setting>"
                "<setting name=\"ItemIdFieldId\" type=\"integer\">" +
                N(codeField) +
                "</setting>"
                "<setting name=\"ProductRequestIdFieldId\" type=\"integer\">" +
                N(requestIdField) + "</setting></settings>");
        visit->Settings()->UpdateSettingsDom(
            site, renewalFeature, 5500,
            "<settings><setting name=\"password\" type=\"text\">s3cr&amp;t=1</setting></settings>");
        auto renewal = visit->Features()->GetFeature(renewalFeature);
        // The mappings tell the renewal which form holds the licences, which field to match with
        // the key and which field to change.
        Forms(*visit)->SetFormMapping(*renewal, FormMappingQuenlowLicenseForm, licenceForm);
        Forms(*visit)->SetFieldMapping(renewalFeature, FormMappingInstallationKeyField, keyField);
        Forms(*visit)->SetFieldMapping(renewalFeature, FormMappingStatusField, statusField);
        if (visit->IsShutDown()) {
            setUpFailure = "the delivery settings were not made: " + SiteDatabaseFixture::ErrorReports();
        }
    }

    void SetUp() override {
        ShopFixtureTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test works with
        // features that were not made.
        ASSERT_EQ(setUpFailure, "");
        ShopOrders::Uninstall(); // the shop hands out real orders here
        sink.SaveIntoInstallation(Admin());
        // The local server speaks plain http, which is sent only to hosts on this list. Without
        // the entry the requests would fail before leaving.
        SetRegistry("HTTP_CLIENT_ALLOW", "127.0.0.1");
        SetRegistry("QUENLOW_PURCHASE_URL", standIn.Url("/api_purchase.asp"));
        SetRegistry("QUENLOW_RENEWAL_URL", standIn.Url("/api_renew.asp"));
        // The blanks around the addresses are deliberate: the mail checks expect exactly the two
        // bare addresses as recipients.
        SetRegistry("QUENLOW_FAILURE_TO", " ops@example.org, sales@example.org ");
        SetRegistry("QUENLOW_FAILURE_FROM", "wq@example.org");
        // The form and its table last for the whole suite, so licence records of an earlier test
        // have to go.
        Admin().Exec("DELETE FROM " + Table(licenceForm));
        root = SiteDatabaseFixture::UseTestInstallation();
        // The queue folder must start empty, because the background tests count its files and open
        // the first request by its name, 1.xml.
        fs::remove_all(root + "/BackgroundService");
        fs::create_directories(root + "/BackgroundService");
        // The id of GB is looked up by acronym instead of being written down, as the tests depend
        // on the country and not on its number.
        gb = std::stol(Admin().Scalar("SELECT countryid FROM wq_wendquill.country WHERE acronym = 'GB'"));
    }
    void TearDown() override {
        // The local server ends with the test object, so its addresses must not stay in the
        // installation for whatever runs next.
        for (const char* name : {"HTTP_CLIENT_ALLOW", "QUENLOW_PURCHASE_URL", "QUENLOW_RENEWAL_URL",
                                 "QUENLOW_FAILURE_TO", "QUENLOW_FAILURE_FROM"}) {
            SetRegistry(name, "");
        }
        ShopFixtureTest::TearDown();
    }

    // The defaults describe a complete customer, so a test names just the fields it is about. The
    // country is -1 because the id of GB is known only after SetUp; AddOrder replaces any negative
    // number with it.
    struct Shipping {
        std::string name = "Ada Lovelace";
        std::string email = "ada@example.org";
        std::string billingEmail = "billing@example.org";
        std::string organization = "Engines Ltd";
        long countryId = -1; // GB
    };
    // A paid, locked order of the shop; its id.
    long AddOrder(const Shipping& s) const {
        // The texts from the caller pass through Quoted, since hostile values are stored this way
        // too. The address is fixed, and its apostrophe is doubled for SQL and shows up again as
        // %27 in the purchase request.
        Admin().Exec("INSERT INTO " + Db() +
                     ".customerorder(featureid, userid, shippingname, shippingemail, billingemail, "
                     "shippingorganization, shippingaddress1, shippingaddress2, shippingtown, shippingcounty, "
                     "shippingpostcode, shippingcountryid, locked, fullypaid) VALUES(" +
                     N(shop) + ", " + N(customer) + ", " + Quoted(s.name) + ", " + Quoted(s.email) + ", " +
                     Quoted(s.billingEmail) + ", " + Quoted(s.organization) +
                     ", '12 St James''s Square', 'Westminster', 'London', 'Middlesex', 'SW1Y 4JH', " +
                     N(s.countryId < 0 ? gb : s.countryId) + ", -1, -1)");
        // The highest id is taken for the row just inserted. That holds as long as ids rise and
        // nothing else adds orders at the same time.
        return std::stol(Admin().Scalar("SELECT MAX(orderid) FROM " + Db() + ".customerorder"));
    }
    // A line of the order delivered by the feature; its id.
    static long AddItem(long orderId, long deliveryFeatureId, const std::string& code,
                        const std::string& flags = "deliveryactioned = 0, deliveryfailed = 0") {
        // The flags are a piece of SQL for the SET clause, put in unquoted, so a caller can preset
        // any column of the line, such as the comment. They must be literals of the test and not
        // outside text.
        Admin().Exec("INSERT INTO " + Db() + ".orderitem(orderid, itemid, title, deliveryfeatureid, quantity) VALUES(" +
                     N(orderId) + ", " + Quoted(code) + ", 'Mail server', " + N(deliveryFeatureId) + ", 1)");
        const long id = std::stol(Admin().Scalar("SELECT MAX(orderitemid) FROM " + Db() + ".orderitem"));
        Admin().Exec("UPDATE " + Db() + ".orderitem SET " + flags + " WHERE orderitemid = " + N(id));
        return id;
    }
    // Makes a MySQL string literal by putting a backslash before quotes and backslashes: d'e
    // becomes 'd\'e'. This relies on the server reading backslashes as escapes, which is its
    // default.
    static std::string Quoted(const std::string& text) {
        std::string out = "'";
        for (const char c : text) {
            if (c == '\'' || c == '\\') {
                out += '\\';
            }
            // A zero byte is written as a backslash and the digit 0, and the raw byte is skipped.
            if (c == '\0') {
                out += "\\0";
                continue;
            }
            out += c;
        }
        return out + "'";
    }
    // actioned|failed|comment of the line.
    static std::string ItemState(long itemId) {
        // The comparison with 0 turns any true value, 1 or -1, into 1. IFNULL is needed because
        // CONCAT gives NULL as soon as one part is NULL; a failed line without a comment therefore
        // reads "0|1|".
        return Column(
            "SELECT CONCAT(deliveryactioned <> 0, '|', deliveryfailed <> 0, '|', IFNULL(deliverycomment, '')) FROM " +
            Db() + ".orderitem WHERE orderitemid = " + N(itemId));
    }
    struct Run {
        std::shared_ptr<IDeliveryComponent> component;
        std::shared_ptr<Order> order;
        std::shared_ptr<OrderItem> item;
    };
    // Builds the component from the feature and loads the order and its line by id, so a call
    // works on what the database holds now and not on objects left from an earlier step.
    static Run Prepare(wq::Visit& visit, long featureId, long orderId, long itemId) {
        Run run;
        run.component = visit.Components()->CreateDeliveryComponent(visit.Features()->GetFeature(featureId));
        run.order = std::make_shared<Order>();
        run.order->Configure(&visit, orderId);
        run.item = Line(visit, orderId, itemId, false);
        return run;
    }
    // The component's background step for the line; its result.
    static bool Action(wq::Visit& visit, long featureId, long orderId, long itemId) {
        // Calls the delivery step directly, past the queue, so the request, the flags, the comment
        // and any failure mail all belong to this one call. The background tests start from
        // DoPostPurchase instead, which only queues.
        auto run = Prepare(visit, featureId, orderId, itemId);
        return run.component->ActionPostPurchase(*run.order, *run.item);
    }
    // Requests pile up over a test. A caller that notes the count before an action and passes it
    // here gets just the newer ones: with 3 noted, the result starts at the fourth.
    std::vector<std::string> Targets(std::size_t from = 0) const {
        std::vector<std::string> targets;
        const auto requests = standIn.Requests();
        for (std::size_t i = from; i < requests.size(); ++i) {
            targets.push_back(requests[i].target);
        }
        return targets;
    }
    // Lists regular files directly in the folder, so the subfolder for set-aside requests does not
    // count as a queued one. A missing folder gives an empty list, and sorting is needed because
    // directory order is unspecified.
    std::vector<std::string> Files(const std::string& folder) const {
        std::vector<std::string> names;
        if (fs::is_directory(root + "/" + folder)) {
            for (const auto& entry : fs::directory_iterator(root + "/" + folder)) {
                if (entry.is_regular_file()) {
                    names.push_back(entry.path().filename().string());
                }
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // Removing a folder that does not exist is no error, so this can run before anything was
    // reported.
    void ClearReports() const { fs::remove_all(root + "/errors"); }
    static std::string PurchaseAnswer(const std::string& inner) { return "<api_purchase>" + inner + "</api_purchase>"; }

    // GoogleTest builds a new fixture object for each test, so the request list starts empty. That
    // is why SetUp writes the server's addresses every time and why a test may count all requests
    // at its end.
    HttpStandIn standIn;
    SmtpSinkFixture sink;
    std::string root;
    long gb = 0;

    // Static, because SetUpTestSuite runs without a test object and every later test reads these
    // ids. 0 means not made.
    static inline long purchaseFeature = 0, renewalFeature = 0, productForm = 0, codeField = 0, requestIdField = 0,
                       licenceForm = 0, keyField = 0, statusField = 0, full = 0, temporary = 0;
};

// ---------------------------------------------------------------- the components

TEST_F(DeliveryComponentsTest, TheComponentsAreBuiltAndMayAlwaysBeBought) {
    auto visit = ShopVisit();
    const long order = AddOrder({});
    for (const long feature : {purchaseFeature, renewalFeature}) {
        auto run = Prepare(*visit, feature, order, AddItem(order, feature, "QM-10"));
        ASSERT_TRUE(run.component);
        EXPECT_TRUE(run.component->IsBuilt());
        auto site = visit->Site();
        auto user = visit->CurrentUser();
        // Neither component has a reason to refuse before payment: the answer is true for the
        // purchase and the renewal alike.
        EXPECT_TRUE(run.component->DoPrePurchase(*site, *user, *run.order, *run.item));
    }
    // The account component is built too.
    const long account = visit->Features()->InsertFeature2(1900, "Top-up", 0, 0, false);
    EXPECT_TRUE(visit->Components()->CreateDeliveryComponent(visit->Features()->GetFeature(account))->IsBuilt());
}

TEST_F(DeliveryComponentsTest, ThePurchaseRequestCarriesTheShippingDetailsEncodedInTheirOrder) {
    standIn.Answer("/api_purchase.asp", {.body = PurchaseAnswer("<responsecode>0</responsecode><key>K1</key>")});
    auto visit = ShopVisit();
    // The plus sign in the address has to arrive as %2B, since a raw plus in a query is read as a
    // blank.
    const long order = AddOrder({.name = "Ada King Lovelace", .email = "ada+1@example.org"});
    ASSERT_TRUE(Action(*visit, purchaseFeature, order, AddItem(order, purchaseFeature, "QM-10")));
    // The name is split at its first blank: "Ada King Lovelace" gives Ada and King+Lovelace.
    // Blanks become plus signs, dots and hyphens are encoded too, and the country goes out as its
    // acronym in lower case. Parameters without a value are still sent, and the single element
    // shows that one purchase makes one request.
    EXPECT_THAT(Targets(),
                ElementsAre("/api_purchase.asp?email=ada%2B1%40example%2Eorg&firstname=Ada&lastname=King+Lovelace"
                            "&organization=Engines+Ltd&address1=12+St+James%27s+Square&address2=Westminster"
                            "&city=London&province=Middlesex&postcode=SW1Y+4JH&countryid=gb&telephone=&fax="
                            "&resellerref=Order%3A+" +
                            N(order) +
                            "%3B+Item%3A+QM%2D10&referral="
                            "&remail=res%40example%2Eorg&rpassword=p%26ss+w0rd&custorder=&resellid=4711"
                            "&supress-User-register=1&supress-User-installation=1&test=0"));

    // The e-mail falls back to the billing one, a one-word name is both names, an unknown item code asks for
    // product 0; hostile texts stay inside their own values.
    struct Case {
        Shipping shipping;
        std::string code;
        std::vector<std::string> parts;
    };
    // In the last case the whole text QM-10&resellid=9 is the item code. It matches no product
    // record, so the real resellid is 0, while the typed one stays encoded inside resellerref.
    const Case cases[] = {
        {{.name = "Cher", .email = ""},
         "QM-99",
         {"email=billing%40example%2Eorg&", "&firstname=Cher&lastname=Cher&", "&resellid=0&"}},
        {{.name = "A&b=c d'e", .organization = "x&test=1"},
         "QM-10&resellid=9",
         {"&firstname=A%26b%3Dc&lastname=d%27e&", "&organization=x%26test%3D1&", "Item%3A+QM%2D10%26resellid%3D9&",
          "&resellid=0&", "&test=0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shipping.name);
        const auto before = standIn.Requests().size();
        const long id = AddOrder(c.shipping);
        Action(*visit, purchaseFeature, id, AddItem(id, purchaseFeature, c.code));
        const auto targets = Targets(before);
        // The assertion must be fatal, because reading the first target of an empty list would be
        // undefined.
        ASSERT_EQ(targets.size(), 1u);
        for (const auto& part : c.parts) {
            EXPECT_THAT(targets[0], HasSubstr(part));
        }
        // The true parameter is test=0. If the organization x&test=1 went out unencoded, this text
        // would appear as a parameter of its own.
        EXPECT_EQ(targets[0].find("&test=1"), std::string::npos);
    }
    // Every hostile value of a shipping field reaches the query encoded: no raw separator, quote or markup.
    for (const std::string& value : StoredHostileValues()) {
        SCOPED_TRACE(value);
        const auto before = standIn.Requests().size();
        const long id = AddOrder({.organization = value});
        // The value serves as organization and as item code, so it passes through two different
        // parameters of the same request.
        Action(*visit, purchaseFeature, id, AddItem(id, purchaseFeature, value));
        const auto targets = Targets(before);
        ASSERT_EQ(targets.size(), 1u);
        const std::string organization = targets[0].substr(targets[0].find("&organization="));
        // The text "&organization=" has 14 characters, and searching from position 1 skips its own
        // ampersand. For the value x%26 the next ampersand is at 18, so 18 - 14 = 4 characters are
        // compared.
        EXPECT_EQ(organization.substr(14, organization.find('&', 1) - 14), Common::UrlEncode(value));
        // Looks at the whole target, not just the organization. A raw blank or line break would
        // also cut the request line short.
        EXPECT_EQ(targets[0].find_first_of("'\"<>\\ \r\n"), std::string::npos);
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(DeliveryComponentsTest, EachPurchaseAnswerSetsTheItemTheResultAndTheFailureMail) {
    struct Case {
        const char* what;
        StandInAnswer answer;
        bool result;
        std::string state;    // actioned|failed|comment
        std::string mailText; // "" for no mail
        bool reported;
    };
    // The code decides the outcome: 0 is a success, and another number is passed on with its
    // message. A missing code becomes 9 with "Unknown Error", a code that is no number becomes -1
    // with no message, and a body that cannot be parsed becomes -1 with a processing error.
    // Entities are decoded on reading and escaped again in the comment, while the mail shows the
    // plain text. Only the unparsable answer is also reported as an error.
    const Case cases[] = {
        {"made",
         {.body = PurchaseAnswer("<responsecode>0</responsecode><key>KEY-1&lt;&amp;</key>")},
         true,
         "1|0|<DeliveryComment><InstallationTag>KEY-1&lt;&amp;</InstallationTag></DeliveryComment>",
         "",
         false},
        {"refused",
         {.body = PurchaseAnswer("<responsecode>12</responsecode><error>Bad &amp; &lt;wrong&gt;</error>")},
         false,
         "0|1|<DeliveryComment><ErrorCode>12</ErrorCode><ErrorMessage>Bad &amp; &lt;wrong&gt;</ErrorMessage>"
         "</DeliveryComment>",
         "Error Code: 12\r\nError Message: Bad & <wrong>\r\nItem: Mail server\r\nOrder Summary: ",
         false},
        {"no response code",
         {.body = PurchaseAnswer("<key>K</key>")},
         false,
         "0|1|<DeliveryComment><ErrorCode>9</ErrorCode><ErrorMessage>Unknown Error</ErrorMessage></DeliveryComment>",
         "Error Code: 9\r\nError Message: Unknown Error\r\n",
         false},
        {"a code that is no number",
         {.body = PurchaseAnswer("<responsecode>x</responsecode>")},
         false,
         "0|1|<DeliveryComment><ErrorCode>-1</ErrorCode><ErrorMessage></ErrorMessage></DeliveryComment>",
         "Error Code: -1\r\n",
         false},
        {"not XML",
         {.status = 500, .body = "<html>oops"},
         false,
         "0|1|<DeliveryComment><ErrorCode>-1</ErrorCode><ErrorMessage>Processing Error From Request (3)</ErrorMessage>"
         "</DeliveryComment>",
         "Error Code: -1\r\nError Message: Processing Error From Request (3)\r\n",
         true},
    };
    auto visit = ShopVisit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        standIn.Answer("/api_purchase.asp", c.answer);
        // The sink keeps the mails of earlier cases, so a case is judged by how many have been
        // added since this count.
        const std::size_t mails = sink.Messages().size();
        ClearReports(); // the error reports of this case only
        const long order = AddOrder({});
        // The line starts as failed, so the "1|0" of the successful case also shows that a success
        // clears an earlier failure.
        const long item = AddItem(order, purchaseFeature, "QM-10", "deliveryactioned = 0, deliveryfailed = 1");
        EXPECT_EQ(Action(*visit, purchaseFeature, order, item), c.result);
        EXPECT_EQ(ItemState(item), c.state);
        if (c.mailText.empty()) {
            EXPECT_EQ(sink.Messages().size(), mails);
        } else {
            const auto messages = sink.WaitForMessages(mails + 1);
            ASSERT_EQ(messages.size(), mails + 1);
            const auto& mail = messages.back();
            EXPECT_EQ(mail.mailFrom, "wq@example.org");
            EXPECT_THAT(mail.rcptTo, ElementsAre("ops@example.org", "sales@example.org"));
            EXPECT_THAT(mail.data, HasSubstr("Subject: Quenlow Electronic Delivery Failure"));
            EXPECT_THAT(mail.data, HasSubstr("Quenlow Delivery"));
            EXPECT_THAT(mail.data, HasSubstr(c.mailText));
            // The order summary link must end in this order's id, so that the reader of the mail
            // reaches the right order.
            EXPECT_THAT(mail.data, HasSubstr("/returnsummary.wq?o=" + N(order)));
        }
        const std::string reports = SiteDatabaseFixture::ErrorReports();
        // Compared in both directions: a report must be there for the unparsable answer and must
        // be missing for the plain refusals, which are ordinary answers.
        EXPECT_EQ(reports.find("QuenlowPurchase") != std::string::npos, c.reported) << reports;
        EXPECT_EQ(reports.find("p%26ss"), std::string::npos);
        EXPECT_EQ(reports.find(kPassword), std::string::npos);
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(DeliveryComponentsTest, APurchaseNotSentIsReportedWithoutThePassword) {
    struct Case {
        const char* what;
        std::string endpoint;
        std::string allowed;
    };
    // Three ways of not sending that must look the same afterwards. Nothing answers on the closed
    // port, the second address is live but its host is missing from the list, and the third has no
    // address at all.
    const Case cases[] = {
        {"a closed port", "http://127.0.0.1:1/api_purchase.asp", "127.0.0.1"},
        {"plain http to a host not listed", standIn.Url("/api_purchase.asp"), ""},
        {"no endpoint", "", "127.0.0.1"},
    };
    auto visit = ShopVisit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // These two values replace what SetUp wrote. They need no restoring here, as TearDown
        // clears them and the next SetUp writes them again.
        SetRegistry("QUENLOW_PURCHASE_URL", c.endpoint);
        SetRegistry("HTTP_CLIENT_ALLOW", c.allowed);
        ClearReports();
        const std::size_t mails = sink.Messages().size();
        const long order = AddOrder({});
        const long item = AddItem(order, purchaseFeature, "QM-10");
        EXPECT_FALSE(Action(*visit, purchaseFeature, order, item));
        EXPECT_EQ(ItemState(item), "0|1|<DeliveryComment><ErrorCode>-1</ErrorCode><ErrorMessage>Processing Error From "
                                   "Request (0)</ErrorMessage></DeliveryComment>");
        const std::string reports = SiteDatabaseFixture::ErrorReports();
        EXPECT_THAT(reports, HasSubstr("Location:QuenlowPurchase.Send(0)"));
        // With no endpoint the expected text is simply the failure words followed by "?email=", so
        // the report still shows the query that would have gone out.
        EXPECT_THAT(reports, HasSubstr(" xmlhttp failure: " + c.endpoint + "?email="));
        // The ampersand after the asterisks shows that the masking stops at the end of the
        // password and leaves the next parameter readable.
        EXPECT_THAT(reports, HasSubstr("&rpassword=********&"));
        EXPECT_EQ(reports.find("p%26ss"), std::string::npos) << reports;
        EXPECT_EQ(reports.find(kPassword), std::string::npos) << reports;
        const auto messages = sink.WaitForMessages(mails + 1);
        ASSERT_EQ(messages.size(), mails + 1);
        EXPECT_THAT(messages.back().data, HasSubstr("Processing Error From Request (0)"));
        EXPECT_EQ(messages.back().data.find("p%26ss"), std::string::npos);
    }
    // Checked after the loop for all cases together. It matters for the second one, whose address
    // was the running server: an unlisted host must not be contacted even though it would answer.
    EXPECT_THAT(standIn.Requests(), IsEmpty());
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(DeliveryComponentsTest, ARenewalMarksTheLicenceOrFailsTheItemAndMailsWhy) {
    auto visit = ShopVisit();
    const std::string key = "K&y 1";
    // The address as a mail may show it: the encoded key stays readable and the secret is replaced
    // by asterisks.
    const std::string masked = standIn.Url("/api_renew.asp") + "?installationkey=K%26y+1&sharedsecret=********";
    struct Case {
        const char* what;
        StandInAnswer answer;
        bool renewed;
    };
    const std::string success0 = "<api_renew><renewal><success>0</success></renewal></api_renew>";
    // A renewal needs both a good status and the success value 0. The third case sends the very
    // body of the first with status 500 and must still fail.
    const Case cases[] = {
        {"renewed", {.body = success0}, true},
        {"another success value", {.body = "<api_renew><renewal><success>2</success></renewal></api_renew>"}, false},
        {"another status", {.status = 500, .body = success0}, false},
        {"not XML", {.body = "renewed & done"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        standIn.Answer("/api_renew.asp", c.answer);
        Admin().Exec("DELETE FROM " + Table(licenceForm));
        const long licence = AddRecord(*visit, licenceForm, {{keyField, key}, {statusField, N(full)}});
        // A second licence whose key is the beginning of the first one's. It must keep its status
        // in every case, which shows that the key is matched as a whole.
        const long other = AddRecord(*visit, licenceForm, {{keyField, "K"}, {statusField, N(full)}});
        const std::size_t mails = sink.Messages().size();
        const auto before = standIn.Requests().size();
        const long order = AddOrder({});
        // For a renewal the item code is the licence key itself. The preset comment must survive,
        // because the renewal sets just the flags and, unlike the purchase, writes no comment.
        const long item = AddItem(order, renewalFeature, key,
                                  "deliveryactioned = 0, deliveryfailed = 0, "
                                  "deliverycomment = 'kept'");
        // The step answers true even when the renewal fails, whereas a refused purchase answers
        // false. The outcome has to be read from the flags and the mail.
        EXPECT_TRUE(Action(*visit, renewalFeature, order, item));
        // The request itself carries the real secret, encoded. The masking applies to what is
        // written in the mail.
        EXPECT_THAT(Targets(before), ElementsAre("/api_renew.asp?installationkey=K%26y+1&sharedsecret=s3cr%26t%3D1"));
        EXPECT_EQ(ItemState(item), c.renewed ? "1|0|kept" : "0|1|kept");
        const long status = statusField;
        // A form table names its columns by field id, and a dropdown stores the id of the chosen
        // option, so the check compares option ids and not their labels.
        EXPECT_EQ(RecordColumn(licenceForm, licence, "field_" + N(status)), N(c.renewed ? temporary : full));
        EXPECT_EQ(RecordColumn(licenceForm, other, "field_" + N(status)), N(full));
        if (c.renewed) {
            EXPECT_EQ(sink.Messages().size(), mails);
        } else {
            const auto messages = sink.WaitForMessages(mails + 1);
            ASSERT_EQ(messages.size(), mails + 1);
            EXPECT_THAT(messages.back().rcptTo, ElementsAre("ops@example.org", "sales@example.org"));
            EXPECT_EQ(messages.back().mailFrom, "wq@example.org");
            EXPECT_THAT(messages.back().data, HasSubstr("From: Quenlow Delivery <wq@example.org>"));
            EXPECT_THAT(messages.back().data, HasSubstr("Subject: Quenlow Renewal Failure"));
            // The expected text goes through the mailer's own formatting because it is compared
            // with the mail as it was sent, not with the text the component handed over.
            EXPECT_THAT(messages.back().data,
                        HasSubstr(Mailer::FormatTextBody("Bad response at " + masked + "\r\n\r\n" + c.answer.body)));
            // The fragment is the start of both the raw and the encoded secret, so one search
            // covers the two forms.
            EXPECT_EQ(messages.back().data.find("s3cr"), std::string::npos);
        }
    }
    // Not sent at all (a closed port): the item fails and the mail tells the send error.
    SetRegistry("QUENLOW_RENEWAL_URL", "http://127.0.0.1:1/api_renew.asp");
    const std::size_t mails = sink.Messages().size();
    const long order = AddOrder({});
    const long item = AddItem(order, renewalFeature, key);
    EXPECT_TRUE(Action(*visit, renewalFeature, order, item));
    // The comment part is empty because this line never had one.
    EXPECT_EQ(ItemState(item), "0|1|");
    const auto messages = sink.WaitForMessages(mails + 1);
    ASSERT_EQ(messages.size(), mails + 1);
    // When nothing was received, the send error stands where the answer's body would be, after the
    // blank line. Only its first words are compared.
    EXPECT_THAT(messages.back().data,
                HasSubstr(Mailer::FormatTextBody("Bad response at http://127.0.0.1:1/api_renew.asp?installationkey="
                                                 "K%26y+1&sharedsecret=********\r\n\r\nCouldn't connect")));
    EXPECT_EQ(messages.back().data.find("s3cr"), std::string::npos);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// ---------------------------------------------------------------- the background run

TEST_F(DeliveryComponentsTest, TheBackgroundRunDeliversQueuedItemsOnce) {
    standIn.Answer("/api_purchase.asp", {.body = PurchaseAnswer("<responsecode>0</responsecode><key>K1</key>")});
    standIn.Answer("/api_renew.asp", {.body = "<api_renew><renewal><success>0</success></renewal></api_renew>"});
    const long order = AddOrder({});
    // The line starts with the marks of an earlier failure, so that the reset by the post-purchase
    // step can be seen.
    const long bought = AddItem(order, purchaseFeature, "QM-10", "deliveryfailed = 1, deliverycomment = 'old'");
    const long renewed = AddItem(order, renewalFeature, "K9");
    const long delivered = AddItem(order, purchaseFeature, "QM-10",
                                   "deliveryactioned = 1, deliveryfailed = 0, "
                                   "deliverycomment = 'done'");
    {
        // The post-purchase steps in a web request, under a hold as the completion of a payment runs them.
        auto visit = ShopVisit();
        // While the hold is open, queued requests are kept back. The folder is still empty after
        // three steps, and Commit then hands over the three.
        BackgroundService::Hold hold(*visit->BackgroundService());
        for (const auto& [feature, item] : {std::pair{purchaseFeature, bought}, std::pair{renewalFeature, renewed},
                                            std::pair{purchaseFeature, delivered}}) {
            auto run = Prepare(*visit, feature, order, item);
            run.component->DoPostPurchase(*run.order, *run.item);
        }
        // Queuing already clears the line: the old failure and its comment are gone before any
        // request has been sent.
        EXPECT_EQ(ItemState(bought), "0|0|");
        EXPECT_THAT(Files("BackgroundService"), IsEmpty());
        EXPECT_EQ(hold.Commit().size(), 3u);
    }
    // The fixture's member needs its class name here, because inside its own initialiser the plain
    // name would already mean the new local variable.
    const std::string site = N(FormFixtureTest::site);
    // The first file belongs to the item queued first. It holds ids and no state, so the run has
    // to read the line again when it gets there, which is why the change made by hand below still
    // counts.
    EXPECT_EQ(FileContents(root + "/BackgroundService/1.xml"),
              "<DeliveryComponentRequest SiteId=\"" + site + "\" OrderProcessorFeatureId=\"" + N(shop) +
                  "\" OrderId=\"" + N(order) + "\" OrderItemId=\"" + N(bought) + "\" />");
    // The post-purchase step reset the delivered item too; it is marked delivered again by hand, as a run that
    // delivered it would leave it.
    Admin().Exec("UPDATE " + Db() +
                 ".orderitem SET deliveryactioned = 1, deliveryfailed = 0, deliverycomment = "
                 "'done' WHERE orderitemid = " +
                 N(delivered));

    // The run uses a visit of its own, after the web request's visit has ended, so it can rely on
    // nothing but the files and the database.
    SiteDatabaseFixture::BackgroundVisit()->BackgroundService()->ProcessRequests();
    EXPECT_EQ(ItemState(bought), "1|0|<DeliveryComment><InstallationTag>K1</InstallationTag></DeliveryComment>");
    // No licence record holds the key K9, as the form was emptied in SetUp. The item still counts
    // as delivered once the maker's answer is a success.
    EXPECT_EQ(ItemState(renewed), "1|0|");
    EXPECT_EQ(ItemState(delivered), "1|0|done");
    // Three requests were queued and two went out.
    EXPECT_EQ(Targets().size(), 2u); // the delivered item is not bought again
    // Both folders must be empty: the request of the already delivered item is used up like the
    // others and not set aside as a failure.
    EXPECT_THAT(Files("BackgroundService"), IsEmpty());
    EXPECT_THAT(Files("BackgroundService/unhandled"), IsEmpty());
}

TEST_F(DeliveryComponentsTest, AFailedPurchasesRequestIsSetAsideWithItsError) {
    const long order = AddOrder({});
    const long bought = AddItem(order, purchaseFeature, "QM-10");
    // A purchase refused: its request is set aside with its error, the item failed.
    standIn.Answer("/api_purchase.asp", {.body = PurchaseAnswer("<responsecode>3</responsecode><error>No</error>")});
    {
        auto visit = ShopVisit();
        auto run = Prepare(*visit, purchaseFeature, order, bought);
        // Without a hold the request is queued by this call itself. The block ends the web visit
        // before the background run begins.
        run.component->DoPostPurchase(*run.order, *run.item);
    }
    SiteDatabaseFixture::BackgroundVisit()->BackgroundService()->ProcessRequests();
    EXPECT_EQ(ItemState(bought),
              "0|1|<DeliveryComment><ErrorCode>3</ErrorCode><ErrorMessage>No</ErrorMessage></DeliveryComment>");
    // The request has left the queue, so a later run would not try the refused purchase again. It
    // is kept in the other folder, which this listing does not count.
    EXPECT_THAT(Files("BackgroundService"), IsEmpty());
    EXPECT_EQ(Files("BackgroundService/unhandled").size(), 1u);
    // The purchase step's false answer surfaces here as a reported error, in addition to the
    // failure recorded on the line.
    EXPECT_THAT(SiteDatabaseFixture::ErrorReports(), HasSubstr("the delivery was not made"));
}

} // namespace
} // namespace wq::test
