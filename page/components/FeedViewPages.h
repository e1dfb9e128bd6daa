#pragma once
// The page bodies of the RSS view (component 4600, "rss.wq") and the vCard view (component 5800, "vcard.wq"): the
// view feature's own page answers with the feed or the export in place of a page.
//   - RSS: the first page of the view's records (10) streamed as "application/xml", the page's full address as the
//     generating URL and, with its query string, as the feed's self link.
//   - vCard: the download "vcardexport.vcf" of the view's records, without a placed instance.
// Both give an empty body: nothing is added after the raw answer.

#include <string>

namespace wq::page {

class WqClass;

inline constexpr long VCardViewComponent = 5800;

std::string RssViewPage(WqClass& page);
std::string VCardViewPage(WqClass& page);

} // namespace wq::page
