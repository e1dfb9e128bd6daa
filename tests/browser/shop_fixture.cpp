// shop_fixture SITE_ID            makes the shop pages of ShopPages.h on the site SITE_ID of the installation of
//                                 WQ_ROOT, points the sale view's Buy forms at the shop, gives the shop an
//                                 order-payment event mailing the order to its billing address, and prints "PAGE
//                                 <path>", "BASKET <id>", "A <record>", "B <record>", "SHOP <id>", "FORM <id>" and
//                                 "FIELDS <count> <price> <name>";
// shop_fixture SITE_ID lapse ID   lets the basket ID lapse (Touch with a date an hour ago).
// Exit status 0 done, 1 not (the reason on standard error; the installation's errors folder has the visit's reports).

#include "tests/browser/ShopPages.h"

#include "core/email/Email.h"
#include "core/events/wqEvent.h"
#include "core/events/wqEventPart.h"
#include "core/events/wqEvents.h"
#include "core/styles/Settings.h"
#include "page/Page.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

int main(int argc, char** argv) {
    if (argc < 2 || std::atol(argv[1]) < 1 || (argc > 2 && (argc != 4 || std::strcmp(argv[2], "lapse") != 0))) {
        std::cerr << "usage: shop_fixture SITE_ID [lapse BASKET_ID]\n";
        return 1;
    }
    const long siteId = std::atol(argv[1]);
    try {
        wq::page::RegisterClasses();
        auto visit = std::make_shared<wq::Visit>();
        visit->Configure2(siteId);
        if (visit->IsShutDown()) {
            throw std::runtime_error("the site " + std::to_string(siteId) + " cannot be visited");
        }
        if (argc == 4) {
            wq::test::shop::LetLapse(*visit, std::atol(argv[3]));
        } else {
            const auto pages = wq::test::shop::MakeShopPages(*visit);
            // The sale view's Buy forms post to the shop, whose order-payment event mails the order to its billing
            // address.
            visit->Settings()->UpdateSettingsByXmlString(
                pages.saleView, 1100,
                "<settings><setting name=\"TargetCartId\" type=\"integer\">" + std::to_string(pages.shop) +
                    "</setting></settings>");
            auto features = visit->Features();
            auto event = visit->Events()->CreateEvent(*features->GetFeature(pages.shop), 4, "Paid");
            auto email = visit->Events()->CreateEmail(pages.shop);
            email->Name("order");
            email->FromList("shop@example.org");
            email->ToList("<#E-Embed.17.12#>");
            email->Subject("Order <#E-Embed.17.0#>");
            email->Message("Total <#E-Embed.17.3#> for <#E-Embed.17.6#>");
            email->Update();
            auto part = visit->Events()->CreateEventPart(event->EventId(), 0, 2, 3, "mail");
            part->Sequence(1);
            part->IntegerValue(email->emailId());
            if (!event || event->EventId() < 1 || !part->Update()) {
                throw std::runtime_error("the shop's order-payment event");
            }
            std::cout << "PAGE " << wq::test::view::PagePath(*visit, pages.salePage) << "\nBASKET " << pages.basket
                      << "\nA " << pages.productA << "\nB " << pages.productB << "\nSHOP " << pages.shop
                      << "\nFORM " << pages.form << "\nFIELDS " << pages.countField << " " << pages.priceField << " "
                      << pages.nameField << "\n";
        }
        visit->ShutDown();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "the shop fixture failed: " << e.what() << "\n";
        return 1;
    }
}
