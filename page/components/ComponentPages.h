#pragma once
// The page bodies of the components whose pages this library renders itself: registered with the page helper at
// start (after the text-blocks bodies, which the log-on page's body replaces).

namespace wq::page {

void RegisterComponentPages();

} // namespace wq::page
