// The shop's pages for the browser: on a site, through the managers a user's pages go through,
// - a shop page (component 1000), whose insertion makes the shop tables;
// - the stock form "Stock" with Name (text, the navigation field), Price (currency) and Count (integer) and a record
//   of each product (by default "Product A", 10 in stock, and "Product B", 3 in stock);
// - the query "Stock query" over it with the columns Name (sorted ASC), Price and Count;
// - a sale view (component 1100) over the query, Price in the price role and Count in the quantity role, whose
//   record text shows the name, the price, the stock on offer and a Buy button, and whose out-of-stock text says
//   "<name> sold out";
// - the sale page, a text page placing the query in the sale view (20 offers a page);
// - a basket of the shop, alive for two hours, holding what each product gives it (by default 3 of Product A and all
//   3 of Product B) in lines written through OrderItem (their stock checked and linked).
#pragma once

#include "tests/browser/ViewPages.h"

#include "core/shop/Basket.h"
#include "core/shop/OrderItem.h"
#include "core/shop/OrderProcessorFEature.h"
#include "core/shop/OrderProcessorFeatures.h"
#include "core/templates/FormTemplateView.h"

#include <string>
#include <vector>

namespace wq::test::shop {

struct Product {
    std::string name;
    long stock = 0;
    long held = 0; // by the fixture's basket
};

inline std::vector<Product> DefaultProducts() {
    return {{"Product A", 10, 3}, {"Product B", 3, 3}};
}

struct ShopPages {
    long shop = 0, form = 0, nameField = 0, priceField = 0, countField = 0;
    std::vector<long> records; // in the order of the products
    long productA = 0, productB = 0; // the first two
    long query = 0, saleView = 0, salePage = 0, saleInstance = 0;
    long basket = 0;
};

inline ShopPages MakeShopPages(Visit& visit, const std::vector<Product>& products = DefaultProducts()) {
    using namespace view::detail;
    ShopPages pages;
    auto features = visit.Features();
    pages.shop = features->InsertFeature2(OrderProcessorComponent, "Shop", 0, 0, false);
    Require(visit, pages.shop > 0, "the shop page");
    pages.form = features->InsertFeature2(FormComponent, "Stock", 0, 0, false);
    Require(visit, pages.form > 0, "the stock form");
    pages.nameField = AddField(visit, pages.form, "text", "Name");
    pages.priceField = AddField(visit, pages.form, "currency", "Price");
    pages.countField = AddField(visit, pages.form, "integer", "Count");
    {
        auto form = features->Forms()->GetForm(pages.form);
        form->NavigationFieldFormFieldId(pages.nameField);
        form->Update();
    }
    for (std::size_t i = 0; i < products.size(); ++i) {
        const std::string price = i == 1 ? "7.25" : "4.50";
        pages.records.push_back(AddRecord(visit, pages.form,
                                          {{pages.nameField, products[i].name},
                                           {pages.priceField, price},
                                           {pages.countField, N(products[i].stock)}}));
    }
    pages.productA = pages.records.size() > 0 ? pages.records[0] : 0;
    pages.productB = pages.records.size() > 1 ? pages.records[1] : 0;

    pages.query = features->InsertFeature2(FormTemplateComponent, "Stock query", 0, 0, false);
    Require(visit, pages.query > 0, "the query");
    auto group = features->FormTemplates()->GetFormTemplate(pages.query)->CreateTableGroup();
    group->Sequence(1);
    group->Update();
    const long table = group->CreateTable(QuerySrcTableTypeForm, pages.form, 1);
    Require(visit, table > 0, "the query's table");
    const long name = AddColumn(visit, pages.query, group->GroupId(), table, pages.nameField, "Name", 1,
                                [](QueryMasterField& f) { f.Sort("ASC"); });
    const long price = AddColumn(visit, pages.query, group->GroupId(), table, pages.priceField, "Price", 2, {});
    const long count = AddColumn(visit, pages.query, group->GroupId(), table, pages.countField, "Count", 3, {});

    pages.saleView = features->InsertFeature2(1100, "Products on sale", 0, 0, false);
    Require(visit, pages.saleView > 0, "the sale view");
    Exec(visit, "UPDATE formtemplateview SET formtemplatefeatureid = " + N(pages.query) +
                    " WHERE formtemplateviewfeatureid = " + N(pages.saleView) + ";");
    for (const auto& [role, column] : {std::pair{long{FormTemplateViewPriceField}, price}, std::pair{16L, count}}) {
        Exec(visit, "INSERT INTO formtemplateviewfield(formtemplateviewfeatureid, formtemplateviewfieldtype, "
                    "formtemplatefieldid) VALUES(" +
                        N(pages.saleView) + ", " + N(role) + ", " + N(column) + ");");
    }
    const auto write = [&](long sub, const std::string& html) {
        auto text = features->Texts()->GetOrCreateTextByFeatureId(pages.saleView, sub, "", "");
        Require(visit, text->UpdateCurrentText2(html, 0) == "Updated", "the sale view's text " + N(sub));
    };
    write(1, "<p class=\"offer\"><b><#Embed.14." + N(name) + "#></b> <#Embed.14." + N(price) +
                 "#> <span class=\"stock\"><#Embed.16.2#></span> <#Embed.16.0/Buy#><#Embed.16.4#></p>");
    write(2, "<p class=\"soldout\"><i><#Embed.14." + N(name) + "#> sold out</i></p>");
    write(3, "<p>none</p>");

    pages.salePage = features->InsertFeature2(SecurePageComponent, "Shop window", 0, 0, false);
    Require(visit, pages.salePage > 0, "the sale page");
    pages.saleInstance =
        PlaceQuery(visit, pages.salePage, pages.query,
                   "view = '" + N(pages.saleView) +
                       "', pagesize = 20, cachettl = 0, ajaxinitialrecords = -1, initialrecordstype = 0");

    auto shop = features->OrderProcessorFeatures()->GetOrderProcessorFeatureByFeatureId(pages.shop);
    auto basket = shop->CreateBasket();
    Require(visit, basket && basket->BasketId() > 0, "the basket");
    pages.basket = basket->BasketId();
    basket->Touch(platform::Date{platform::Now().value + 2.0 / 24});
    for (std::size_t i = 0; i < products.size(); ++i) {
        if (products[i].held < 1) {
            continue;
        }
        Exec(visit, "INSERT INTO orderitem(basketid, orderid) VALUES(" + N(pages.basket) + ", 0);");
        OrderItem line;
        line.Configure(&visit, 0, static_cast<long>(visit.SiteDB()->GetLastInsertId()), true);
        line.OrderItemType(OrderProcessorFormTemplateSaleViewOrderItem);
        line.Title(products[i].name);
        line.quantity(products[i].held);
        line.QuantityFormFieldId(pages.countField);
        line.FormRecordId(pages.records[i]);
        Require(visit, line.Update() == OrderItemUpdateNoError, "the basket's line of " + products[i].name);
    }
    return pages;
}

// Lets the basket lapse: its expiry moves to an hour ago, so its lines hold no stock any more.
inline void LetLapse(Visit& visit, long basketId) {
    Basket basket;
    basket.Configure(&visit, basketId);
    basket.Touch(platform::Date{platform::Now().value - 1.0 / 24});
    view::detail::Require(visit, basket.Exists(), "the basket " + std::to_string(basketId));
}

} // namespace wq::test::shop
