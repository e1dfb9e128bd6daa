#pragma once
// The site-map script: for a site-tree feature (component 2400) whose XmlMapCreate is on and
// XmlMapDomain set, writes the XML site map (Sitemaps protocol 0.9) of every page an anonymous
// visitor may view to wwwroot/sites/<site>/sitemap-<feature>.xml (a temporary file renamed over
// it), marks the feature's site-map task complete and rebuilds the site's robots.txt, which then
// announces the map. While it runs the task status is 1; a failure is reported (module
// "SiteMapXml"), leaves the status at 0 and the old file (if any) as it was.

#include <string>
#include <vector>

namespace wq::jobs {

// The arguments "/siteid", id, "/featureid", id (in any order). Returns the exit code: 0 when the
// map was written or there was nothing to do (a stopped site, a feature that makes no map), 1 on
// failure, 2 for arguments that name no site or feature.
int RunSiteMapXml(const std::vector<std::string>& arguments);

// The urlset document of a navigation document's `Link` elements (those whose xmlmapignore is "0",
// each location once) under the domain.
std::string SiteMapXmlText(const std::string& navigationXml, const std::string& domain);

} // namespace wq::jobs
