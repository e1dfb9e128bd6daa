// Order lines on the root site's shop: Update writes the row it loaded (a quantity below 1 removes the line), checks
// the stock of the item and of its chosen options and rewrites the stock links, keeps one option summary in the
// title, and on a line of a locked order writes only the delivery columns; CombineIfDuplicate merges a line into an
// older equal line of the same basket.

#include "tests/support/HostileValues.h"
#include "tests/support/ShopFixture.h"
#include "tests/support/StatementLog.h"

#include <gmock/gmock.h>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class OrderItemTest : public ShopFixtureTest {
protected:
    struct Option {
        long templateField;
        long targetField; // 0: draws on no stock
        long record;
        std::string text;
    };
    static std::string Details(const std::vector<Option>& options, const std::vector<std::string>& saleViewTexts = {}) {
        std::string xml = "<FormTemplateInstanceOrderItem><OptionFields>";
        for (const Option& o : options) {
            xml += "<OptionField FormTemplateFieldId=\"" + N(o.templateField) + "\" TargetFormQuantityFieldId=\"" +
                   N(o.targetField) + "\"><Option RecordId=\"" + N(o.record) + "\">" + o.text +
                   "</Option></OptionField>";
        }
        xml += "</OptionFields>";
        for (const std::string& text : saleViewTexts) {
            xml += "<SaleViewField>" + text + "</SaleViewField>";
        }
        return xml + "</FormTemplateInstanceOrderItem>";
    }
    // The stock links of a line as "field|record".
    static std::vector<std::string> Links(long line) {
        return Admin().Rows("SELECT CONCAT(quantityformfieldid, '|', quantityrecordid) FROM " + Db() +
                            ".orderitemquantity WHERE orderitemid = " + N(line) +
                            " ORDER BY quantityformfieldid, quantityrecordid");
    }
    static std::string Row(long line, const std::string& columns) {
        return Column("SELECT CONCAT_WS('|', " + columns + ") FROM " + Db() +
                      ".orderitem WHERE orderitemid = " + N(line));
    }
};

TEST_F(OrderItemTest, TheQuantityIsCheckedAgainstTheStockLessWhatBasketsHold) {
    auto visit = ShopVisit();
    const long record = AddStock(*visit, 5);
    auto other = Shop(*visit)->CreateBasket();
    other->Touch(InAnHour());
    AddLine(*visit, *other, [&](OrderItem& i) {
        i.quantity(2);
        StockOf(i, record);
    });
    auto basket = Shop(*visit)->CreateBasket();
    basket->Touch(InAnHour());
    OrderItemUpdateErrorEnum result{};
    auto line = AddLine(
        *visit, *basket,
        [&](OrderItem& i) {
            i.quantity(2);
            StockOf(i, record);
        },
        &result);
    EXPECT_EQ(result, OrderItemUpdateNoError);
    const long id = line->orderItemId();
    EXPECT_THAT(Links(id), ElementsAre(N(stockField) + "|" + N(record)));

    struct Step {
        const char* what;
        long quantity;
        OrderItemUpdateErrorEnum result;
        std::string stored;
    };
    // 5 in stock, 2 held by the other basket and 2 by this line: one more fits, two more do not.
    const Step steps[] = {{"two more than there are", 4, OrderItemUpdateQuantityError, "2"},
                          {"one more", 3, OrderItemUpdateNoError, "3"},
                          {"lowered: no check", 1, OrderItemUpdateNoError, "1"},
                          {"back to what fits", 3, OrderItemUpdateNoError, "3"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        auto again = Line(*visit, 0, id);
        again->quantity(s.quantity);
        EXPECT_EQ(again->Update(), s.result);
        EXPECT_EQ(Row(id, "quantity"), s.stored);
        EXPECT_THAT(Links(id), ElementsAre(N(stockField) + "|" + N(record)));
    }
    // Quantity 0 removes the line and its links.
    auto last = Line(*visit, 0, id);
    last->quantity(0);
    EXPECT_EQ(last->Update(), OrderItemUpdateNoError);
    EXPECT_EQ(Count("orderitem WHERE orderitemid = " + N(id)), 0);
    EXPECT_THAT(Links(id), IsEmpty());
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(OrderItemTest, OptionsAreCheckedForTheirStockNewOnesInFullKnownOnesForTheIncrease) {
    auto visit = ShopVisit();
    const long red = AddStock(*visit, 2);
    const long large = AddStock(*visit, 1);
    const long small = AddStock(*visit, 5);
    auto basket = Shop(*visit)->CreateBasket();
    basket->Touch(InAnHour());
    const std::string redLarge = Details({{11, stockField, red, "Red"}, {12, stockField, large, "Large"}});
    OrderItemUpdateErrorEnum result{};
    auto line = AddLine(
        *visit, *basket,
        [&](OrderItem& i) {
            i.Title("Shirt");
            i.quantity(1);
            i.DetailsXml(redLarge);
        },
        &result);
    ASSERT_EQ(result, OrderItemUpdateNoError) << SiteDatabaseFixture::ErrorReports();
    const long id = line->orderItemId();
    // The line's own tuple (no stock field: 0, 0) and one per option drawing on stock.
    EXPECT_THAT(Links(id), ElementsAre("0|0", N(stockField) + "|" + N(red), N(stockField) + "|" + N(large)));

    struct Step {
        const char* what;
        long quantity;
        std::string details;
        OrderItemUpdateErrorEnum result;
        std::vector<std::string> links;
        std::string stored;
    };
    const std::string redSmall = Details({{11, stockField, red, "Red"}, {12, stockField, small, "Small"}});
    const std::string redOnly = Details({{11, stockField, red, "Red"}, {12, 0, small, "Small"}});
    const Step steps[] = {
        // Large has 1 unit, held by this line already: one more of it is short.
        {"more of a known option",
         2,
         redLarge,
         OrderItemUpdateSubItemQuantityError,
         {"0|0", N(stockField) + "|" + N(red), N(stockField) + "|" + N(large)},
         "1"},
        // Small is new: checked for the full 2 (5 there); Red for the increase of 1 (2 there, 1 held).
        {"a new option",
         2,
         redSmall,
         OrderItemUpdateNoError,
         {"0|0", N(stockField) + "|" + N(red), N(stockField) + "|" + N(small)},
         "2"},
        // Red has 2, this line holds 2: one more of it is short.
        {"red runs out",
         3,
         redSmall,
         OrderItemUpdateSubItemQuantityError,
         {"0|0", N(stockField) + "|" + N(red), N(stockField) + "|" + N(small)},
         "2"},
        // An option that draws on no stock gets no link.
        {"an option without stock", 2, redOnly, OrderItemUpdateNoError, {"0|0", N(stockField) + "|" + N(red)}, "2"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        auto again = Line(*visit, 0, id);
        again->quantity(s.quantity);
        again->DetailsXml(s.details);
        EXPECT_EQ(again->Update(), s.result);
        EXPECT_EQ(Row(id, "quantity"), s.stored);
        EXPECT_EQ(again->quantity(), std::stol(s.stored));
        EXPECT_THAT(Links(id), ::testing::ElementsAreArray(s.links));
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(OrderItemTest, TheTitleCarriesOneSummaryOfTheCurrentOptions) {
    auto visit = ShopVisit();
    auto basket = Shop(*visit)->CreateBasket();
    auto line = AddLine(*visit, *basket, [&](OrderItem& i) {
        i.Title("Shirt");
        i.quantity(1);
        i.DetailsXml(Details({{11, 0, 1, "Red"}}, {"Large"}));
    });
    const long id = line->orderItemId();
    EXPECT_EQ(Row(id, "title"), "Shirt (Red, Large)");
    // The same object again without changes: no second summary.
    line->Update();
    EXPECT_EQ(Row(id, "title"), "Shirt (Red, Large)");
    // Two detail changes, each on a fresh object: the summary follows the details.
    for (const auto& [details, title] : std::vector<std::pair<std::string, std::string>>{
             {Details({{11, 0, 2, "Blue"}}, {"Large"}), "Shirt (Blue, Large)"},
             {Details({{11, 0, 3, "Green"}}, {"", "XL"}), "Shirt (Green, XL)"}}) {
        SCOPED_TRACE(title);
        auto again = Line(*visit, 0, id);
        again->DetailsXml(details);
        EXPECT_EQ(again->Update(), OrderItemUpdateNoError);
        EXPECT_EQ(Row(id, "title"), title);
    }
    // An ad-hoc line keeps its title.
    auto adHoc = AddLine(*visit, *basket, [&](OrderItem& i) {
        i.OrderItemType(OrderProcessorAdHocItem);
        i.Title("Gift wrap");
        i.quantity(1);
        i.DetailsXml(Details({{11, 0, 1, "Red"}}));
    });
    EXPECT_EQ(Row(adHoc->orderItemId(), "title"), "Gift wrap");
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(OrderItemTest, ALineOfALockedOrderWritesOnlyItsDelivery) {
    auto visit = ShopVisit();
    const long record = AddStock(*visit, 5);
    auto basket = Shop(*visit)->CreateBasket();
    basket->Touch(InAnHour());
    auto line = AddLine(*visit, *basket, [&](OrderItem& i) {
        i.Title("Book");
        i.quantity(1);
        i.Price(platform::Currency::FromScaled(125000));
        StockOf(i, record);
    });
    const long id = line->orderItemId();
    auto locked = Line(*visit, 0, id, false);
    locked->Title("Changed");
    locked->quantity(3);
    locked->DeliveryFeatureId(77);
    locked->DeliveryActioned(true);
    locked->DeliveryFailed(true);
    locked->DeliveryComment("<Note>sent</Note>");
    EXPECT_EQ(locked->Update(), OrderItemUpdateNoError);
    EXPECT_EQ(Row(id, "title, quantity, price, deliveryfeatureid, deliveryactioned, deliveryfailed, deliverycomment"),
              "Book|1|12.50|77|-1|-1|<Note>sent</Note>");
    // Neither Delete nor CombineIfDuplicate changes a locked line.
    AddLine(*visit, *basket, [&](OrderItem& i) {
        i.Title("Book");
        i.quantity(1);
        i.Price(platform::Currency::FromScaled(125000));
    });
    StatementLog log(Admin());
    auto lockedAgain = Line(*visit, 0, id, false);
    lockedAgain->CombineIfDuplicate();
    lockedAgain->Delete();
    EXPECT_THAT(log.Statements("DELETE"), IsEmpty());
    EXPECT_THAT(log.Statements("UPDATE"), IsEmpty());
    EXPECT_EQ(Count("orderitem WHERE basketid = " + N(basket->BasketId())), 2);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(OrderItemTest, EqualLinesOfOneBasketMerge) {
    auto visit = ShopVisit();
    auto basket = Shop(*visit)->CreateBasket();
    auto otherBasket = Shop(*visit)->CreateBasket();
    const auto fill = [](long quantity, const std::string& itemId) {
        return [quantity, itemId](OrderItem& i) {
            i.ItemId(itemId);
            i.Title("Mug");
            i.quantity(quantity);
            i.Price(platform::Currency::FromScaled(49900));
            i.lifespan("0-1-0");
            i.UserGroupId(3);
            i.DeliveryFeatureId(4);
        };
    };
    auto older = AddLine(*visit, *basket, fill(2, "MUG-1"));
    auto elsewhere = AddLine(*visit, *otherBasket, fill(1, "MUG-1"));
    auto different = AddLine(*visit, *basket, fill(1, "MUG-2"));
    auto newer = AddLine(*visit, *basket, fill(3, "MUG-1"));
    Line(*visit, 0, elsewhere->orderItemId())->CombineIfDuplicate(); // another basket's lines never merge
    Line(*visit, 0, different->orderItemId())->CombineIfDuplicate();
    Line(*visit, 0, newer->orderItemId())->CombineIfDuplicate();
    EXPECT_THAT(Admin().Rows("SELECT CONCAT(itemid, '|', quantity) FROM " + Db() +
                             ".orderitem WHERE basketid = " + N(basket->BasketId()) + " ORDER BY orderitemid"),
                ElementsAre("MUG-1|5", "MUG-2|1"));
    EXPECT_EQ(Count("orderitem WHERE basketid = " + N(otherBasket->BasketId())), 1);
    (void)older;

    // Hostile item ids and lifespans reach the statement escaped: no statement fails, nothing merges wrongly.
    for (const std::string& value : HostileValues()) {
        SCOPED_TRACE(value);
        auto hostile = AddLine(*visit, *basket, fill(1, value));
        Line(*visit, 0, hostile->orderItemId())->CombineIfDuplicate();
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    EXPECT_EQ(Count("orderitem WHERE basketid = " + N(basket->BasketId()) + " AND itemid = 'MUG-1'"), 1);
}

TEST_F(OrderItemTest, PropertiesLoadOnceAndAMissingRowIsLineZero) {
    auto visit = ShopVisit();
    auto basket = Shop(*visit)->CreateBasket();
    auto line = AddLine(*visit, *basket, [&](OrderItem& i) {
        i.quantity(1);
        i.ExpiryStackType(OrderExpiryStackTypeAlways);
        i.ItemTypeId(5);
        i.ItemQuantity(6);
        i.AvailabilityDelay("0-0-7");
        i.SaleFeatureId(8);
        i.SelectionPage("/9/page.wq?a='b'");
        i.Description("A <b>fine</b> mug");
        i.DescriptionStyleSheetIds("1,2");
    });
    const long id = line->orderItemId();
    auto fresh = Line(*visit, 0, id);
    // The stacking type let before any other property keeps its value: the load comes first.
    fresh->ExpiryStackType(OrderExpiryStackTypeFutureOnly);
    EXPECT_EQ(fresh->ExpiryStackType(), OrderExpiryStackTypeFutureOnly);
    EXPECT_EQ(fresh->ItemQuantity(), 6);
    fresh->Update();
    EXPECT_EQ(Row(id, "expirystacktype, itemtypeid, itemquantity, availabilitydelay, salefeatureid, selectionpage, "
                      "description, descriptionstylesheetids"),
              "0|5|6|0-0-7|8|/9/page.wq?a='b'|A <b>fine</b> mug|1,2");

    StatementLog log(Admin());
    auto missing = Line(*visit, 0, id + 1000);
    EXPECT_EQ(missing->orderItemId(), 0);
    missing->quantity(4);
    EXPECT_EQ(missing->Update(), OrderItemUpdateNoError);
    EXPECT_THAT(log.Statements("UPDATE"), IsEmpty());
    EXPECT_THAT(log.Statements("INSERT"), IsEmpty());
    // Another order's line is not this order's.
    EXPECT_EQ(Line(*visit, 12345, id)->orderItemId(), 0);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::test
