// ajax_fixture SITE_ID
//
// Makes the pages of ViewPages.h (25 records) and the Ajax page of AjaxPages.h on the site SITE_ID of the
// installation of WQ_ROOT, through the managers a user's pages go through, and prints "AJAX <path> <instance>" and
// "LIST <path> <instance>". Exit status 0 made, 1 not made (the reason on standard error).

#include "tests/browser/AjaxPages.h"

#include "page/Page.h"

#include <cstdlib>
#include <iostream>
#include <memory>

int main(int argc, char** argv) {
    if (argc < 2 || std::atol(argv[1]) < 1) {
        std::cerr << "usage: ajax_fixture SITE_ID\n";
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
        const auto pages = wq::test::view::MakeViewPages(*visit, wq::test::view::ViewRecordValues(25));
        const auto ajax = wq::test::view::MakeAjaxPage(*visit, pages);
        std::cout << "AJAX " << wq::test::view::PagePath(*visit, ajax.page) << " " << ajax.instance << "\nLIST "
                  << wq::test::view::PagePath(*visit, pages.listPage) << " " << pages.listInstance << "\n";
        visit->ShutDown();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "the Ajax page was not made: " << e.what() << "\n";
        return 1;
    }
}
