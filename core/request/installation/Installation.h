#pragma once
// The settings of the whole installation: the single row of wq_wendquill.installation, the two
// connection settings of the registry, the root site, and an installation-wide lock. The row and
// the registry values are each read once per object (the two connection settings from what the
// thread read within the last second, unless this process wrote the settings file since or the
// variables that stand in for it changed); lets change memory only until Update.

#include "core/common/Manager.h"
#include "platform/net/HttpRequest.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wq {

class Crypto;
class DB;
class IUtility;

class Installation : public Manager {
public:
    ~Installation() override;

    std::string MailServer();
    void MailServer(std::string_view value);
    long MailServerPort();
    void MailServerPort(long value);
    std::string MailServerUserName();
    void MailServerUserName(std::string_view value);
    // Stored encrypted with the platform's data protection; never handed out but to the mail sender.
    void MailServerPassword(std::string_view value);
    bool MailServerPasswordExists();
    bool ReportErrors();
    void ReportErrors(bool value);
    std::string WebIps();
    void WebIps(std::string_view value);
    std::string WebPorts();
    void WebPorts(std::string_view value);
    std::string WebmasterUsername();
    void WebmasterUsername(std::string_view value);
    // The crypt hash; the let hashes the given password.
    std::string WebmasterPassword();
    void WebmasterPassword(std::string_view password);
    bool IsSprellicLocked();
    std::string LockSprellic();
    void UnlockSprellic(std::string_view code);
    // 1 when the new webmaster name is taken by a live user of any site (nothing saved), else 0.
    long Update();
    long GetRootSiteId();
    bool MailServerEncryption();
    void MailServerEncryption(bool value);

    // ---- used inside the core
    void Configure(IUtility* utility) override;
    void Load();
    void Save();
    void LoadRegistrySettings();
    std::string ConnectionString();
    std::string LogDsn();
    double Version();
    void Version(double value);
    double GetDbVersion();
    std::string GetMailServerPassword();
    void SetWebmasterPasswordHash(std::string_view hash);
    void UpdateSiteWebmasterLogins();
    // A new digest object, configured (Config) for the installation.
    std::shared_ptr<Crypto> GetCrypto();
    // Makes GetCrypto's objects with `factory` from now on (a provider that does not open, in tests); an
    // empty factory puts the usual objects back.
    void SetCryptoFactory(std::function<std::shared_ptr<Crypto>()> factory) { cryptoFactory_ = std::move(factory); }
    std::string Md5Hash(std::string_view text, bool asBase64);
    std::string Md5HexString(std::string_view text);
    const std::string& ContextName() const noexcept { return contextName_; }

    // Addresses of the error mails and of the system's own mails: registry values of the
    // installation key ("ERRORMAIL_SENDER", "ERRORMAIL_RECIPIENT", "ERRORMAIL_ALTRECIPIENT",
    // "SYSTEM_SENDER"), with a local default when a value is missing.
    std::string ErrorMailSender();
    std::string ErrorMailRecipient();
    std::string ErrorMailAlternateRecipient();
    std::string SystemSenderAddress();
    // The certificate file of a private mail relay's CA (registry value "MAIL_SERVER_CA_FILE"); empty: the system's
    // certificate store.
    std::string MailServerCaFile();

    // The root site's own binding, on the loopback address "127.0.0.1": the host name (registry value
    // "LOCAL_HOSTNAME", "localhost" when it is not set) and the port (ROOT_BINDING_PORT, 8080 when it is not set or
    // is not a port number from 1 to 65535).
    std::string LocalHostName();
    long RootBindingPort();

    // The folder under which stored e-mail messages wait to be loaded into records, one subfolder per site id
    // (registry value "MAIL_STORE_ROOT" of the installation key; "<installation root>/mailstore" when not set).
    static std::string MailStoreRoot();

    // Settings of the pages, registry values of the installation key: the editors' component data links
    // (SHOW_COMPONENT_BE_PROPS "1" or "true"; off by default), the pages' debug output (PAGE_DEBUG "1"), and the
    // hosts of the analytics, advertising-conversion and search-marketing scripts (ANALYTICS_SCRIPT_URL,
    // AD_CONVERSION_SCRIPT_URL, MARKETING_SCRIPT_URL; empty by default, and an empty one leaves its script out).
    bool ShowComponentBEProps();
    bool PageDebug();
    std::string AnalyticsScriptUrl();
    std::string AdConversionScriptUrl();
    std::string MarketingScriptUrl();

    // The mail-server maker's interfaces for the shop's licence deliveries, registry values of the installation key
    // (empty by default; an empty endpoint is a send error): the purchase and renewal endpoints
    // (QUENLOW_PURCHASE_URL, QUENLOW_RENEWAL_URL, each the whole URL with its path, without a query), the
    // recipients of the failure notices (QUENLOW_FAILURE_TO, a comma-separated list of addresses, blanks around
    // them ignored) and their sender address (QUENLOW_FAILURE_FROM).
    std::string QuenlowPurchaseUrl();
    std::string QuenlowRenewalUrl();
    std::vector<std::string> QuenlowFailureTo();
    std::string QuenlowFailureFrom();

    // A request for the platform's HTTP client with the installation's limits, allowed to reach the
    // loopback, private and link-local addresses of the hosts the registry value "HTTP_CLIENT_ALLOW" lists
    // (comma-separated host names or literal addresses, no ports; empty by default, so none). Core code
    // makes every outside request through one of these.
    platform::HttpRequest NewHttpRequest();

private:
    std::string RegistryValue(std::string_view name, std::string_view fallback);
    static std::shared_ptr<DB> SiteDb(IUtility* utility);
    [[noreturn]] static void RaiseNotSaved(std::string_view what);

    std::string contextName_;
    bool loaded_ = false;
    bool registryLoaded_ = false;
    double version_ = 0;
    std::string mailServer_;
    long mailServerPort_ = 0;
    std::string mailServerUserName_;
    std::string mailServerPassword_; // clear text in memory; encrypted in the row
    bool mailServerEncryption_ = false;
    bool reportErrors_ = false;
    std::string webIps_;
    std::string webPorts_;
    std::string webmasterUsername_;
    std::string webmasterPassword_;
    std::string savedWebmasterUsername_;
    std::string savedWebmasterPassword_;
    std::string connectionString_;
    std::string logDsn_;
    std::function<std::shared_ptr<Crypto>()> cryptoFactory_;
};

} // namespace wq
