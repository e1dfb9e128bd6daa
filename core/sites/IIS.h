#pragma once
// The web-server control of the installation (made by Sites.IIS, only outside web requests): it keeps the sites' web
// servers in the configuration store (platform/iis, the folder "metabase" of the installation, which the HTTP host
// serves from) in step with the site rows, and sets up the local mail relay.
//
// A site has at most two web servers, found by their `ServerComment` alone: the main one "wQ<id>" (kind 0), which
// serves the site's domains from its folder "wwwroot/sites/<id>", and the redirect one "wQ<id>_301" (kind 1), which
// answers the site's redirected domains with a permanent redirect to its default URL. Both log into the table
// wq_logs.wq_<id>.
//
// Web-server update requests (a `WebServerUpdate` document naming a site and what to do) come from the background
// queue or from the set-up and are performed by ProcessRequest. Problems an administrator must see become rows of
// wq_wendquill.iisupdateerror; run-time errors are trapped where the member says so and reported (module "IIS", the
// member's name, the error number, " - " and its description); the caller then goes on and a result not had is
// nullptr, 0 or "". While ProcessRequest runs, the first failure any trap reports also becomes an iisupdateerror row
// of the request's site (unless it was a statement that ended the visit). Members without a trap of their own raise
// into their caller's.
//
// The edition facts (OSVersion) are read when the object is made: on an edition with one web server at a time, a
// single-web-server check stops every other server and starts the site's; with ODBC logging, servers log into their
// table.

#include "core/common/Manager.h"
#include "core/request/installation/OSVersion.h"
#include "platform/iis/AdsObject.h"
#include "platform/iis/Metabase.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wq::platform {
class XmlDocument;
class XmlNode;
class XmlNodeList;
} // namespace wq::platform

namespace wq {

class IIS : public Manager {
public:
    using AdsObjectPtr = platform::iis::AdsObjectPtr;
    using XmlDocumentPtr = std::shared_ptr<platform::XmlDocument>;
    using Texts = std::vector<std::string>;

    IIS();
    ~IIS() override;

    // Keeps the service locator and reads the log data source (Installation.LogDsn, "source|user|password"). A value
    // that is not of that form gives three empty fields and one report that does not quote it.
    void Configure(IUtility* utility) override;
    void ShutDown() override;
    const std::string& OdbcDataSource() const noexcept { return odbcDataSource_; }
    const std::string& OdbcUserName() const noexcept { return odbcUserName_; }
    // Kept for the logging peer only: no server document carries it.
    const std::string& OdbcPassword() const noexcept { return odbcPassword_; }

    // ---- update requests
    // Performs the request (PerformUpdate); with a file name, then deletes the request's outstandingiisupdate rows
    // and gives true, whether or not the request could be carried out. Without one it gives false.
    bool ProcessRequest(const XmlDocumentPtr& doc, std::string_view fileName);
    // Runs the request by its `Type` (exact text): "Update", "Delete", "Start0", "Start1", "StartSingleWebServer",
    // "CheckSingleWebServerStarted", "CreateAncestorVirtuals"; any other type, or no `WebServerUpdate` root, does
    // nothing. Trapped ("PerformUpdate"): a `SiteId` that is missing or not a number is reported.
    void PerformUpdate(const XmlDocumentPtr& doc);
    // Adds a row to iisupdateerror for the site. Trapped.
    void WriteIssUpdateError(long siteId, std::string_view description);

    // ---- the sites' web servers
    static std::string GetServerComment(long siteId);
    // The site's server of that kind; the last in the store's order when several have its comment. Trapped.
    AdsObjectPtr GetWebServer(long siteId, long kind);
    // Its number; 0 when there is none. Trapped.
    long GetWebServerNumber(long siteId, long kind);
    // The lowest number from 1 that no web server has.
    long GetNextWebServerNumber();
    // A new, stopped server of that kind with the bindings; `text` is the default document list (kind 0) or the
    // redirect URL (kind 1). Makes its log table and gives it the installation's settings. Trapped: nullptr.
    AdsObjectPtr CreateWebServer(long siteId, const Texts& bindings, std::string_view text, long kind);
    // The main server's "ROOT", stored with its folder, default documents and the installation's settings. Trapped.
    AdsObjectPtr CreateRootDirectory(const AdsObjectPtr& server, long siteId, std::string_view defaultDocs);
    // wq_logs.wq_<id> with the columns of the web servers' logs, when it is missing.
    void CreateLogTable(long siteId);
    // Starts the site's server of that kind, when it has one (StartWebServer). Trapped.
    void StartSite(long siteId, long kind, bool force);
    // With several servers allowed, or forced: automatic start on, then started. Trapped, reported without mail.
    void StartWebServer(long siteId, long kind, const AdsObjectPtr& server, bool force);
    // Starts the server (error 462 counts as started) and, for the main one, sets the site's serverstarted.
    // A failure is reported without mail.
    void CallWebServerStartMethod(long siteId, long kind, const AdsObjectPtr& server);
    // On an edition with one web server at a time: every server but the site's main one stops and loses its automatic
    // start, every other site's serverstarted goes to 0, the site's server gets the root binding
    // ":<RootBindingPort>:<LocalHostName>" when it lacks it, and is started. Nothing with several servers. Trapped.
    void CheckSingleWebServerStartedIfRequired(long siteId);
    // Deletes the site's servers, its domain rows and its log table and resets serverstarted; nothing for a site
    // without a main server. Trapped.
    void DeleteSite(long siteId);
    // Deletes every server whose comment is "wQ<digits>" or "wQ<digits>_301" (and, with several servers allowed, the
    // pool "wQAppPool"); other servers stay. Nothing in a web request. Trapped.
    void RemoveIisSites();
    // Makes the site reachable as "/sites/<id>" (with the shared "/v" below it) on the main server of every ancestor
    // site that has one. Trapped.
    void CreateAncestorVirtuals(long siteId);
    // Directory look-ups and creations; each gives nullptr when the object cannot be had (errors are ignored).
    AdsObjectPtr GetRootDirectory(const AdsObjectPtr& server);
    AdsObjectPtr GetDirectory(const AdsObjectPtr& parent, std::string_view name);
    AdsObjectPtr CreateVirtualDirectory(const AdsObjectPtr& parent, std::string_view name, std::string_view path);
    AdsObjectPtr GetOrCreateVirtualDirectory(const AdsObjectPtr& parent, std::string_view name, std::string_view path);
    // An existing web directory, or a new one that is stored only with what is stored below it.
    AdsObjectPtr GetOrCreateWebDirectory(const AdsObjectPtr& parent, std::string_view name);

    // ---- the installation's settings
    // The service's settings, then the settings of every main server ("wQ<digits>"), in the store's order. Trapped.
    void RefreshGenericWebServerProperties();
    // The request limit of the service (version 7 or later) and the compression scheme's settings.
    void UpdateWebServiceSettings();
    // The "gzip" scheme's settings, when the scheme exists. Trapped.
    void UpdateWebServiceCompressionFileTypes();
    void SetCompressionFilterProperties(const AdsObjectPtr& filter);
    // Appends each addition the list does not hold (exact comparison), in order.
    static void AppendMissingItems(Texts& list, const Texts& additions);
    // Each trapped.
    void SetServerCompression(const AdsObjectPtr& server);
    void SetServerAppPool(const AdsObjectPtr& server);
    void CheckWqAppPoolCreated();
    // The pool "wQAppPool"; nullptr when there is none.
    AdsObjectPtr GetSitesAppPool();
    // Starts the pool; a failure is ignored.
    void StartAppPool(const AdsObjectPtr& pool);
    // The custom error pages 403.14, 404 and 500.100 of a main server. Trapped.
    void SetServerErrorHandlers(const AdsObjectPtr& server);
    // Replaces the `HttpErrors` entry of that code and sub-code in the server's last directory, else appends one.
    // Trapped.
    void SetCustomErrorHandler(const AdsObjectPtr& server, std::string_view errorCode, std::string_view subErrorCode,
                               std::string_view type, std::string_view file);
    // The root directory's access, application, ".wq" script map (one entry, made from the ".asp" one), MIME types,
    // the folders "v" and "sites" with the root site's directory, and the request limits. Trapped.
    void SetGenericRootDirectoryProperties(const AdsObjectPtr& server, const AdsObjectPtr& root);
    // Adds the MIME entry to the directory's own map unless it has the extension.
    void AddMimeMap(const AdsObjectPtr& dir, std::string_view extension, std::string_view mimeType);
    // Version 7 or later: unlocks the service's httpErrors and sets the error mode "Custom" on every server with
    // that comment.
    void SetHttpErrorsMode(std::string_view comment);
    // The object of an ADSI path; nullptr when it cannot be bound.
    AdsObjectPtr GetAdsObject(std::string_view adsPath);

    // ---- the mail relay
    // Creates the relay "wQSMTPServer" as a copy of the first SMTP virtual server and starts it (with several servers
    // allowed); false, doing nothing, without the SMTP service, without a server to copy, or when the relay exists.
    // No trap: an error raises, leaving a partly set copy.
    bool CreateSmtpServer();
    // On an edition with one server per service: every other SMTP server stops and loses its automatic start, and the
    // relay is started. Trapped.
    void CheckSmtpServerStartedIfRequired();
    // Trapped, reported without mail.
    void StartSmtpServer(const AdsObjectPtr& server, bool force);
    AdsObjectPtr GetSmtpService();
    // The lowest number from 1 that no child of that class has.
    long GetNextServerNumber(const AdsObjectPtr& container, std::string_view className);
    static std::string GetComputerName();

    // ---- domain bindings
    // Performs an "Update" request: checks the domains, creates or rebinds the main server, the redirect server and
    // the site's domain rows, renews the default documents, sets the error mode. Trapped.
    void UpdateSite(long siteId, const XmlDocumentPtr& doc);
    // Removes the domains the request cannot bind (a port that is not a number from 1 to 65535, an address that is
    // not empty or dotted IPv4, a host name that is not a host name: the last two with an iisupdateerror row), marks
    // every other one `Duplicate` "0", or "1" with a row when another server has its binding. Stops the site's own
    // redirect server for its new bindings. Trapped.
    void ValidateServerBindings(long siteId, const XmlDocumentPtr& doc);
    // "<IpAddress>:<TcpPort>:<host>" of each element, in order. Trapped.
    Texts GetServerBindingsArray(const platform::XmlNodeList& domains);
    static std::string GetDefaultDocumentList(std::string_view defaultDocument);
    // The redirect server of the site's redirected domains to the URL, started; deleted when there are none or there
    // is no URL. Trapped.
    void UpdateSite301Server(long siteId, std::string_view url, const platform::XmlNodeList& redirected);

private:
    // The store, opened on first use.
    platform::iis::Metabase& Store();
    // "IIS://Localhost/W3SVC".
    AdsObjectPtr WebService();
    AdsObjectPtr MustBind(std::string_view adsPath);
    // The web servers of the service (class "IIsWebServer"), in the store's order.
    std::vector<AdsObjectPtr> WebServers();
    // Runs a statement on the visit's connection: the rows it matched, -1 when it did not run (reported).
    long Execute(const std::string& statement);
    // Whether the visit has ended (a statement failed): the members stop then.
    bool Stopped() const;
    bool IsWebRequest() const;
    std::string WQPath() const;

    // The report of a trapped error, and the request's failure row (see above).
    void Report(std::string_view procedure, const Error& error, bool suppressMailing = false,
                bool descriptionOnly = false);
    // Runs the body under a trap of the procedure; the body's result, or the default value when it raised.
    template <class Body> auto Trap(std::string_view procedure, Body&& body, bool suppressMailing = false);

    platform::OSVersion osVersion_;
    std::optional<platform::iis::Metabase> store_;
    std::string odbcDataSource_;
    std::string odbcUserName_;
    std::string odbcPassword_;
    // While ProcessRequest runs: the request's site (0 until it is read) and whether its failure row is written.
    bool inRequest_ = false;
    long requestSiteId_ = 0;
    bool requestFailureWritten_ = false;
    bool writingFailure_ = false;
    // The site's redirect server when ValidateServerBindings stopped it while it ran: UpdateSite starts it again when
    // the request leaves its bindings as they are.
    AdsObjectPtr stoppedRedirect_;
};

} // namespace wq
