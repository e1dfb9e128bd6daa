// view_fixture SITE_ID [RECORDS]
//
// Makes the list-view pages of ViewPages.h (a form of RECORDS records, default 45, its query, a list view and the
// list, detail and CSV pages) on the site SITE_ID of the installation of WQ_ROOT (its registry gives the
// connection), through the managers a user's pages go through, and prints what a test needs, a line each:
// "FORM <id>", "QUERY <id>", "LIST <path> <instance>", "DETAIL <path> <instance>", "CSV <path> <instance>",
// "SEARCH <path> <instance>" (the search page of MakeSearchPages), "QBE <path> <instance> <title column>" (the
// query-by-example page of MakeQueryByExamplePage), "CALENDAR <path> <instance>"
// (the events page of CalendarPages.h) and "RECORD <id>" for every record in the order of ViewRecordValues. Exit
// status 0 made, 1 not made (the reason on standard error; the installation's errors folder has the visit's
// reports).

#include "tests/browser/CalendarPages.h"
#include "tests/browser/ViewPages.h"

#include "page/Page.h"

#include <cstdlib>
#include <iostream>
#include <memory>

int main(int argc, char** argv) {
    if (argc < 2 || std::atol(argv[1]) < 1) {
        std::cerr << "usage: view_fixture SITE_ID [RECORDS]\n";
        return 1;
    }
    const long siteId = std::atol(argv[1]);
    const int count = argc > 2 ? std::atoi(argv[2]) : 45;
    try {
        wq::page::RegisterClasses();
        auto visit = std::make_shared<wq::Visit>();
        visit->Configure2(siteId);
        if (visit->IsShutDown()) {
            throw std::runtime_error("the site " + std::to_string(siteId) + " cannot be visited");
        }
        const auto pages = wq::test::view::MakeViewPages(*visit, wq::test::view::ViewRecordValues(count));
        const auto search = wq::test::view::MakeSearchPages(*visit, pages);
        const auto qbe = wq::test::view::MakeQueryByExamplePage(*visit, pages);
        std::cout << "FORM " << pages.form << "\nQUERY " << pages.query << "\nLIST "
                  << wq::test::view::PagePath(*visit, pages.listPage) << " " << pages.listInstance << "\nDETAIL "
                  << wq::test::view::PagePath(*visit, pages.detailPage) << " " << pages.detailInstance << "\nCSV "
                  << wq::test::view::PagePath(*visit, pages.csvPage) << " " << pages.csvInstance << "\nSEARCH "
                  << wq::test::view::PagePath(*visit, search.searchPage) << " " << search.searchInstance << "\nQBE "
                  << wq::test::view::PagePath(*visit, qbe.page) << " " << qbe.instance << " " << pages.titleColumn
                  << "\n";
        const auto calendar = wq::test::view::MakeCalendarPages(*visit);
        std::cout << "CALENDAR " << wq::test::view::PagePath(*visit, calendar.page) << " " << calendar.instance << "\n";
        for (const long record : pages.records) {
            std::cout << "RECORD " << record << "\n";
        }
        visit->ShutDown();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "the view pages were not made: " << e.what() << "\n";
        return 1;
    }
}
