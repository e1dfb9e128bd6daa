// shop_fixture SITE_ID            makes the shop pages of ShopPages.h on the site SITE_ID of the installation of
//                                 WQ_ROOT and prints "PAGE <path>", "BASKET <id>", "A <record>" and "B <record>";
// shop_fixture SITE_ID lapse ID   lets the basket ID lapse (Touch with a date an hour ago).
// Exit status 0 done, 1 not (the reason on standard error; the installation's errors folder has the visit's reports).

#include "tests/browser/ShopPages.h"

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
            std::cout << "PAGE " << wq::test::view::PagePath(*visit, pages.salePage) << "\nBASKET " << pages.basket
                      << "\nA " << pages.productA << "\nB " << pages.productB << "\n";
        }
        visit->ShutDown();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "the shop fixture failed: " << e.what() << "\n";
        return 1;
    }
}
