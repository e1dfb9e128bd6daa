// lookup_fixture SITE_ID URL
//
// Makes the list of ViewPages.h (a form of three records, its query and list view) and, over the same form, the pages
// of MakeLookupPages: an external lookup feed asking URL (do-lookup type 1: its target form is looked in first), a
// query over the feed, its list page and a page placing it behind its query-by-example form; on the site SITE_ID of the
// installation of WQ_ROOT (its registry gives the connection), through the managers a user's pages go through. The
// installation's HTTP_CLIENT_ALLOW is set to 127.0.0.1, where the test's stand-in of the service listens. Prints "FORM
// <id>", "QUERY <id>" (the lookup query), "LIST <path> <instance>" (the list page) and "LOOKUP <path> <instance> <title
// column>" (the query-by-example page), a line each. Exit status 0 made, 1
// not made (the reason on standard error; the installation's errors folder has the visit's reports).

#include "tests/browser/ViewPages.h"

#include "core/request/installation/Installation.h"
#include "core/request/installation/Registry.h"
#include "page/Page.h"

#include <cstdlib>
#include <iostream>
#include <memory>

int main(int argc, char** argv) {
    if (argc < 3 || std::atol(argv[1]) < 1) {
        std::cerr << "usage: lookup_fixture SITE_ID URL\n";
        return 1;
    }
    const long siteId = std::atol(argv[1]);
    try {
        wq::page::RegisterClasses();
        wq::Registry().SetValue(wq::RegistryHive::HKEY_LOCAL_MACHINE, wq::kInstallationKey, "HTTP_CLIENT_ALLOW",
                                wq::platform::Variant(std::string("127.0.0.1")));
        auto visit = std::make_shared<wq::Visit>();
        visit->Configure2(siteId);
        if (visit->IsShutDown()) {
            throw std::runtime_error("the site " + std::to_string(siteId) + " cannot be visited");
        }
        const auto pages = wq::test::view::MakeViewPages(*visit, wq::test::view::ViewRecordValues(3));
        const auto lookup = wq::test::view::MakeLookupPages(*visit, pages, argv[2]);
        std::cout << "FORM " << pages.form << "\nQUERY " << lookup.query << "\nLIST "
                  << wq::test::view::PagePath(*visit, lookup.listPage) << " " << lookup.listInstance << "\nLOOKUP "
                  << wq::test::view::PagePath(*visit, lookup.qbePage) << " " << lookup.qbeInstance << " "
                  << lookup.titleColumn << "\n";
        visit->ShutDown();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "the lookup pages were not made: " << e.what() << "\n";
        return 1;
    }
}
