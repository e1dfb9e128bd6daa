/*
 * Hands the page helper one body function for each of three component types, so
 * RegisterComponentPages must run before those bodies can be found.
 */
#include "page/components/ComponentPages.h"

#include "core/features/FeatureTypes.h"
#include "page/components/FeedViewPages.h"
#include "page/components/LogonPage.h"
#include "page/runner/PageHelper.h"

namespace wq::page {

void RegisterComponentPages() {
    PageHelper::RegisterMainBody(LoginComponent, LogonPage);
    PageHelper::RegisterMainBody(RssViewComponent, RssViewPage);
    PageHelper::RegisterMainBody(VCardViewComponent, VCardViewPage);
}

} // namespace wq::page
