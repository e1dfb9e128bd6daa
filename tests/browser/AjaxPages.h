// A page whose placed list view loads its records by Ajax, beside the pages of ViewPages.h: a text page placing the
// same query in the same list view (20 a page), with Ajax on and its first records fetched by the client once the
// page has loaded; the friendly address "products-by-ajax" leads to it, "products" to the list page.
#pragma once

#include "tests/browser/ViewPages.h"

#include "core/sites/Site.h"
#include "core/texts/DirectURLs.h"

namespace wq::test::view {

struct AjaxPage {
    long page = 0, instance = 0;
};

inline AjaxPage MakeAjaxPage(Visit& visit, const ViewPages& pages) {
    AjaxPage made;
    made.page = visit.Features()->InsertFeature2(SecurePageComponent, "Products by Ajax", 0, 0, false);
    detail::Require(visit, made.page > 0, "the Ajax page");
    made.instance = detail::PlaceQuery(visit, made.page, pages.query,
                                       "view = '" + detail::N(pages.listView) +
                                           "', pagesize = 20, cachettl = 0, enableajax = -1, "
                                           "ajaxinitialrecords = -1, initialrecordstype = 1");
    const long siteId = visit.Site()->SiteId();
    visit.DirectURLs()->InsertSiteDirectUrl(siteId, made.page, "products-by-ajax");
    visit.DirectURLs()->InsertSiteDirectUrl(siteId, pages.listPage, "products");
    detail::Require(visit, true, "the friendly addresses");
    return made;
}

} // namespace wq::test::view
