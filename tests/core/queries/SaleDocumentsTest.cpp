// The sale view and order item documents of a query page over a sale form (a price, two product families, one of
// them of multiple choice, and a plain multi-record link) on the real server, with the shop reached through a double
// and the page's record document given per case: base prices, default and moved choices, stock against the baskets
// (one shop call per counted option), prices of single and multiple choice, the cart item's own record, the price
// text of a sale view and of an order item, and the price-update script with hostile affixes.

#include "tests/support/QueryFixture.h"

#include "core/queries/QueryOutputPage.h"
#include "core/shop/OrderProcessorFeatures.h"
#include "core/templates/formTemplate.h"
#include "platform/xml/XmlDocument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Stands in for the shop's basket count. Quantities come from inCarts, keyed by option record id
// alone, so the quantity field asked for doesn't change the answer. The calls are kept in the
// order they arrive, which lets a test see which options were counted and in what sequence.
struct ShopDouble : OrderProcessorFeatures {
    bool IsBuilt(std::string_view) const override { return true; }
    long GetFormRecordQuantityInCarts(long quantityFieldId, long recordId) override {
        // Recorded before the answer is worked out, so a question about an option that is in no
        // basket shows up too.
        calls.emplace_back(quantityFieldId, recordId);
        // An id missing from the map means nothing in baskets and gives 0; at() alone would throw
        // for it.
        return inCarts.count(recordId) ? inCarts.at(recordId) : 0;
    }
    std::map<long, long> inCarts;
    std::vector<std::pair<long, long>> calls;
};

// Hands the double to the page through the visit's features. The method has the same name as the
// class it serves, so inside this struct the class has to be written with its wq:: qualifier.
struct ShopFeatures : InstanceFeatures {
    Service<wq::OrderProcessorFeatures> OrderProcessorFeatures() override {
        // The same shop object is returned on repeated requests, so the calls it collected stay
        // readable through Shop() after the page has finished.
        shop->Configure(Utility());
        return Service<wq::OrderProcessorFeatures>(shop);
    }
    std::shared_ptr<ShopDouble> shop = std::make_shared<ShopDouble>();
};

// The page with the record document of the case in place of the one its records would give.
struct SalePage : QueryOutputPage {
    // Parses the case's text afresh on each request, so changes the page makes to its document
    // never reach the records string. The arguments are kept for the test to compare with what the
    // page should ask for.
    platform::XmlDocumentPtr GetRecordsDom(std::string_view unformattedFieldIds, long formatMode) override {
        askedIds = unformattedFieldIds;
        askedMode = formatMode;
        auto document = platform::XmlDocument::Create();
        // A parse failure is reported along with the offending text but does not stop the method;
        // the document is still returned.
        EXPECT_TRUE(document->loadXML(records)) << records;
        return document;
    }
    std::string records, askedIds;
    // Starts at -1 so that a page that never asked for its records can't be mistaken for one that
    // asked with mode 0 or 1, the two modes the tests expect.
    long askedMode = -1;
};

// Builds one sale form and query for the whole suite, then lets each test describe its records as
// XML. The small builders below (Record, Options, Link) make the input, and the readers
// (OptionsOf, RecordAttribute, PriceOf) flatten the page's answer into short strings that can be
// compared at a glance.
class SaleDocumentsTest : public QueryFixtureTest {
protected:
    static void SetUpTestSuite() {
        QueryFixtureTest::SetUpTestSuite();
        // When the base set-up has already failed, its message is kept and the ids below stay 0,
        // rather than a second failure hiding the first.
        if (!setUpFailure.empty()) {
            return;
        }
        // An exception while building is turned into the text of setUpFailure, so it does not
        // escape from the suite's static set-up.
        try {
            auto visit = QueryVisit();
            // The options form comes first because the family and link fields of the sale form
            // take its id as their target.
            optionsForm = InsertForm(*visit, "Options");
            optionQty = AddField(*visit, optionsForm, "integer", "Qty");
            saleForm = InsertForm(*visit, "Sale items");
            const long price = AddField(*visit, saleForm, "currency", "Price");
            const long family = AddField(*visit, saleForm, "productfamily", "Family",
                                         [](wqFormField& f) { f.SetTargetFormFeatureId(optionsForm); });
            const long multi = AddField(*visit, saleForm, "productfamily", "Multi",
                                        [](wqFormField& f) { f.SetTargetFormFeatureId(optionsForm); });
            const long links = AddField(*visit, saleForm, "multiformlink", "Links",
                                        [](wqFormField& f) { f.SetTargetFormFeatureId(optionsForm); });
            // Sets the multiple choice flag directly in the field's row. Only this column may then
            // keep several selected options by default; the tests show the family and plain link
            // columns cut down to one.
            Admin().Exec("UPDATE " + Db() +
                         ".formfield SET multiplesaleviewoption = -1 WHERE formfieldid = " + N(multi));
            long group = 0, table = 0;
            // Fills group and table, which the column calls below need, so the query has to be
            // made before its columns.
            saleQuery = AddQuery(*visit, "Sale query", saleForm, &group, &table);
            // The affixes make the two kinds of price text distinguishable: a sale view shows them
            // around the amount, an order item shows the bare number.
            priceField = AddQueryField(*visit, saleQuery, group, table, price, "Price", 1, [](QueryMasterField& f) {
                f.Prefix("EUR ");
                f.Suffix(" incl.");
            });
            familyField = AddQueryField(*visit, saleQuery, group, table, family, "Family", 2);
            multiField = AddQueryField(*visit, saleQuery, group, table, multi, "Multi", 3);
            linksField = AddQueryField(*visit, saleQuery, group, table, links, "Links", 4);
            // The view's text places the family column as radio buttons (format 3), so its choice prices the record.
            const long viewPage = InsertPage(*visit, "Sale view page");
            viewText = MainText(viewPage);
            Admin().Exec("INSERT INTO " + Db() + ".textembed(textid, major, minor) VALUES(" + N(viewText) + ", 14, " +
                         N(familyField) + ")");
            // Takes the highest id as that of the row just inserted. This holds as long as ids
            // grow and nothing else inserts an embed between the two statements.
            const std::string embed = Admin().Scalar("SELECT MAX(embedid) FROM " + Db() + ".textembed");
            Admin().Exec("INSERT INTO " + Db() +
                         ".textembedproperty(embedid, propertytype, valuetype, integer_value) VALUES(" + embed +
                         ", 10, 0, 3)");
        } catch (const std::exception& e) {
            setUpFailure = std::string("the sale query was not made: ") + e.what();
        }
    }

    // The factory must be set before the page asks for features; a visit without it has no shop
    // double, and Shop() can't be used on it.
    static ScopedVisit ShopVisit() {
        auto visit = SiteDatabaseFixture::SiteVisit(site);
        visit->SetFeaturesFactory([] { return std::make_shared<ShopFeatures>(); });
        return visit;
    }
    // The cast is to a reference, so a visit whose features are not ShopFeatures ends in
    // std::bad_cast instead of a null pointer.
    static ShopDouble& Shop(wq::Visit& visit) { return *dynamic_cast<ShopFeatures&>(*visit.Features()).shop; }
    // The records are stored after Configure and before the caller asks for a document, since they
    // are only parsed when the page requests them.
    static std::shared_ptr<SalePage> Page(wq::Visit& visit, const std::string& records) {
        auto page = std::make_shared<SalePage>();
        page->Configure(&visit, *Templates(visit).GetFormTemplate(saleQuery));
        page->records = records;
        return page;
    }
    static platform::XmlDocumentPtr Doc(const std::string& xml) {
        auto document = platform::XmlDocument::Create();
        EXPECT_TRUE(document->loadXML(xml)) << xml;
        return document;
    }
    // Names the price column by id. The page reads that id to decide which column to request and
    // which one receives the final price.
    static platform::XmlDocumentPtr View() {
        return Doc("<FormTemplateView PriceFormTemplateFieldId=\"" + N(priceField) + "\"/>");
    }

    // A record: its parameter string, its price field (unformatted value, none for "-") and option fields.
    static std::string Record(const std::string& params, const std::string& price, const std::string& options,
                              long priceId = priceField) {
        // The texts are joined in without escaping, so callers must pass parameter strings free of
        // quotes, ampersands and angle brackets. The default price id is evaluated at each call
        // and therefore sees the value assigned by the suite set-up.
        std::string xml = "<Record ParameterString=\"" + params + "\">";
        // Three inputs are told apart: "-" leaves the price field out, "" gives a field without
        // the unformatted attribute (a null price), and other text such as "10" fills both the
        // attribute and the content.
        if (price != "-") {
            xml += "<Field FormTemplateFieldId=\"" + N(priceId) + "\"" +
                   (price.empty() ? std::string() : " unformatted=\"" + price + "\"") + ">" + price + "</Field>";
        }
        return xml + options + "</Record>";
    }
    static std::string Options(long queryFieldId, const std::string& links, long quantityFieldId = 0) {
        // The quantity field attribute is what makes stock matter for a column; with the default
        // of 0 it is left out and the shop is not asked about its options.
        return "<Field FormTemplateFieldId=\"" + N(queryFieldId) + "\"" +
               (quantityFieldId > 0 ? " TargetFormQuantityFieldId=\"" + N(quantityFieldId) + "\"" : std::string()) +
               ">" + links + "</Field>";
    }
    // An option: record id, price, quantity ("" none), selected.
    static std::string Link(long recordId, const std::string& price, const std::string& quantity = "",
                            bool selected = false) {
        // An unselected option has no Selected attribute at all. That keeps it distinct from the
        // "0" the page writes when it takes a selection away. The text "o" plus the id is a marker
        // that the script test searches for.
        return "<FormLink FormId=\"" + N(optionsForm) + "\" RecordId=\"" + N(recordId) + "\" Price=\"" + price + "\"" +
               (quantity.empty() ? std::string() : " Quantity=\"" + quantity + "\"") +
               (selected ? " Selected=\"1\"" : "") + ">o" + N(recordId) + "</FormLink>";
    }
    static std::string Records(const std::string& records) {
        return "<FormTemplate><Records>" + records + "</Records></FormTemplate>";
    }
    // "id:Selected:Price:BasePrice" of each option of the record's field.
    static std::vector<std::string> OptionsOf(platform::XmlDocument& document, long record, long queryFieldId) {
        // The record number counts from 1, as XPath positions do. Missing attributes become empty
        // parts, so "2::3.00:5.00" is an option never selected, while "7:0:2.00:3.00" is one whose
        // selection was cleared.
        std::vector<std::string> out;
        for (const auto& option :
             document.selectNodes("FormTemplate/Records/Record[" + N(record) + "]/Field[@FormTemplateFieldId='" +
                                  N(queryFieldId) + "']/FormLink")) {
            out.push_back(option->getAttribute("RecordId").value_or("") + ":" +
                          option->getAttribute("Selected").value_or("") + ":" +
                          option->getAttribute("Price").value_or("") + ":" +
                          option->getAttribute("BasePrice").value_or(""));
        }
        return out;
    }
    static std::string RecordAttribute(platform::XmlDocument& document, long record, const std::string& name) {
        auto node = document.selectSingleNode("FormTemplate/Records/Record[" + N(record) + "]");
        // A missing record gives a text of its own, so it can't pass for a record that merely
        // lacks the attribute, which gives "".
        return node ? node->getAttribute(name).value_or("") : "<no record>";
    }
    static std::string PriceOf(platform::XmlDocument& document, long record, long priceId = priceField) {
        auto node = document.selectSingleNode("FormTemplate/Records/Record[" + N(record) +
                                              "]/Field[@FormTemplateFieldId='" + N(priceId) + "']");
        return node ? node->getAttribute("unformatted").value_or("") + "|" + node->text() : "<none>";
    }

    static inline long optionsForm = 0, optionQty = 0, saleForm = 0, saleQuery = 0, priceField = 0, familyField = 0,
                       multiField = 0, linksField = 0, viewText = 0;
};

// Four records in one document cover default choice, stock, multiple choice and a null price. They
// also show that the page treats records separately: the last one, sold out, leaves the first
// three untouched.
TEST_F(SaleDocumentsTest, ChoicesPricesAndStock) {
    auto visit = ShopVisit();
    // Option 3 has 4 pieces in baskets and option 4 has 1, exactly the quantities records 2 and 4
    // offer, so both drop to 0 left.
    Shop(*visit).inCarts = {{3, 4}, {4, 1}};
    const std::string records = Records(
        // 1: no default among the family; three defaults of four in the plain links
        Record("form_1.replyids=1", "10",
               Options(familyField, Link(1, "2") + Link(2, "5")) +
                   Options(linksField,
                           Link(5, "1", "", true) + Link(6, "2") + Link(7, "3", "", true) + Link(8, "4", "", true))) +
        // 2: the selected option sold out in the baskets, the next out of stock by its own count
        Record("form_1.replyids=2", "20",
               Options(familyField, Link(1, "1", "9") + Link(2, "0", "0") + Link(3, "3", "4", true), optionQty)) +
        // 3: no price column; multiple choice with two selected
        Record("form_1.replyids=3", "-",
               Options(multiField, Link(1, "2", "", true) + Link(2, "3") + Link(3, "4", "", true))) +
        // 4: a null price; every option sold out
        Record("form_1.replyids=4", "", Options(familyField, Link(4, "1", "1", true), optionQty)));
    auto page = Page(*visit, records);
    // The text holding the embedded family column has to be given before the document is
    // requested, since the radio format found there is what lets the choice add to the price.
    page->TextIds(N(viewText));
    auto document = page->GetSaleRecordsDom(View(), nullptr, nullptr, false);
    EXPECT_EQ(page->askedIds, N(priceField));
    EXPECT_EQ(page->askedMode, 0);

    EXPECT_EQ(RecordAttribute(*document, 1, "BasePrice"), "10");
    // With nothing selected the first option becomes the default. Price then turns into the
    // difference from the selected option, here 5 - 2 = 3.00, while BasePrice keeps the option's
    // own price.
    EXPECT_THAT(OptionsOf(*document, 1, familyField), ElementsAre("1:1:0.00:2.00", "2::3.00:5.00"));
    // Of the three selected links only the first stays selected; 7 and 8 are cleared to "0".
    // Differences are taken from option 5's price of 1, so option 8 shows 4 - 1 = 3.00.
    EXPECT_THAT(OptionsOf(*document, 1, linksField),
                ElementsAre("5:1:0.00:1.00", "6::1.00:2.00", "7:0:2.00:3.00", "8:0:3.00:4.00"));
    EXPECT_EQ(PriceOf(*document, 1), "12.00|EUR 12.00 incl.") << "the family's radio choice adds its price";

    // Option 3 loses its last 4 pieces to the baskets and option 2 has quantity 0, so both are
    // removed. The selection was on option 3, and it moves to option 1, giving 20 + 1 = 21.00.
    EXPECT_THAT(OptionsOf(*document, 2, familyField), ElementsAre("1:1:0.00:1.00"));
    EXPECT_EQ(PriceOf(*document, 2), "21.00|EUR 21.00 incl.");
    // The order shows the options being walked from last to first. Option 2 causes no call because
    // its own quantity of 0 already rules it out.
    EXPECT_THAT(Shop(*visit).calls,
                ElementsAre(std::pair<long, long>(optionQty, 3), std::pair<long, long>(optionQty, 1),
                            std::pair<long, long>(optionQty, 4)))
        << "one call per counted option";

    EXPECT_EQ(RecordAttribute(*document, 3, "BasePrice"), "0");
    // In a multiple choice column, Price is what a click would change: an unselected option adds
    // its price (3.00) and a selected one takes it off (-2.00 and -4.00). Both selections survive,
    // and no default is needed.
    EXPECT_THAT(OptionsOf(*document, 3, multiField), ElementsAre("1:1:-2.00:2.00", "2::3:3.00", "3:1:-4.00:4.00"));
    EXPECT_EQ(RecordAttribute(*document, 3, "OptionOutOfStock"), "");

    EXPECT_EQ(RecordAttribute(*document, 4, "BasePrice"), "0");
    EXPECT_THAT(OptionsOf(*document, 4, familyField), IsEmpty());
    // Set when stock removes the last option of a column; record 3, whose options are not counted,
    // has the attribute empty.
    EXPECT_EQ(RecordAttribute(*document, 4, "OptionOutOfStock"), "1");
    page->ShutDown();
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// The record whose parameter string equals the cart item's takes its selection from the item's
// Value, replacing the one in the records. Another record in the same document still falls back to
// its default.
TEST_F(SaleDocumentsTest, TheCartItemsOwnRecordHasExactlyItsChoice) {
    auto visit = ShopVisit();
    const std::string records = Records(
        Record("form_1.replyids=1", "10",
               Options(familyField, Link(1, "2", "5", true) + Link(2, "5", "5") + Link(3, "1", "5"), optionQty)) +
        Record("form_1.replyids=2", "10", Options(familyField, Link(1, "2") + Link(2, "5"))));
    struct Case {
        std::string value;
        std::vector<std::string> cartRecord;
        std::string price;
    };
    const std::string form = N(optionsForm) + "_";
    // The first case moves the choice from option 1 to option 2: the differences are 2 - 5 = -3.00
    // and 1 - 5 = -4.00, and the price is 10 + 5. The last case selects options 1 and 3:
    // differences are measured from the first of them, and both prices are added, 10 + 2 + 1 =
    // 13.00. With nothing selected, options show their own prices and the record keeps its 10.
    const Case cases[] = {
        {form + "2", {"1:0:-3.00:2.00", "2:1:0.00:5.00", "3::-4.00:1.00"}, "15.00"},
        // values not of the form <digits>_<digits> select nothing, and the cart's record gets no default
        {"2, x_1, " + form + "abc, ' or '1'='1", {"1:0:2.00:2.00", "2::5.00:5.00", "3::1.00:1.00"}, "10"},
        {"", {"1:0:2.00:2.00", "2::5.00:5.00", "3::1.00:1.00"}, "10"},
        // several matching values all stay selected
        {form + "1," + form + "3", {"1:1:0.00:2.00", "2::3.00:5.00", "3:1:-1.00:1.00"}, "13.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Option 1 has all 5 of its pieces in baskets and would disappear if it were counted; the
        // Option element in the cart document exempts it. The double is shared by the cases, so
        // its calls are cleared for each.
        Shop(*visit).inCarts = {{1, 5}};
        Shop(*visit).calls.clear();
        // The value goes unescaped into a double-quoted attribute, so the single quotes in the
        // second case are harmless to the XML, but a double quote would break it.
        auto cart = Doc("<FormTemplateInstanceOrderItem ParameterString=\"form_1.replyids=1\"><OptionFields>"
                        "<OptionField FormTemplateFieldId=\"" +
                        N(familyField) + "\" Value=\"" + c.value + "\"><Option RecordId=\"1\"/></OptionField>" +
                        "</OptionFields></FormTemplateInstanceOrderItem>");
        auto page = Page(*visit, records);
        page->TextIds(N(viewText));
        auto document = page->GetSaleRecordsDom(View(), cart, cart, true);
        EXPECT_EQ(page->askedMode, 1);
        EXPECT_THAT(OptionsOf(*document, 1, familyField), ::testing::ElementsAreArray(c.cartRecord));
        // the ignored option stays despite its baskets and is not counted
        EXPECT_THAT(Shop(*visit).calls,
                    ElementsAre(std::pair<long, long>(optionQty, 3), std::pair<long, long>(optionQty, 2)));
        // an order item's price text is the invariant text
        const std::string price = PriceOf(*document, 1);
        EXPECT_EQ(price.substr(price.find('|') + 1), c.price);
        // the other record takes its default
        EXPECT_THAT(OptionsOf(*document, 2, familyField), ElementsAre("1:1:0.00:2.00", "2::3.00:5.00"));
        page->ShutDown();
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(SaleDocumentsTest, APriceColumnOutsideTheFirstGroupGivesInvariantText) {
    auto visit = ShopVisit();
    // An id well above the query's own columns, so no column definition supplies a prefix or
    // suffix. The price is still computed, 10 + 2.5 = 12.50, and shown as the plain number.
    const long elsewhere = priceField + 10000;
    auto page =
        Page(*visit, Records(Record("p=1", "10", Options(familyField, Link(1, "2.5") + Link(2, "5")), elsewhere)));
    page->TextIds(N(viewText));
    auto view = Doc("<FormTemplateView PriceFormTemplateFieldId=\"" + N(elsewhere) + "\"/>");
    auto document = page->GetSaleRecordsDom(view, nullptr, nullptr, false);
    EXPECT_EQ(RecordAttribute(*document, 1, "BasePrice"), "10");
    EXPECT_THAT(OptionsOf(*document, 1, familyField), ElementsAre("1:1:0.00:2.50", "2::2.50:5.00"));
    EXPECT_EQ(PriceOf(*document, 1, elsewhere), "12.50|12.50");
    page->ShutDown();

    // Without the shop a column with a quantity field refuses before any document returns.
    auto plain = QueryVisit();
    // This page runs on a visit without the shop double. Its options name a quantity field, so
    // stock must be known, and the request ends in an error instead of offering options with
    // unchecked stock.
    auto unbuilt = std::make_shared<SalePage>();
    unbuilt->Configure(plain.get(), *Templates(*plain).GetFormTemplate(saleQuery));
    unbuilt->records = Records(Record("p=1", "10", Options(familyField, Link(1, "2", "3"), optionQty)));
    EXPECT_THROW(unbuilt->GetSaleRecordsDom(View(), nullptr, nullptr, false), Error);
    unbuilt->ShutDown();
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// The affixes end up inside a script block, so the quote and the closing tag must be escaped and
// control characters must not survive: a raw line break would end a string literal, and a raw
// "</script>" would end the block.
TEST_F(SaleDocumentsTest, TheSaleViewAndItsScript) {
    auto visit = ShopVisit();
    auto page =
        Page(*visit, Records(Record("form_1.replyids=1", "10", Options(familyField, Link(1, "2") + Link(2, "5")))));
    std::string script = "before";
    // The first affix combines a quote, a closing script tag and a tab, and the second starts with
    // a line break; the checks below look for what became of them.
    auto document = page->GetExpandedSaleDom3(N(viewText), View(), nullptr, nullptr, "it's </script>\tplus", "\r\n+",
                                              "minus", "", script);
    ASSERT_NE(document, nullptr);
    EXPECT_THAT(document->xml(), HasSubstr("<Record ParameterString=\"form_1.replyids=1\">"));
    EXPECT_THAT(script, HasSubstr("wqSaleViewRecord("));
    EXPECT_THAT(script, HasSubstr("wqSaleViewOption("));
    EXPECT_THAT(script, HasSubstr("it\\'s <\\/script>"));
    EXPECT_THAT(script, Not(HasSubstr("</script>")));
    EXPECT_EQ(script.find_first_of("\t\r\n"), std::string::npos) << script;
    EXPECT_THAT(script, Not(HasSubstr("o1"))) << "no record text in the script";
    EXPECT_TRUE(page->UserGroupAsName());
    page->ShutDown();
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// Setting a variable replaces its text in the stylesheet. A name the template does not declare
// raises error 5, with a description that tells which stylesheet and which path were involved.
TEST(SaleStylesheetTest, AMissingVariableNamesTheStylesheetAndThePath) {
    auto stylesheet = platform::XmlDocument::Create();
    ASSERT_TRUE(
        stylesheet->loadXML("<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                            "<xsl:template match=\"Record\"><xsl:variable name=\"InstanceId\">0</xsl:variable>"
                            "</xsl:template></xsl:stylesheet>"));
    // XPath knows the xsl prefix only through this property, so it must be set before the first
    // selectSingleNode.
    stylesheet->setProperty("SelectionNamespaces", "xmlns:xsl='http://www.w3.org/1999/XSL/Transform'");
    auto record = stylesheet->selectSingleNode("//xsl:template[@match='Record']");
    QueryOutputPage::SetXslVariable(record, "InstanceId", "42", "Updater.xsl");
    EXPECT_EQ(record->selectSingleNode("xsl:variable")->text(), "42");
    try {
        // The template declares only InstanceId, so PricePrefix can't be found; reaching the next
        // line means the call wrongly succeeded.
        QueryOutputPage::SetXslVariable(record, "PricePrefix", "x", "Updater.xsl");
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Number(), 5);
        EXPECT_THAT(e.Description(), HasSubstr("Updater.xsl"));
        EXPECT_THAT(e.Description(), HasSubstr("xsl:variable[@name='PricePrefix']"));
    }
}

// Follows a cart item through to the finished order item document: the choice from the cart, its
// price difference and the base price must all still be there after the document has been given
// its final shape.
TEST_F(SaleDocumentsTest, AnOrderItemDocumentIsShapedLikeTheSaleDocument) {
    auto visit = ShopVisit();
    const long viewPage = InsertPage(*visit, "Order item view");
    auto page = Page(*visit, Records(Record("form_1.replyids=1", "10",
                                            Options(familyField, Link(1, "2") + Link(2, "5", "3"), optionQty))));
    // One of the 3 pieces of option 2 is in a basket, so 2 remain and the chosen option is not
    // removed for lack of stock.
    Shop(*visit).inCarts = {{2, 1}};
    auto cart =
        Doc("<FormTemplateInstanceOrderItem ParameterString=\"form_1.replyids=1\"><OptionFields>"
            "<OptionField FormTemplateFieldId=\"" +
            N(familyField) + "\" Value=\"" + N(optionsForm) + "_2\"/></OptionFields></FormTemplateInstanceOrderItem>");
    auto document = page->GetOrderItemDom2(viewPage, View(), cart);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(page->askedMode, 1);
    auto record = document->selectSingleNode("FormTemplate/Records/Record[@ParameterString='form_1.replyids=1']");
    ASSERT_NE(record, nullptr) << document->xml();
    EXPECT_EQ(record->getAttribute("BasePrice").value_or(""), "10");
    // In the finished document a column is identified by FieldId, unlike the FormTemplateFieldId
    // of the records document, so OptionsOf and PriceOf would find nothing here.
    auto chosen = record->selectSingleNode("Field[@FieldId='" + N(familyField) + "']/FormLink[@Selected='1']");
    ASSERT_NE(chosen, nullptr) << document->xml();
    EXPECT_EQ(chosen->getAttribute("RecordId").value_or(""), "2");
    EXPECT_EQ(chosen->getAttribute("Price").value_or(""), "0.00");
    EXPECT_FALSE(page->UserGroupAsName()) << "later documents of the page show group ids";
    page->ShutDown();
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::test
