#include "core/request/visit/Visit.h"

#include "core/billing/Accounts.h"
#include "core/billing/ChargingPlans.h"
#include "core/billing/Currencies.h"
#include "core/common/Common.h"
#include "core/common/Manager.h"
#include "core/common/Utilities.h"
#include "core/email/Emails.h"
#include "core/email/MailTarget.h"
#include "core/email/Mailer.h"
#include "core/events/wqEvents.h"
#include "core/features/Cache.h"
#include "core/features/Components.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/features/Navigation.h"
#include "core/features/Templates.h"
#include "core/layouts/LayoutElement.h"
#include "core/request/data/CachedReadsOnly.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/SecretMask.h"
#include "core/request/files/FileManagement.h"
#include "core/request/installation/Installation.h"
#include "core/request/visit/IUpdater.h"
#include "core/request/visit/PageHit.h"
#include "core/request/visit/VisitContext.h"
#include "core/search/Performance.h"
#include "core/sites/BackgroundService.h"
#include "core/sites/Site.h"
#include "core/sites/Sites.h"
#include "core/styles/Overrides.h"
#include "core/styles/Permissions.h"
#include "core/styles/Settings.h"
#include "core/styles/style.h"
#include "core/texts/DirectURLs.h"
#include "core/texts/RegularExpressions.h"
#include "core/texts/TextCache.h"
#include "core/users/User.h"
#include "core/users/UserGroups.h"
#include "core/users/Users.h"
#include "platform/asp/ScriptingContext.h"
#include "platform/automation/ClassFactory.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"
#include "platform/crypto/DataProtection.h"
#include "platform/mail/MailComposer.h"
#include "platform/os/Guid.h"
#include "platform/scripting/FileSystem.h"
#include "platform/scripting/Paths.h"
#include "platform/xml/XmlDocument.h"

#include <charconv>
#include <cstdlib>

namespace wq {

namespace {

constexpr const char* kCrLf = "\r\n";

// "yyyy-mm-dd" of a date, the prefix of the dated log files.
std::string DayStamp(platform::Date d) {
    return wq::Utilities().GetIso8601DateTime(d);
}

// A whole number from the text, or nothing when it is not one (a port of "abc" must not raise).
std::optional<long> ParsePort(std::string_view text) {
    long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0 || value > 65535) {
        return std::nullopt;
    }
    return value;
}

// Splits a Host header into host and port. "[::1]:8080" keeps the brackets in the host; without a port, or with
// one that is not a number, the port is the scheme's own (`defaultPort`: 80 for http, 443 for https).
void SplitHost(std::string_view hostHeader, std::string& host, long& port, long defaultPort = 80) {
    port = defaultPort;
    std::size_t colon = std::string_view::npos;
    if (!hostHeader.empty() && hostHeader.front() == '[') {
        const auto close = hostHeader.find(']');
        if (close != std::string_view::npos && close + 1 < hostHeader.size() && hostHeader[close + 1] == ':') {
            colon = close + 1;
        }
    } else {
        colon = hostHeader.find(':');
    }
    if (colon == std::string_view::npos) {
        host = hostHeader;
        return;
    }
    host = hostHeader.substr(0, colon);
    port = ParsePort(hostHeader.substr(colon + 1)).value_or(defaultPort);
}

// "yyyy-mm-ddThh:nn:ss", the date prefix of an encrypted text: the ISO 8601 form without its "Z".
std::string IsoDateTime(platform::Date d) {
    std::string text = wq::Utilities().GetIso8601DateTime(d, true);
    text.pop_back();
    return text;
}

} // namespace

Visit::Visit() : current_(std::make_shared<VisitContext>()) {
    current_->SetUtility(this);
    saved_ = current_;
}

Visit::~Visit() {
    if (shutDown_) {
        return;
    }
    try {
        ReportError("Visit", "Class_Terminate", "calling shutdown on destruction, page: " + FullCurrentUrl(), "", "");
        ShutDown("from class terminate");
    } catch (...) {
        // A destructor must not throw; whatever failed has been reported where it could be.
    }
}

// ---------------------------------------------------------------- entry and configuration

void Visit::OnStartPage(std::shared_ptr<platform::asp::ScriptingContext> scriptingContext) {
    scriptingContext_ = std::move(scriptingContext);
    isWebRequest_ = true;
    if (!scriptingContext_) {
        return;
    }
    // The scheme comes from the request's TLS flag: SERVER_PROTOCOL names HTTP/1.1 for both.
    const bool secure = platform::StrComp(ServerVariable("HTTPS"), "on", platform::CompareMode::Text) == 0 ||
                        ServerVariable("SERVER_PORT_SECURE") == "1";
    Context()->Protocol(secure ? "https" : "http");
    // A Host header without a port names the scheme's default port: 443 over TLS.
    std::string host;
    long port = 80;
    SplitHost(ServerVariable("HTTP_HOST"), host, port, secure ? 443 : 80);
    Context()->HostName(host);
    Context()->Port(port);
    Context()->Url(ServerVariable("URL"));
    PageHit();
}

std::string Visit::ServerVariable(std::string_view name) const {
    if (!scriptingContext_ || shutDown_) {
        return {};
    }
    return platform::CStr(scriptingContext_->Request().ServerVariables().Item(name));
}

void Visit::Configure(std::string_view, std::string_view, std::string_view, std::string_view, long siteId,
                      long featureId) {
    Configure2(siteId, featureId, "");
}

std::string Visit::Configure2(long siteId, long featureId, std::string_view) {
    if (shutDown_) {
        return {};
    }
    if (siteId == -1) {
        siteId = Installation()->GetRootSiteId();
    }
    if (!shutDown_) {
        Context()->SetSiteAndFeature(siteId, featureId);
    }
    // A look-up that failed has ended the request; like a site that cannot be read, it then gives
    // the stopped site's code unless the missing database's came first, so callers see it.
    if (errorCode_ == ShutDownReasonNone) {
        auto site = Site();
        if (!site || !site->SiteStarted()) {
            ShutDown("site stopped");
            SetErrorCode(ShutDownReasonSiteStopped);
        }
    }
    return {};
}

void Visit::Configure3(long&, long&, std::shared_ptr<platform::Dictionary>& infoDict, long& token, bool& flag) {
    if (isWebRequest_ || shutDown_) {
        return;
    }
    isBackground_ = true;
    isBackgroundTask_ = true;
    token_ = std::labs(token);
    auto performance = Features()->Performance();
    if (!infoDict) {
        infoDict = performance->NewInfoDictionary();
    } else {
        auto given = std::move(infoDict);
        infoDict = performance->TakeInfoDictionary(given);
        if (given != infoDict) {
            given->RemoveAll();
        }
    }
    PerformScheduledTasks();
    if (flag && !shutDown_) {
        BackgroundService()->ProcessRequests();
    }
    token = token_;
}

void Visit::Configure4() {
    isBackground_ = true;
}

void Visit::PerformScheduledTasks() {
    if (isBackground_ && !shutDown_) {
        Features()->RunScheduledTasks();
    }
}

void Visit::SetErrorCode(ShutdownErrorCodeEnum code) {
    if (errorCode_ == ShutDownReasonNone) {
        errorCode_ = code;
    }
}

void Visit::ShutDown(std::string_view) {
    if (shutDown_) {
        return;
    }
    RestoreVisitContext();
    if (pageHit_) {
        if (errorCode_ != ShutDownReasonNone) {
            pageHit_->SetEnabled(false);
        }
        auto hit = std::move(pageHit_);
        hit->Write();
    }
    if (current_) {
        current_->DestroyObjects();
    }
    current_.reset();
    saved_.reset();
    ShutDownAndRelease(databases_);
    ShutDownAndRelease(features_);
    ShutDownAndRelease(utilities_);
    ShutDownAndRelease(regularExpressions_);
    ShutDownAndRelease(components_);
    ShutDownAndRelease(navigation_);
    ShutDownAndRelease(templates_);
    ShutDownAndRelease(style_);
    ShutDownAndRelease(settings_);
    ShutDownAndRelease(textCache_);
    ShutDownAndRelease(users_);
    ShutDownAndRelease(userGroups_);
    ShutDownAndRelease(permissions_);
    ShutDownAndRelease(sites_);
    ShutDownAndRelease(cache_);
    ShutDownAndRelease(overrides_);
    scriptingContext_.reset();
    ShutDownAndRelease(directUrls_);
    ShutDownAndRelease(emails_);
    ShutDownAndRelease(events_);
    ShutDownAndRelease(fileManagement_);
    ShutDownAndRelease(chargingPlans_);
    ShutDownAndRelease(accounts_);
    ShutDownAndRelease(currencies_);
    ShutDownAndRelease(backgroundService_);
    ShutDownAndRelease(installation_);
    shutDown_ = true;
}

std::string Visit::GetServerManagerUrl() {
    if (!isWebRequest_ || shutDown_) {
        return {};
    }
    const long rootSiteId = Installation()->GetRootSiteId();
    if (shutDown_) {
        return {}; // a failed look-up ended the request
    }
    auto site = Sites()->GetSite(rootSiteId);
    long featureId = site->SiteManagerFeatureId();
    if (featureId < 1) {
        featureId = site->DefaultFeatureId();
    }
    site->ShutDown();
    if (shutDown_) {
        return {};
    }
    return DomainName() + "/sites/" + std::to_string(rootSiteId) + "/" + std::to_string(featureId) + "/";
}

std::string Visit::SendTestEmail() {
    if (!isWebRequest_ || shutDown_) {
        return {};
    }
    auto owner = Users()->GetFirstUserInGroup(ContextSiteId(), "owner");
    // A look-up that failed has ended the request: the owner is not known.
    if (shutDown_ || !owner || owner->UserId() == 0) {
        return "Site owner not found for web site.";
    }
    std::string result;
    auto mailer = GetMailer();
    const std::string sender = Installation()->SystemSenderAddress();
    mailer->SetSender(sender, "wendquill Server");
    mailer->AddRecipient(owner->userName(), owner->FirstName() + " " + owner->LastName());
    mailer->Subject("Email test from: " + DomainName());
    mailer->BodyText("Test email created at: " + platform::CStr(platform::Variant(platform::Now())));
    if (!mailer->SendTestMail()) {
        result = mailer->Error();
        // The installation's default sender is no valid address: the answer names the setting to set.
        if (!IsMailAddress(sender)) {
            result = NotAnAddress(sender, "SYSTEM_SENDER") + ".";
        }
    }
    mailer->ShutDown();
    return result;
}

void Visit::WriteScheduleMarker() {
    const platform::FileSystem fs;
    const std::string folder = WQPath() + "/BackgroundService/schedule";
    if (!fs.FolderExists(folder)) {
        fs.CreateFolders(folder);
    }
    if (!fs.GetFolder(folder).Files().empty()) {
        return;
    }
    auto stream = fs.CreateTextFile(folder + "/" + GetGUID() + ".txt", true);
    stream.WriteLine(wq::Utilities().GetIsoDateTime(platform::Now()));
    stream.Close();
}

// ---------------------------------------------------------------- IUtility and the managers

template <class T>
Service<T> Visit::Lazy(std::shared_ptr<T>& slot, const std::function<std::shared_ptr<T>()>& factory) {
    if (shutDown_) {
        return nullptr;
    }
    if (!slot) {
        slot = factory ? factory() : std::make_shared<T>();
        slot->Configure(this);
    }
    return slot;
}

// The look-ups of the current context may fail and end the request while they run; then they give nothing.
Service<DB> Visit::SiteDB() {
    if (shutDown_ || !current_) {
        return nullptr;
    }
    auto db = Context()->SiteDB();
    return shutDown_ ? nullptr : db;
}

platform::asp::ScriptingContext* Visit::ScriptingContext() {
    return shutDown_ ? nullptr : scriptingContext_.get();
}

Service<Cache> Visit::Cache() {
    return Lazy(cache_);
}
Service<Overrides> Visit::Overrides() {
    return Lazy(overrides_);
}
Service<Databases> Visit::DataBases() {
    return Lazy(databases_);
}
Service<BackgroundService> Visit::BackgroundService() {
    return Lazy(backgroundService_);
}
Service<Installation> Visit::Installation() {
    return Lazy(installation_);
}
Service<Utilities> Visit::Utilities() {
    return Lazy(utilities_);
}
Service<RegularExpressions> Visit::RegularExpressions() {
    return Lazy(regularExpressions_);
}
Service<Features> Visit::Features() {
    return Lazy(features_, featuresFactory_);
}
Service<Sites> Visit::Sites() {
    return Lazy(sites_);
}
Service<Components> Visit::Components() {
    return Lazy(components_, componentsFactory_);
}
Service<Navigation> Visit::Navigation() {
    return Lazy(navigation_);
}
Service<Templates> Visit::Templates() {
    return Lazy(templates_);
}
Service<UserGroups> Visit::UserGroups() {
    return Lazy(userGroups_, userGroupsFactory_);
}
Service<Emails> Visit::Emails() {
    return Lazy(emails_, emailsFactory_);
}
Service<wqEvents> Visit::Events() {
    return Lazy(events_, eventsFactory_);
}
Service<ChargingPlans> Visit::ChargingPlans() {
    return Lazy(chargingPlans_, chargingPlansFactory_);
}
Service<Accounts> Visit::Accounts() {
    return Lazy(accounts_, accountsFactory_);
}
Service<Currencies> Visit::Currencies() {
    return Lazy(currencies_);
}
Service<style> Visit::Style() {
    return Lazy(style_);
}
Service<Settings> Visit::Settings() {
    return Lazy(settings_);
}
Service<Permissions> Visit::Permissions() {
    return Lazy(permissions_, permissionsFactory_);
}
Service<FileManagement> Visit::FileManagement() {
    return Lazy(fileManagement_);
}
Service<DirectURLs> Visit::DirectURLs() {
    return Lazy(directUrls_, directUrlsFactory_);
}
Service<TextCache> Visit::TextCache() {
    return Lazy(textCache_);
}

Service<Users> Visit::Users() {
    return Lazy(users_, usersFactory_);
}

Service<PageHit> Visit::PageHit() {
    if (shutDown_ || !isWebRequest_) {
        return nullptr;
    }
    return Lazy(pageHit_);
}

Service<Site> Visit::Site() {
    if (shutDown_ || !current_) {
        return nullptr;
    }
    auto site = Context()->Site();
    return shutDown_ ? nullptr : site;
}
Service<Feature> Visit::CurrentFeature() {
    if (shutDown_ || !current_) {
        return nullptr;
    }
    auto feature = Context()->Feature();
    return shutDown_ ? nullptr : feature;
}
Service<User> Visit::CurrentUser() {
    if (shutDown_ || !current_) {
        return nullptr;
    }
    auto user = Context()->User();
    return shutDown_ ? nullptr : user;
}
long Visit::FeatureId() const {
    return current_ ? Context()->FeatureId() : 0;
}

void Visit::SetCurrentUser2(long userId, std::string_view userIp) {
    if (!current_) {
        return;
    }
    Context()->SetUser(userId, "");
    if (!userIp.empty()) {
        Context()->UserIp(userIp);
    }
    Context()->DropUser();
}

// ---------------------------------------------------------------- URLs, paths, context switch

std::string Visit::DomainName() const {
    return current_ ? Context()->BaseUrl() : std::string();
}

void Visit::DomainName(std::string_view baseUrl) {
    if (isBackground_ || !current_) {
        return;
    }
    const auto scheme = baseUrl.find("://");
    if (scheme == std::string_view::npos) {
        return;
    }
    std::string host;
    long port = 80;
    SplitHost(baseUrl.substr(scheme + 3), host, port);
    Context()->Protocol(baseUrl.substr(0, scheme));
    Context()->HostName(host);
    Context()->Port(port);
}

std::string Visit::FullCurrentUrl() const {
    return current_ ? Context()->FullUrl() : std::string();
}

std::string Visit::SiteUrl() const {
    const std::string full = FullCurrentUrl();
    const auto sites = full.find("/sites/");
    if (sites == std::string::npos) {
        return DomainName();
    }
    const auto slash = full.find('/', sites + 7);
    return slash == std::string::npos ? full : full.substr(0, slash);
}

std::string Visit::SitePath() const {
    return GetSitePathById(ContextSiteId());
}

std::string Visit::GetSitePathById(long siteId) const {
    return WQPath() + "/wwwroot/sites/" + std::to_string(siteId);
}

std::string Visit::WQPath() const {
    return platform::Paths::WQPath();
}

std::string Visit::GetDefaultDomainPortAndProtocol() {
    return current_ ? Context()->GetDefaultDomain(false) : std::string();
}

std::string Visit::Protocol() const {
    return current_ ? Context()->Protocol() : std::string();
}
void Visit::Protocol(std::string_view protocol) {
    if (current_) {
        Context()->Protocol(protocol);
    }
}
std::string Visit::HostName() const {
    return current_ ? Context()->HostName() : std::string();
}
void Visit::HostName(std::string_view host) {
    if (current_) {
        Context()->HostName(host);
    }
}
long Visit::Port() const {
    return current_ ? Context()->Port() : 80;
}
void Visit::Port(long port) {
    if (current_) {
        Context()->Port(port);
    }
}
long Visit::ContextSiteId() const {
    return current_ ? Context()->SiteId() : 0;
}

bool Visit::SwitchVisitContext(long siteId, long featureId) {
    if (switched_) {
        ReportError("Visit", "SwitchVisitContext", "Double Context Switch Attempted");
        return false;
    }
    if (siteId <= 0 || shutDown_) {
        return false;
    }
    auto context = std::make_shared<VisitContext>();
    context->SetUtility(this);
    context->SetSiteAndFeature(siteId, featureId);
    current_ = context;
    switched_ = true;
    context->GetDefaultDomain(true);
    if (shutDown_) {
        return false; // reading the domain failed and ended the request (the switch is undone)
    }
    context->Url("/" + std::to_string(featureId));
    return true;
}

void Visit::RestoreVisitContext() {
    if (!switched_) {
        return;
    }
    current_->DestroyObjects();
    current_ = saved_;
    switched_ = false;
}

// ---------------------------------------------------------------- error reports and logs

void Visit::ReportError(std::string_view module, std::string_view method, std::string_view message,
                        std::string_view errorSource, std::string_view errorDescription, bool suppressMailing) {
    if (shutDown_ || CachedReadsOnly::Refuse()) {
        return; // a try on cached reads only is dropped: the usual run of the request reports
    }
    ++reportedErrors_;
    // Reporting never reports its own failures: a failing step ends the report there.
    try {
        const platform::Date now = platform::Now();
        std::string text = "---- Error Occurred At: " + platform::CStr(platform::Variant(now)) + " ----" + kCrLf;
        text += "Location:" + std::string(module) + "." + std::string(method) + kCrLf;
        text += "Message:" + MaskConnectionSecrets(message) + kCrLf;
        text += "Source:" + std::string(errorSource) + kCrLf;
        text += "Description:" + MaskConnectionSecrets(errorDescription) + kCrLf;
        text += "Version: " + Version() + kCrLf + kCrLf;
        if (isWebRequest_) {
            text += "SiteId: " + std::to_string(ContextSiteId()) + kCrLf + "Url:" + FullCurrentUrl() + kCrLf + kCrLf;
        }
        WriteLog(DayStamp(now) + "-errorlog.txt", text);
        if (!suppressMailing && Installation()->ReportErrors()) {
            SendErrorMail("***** WENDQUILL ERROR (IPS=" + Installation()->WebIps() + ") *****", text, false);
        }
    } catch (...) {
    }
}

void Visit::ReportErrorAndShutDown(std::string_view module, std::string_view method, std::string_view message,
                                   std::string_view errorSource, std::string_view errorDescription) {
    if (onError_ || shutDown_) {
        return;
    }
    onError_ = true;
    ReportError(module, method, message, errorSource, errorDescription, false);
    ShutDown("error");
}

void Visit::SendErrorMail(std::string_view subject, std::string_view body, bool useAlternateRecipient) {
    if (shutDown_) {
        return;
    }
    auto installation = Installation();
    auto mailer = GetMailer();
    const std::string recipient =
        useAlternateRecipient ? installation->ErrorMailAlternateRecipient() : installation->ErrorMailRecipient();
    const std::string sender = installation->ErrorMailSender();
    mailer->AddRecipient(recipient, "");
    mailer->SetSender(sender, "");
    mailer->Subject(subject);
    mailer->AddBodyText(body);
    const bool sent = mailer->SendWithoutSite();
    mailer->ShutDown();
    if (sent) {
        return;
    }
    // A failure of the server is reported by the mailer. Addresses of the installation that are no valid mail
    // addresses (its defaults are none) would drop every error mail unseen: the report names the settings to set.
    std::string why;
    if (!IsMailAddress(sender)) {
        why = NotAnAddress(sender, "ERRORMAIL_SENDER");
    }
    if (!IsMailAddress(recipient)) {
        why += (why.empty() ? "" : "; ") +
               NotAnAddress(recipient, useAlternateRecipient ? "ERRORMAIL_ALTRECIPIENT" : "ERRORMAIL_RECIPIENT");
    }
    if (!why.empty()) {
        ReportError("Visit", "SendErrorMail", "The error mail was not sent: " + why + ".", "", "", true);
    }
}

bool Visit::IsMailAddress(std::string_view address) {
    MailTarget target;
    return target.Configure(this, address, "");
}

std::string Visit::NotAnAddress(std::string_view address, std::string_view setting) {
    return "\"" + platform::mail::MailComposer::CleanHeaderText(address) +
           "\" is not a valid e-mail address: set the registry value " + std::string(setting);
}

std::string Visit::WebIps() {
    auto installation = Installation();
    return installation ? installation->WebIps() : std::string();
}

void Visit::DebugLog(std::string_view comment) {
    if (CachedReadsOnly::Refuse()) {
        return;
    }
    try {
        const platform::Date now = platform::Now();
        WriteLog(DayStamp(now) + "-debuglog.txt",
                 platform::CStr(platform::Variant(now)) + " " + MaskConnectionSecrets(comment) + kCrLf);
    } catch (...) {
    }
}

void Visit::WriteLog(std::string_view fileName, std::string_view text) {
    const platform::FileSystem fs;
    const std::string folder = WQPath() + "/errors";
    if (!fs.FolderExists(folder)) {
        fs.CreateFolders(folder);
    }
    // One append of the whole text, so reports of concurrent visits never interleave.
    auto stream = fs.OpenTextFile(folder + "/" + std::string(fileName), platform::IOMode::ForAppending, true);
    stream.Write(text);
    stream.Close();
}

// ---------------------------------------------------------------- other services

Service<Mailer> Visit::GetMailer() {
    if (shutDown_) {
        return nullptr;
    }
    auto mailer = mailerFactory_ ? mailerFactory_() : std::make_shared<wq::Mailer>();
    mailer->Configure(this);
    return mailer;
}

// ---------------------------------------------------------------- the schema-update component

std::shared_ptr<IUpdater> Visit::CreateUpdater() {
    auto updater = std::dynamic_pointer_cast<IUpdater>(platform::CreateObject("wqUpdate.Update"));
    if (!updater) {
        throw Error(ErrorNumber::CannotCreateObject, "Visit",
                    "The object registered as wqUpdate.Update is not the update component.");
    }
    updater->Configure(this);
    return updater;
}

bool Visit::CreateCoreDb() {
    auto updater = CreateUpdater();
    const bool created = updater->CreateCoreDb();
    updater->ShutDown();
    return created;
}

bool Visit::DoUpdates() {
    auto updater = CreateUpdater();
    auto installation = Installation();
    if (!installation) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "Visit", "The visit has shut down.");
    }
    const double version = installation->Version();
    const bool result = updater->UpdateServer(version);
    updater->ShutDown();
    updater.reset();
    // The next use reads the new version.
    ShutDownAndRelease(installation_);
    return result;
}

void Visit::VerifyTextCache() {
    // The text cache holds the layout elements' HTML: each row of the site is checked against its element.
    VerifyLayoutHtmlCache(this, ContextSiteId());
}

std::string Visit::Version() const {
    return WQ_VERSION;
}
std::string Visit::MsiVersion() const {
    return WQ_MSI_VERSION;
}
std::string Visit::Encrypt(std::string_view text, long encryptionType) {
    if (encryptionType != kEncryptionType || shutDown_) {
        return {};
    }
    return platform::DataProtection().Protect(IsoDateTime(platform::Now()) + " " + std::string(text));
}

std::shared_ptr<platform::XmlDocument> Visit::GetEncryptedDom(std::string_view text, long encryptionType) {
    const std::string encrypted = Encrypt(text, encryptionType);
    if (encrypted.empty()) {
        return nullptr;
    }
    auto document = platform::XmlDocument::Create();
    auto root = document->createElement("Response");
    document->appendChild(root);
    auto value = document->createElement("Encrypted");
    value->text(encrypted);
    root->appendChild(value);
    return document;
}

std::string Visit::GetGUID() const {
    return platform::Guid::New().Text();
}

// ---------------------------------------------------------------- page log

void Visit::CreatePageLog() {
    if (!isWebRequest_ || shutDown_) {
        return;
    }
    const platform::Date now = platform::Now();
    const std::string table = "pagelog" + platform::Replace(DayStamp(now), "-", "");
    auto db = SiteDB();
    auto databases = DataBases();
    if (!db || !databases) {
        return;
    }
    if (!databases->TableExists("wq_wendquill", table, db.get())) {
        db->ExecuteQuery("CREATE TABLE IF NOT EXISTS wq_wendquill." + table +
                         " (id INT AUTO_INCREMENT, logtime DATETIME DEFAULT '1000-01-01 00:00:00' NOT NULL, "
                         "url VARCHAR(255) DEFAULT '' NOT NULL, PRIMARY KEY(id))");
    }
    std::string url = "http://" + ServerVariable("HTTP_HOST") + ServerVariable("SCRIPT_NAME");
    const std::string query = ServerVariable("QUERY_STRING");
    if (!query.empty()) {
        url += "?" + query;
    }
    url = platform::Left(url, 255);
    db->ExecuteQuery("INSERT INTO wq_wendquill." + table + " (logtime, url) VALUES('" +
                     Common::SqlDateTime(platform::Variant(now)) + "', '" + Common::SqlEscape(platform::Variant(url)) +
                     "')");
    if (shutDown_) {
        return; // the statement failed and ended the request
    }
    pageLogTable_ = table;
    pageLogId_ = db->GetLastInsertId();
}

void Visit::DeletePageLog() {
    if (pageLogId_ == 0 || shutDown_) {
        return;
    }
    // The table the row went into, even when the day has changed since.
    if (auto db = SiteDB()) {
        db->ExecuteQuery("DELETE FROM wq_wendquill." + pageLogTable_ + " WHERE id = " + std::to_string(pageLogId_));
        pageLogId_ = 0;
    }
}

} // namespace wq
