#include "core/request/installation/Installation.h"

#include "core/common/Common.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "core/request/installation/OSVersion.h"
#include "core/request/installation/Registry.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Ascii.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"
#include "platform/crypto/DataProtection.h"
#include "platform/crypto/Digest.h"
#include "platform/os/Environment.h"
#include "platform/os/Guid.h"
#include "platform/regexp/RegExp.h"
#include "platform/registry/Registry.h"
#include "platform/scripting/Paths.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace wq {

namespace {

// The mail-server password is kept encrypted in its column; a stored value that does not decrypt
// (written before encryption, or by hand) is used unchanged.
std::string DecryptStored(const std::string& stored) {
    if (stored.empty() || !platform::DataProtection::IsProtectedText(stored)) {
        return stored;
    }
    try {
        return platform::DataProtection().Unprotect(stored);
    } catch (const Error&) {
        return stored;
    }
}

std::string EncryptForStore(const std::string& clear) {
    return clear.empty() ? clear : platform::DataProtection().Protect(clear);
}

} // namespace

// ---------------------------------------------------------------- helpers of the members

// The site database, held by the caller for the whole member: a statement that fails shuts the
// visit down, which releases the visit's reference. nullptr when opening it failed and ended the
// request (that has been reported); without a visit at all it raises.
std::shared_ptr<DB> Installation::SiteDb(IUtility* utility) {
    auto db = utility ? utility->SiteDB() : nullptr;
    if (!db && !(utility && utility->IsShutDown())) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "Installation", "The visit has no database.");
    }
    return db;
}

// A write whose statement failed (reported, and the request ended) is no success.
void Installation::RaiseNotSaved(std::string_view what) {
    throw Error(ErrorNumber::ObjectVariableNotSet, "Installation",
                "The " + std::string(what) + " could not be saved: its statement failed.");
}

Installation::~Installation() = default;

void Installation::Configure(IUtility* utility) {
    Manager::Configure(utility);
    // The context name tells which kind of visit this is: a question for the visit itself.
    const Visit* visit = utility ? utility->GetVisit() : nullptr;
    if (visit && visit->IsWebRequest()) {
        contextName_ = "wendquillWeb";
    } else if (visit && visit->IsBackground()) {
        contextName_ = "wendquillService";
    } else {
        contextName_ = "wendquillScript";
    }
}

void Installation::Load() {
    if (loaded_) {
        return;
    }
    const auto db = SiteDb(Utility());
    auto rs = db ? db->RunQuery("SELECT * FROM wq_wendquill.installation;") : nullptr;
    loaded_ = true;
    if (!rs || rs->Eof()) {
        return;
    }
    auto& f = rs->Fields();
    auto text = [&](const char* name) { return Common::GetFieldStr(f[name]); };
    version_ = platform::CDbl(f["version"].Value());
    mailServer_ = text("mailserver");
    mailServerPort_ = platform::CLng(f["mailserverport"].Value());
    mailServerUserName_ = text("mailserverusername");
    mailServerPassword_ = DecryptStored(text("mailserverpassword"));
    mailServerEncryption_ = platform::CBool(f["mailserverencryption"].Value());
    reportErrors_ = platform::CBool(f["reporterrors"].Value());
    webIps_ = text("webips");
    webPorts_ = text("webports");
    webmasterUsername_ = text("webmasterusername");
    webmasterPassword_ = text("webmasterpassword");
    savedWebmasterUsername_ = webmasterUsername_;
    savedWebmasterPassword_ = webmasterPassword_;
    rs->Close();
}

void Installation::Save() {
    Load();
    auto databases = Utility()->DataBases();
    if (!databases) {
        RaiseNotSaved("installation row");
    }
    auto builder = databases->GetInsertUpdateQueryBuilder();
    builder->TableName("wq_wendquill.installation");
    builder->AddDoubleUpdateParam("version", version_);
    builder->AddStringUpdateParam("mailserver", mailServer_);
    builder->AddLongUpdateParam("mailserverport", mailServerPort_);
    builder->AddStringUpdateParam("mailserverusername", mailServerUserName_);
    builder->AddStringUpdateParam("mailserverpassword", EncryptForStore(mailServerPassword_));
    builder->AddBoolUpdateParam("mailserverencryption", mailServerEncryption_);
    builder->AddStringUpdateParam("webips", webIps_);
    builder->AddStringUpdateParam("webports", webPorts_);
    builder->AddBoolUpdateParam("reporterrors", reportErrors_);
    builder->AddStringUpdateParam("webmasterusername", webmasterUsername_);
    builder->AddStringUpdateParam("webmasterpassword", webmasterPassword_);
    const auto db = SiteDb(Utility());
    if (!db) {
        RaiseNotSaved("installation row");
    }
    const long count = builder->ExecuteUpdateQuery(*db);
    bool failed = builder->ErrorOccurred();
    if (!failed && count != 1) {
        if (count > 1) {
            failed = db->ExecuteQuery("DELETE FROM wq_wendquill.installation;") < 0;
        }
        if (!failed) {
            builder->ExecuteInsertQuery(*db);
            failed = builder->ErrorOccurred();
        }
    }
    builder->ShutDown();
    if (failed) {
        RaiseNotSaved("installation row");
    }
    if (webmasterUsername_ != savedWebmasterUsername_ || webmasterPassword_ != savedWebmasterPassword_) {
        UpdateSiteWebmasterLogins();
        savedWebmasterUsername_ = webmasterUsername_;
        savedWebmasterPassword_ = webmasterPassword_;
    }
}

// (Update and the webmaster login of the sites, which ask the users and sites managers, are in
// core/users/InstallationWebmaster.cpp)

// ---------------------------------------------------------------- properties

std::string Installation::MailServer() {
    Load();
    return mailServer_;
}
void Installation::MailServer(std::string_view value) {
    Load();
    mailServer_ = value;
}
long Installation::MailServerPort() {
    Load();
    return mailServerPort_;
}
void Installation::MailServerPort(long value) {
    Load();
    mailServerPort_ = value;
}
std::string Installation::MailServerUserName() {
    Load();
    return mailServerUserName_;
}
void Installation::MailServerUserName(std::string_view value) {
    Load();
    mailServerUserName_ = value;
}
void Installation::MailServerPassword(std::string_view value) {
    Load();
    mailServerPassword_ = value;
}
bool Installation::MailServerPasswordExists() {
    Load();
    return !mailServerPassword_.empty();
}
std::string Installation::GetMailServerPassword() {
    Load();
    return mailServerPassword_;
}
bool Installation::ReportErrors() {
    Load();
    return reportErrors_;
}
void Installation::ReportErrors(bool value) {
    Load();
    reportErrors_ = value;
}
bool Installation::MailServerEncryption() {
    Load();
    return mailServerEncryption_;
}
void Installation::MailServerEncryption(bool value) {
    Load();
    mailServerEncryption_ = value;
}

std::string Installation::WebIps() {
    Load();
    return webIps_;
}

void Installation::WebIps(std::string_view value) {
    Load();
    // Each comma-separated item that is a whole dotted address is kept, blanks around it trimmed;
    // anything else ("10.0.0.1234", words) is dropped rather than cut into an address.
    platform::RegExp address;
    address.Pattern("^(?:\\d{1,3}\\.){3}\\d{1,3}$");
    std::string result;
    std::size_t start = 0;
    while (start <= value.size()) {
        auto comma = value.find(',', start);
        if (comma == std::string_view::npos) {
            comma = value.size();
        }
        const std::string item(platform::ascii::Trim(value.substr(start, comma - start), platform::ascii::kBlanks));
        if (address.Test(item)) {
            result += (result.empty() ? "" : ",") + item;
        }
        start = comma + 1;
    }
    webIps_ = result;
}

std::string Installation::WebPorts() {
    Load();
    return webPorts_;
}

void Installation::WebPorts(std::string_view value) {
    Load();
    platform::RegExp ports;
    ports.Pattern("^\\d+(?:,\\d+)*$");
    if (ports.Test(value)) {
        webPorts_ = value;
    }
}

std::string Installation::WebmasterUsername() {
    Load();
    return webmasterUsername_;
}
void Installation::WebmasterUsername(std::string_view value) {
    Load();
    webmasterUsername_ = value;
}
std::string Installation::WebmasterPassword() {
    Load();
    return webmasterPassword_;
}
void Installation::WebmasterPassword(std::string_view password) {
    Load();
    // The same password again keeps its hash (each hash has its own salt): nothing to carry into the sites.
    if (Common::IsLegacyPasswordHash(webmasterPassword_) || !Common::VerifyPassword(password, webmasterPassword_)) {
        webmasterPassword_ = Common::HashPassword(password);
    }
}
void Installation::SetWebmasterPasswordHash(std::string_view hash) {
    Load();
    webmasterPassword_ = hash;
}
double Installation::Version() {
    Load();
    return version_;
}
void Installation::Version(double value) {
    Load();
    version_ = value;
}

double Installation::GetDbVersion() {
    const auto db = SiteDb(Utility());
    auto rs = db ? db->RunQuery("SELECT version FROM wq_wendquill.installation;") : nullptr;
    if (!rs) {
        throw Error(ErrorNumber::NoCurrentRecord, "Installation", "The installation row could not be read.");
    }
    // Reading past the end raises the record-set error, as on an empty table.
    return platform::CDbl(rs->Fields()["version"].Value());
}

// ---------------------------------------------------------------- lock

bool Installation::IsSprellicLocked() {
    const auto db = SiteDb(Utility());
    auto rs = db ? db->RunQuery("SELECT * FROM wq_wendquill.installation WHERE sprelliclock <> '';") : nullptr;
    return rs && !rs->Eof();
}

std::string Installation::LockSprellic() {
    // The crypt hash reads only the first eight characters of its text, so the hash of the date and
    // time would give one code for a whole month and a second caller would find "its" code in the
    // row. A random text makes every code its own, and the UPDATE's matched count tells whether
    // this call took the lock.
    const std::string code = Common::SqlEscape(Common::CryptHash(platform::Guid::New().Compact()));
    const auto db = SiteDb(Utility());
    const long taken = db ? db->ExecuteQuery("UPDATE wq_wendquill.installation SET sprelliclock = '" + code +
                                             "' WHERE sprelliclock = '';")
                          : -1;
    if (taken < 1) {
        return {};
    }
    auto rs = db->RunQuery("SELECT sprelliclock FROM wq_wendquill.installation WHERE sprelliclock = '" + code + "';");
    return rs && !rs->Eof() ? code : std::string();
}

void Installation::UnlockSprellic(std::string_view code) {
    const auto db = SiteDb(Utility());
    if (db) {
        db->ExecuteQuery("UPDATE wq_wendquill.installation SET sprelliclock = '' WHERE sprelliclock = '" +
                         Common::SqlEscape(std::string(code)) + "';");
    }
}

long Installation::GetRootSiteId() {
    const auto db = SiteDb(Utility());
    // A root site still in its transaction (its creation failed half-way) gives way to one made whole after it.
    auto rs = db ? db->RunQuery(
                       "SELECT siteid FROM wq_wendquill.site WHERE parentsiteid = 0 ORDER BY transaction <> 0, siteid;")
                 : nullptr;
    if (!rs || rs->Eof()) {
        return 0;
    }
    return platform::CLng(rs->Fields()["siteid"].Value());
}

// ---------------------------------------------------------------- registry values

namespace {

// The connection settings as a thread read them last. Every visit asks for them, and the settings file changes
// seldom: a thread reads the file again after a second, after a write by this process, and whenever the environment
// (the variables that name the file or stand in for its values) may have changed.
struct KeptRegistrySettings {
    static constexpr auto kLife = std::chrono::seconds(1);

    std::uint64_t environment = 0;
    std::chrono::steady_clock::time_point read;
    std::uint64_t writes = 0;
    bool valid = false;
    std::string connectionString;
    std::string logDsn;

    bool Current(std::chrono::steady_clock::time_point now) const {
        return valid && now - read < kLife && writes == platform::Registry::Writes() &&
               environment == platform::EnvironmentVersion();
    }

    void Refresh(std::chrono::steady_clock::time_point now) {
        valid = false;
        environment = platform::EnvironmentVersion();
        writes = platform::Registry::Writes();
        Registry registry;
        connectionString = registry.GetStringKeyValue(kInstallationKey, "CONN_STR");
        logDsn = registry.GetStringKeyValue(kInstallationKey, "LOG_DSN");
        read = now;
        valid = true;
    }
};

} // namespace

void Installation::LoadRegistrySettings() {
    if (registryLoaded_) {
        return;
    }
    thread_local KeptRegistrySettings kept;
    if (const auto now = std::chrono::steady_clock::now(); !kept.Current(now)) {
        kept.Refresh(now);
    }
    connectionString_ = kept.connectionString;
    logDsn_ = kept.logDsn;
    registryLoaded_ = true;
}

std::string Installation::ConnectionString() {
    LoadRegistrySettings();
    return connectionString_;
}

std::string Installation::LogDsn() {
    LoadRegistrySettings();
    return logDsn_;
}

std::string Installation::RegistryValue(std::string_view name, std::string_view fallback) {
    std::string value = Registry().GetStringKeyValue(kInstallationKey, name);
    return value.empty() ? std::string(fallback) : value;
}

std::string Installation::MailStoreRoot() {
    const std::string value = Registry().GetStringKeyValue(kInstallationKey, "MAIL_STORE_ROOT");
    return value.empty() ? platform::Paths::WQPath() + "/mailstore" : value;
}

std::string Installation::ErrorMailSender() {
    return RegistryValue("ERRORMAIL_SENDER", "wendquill@localhost");
}
std::string Installation::ErrorMailRecipient() {
    return RegistryValue("ERRORMAIL_RECIPIENT", "root@localhost");
}
std::string Installation::ErrorMailAlternateRecipient() {
    return RegistryValue("ERRORMAIL_ALTRECIPIENT", ErrorMailRecipient());
}
std::string Installation::SystemSenderAddress() {
    return RegistryValue("SYSTEM_SENDER", "wendquill@localhost");
}

std::string Installation::MailServerCaFile() {
    return RegistryValue("MAIL_SERVER_CA_FILE", "");
}

std::string Installation::LocalHostName() {
    return RegistryValue("LOCAL_HOSTNAME", "localhost");
}

bool Installation::ShowComponentBEProps() {
    const std::string value = platform::LCase(RegistryValue("SHOW_COMPONENT_BE_PROPS", ""));
    return value == "1" || value == "true";
}
bool Installation::PageDebug() {
    return RegistryValue("PAGE_DEBUG", "") == "1";
}
std::string Installation::AnalyticsScriptUrl() {
    return RegistryValue("ANALYTICS_SCRIPT_URL", "");
}
std::string Installation::AdConversionScriptUrl() {
    return RegistryValue("AD_CONVERSION_SCRIPT_URL", "");
}
std::string Installation::MarketingScriptUrl() {
    return RegistryValue("MARKETING_SCRIPT_URL", "");
}

std::string Installation::QuenlowPurchaseUrl() {
    return std::string(platform::ascii::Trim(RegistryValue("QUENLOW_PURCHASE_URL", ""), platform::ascii::kBlanks));
}
std::string Installation::QuenlowRenewalUrl() {
    return std::string(platform::ascii::Trim(RegistryValue("QUENLOW_RENEWAL_URL", ""), platform::ascii::kBlanks));
}
std::vector<std::string> Installation::QuenlowFailureTo() {
    std::vector<std::string> addresses;
    const std::string list = RegistryValue("QUENLOW_FAILURE_TO", "");
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string_view address =
            platform::ascii::Trim(std::string_view(list).substr(start, comma - start), platform::ascii::kBlanks);
        if (!address.empty()) {
            addresses.emplace_back(address);
        }
        start = comma + 1;
    }
    return addresses;
}
std::string Installation::QuenlowFailureFrom() {
    return std::string(platform::ascii::Trim(RegistryValue("QUENLOW_FAILURE_FROM", ""), platform::ascii::kBlanks));
}

platform::HttpRequest Installation::NewHttpRequest() {
    platform::HttpRequest request;
    request.AllowHosts(RegistryValue("HTTP_CLIENT_ALLOW", ""));
    return request;
}

long Installation::RootBindingPort() {
    constexpr long kDefaultPort = 8080;
    const std::string text(platform::ascii::Trim(RegistryValue("ROOT_BINDING_PORT", ""), platform::ascii::kBlanks));
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) {
        return kDefaultPort;
    }
    const long port = std::stol(text);
    return port >= 1 && port <= 65535 ? port : kDefaultPort;
}

// ---------------------------------------------------------------- digests

// (GetCrypto and Md5Hash, over the digest provider, are in core/feeds/InstallationDigests.cpp)

std::string Installation::Md5HexString(std::string_view text) {
    return platform::Digest::Md5Hex(text);
}

} // namespace wq
