#pragma once
// Who may have a site's web server changed: a visit bound to a site may queue web-server requests for that site and
// the sites below it; a visit bound to no site (the set-up, the background service) for any site.

namespace wq {

class IUtility;
class Site;

bool MayChangeWebServerOf(IUtility* utility, Site& site);

// Whether the site is the visit's bound site or lies below it; any site for a visit bound to none.
bool IsInBoundSitesBranch(IUtility* utility, Site& site);

} // namespace wq
