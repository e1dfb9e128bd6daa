#pragma once
// One hosted site: a row of the master table `wq_wendquill.site`. Only the registry (Sites.GetSite)
// makes Site objects; Configure keeps the id and reads nothing. The row is read once, on the first
// use of any getter or setter, and the values are a snapshot from then on: a change of the row by
// another object or the background service is not seen. An id without a row gives SiteId 0 and
// empty values (0, "", False, the zero date); NULL texts read as "".
//
// Setters of fields change memory only (Update writes them); the special-feature setters, the
// flags and StartSite/StopSite write their column at once. The statements run on the visit's
// connection (IUtility.SiteDB) and name the master table in full; a failed one is reported and
// shuts the visit down, and the member then stops. Other failures (a file that cannot be
// written) raise.
//
// A site's files lie in its web folder, Visit.WQPath + "/wwwroot/sites/<id>": "g/top.asp" (the
// include of the layout page) and "robots.txt". Both are written whole to a temporary file in the
// same folder and renamed over the old one, so a page never includes half a file.

#include "core/common/Manager.h"
#include "platform/automation/Date.h"

#include <string>
#include <string_view>

namespace wq {

class Site : public Manager {
public:
    // ---- internal: the registry, the request context and the feature insertion
    void Configure(IUtility* utility, long siteId);
    // Writes layoutfeatureid and then g/top.asp, a single line including "../<featureId>/<pageFileName>"
    // (the g folder is made when missing). When no row matches, neither field nor file changes.
    void SetLayoutFeatureId(long featureId, std::string_view pageFileName);
    // Write the column at once and set the field, whether or not a row matched.
    void SetSiteManagerFeatureId(long featureId);
    void SetSiteFeatureId(long featureId);
    void SetLogonFeatureId(long featureId);
    // A number never handed out before within the current site database (the uniquenumber table
    // stays empty while its counter rises). 0 when the insert failed (the visit has shut down).
    long GetUniqueNumber();

    // ---- the row's values
    long SiteId();
    long ParentSiteId();
    // The user of the parent site who owns the site; 0 when the parent site owns it itself.
    long ParentSiteUserId();
    std::string SiteName();
    // Ignored when the name is empty or only blanks.
    void SiteName(std::string_view siteName);
    bool Deleted();
    bool Suspended();
    bool AutoSuspended();
    bool UpstreamAutoSuspended();
    // Suspended for any reason: by an administrator, automatically, because a site above it is,
    // its expiry date has passed (by the injectable clock), or it is inside a background transaction.
    bool CurrentlySuspended();
    long LayoutFeatureId();
    long SiteManagerFeatureId();
    long SiteFeatureId();
    long LogonFeatureId();
    std::string Description();
    void Description(std::string_view description);
    std::string PreviewImage();
    void PreviewImage(std::string_view previewImage);
    platform::Date CreationDate();
    platform::Date ExpiryDate();
    void ExpiryDate(platform::Date expiryDate);
    bool Template();
    std::string Ancestors();
    long ChargingPlanId();
    bool Demo();
    void Demo(bool demo);
    bool SelfExport();
    void SelfExport(bool selfExport);
    long QueryCacheTtl();
    void QueryCacheTtl(long queryCacheTtl);
    bool ServerStarted();
    bool SiteStarted();
    // The defaultfeatureid field when it is 1 or more, else the logonfeatureid field.
    long DefaultFeatureId();
    // Whether the site lies below the site, by its ancestors list: the site itself counts, and 0
    // for every site whose list is built.
    bool IsDescendantOf(long siteId);

    // ---- operations
    // Writes the editable fields (name, preview image, description, expiry date, demo, self
    // export, query-cache time to live) with one parameterised statement: texts reach the
    // database unchanged.
    void Update();
    // Writes the administrator's flag; the automatic ones are not touched.
    void SetSuspended(bool suspended);
    // A started site with a parent is stopped; the root site can never be stopped.
    void StopSite();
    // A stopped site is started; for a started one nothing is run.
    void StartSite();
    // Makes a feature of this site the default page; False, with nothing changed, when the site
    // has no feature of that id.
    bool SetDefaultFeatureId(long featureId);
    // "<feature id>/<component file>" of the default feature, else of the log-on feature; "0/"
    // when neither exists.
    std::string DefaultDocument();
    // One "Sitemap: <domain>/sitemap-<feature id>.xml" line (CR LF) per finished site map of the
    // site; "" when there is none.
    std::string GetRobotsTxtFooter();
    // Writes robots.txt from the site feature's plain text (trimmed) and the site-map lines, every
    // line ending in CR LF; removes it when both are empty. Does nothing for a site without a row.
    void RebuildRobotsTxt();

    // ---- web server (SiteWebServer.cpp): requests queued for the background service, only for the visit's own site
    // or a site below it (any site when the visit is bound to none), and never for an id without a row.
    // Queues the "Update" request of the given WebServerUpdate document, made the site's own: its DefaultDocument
    // elements and the Domain attributes other than IpAddress, TcpPort, DefaultDomain, RedirectToDefault and
    // placeholder go, the site id, the site's default document and the type "Update" are set; the root site keeps
    // (or gets) its own binding 127.0.0.1:<RootBindingPort>:<LocalHostName> and all its domains are no placeholders.
    // Without domains a site other than the root has its statistics brought up to now and its web servers deleted
    // ("Delete"). A text that is not such a document does nothing; a root-site document without a Domains element
    // when the root binding must be added raises.
    void UpdateServerBindings(std::string_view serverXml);
    // Queues the "Update" request of the site's stored domains (nothing when it has none), without an outstanding row.
    void UpdateWebServer();
    // Whether a queued request of the site has not been performed yet.
    bool GetOutstandingIisUpdateStatus();

private:
    void Load();
    bool HardDeleted();
    // Whether the visit has ended (a statement failed): the member stops then.
    bool Stopped() const;
    // Runs the statement on the visit's connection: the rows it matched, -1 when it did not run.
    long Execute(const std::string& statement);
    std::string SiteFolder() const;
    // Writes the special feature's column and sets its field, whether or not a row matched.
    void SetSpecialFeatureId(std::string_view column, long featureId, long& field);

    long siteId_ = 0;
    bool loaded_ = false;
    std::string siteName_;
    bool suspended_ = false;
    bool autoSuspended_ = false;
    bool upstreamAutoSuspended_ = false;
    long layoutFeatureId_ = 0;
    long siteManagerFeatureId_ = 0;
    long siteFeatureId_ = 0;
    long logonFeatureId_ = 0;
    long defaultFeatureId_ = 0;
    bool deleted_ = false;
    bool hardDeleted_ = false;
    std::string ancestors_;
    std::string previewImage_;
    std::string description_;
    long parentSiteUserId_ = 0;
    long parentSiteId_ = 0;
    platform::Date expiryDate_;
    platform::Date creationDate_;
    bool template_ = false;
    long chargingPlanId_ = 0;
    bool transaction_ = false;
    bool demo_ = false;
    bool selfExport_ = false;
    bool serverStarted_ = false;
    bool siteStarted_ = false;
    long queryCacheTtl_ = 0;
};

} // namespace wq
