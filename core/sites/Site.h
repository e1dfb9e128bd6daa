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

#include <memory>
#include <string>
#include <string_view>

namespace wq::platform {
class Recordset;
}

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

    // ---- domains, descendants and the log-on link (SiteDomains.cpp)
    // "../<log-on feature id>/".
    std::string GetLogonLink();
    // The site's domain rows by name, and its web-server update errors newest first (by the configured id, without
    // reading the row).
    std::shared_ptr<platform::Recordset> GetDomainRs();
    std::shared_ptr<platform::Recordset> GetIisUpdateErrorRs();
    // Whether the site is one of the listed sites or lies below one; False for an empty or malformed list.
    bool HasAncestorIn(std::string_view siteIds);
    // Whether the site has a child site that is not hard-deleted (one in a recycle bin counts).
    bool HasDescendant();
    // Whether the domain name is bound to the site or to a site above it.
    bool IsDescendantOfDomain(std::string_view domainName);
    // In a web request, fires the current site's e-mail event about this site (a new site); nothing in background
    // work.
    void FireNewSiteEmailEvent(long emailEventId);
    // The parent site's grant of this template site to all its users.
    void SetTemplateGrant(bool allowUse, bool allowRecursiveUse);
    // Restarts the statistics periods of the site and its live descendants at the date (now when it lies later) and
    // requests the deletion of the site's log data up to it; the progress token. "" and nothing requested for a site
    // outside the requesting site's branch (Visit.Site; a visit bound to no site may act on any).
    std::string DeleteLogData(long featureId, platform::Date until);

    // ---- the unavailable-site page (SiteUnavailable.cpp)
    // "" when the requested page is to be shown; otherwise the HTML to show instead: the unavailable message for a
    // deleted, suspended, expired or in-transaction site, the reseller's notice for an automatically suspended one,
    // the layout feature's text 1 on a placeholder domain and for a template site not requested under /sites/;
    // "&nbsp;" when that text is empty and always outside a web request.
    std::string CheckForOverrideHtml();

    // ---- the site tree (SiteTree.cpp)
    // Moves the site under the new parent, owned by its user (0: the site becomes a template site of the parent):
    // the subtree's ancestors lists, the suspension flags, the owner groups, no plan, a new billing period, the
    // web-server request for the ancestors' virtual folders; a site taken out of a recycle bin is started again when
    // it had been started. False, with nothing changed, when the new parent is the site, lies below it or has no row,
    // when the user is not one of the new parent's, when a site with children would become a template, when a list
    // would be longer than its column, or when the site or the new parent lies outside the requesting site's branch.
    // Raises the not-built error, with nothing changed, while a neighbour the move would reach is not built.
    bool Move2(Site& newParentSite, long parentSiteUserId);
    // internal: the statistics periods of the site and its live descendants end at the moment, recording the
    // position the rows hold now.
    void RestartStatsPeriods(platform::Date moment);

    // ---- deletion (SiteDeletion.cpp): into a recycle bin first, for good when the site lies in one already.
    // Checks and queues the "SiteDelete" request: 0 queued; 1 the site has a child that is not hard-deleted; 2 it
    // has no parent; 3 it is hard-deleted; 4, nothing queued, when the deleting site is neither the site nor above
    // it, when the site or the bin parent lies outside the requesting site's branch (Visit.Site; a visit bound to no
    // site may act on any), or when the bin parent has no row, is the site or lies below it.
    long Delete2(long deletingSiteId, long binParentSiteId);
    // internal, the background runner of the request: a live site goes under the bin parent (deleted, no plan, owner
    // or template flag, its statistics and billing period ended, its domains and web servers removed); with `hard`,
    // a site in a bin loses its database, folders, mail copies, schedules and template grants, the row staying
    // hard-deleted. Nothing when the checks of Delete2 (but 1 to 3) fail now, as for a site moved meanwhile.
    void PerformDelete(bool hard, long deletingSiteId, long binParentSiteId);

    // ---- charging plans and billing periods (SiteBilling.cpp), rows of wq_wendquill.sitebillingdetails
    // Puts the site onto a plan of its parent site (0: no plan): the statistics and billing periods restart now, a
    // first plan invoices its start-up charge, the old plan's invoices are adjusted. True for the current plan
    // (nothing written); False, with nothing changed, for a plan that does not exist or is not the parent's, for a
    // site outside the requesting site's branch, and for a site that sets its own plan to other than a visible plan of
    // its parent (only a site above it may remove it or choose a hidden one). Raises the not-built error, with
    // nothing changed, while a billing member the change would reach is not built.
    bool SetChargingPlan(long chargingPlanId);
    // internal: ends the site's open period at the moment and, when asked, opens the next one from the site's row
    // (at the moment when nothing was closed, else one second later). A period that already starts after the moment
    // (a restart in the same second) takes the row's values instead, or goes when no period is to open: no two
    // periods share a start and one stays open.
    void RestartBillingPeriod(platform::Date moment, bool openNewPeriod);
    // internal: the first period, from midnight of the creation day.
    void OpenFirstBillingPeriod();

private:
    // The deletion's checks of the deleting site and the bin parent (Delete2's code 4).
    bool MayDeleteInto(long deletingSiteId, long binParentSiteId);
    void Load();
    bool HardDeleted();
    // Whether the visit has ended (a statement failed): the member stops then.
    bool Stopped() const;
    // Runs the statement on the visit's connection: the rows it matched, -1 when it did not run.
    long Execute(const std::string& statement);
    std::string SiteFolder() const;
    // Writes the special feature's column and sets its field, whether or not a row matched.
    void SetSpecialFeatureId(std::string_view column, long featureId, long& field);
    // The rows of the query on the visit's connection; nullptr when it did not run.
    std::shared_ptr<platform::Recordset> RunQuery(const std::string& query);
    bool IsWebRequest();
    // The unavailable-site page.
    bool IsPlaceholderDomain(std::string_view serverName, std::string_view localAddress, long port);
    bool IsSitesPathRequest();
    std::string LayoutText();
    // The notice texts of an automatically suspended site: the parent's site-manager text 0, and text 1 of the
    // site-manager feature of the reseller site directly above the topmost suspended account; "" without one.
    std::string GetSuspendedText();
    std::string GetUpstreamSuspendedText();
    // The site's text of the feature and sub-feature in that site.
    std::string SiteText(long siteId, long featureId, long subFeatureId);

    long siteId_ = 0;
    bool loaded_ = false;
    // The values of the site's row, as Load read them (and lets changed them since).
    struct Row {
        std::string siteName;
        bool suspended = false;
        bool autoSuspended = false;
        bool upstreamAutoSuspended = false;
        long layoutFeatureId = 0;
        long siteManagerFeatureId = 0;
        long siteFeatureId = 0;
        long logonFeatureId = 0;
        long defaultFeatureId = 0;
        bool deleted = false;
        bool hardDeleted = false;
        std::string ancestors;
        std::string previewImage;
        std::string description;
        long parentSiteUserId = 0;
        long parentSiteId = 0;
        platform::Date expiryDate;
        platform::Date creationDate;
        bool isTemplate = false;
        long chargingPlanId = 0;
        bool transaction = false;
        bool demo = false;
        bool selfExport = false;
        bool serverStarted = false;
        bool siteStarted = false;
        long queryCacheTtl = 0;
    };
    // The site's row as read now (nullptr for a site that is not there).
    std::shared_ptr<const Row> ReadRow();
    Row row_;
};

} // namespace wq
