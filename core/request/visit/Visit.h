#pragma once
// The context object of one page request or background job. It decides whether the request may
// go on, makes every manager on first use (configured with itself as the service locator), owns
// the request data of the current site, reports errors, and at the end tears the whole object
// graph down in one fixed order. After ShutDown every getter hands out an empty Service (Service.h): tested, it
// is Nothing; called through, it raises error 91 naming the service.
//
// How a failure travels: a statement that fails is reported once (ReportErrorAndShutDown, which
// writes the error log and mails it when the installation says so) and the visit shuts down at
// once, even in the middle of a caller's member. From then on every getter gives an empty Service, the
// database objects the caller still holds give their "did not run" value (DB.h lists them), and
// ErrorCode tells why when a reason is known (4: the site database is missing). So a caller tests
// IsShutDown() after any call that may run SQL, and stops there; it never reads on from what such
// a call returned without that test. A member with no such value to give (a save that must not
// look done) raises wq::Error after the report instead.

#include "core/request/visit/IUtility.h"
#include "core/request/visit/ShutdownErrorCode.h"
#include "platform/automation/Variant.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace wq::platform {
class Dictionary;
class XmlDocument;
} // namespace wq::platform

namespace wq {

class VisitContext;
class PageHit;
class Installation;
class Utilities;
class RegularExpressions;
class Features;
class Feature;
class Sites;
class Site;
class Components;
class Navigation;
class Templates;
class Users;
class User;
class UserGroups;
class Emails;
class Mailer;
class wqEvents;
class ChargingPlans;
class Accounts;
class Currencies;
class style;
class Settings;
class Permissions;
class FileManagement;
class DirectURLs;
class TextCache;
class IUpdater;

class Visit : public IUtility, public platform::Object {
public:
    Visit();
    Visit(const Visit&) = delete;
    Visit& operator=(const Visit&) = delete;
    // A visit released without ShutDown reports it and shuts down.
    ~Visit() override;

    // ---- entry, configuration and shut-down
    // The web entry, called first for every page request: keeps the request, reads the scheme,
    // host, port and URL into the visit context and starts the page hit.
    void OnStartPage(std::shared_ptr<platform::asp::ScriptingContext> scriptingContext);
    // Configure2 for callers that still pass the installation's paths and servers: ncPath,
    // connectString, dataPath and mailServer are ignored (the installation's settings give them);
    // siteId and featureId go to Configure2, whose result is dropped.
    void Configure(std::string_view ncPath, std::string_view connectString, std::string_view dataPath,
                   std::string_view mailServer, long siteId, long featureId = 0);
    // The request gate, called by a page right after OnStartPage: binds the site (-1: the root
    // site) and the feature, then shuts the visit down with ErrorCode 8 when the site is stopped
    // or cannot be read. The caller reads ErrorCode afterwards and renders nothing unless it is 0.
    // pageToken is not used; the result is always "".
    std::string Configure2(long siteId, long featureId = 0, std::string_view pageToken = {});
    // The background-job entry, called by the service for each job (flag true: the job
    // dispatcher runs) and on its minute tick (flag false). siteId and featureId are not used.
    // infoDict: the job's information dictionary, made when empty and handed back as the one to
    // use; token: the job token, given back as its absolute value. Does nothing in a web request.
    void Configure3(long& siteId, long& featureId, std::shared_ptr<platform::Dictionary>& infoDict, long& token,
                    bool& flag);
    // The entry of the service's scheduled and hourly runs: only marks the visit as background
    // work, so that PerformScheduledTasks and the hourly work through the getters may run.
    void Configure4();
    // Runs the due scheduled tasks through Features; only in background work (Configure3 or 4).
    void PerformScheduledTasks();
    bool IsWebRequest() const noexcept override { return isWebRequest_; }
    bool OnError() const noexcept { return onError_; }
    ShutdownErrorCodeEnum ErrorCode() const noexcept { return errorCode_; }
    bool IsShutDown() const noexcept override { return shutDown_; }
    void ShutDown(std::string_view comment = {});
    std::string GetServerManagerUrl();
    std::string SendTestEmail();

    bool IsBackgroundTask() const noexcept { return isBackgroundTask_; }
    bool IsBackground() const noexcept { return isBackground_; }
    // The first non-zero code stays.
    void SetErrorCode(ShutdownErrorCodeEnum code) override;
    void WriteScheduleMarker();
    // A server variable of the web request ("" in background work).
    std::string ServerVariable(std::string_view name) const;

    // ---- IUtility
    Service<wq::DB> SiteDB() override;
    Visit* GetVisit() override { return this; } // the visit as a whole, see IUtility
    platform::asp::ScriptingContext* ScriptingContext() override;
    Service<wq::Cache> Cache() override;
    Service<wq::Overrides> Overrides() override;
    Service<wq::Databases> DataBases() override;
    Service<wq::BackgroundService> BackgroundService() override;

    // ---- managers, made on first use
    Service<wq::Installation> Installation() override;
    Service<wq::Utilities> Utilities();
    Service<wq::RegularExpressions> RegularExpressions();
    Service<wq::Features> Features() override;
    Service<wq::Sites> Sites() override;
    Service<wq::Components> Components() override;
    Service<wq::Navigation> Navigation() override;
    Service<wq::Templates> Templates() override;
    Service<wq::Users> Users() override;
    Service<wq::UserGroups> UserGroups() override;
    Service<wq::Emails> Emails();
    Service<wq::wqEvents> Events() override;
    Service<wq::ChargingPlans> ChargingPlans();
    Service<wq::Accounts> Accounts() override;
    Service<wq::Currencies> Currencies();
    Service<wq::style> Style() override;
    Service<wq::Settings> Settings() override;
    Service<wq::Permissions> Permissions() override;
    Service<wq::FileManagement> FileManagement() override;
    Service<wq::DirectURLs> DirectURLs() override;
    Service<wq::TextCache> TextCache();
    Service<wq::PageHit> PageHit();

    // ---- entities of the current request
    Service<wq::Site> Site() override;
    Service<wq::Site> CurrentSite() { return Site(); }
    Service<wq::Feature> CurrentFeature();
    Service<wq::User> CurrentUser() override;
    long FeatureId() const;
    void SetCurrentUser2(long userId, std::string_view userIp);

    // ---- URLs, paths and the site-context switch
    std::string DomainName() const;
    void DomainName(std::string_view baseUrl);
    std::string FullCurrentUrl() const;
    std::string SiteUrl() const;
    std::string SitePath() const;
    std::string GetSitePathById(long siteId) const;
    std::string WQPath() const;
    std::string GetDefaultDomainPortAndProtocol();
    std::string Protocol() const;
    void Protocol(std::string_view protocol);
    std::string HostName() const;
    void HostName(std::string_view host);
    long Port() const;
    void Port(long port);
    long ContextSiteId() const override;
    bool SwitchVisitContext(long siteId, long featureId);
    void RestoreVisitContext();

    // ---- error reporting
    void ReportError(std::string_view module, std::string_view method, std::string_view message,
                     std::string_view errorSource = {}, std::string_view errorDescription = {},
                     bool suppressMailing = false);
    // How many errors this visit has reported (a page that reported one is not kept in the page cache).
    long ReportedErrors() const noexcept { return reportedErrors_; }
    void ReportErrorAndShutDown(std::string_view module, std::string_view method, std::string_view message,
                                std::string_view errorSource = {}, std::string_view errorDescription = {}) override;
    void SendErrorMail(std::string_view subject, std::string_view body, bool useAlternateRecipient) override;
    // The installation's web addresses (for the subjects of alert mails).
    std::string WebIps() override;
    void DebugLog(std::string_view comment);

    // ---- the schema-update component
    // Creates the master database when it is missing; true when it did.
    bool CreateCoreDb();
    // Brings the master database and every site to the current schema version, from the version
    // of the installation row; the cached Installation is dropped afterwards.
    bool DoUpdates();
    // The update component comes from the class factory: the program that links it calls
    // wq::update::RegisterClasses first; without that both raise 429.

    // ---- other services
    Service<wq::Mailer> GetMailer();
    // Checks the layout HTML rows of the current site against their elements (VerifyLayoutHtmlCache).
    void VerifyTextCache();
    std::string Version() const;
    std::string MsiVersion() const;
    std::string GetGUID() const;
    // The text, prefixed with the present date, encrypted with the installation's data-protection
    // key; only for the encryption type kEncryptionType (anything else gives nothing / "").
    static constexpr long kEncryptionType = 1;
    std::shared_ptr<platform::XmlDocument> GetEncryptedDom(std::string_view text, long encryptionType);
    std::string Encrypt(std::string_view text, long encryptionType);

    // ---- page log: the pages running now (a row while a page renders, removed when it ends)
    // Writes this web request's row in the day's page-log table of the master database, creating
    // the table on the first request of the day.
    void CreatePageLog();
    // Removes the row CreatePageLog wrote.
    void DeletePageLog();

    // Test seams: how mailers (the e-mail subsystem is not in this build yet) and the users manager
    // are made, so that tests of their neighbours can hand out doubles.
    void SetMailerFactory(std::function<std::shared_ptr<wq::Mailer>()> factory) { mailerFactory_ = std::move(factory); }
    void SetUsersFactory(std::function<std::shared_ptr<wq::Users>()> factory) { usersFactory_ = std::move(factory); }
    // How the features manager is made, so that tests can hand out doubles.
    void SetFeaturesFactory(std::function<std::shared_ptr<wq::Features>()> factory) {
        featuresFactory_ = std::move(factory);
    }
    // How the component store (its subsystem is not in this build yet) and the user-groups manager
    // are made.
    void SetComponentsFactory(std::function<std::shared_ptr<wq::Components>()> factory) {
        componentsFactory_ = std::move(factory);
    }
    void SetUserGroupsFactory(std::function<std::shared_ptr<wq::UserGroups>()> factory) {
        userGroupsFactory_ = std::move(factory);
    }
    // How the permissions, events, accounts and direct-URL managers are made, so that tests of
    // their neighbours can hand out doubles.
    void SetPermissionsFactory(std::function<std::shared_ptr<wq::Permissions>()> factory) {
        permissionsFactory_ = std::move(factory);
    }
    void SetEventsFactory(std::function<std::shared_ptr<wq::wqEvents>()> factory) {
        eventsFactory_ = std::move(factory);
    }
    void SetAccountsFactory(std::function<std::shared_ptr<wq::Accounts>()> factory) {
        accountsFactory_ = std::move(factory);
    }
    void SetDirectURLsFactory(std::function<std::shared_ptr<wq::DirectURLs>()> factory) {
        directUrlsFactory_ = std::move(factory);
    }
    // How the e-mail and charging-plan managers are made.
    void SetEmailsFactory(std::function<std::shared_ptr<wq::Emails>()> factory) { emailsFactory_ = std::move(factory); }
    void SetChargingPlansFactory(std::function<std::shared_ptr<wq::ChargingPlans>()> factory) {
        chargingPlansFactory_ = std::move(factory);
    }

    // The update component made by its ProgID "wqUpdate.Update" and configured with this visit;
    // 429 when nothing, or something else, is registered under the ProgID (the site import uses it).
    std::shared_ptr<IUpdater> CreateUpdater();

private:
    // Whether the mailer takes the address; the text saying it does not, with the registry value to set.
    bool IsMailAddress(std::string_view address);
    static std::string NotAnAddress(std::string_view address, std::string_view setting);
    // The manager in the slot, made (by the factory when one is set) and configured on first use.
    template <class T>
    Service<T> Lazy(std::shared_ptr<T>& slot, const std::function<std::shared_ptr<T>()>& factory = {});
    // The current context, held by the caller for the length of its call: a statement that fails
    // inside the call shuts the visit down, which releases the context.
    std::shared_ptr<VisitContext> Context() const { return current_; }
    void WriteLog(std::string_view suffix, std::string_view text);

    bool onError_ = false;
    bool isWebRequest_ = false;
    long reportedErrors_ = 0;
    bool isBackground_ = false;
    bool isBackgroundTask_ = false;
    long token_ = 0;
    bool shutDown_ = false;
    ShutdownErrorCodeEnum errorCode_ = ShutDownReasonNone;

    std::shared_ptr<platform::asp::ScriptingContext> scriptingContext_;
    std::shared_ptr<VisitContext> current_;
    std::shared_ptr<VisitContext> saved_;
    bool switched_ = false;

    std::shared_ptr<wq::PageHit> pageHit_;
    std::shared_ptr<wq::Installation> installation_;
    std::shared_ptr<wq::Utilities> utilities_;
    std::shared_ptr<wq::RegularExpressions> regularExpressions_;
    std::shared_ptr<wq::Features> features_;
    std::shared_ptr<wq::Sites> sites_;
    std::shared_ptr<wq::Components> components_;
    std::shared_ptr<wq::Navigation> navigation_;
    std::shared_ptr<wq::Templates> templates_;
    std::shared_ptr<wq::Users> users_;
    std::shared_ptr<wq::UserGroups> userGroups_;
    std::shared_ptr<wq::Emails> emails_;
    std::shared_ptr<wq::wqEvents> events_;
    std::shared_ptr<wq::ChargingPlans> chargingPlans_;
    std::shared_ptr<wq::Accounts> accounts_;
    std::shared_ptr<wq::Currencies> currencies_;
    std::shared_ptr<wq::style> style_;
    std::shared_ptr<wq::Settings> settings_;
    std::shared_ptr<wq::Permissions> permissions_;
    std::shared_ptr<wq::FileManagement> fileManagement_;
    std::shared_ptr<wq::DirectURLs> directUrls_;
    std::shared_ptr<wq::TextCache> textCache_;
    std::shared_ptr<wq::Cache> cache_;
    std::shared_ptr<wq::Overrides> overrides_;
    std::shared_ptr<wq::Databases> databases_;
    std::shared_ptr<wq::BackgroundService> backgroundService_;

    std::function<std::shared_ptr<wq::Mailer>()> mailerFactory_;
    std::function<std::shared_ptr<wq::Users>()> usersFactory_;
    std::function<std::shared_ptr<wq::Features>()> featuresFactory_;
    std::function<std::shared_ptr<wq::Components>()> componentsFactory_;
    std::function<std::shared_ptr<wq::UserGroups>()> userGroupsFactory_;
    std::function<std::shared_ptr<wq::Permissions>()> permissionsFactory_;
    std::function<std::shared_ptr<wq::wqEvents>()> eventsFactory_;
    std::function<std::shared_ptr<wq::Accounts>()> accountsFactory_;
    std::function<std::shared_ptr<wq::DirectURLs>()> directUrlsFactory_;
    std::function<std::shared_ptr<wq::Emails>()> emailsFactory_;
    std::function<std::shared_ptr<wq::ChargingPlans>()> chargingPlansFactory_;

    // The page-log row of this request: its day's table and its id (0: none written).
    std::string pageLogTable_;
    std::int64_t pageLogId_ = 0;
};

} // namespace wq
