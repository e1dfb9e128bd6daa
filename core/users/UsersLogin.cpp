// The log-in: the check of a typed password with its throttle and the replacement of old hashes,
// remember-me tokens, and the password reset in two steps (a mailed link, then the new password).
#include "core/users/Users.h"

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/events/wqEvent.h"
#include "core/events/wqEvents.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/installation/Installation.h"
#include "core/request/visit/IUtility.h"
#include "core/sites/ISiteFeature.h"
#include "core/sites/Site.h"
#include "core/sites/Sites.h"
#include "core/users/LoginThrottle.h"
#include "core/users/User.h"
#include "core/users/UserTypes.h"
#include "core/users/UsersSql.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/asp/ScriptingContext.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"
#include "platform/crypto/Base64.h"
#include "platform/crypto/Digest.h"
#include "platform/os/SecureRandom.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <array>

namespace wq {

using usersql::Esc;
using usersql::Id;

namespace {

constexpr std::size_t kTokenBytes = 32;
constexpr std::size_t kTokenLength = 43; // base64url of 32 bytes, without padding
constexpr double kLastUsedResolutionDays = 1.0 / 24;

std::string NewToken() {
    std::array<std::uint8_t, kTokenBytes> bytes{};
    platform::SecureRandom::Fill(bytes.data(), bytes.size());
    std::string token = platform::Base64::Encode(bytes);
    OPENSSL_cleanse(bytes.data(), bytes.size());
    token.erase(std::find(token.begin(), token.end(), '='), token.end());
    for (char& c : token) {
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    }
    return token;
}

std::string SqlDate(platform::Date date) {
    return Common::SqlDateTime(platform::Variant(date));
}

// A hash to verify against when no row has the name, so that an unknown name takes as long as a wrong
// password and the answer's timing tells nothing either.
const std::string& StandInHash() {
    static const std::string hash = Common::HashPassword(NewToken());
    return hash;
}

} // namespace

// ---------------------------------------------------------------- passwords

long Users::GetUserId(long siteId, std::string_view userName, std::string_view password, bool crypt) {
    if (!crypt || userName.empty()) {
        return 0; // a stored hash is never taken in place of the password
    }
    return LogInWithPassword(siteId, userName, password, ClientAddress()).userId;
}

std::string Users::ClientAddress() {
    auto* context = Utility() ? Utility()->ScriptingContext() : nullptr;
    return context ? platform::CStr(context->Request().ServerVariables().Item("REMOTE_ADDR")) : std::string();
}

Users::PasswordLogIn Users::LogInWithPassword(long siteId, std::string_view userName, std::string_view password,
                                              std::string_view clientAddress) {
    PasswordLogIn result;
    if (userName.empty()) {
        return result;
    }
    LoginThrottle& throttle = LoginThrottle::Process();
    if (throttle.Refused({}, clientAddress)) {
        result.refused = true;
        return result;
    }
    auto db = Db();
    if (!db) {
        return result;
    }
    // The row is found by name alone; the password and the stored hash never stand in a statement.
    auto rs = db->RunQuery_WithSiteId(siteId, "SELECT userid, password FROM security WHERE username = '" +
                                                  Esc(userName) + "' AND removed = 0 ORDER BY userid;");
    if (!rs || ShutDownNow()) {
        return result;
    }
    // Failures count for the user the name finds, however it was spelt, or for the name as the table compares it.
    const bool anyRow = !rs->Eof();
    const std::string account = anyRow ? LoginThrottle::UserAccount(siteId, FieldLong(rs->Fields()["userid"]))
                                       : LoginThrottle::NameAccount(siteId, FoldedUserName(siteId, userName));
    if (throttle.Refused(account, clientAddress)) {
        result.refused = true;
        return result;
    }
    std::string stored;
    for (; !rs->Eof() && result.userId == 0; rs->MoveNext()) {
        stored = FieldText(rs->Fields()["password"]);
        if (Common::VerifyPassword(password, stored)) {
            result.userId = FieldLong(rs->Fields()["userid"]);
        }
    }
    if (!anyRow) {
        Common::VerifyPassword(password, StandInHash());
    }
    if (result.userId <= 0) {
        result.userId = 0;
        throttle.Failed(account, clientAddress);
        return result;
    }
    throttle.Succeeded(account);
    if (Common::IsLegacyPasswordHash(stored)) {
        UpgradePasswordHash(siteId, result.userId, userName, password, stored);
    }
    return result;
}

std::string Users::FoldedUserName(long siteId, std::string_view userName) {
    // The collation of the user names (utf8mb4_general_ci) ignores letter case, accents and trailing blanks: the
    // server's weight string of the name without them is the same for every spelling it takes as equal.
    auto db = Db();
    auto rs = db ? db->RunQuery_WithSiteId(siteId, "SELECT HEX(WEIGHT_STRING(RTRIM('" + Esc(userName) +
                                                       "') COLLATE utf8mb4_general_ci)) AS folded;")
                 : nullptr;
    if (rs && !rs->Eof()) {
        return FieldText(rs->Fields()["folded"]);
    }
    // Without an answer the name counts as typed, in lower case.
    return platform::LCase(userName);
}

void Users::UpgradePasswordHash(long siteId, long userId, std::string_view userName, std::string_view password,
                                std::string_view stored) {
    const std::string hash = Common::HashPassword(password);
    auto installation = Utility()->Installation();
    // The webmaster's login is the installation's: his new hash goes there and into every site's row.
    if (installation &&
        platform::StrComp(installation->WebmasterUsername(), userName, platform::CompareMode::Text) == 0 &&
        installation->WebmasterPassword() == stored) {
        installation->SetWebmasterPasswordHash(hash);
        installation->Save();
        return;
    }
    if (auto db = Db()) {
        // Only while the row still holds a hash of the old form: a password changed meanwhile stays.
        db->ExecuteQuery_WithSiteId(siteId, "UPDATE security SET password = '" + Esc(hash) + "' WHERE userid = " +
                                                Id(userId) + " AND removed = 0 AND CHAR_LENGTH(password) = 13;");
    }
}

// ---------------------------------------------------------------- remember-me tokens

std::string Users::TokenHash(std::string_view token) {
    if (token.size() != kTokenLength) {
        return {};
    }
    for (const char c : token) {
        const bool allowed =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!allowed) {
            return {};
        }
    }
    return platform::Digest::Sha256Hex(token);
}

std::string Users::IssueLoginToken(long siteId, long userId, platform::Date expires) {
    auto db = Db();
    if (!db || userId <= 0) {
        return {};
    }
    const platform::Date now = platform::Now();
    const platform::Date latest = platform::DateAdd("d", kLoginTokenDays, now);
    const std::string token = NewToken();
    DeleteExpiredLoginTokens(siteId);
    if (ShutDownNow() || db->ExecuteQuery_WithSiteId(
                             siteId, "INSERT INTO logintoken(tokenhash, userid, created, expires, lastused) VALUES('" +
                                         TokenHash(token) + "', " + Id(userId) + ", '" + SqlDate(now) + "', '" +
                                         SqlDate(std::min(expires, latest)) + "', '" + SqlDate(now) + "');") != 1) {
        return {};
    }
    return token;
}

Users::TokenLogIn Users::GetUserByLoginToken(long siteId, std::string_view token) {
    TokenLogIn result;
    const std::string hash = TokenHash(token);
    auto db = Db();
    if (hash.empty() || !db) {
        return result;
    }
    auto rs = db->RunQuery_WithSiteId(siteId,
                                      "SELECT t.userid, t.expires, t.lastused, s.username FROM logintoken t INNER JOIN "
                                      "security s ON s.userid = t.userid AND s.removed = 0 WHERE "
                                      "t.tokenhash = '" +
                                          hash + "';");
    if (!rs || rs->Eof() || ShutDownNow()) {
        return result;
    }
    const platform::Date expires = FieldDate(rs->Fields()["expires"]);
    const platform::Date now = platform::Now();
    if (expires <= now) {
        db->ExecuteQuery_WithSiteId(siteId, "DELETE FROM logintoken WHERE tokenhash = '" + hash + "';");
        return result;
    }
    // The last use is kept to the hour: a write on every page of a remembered visitor would cost more than it tells.
    if (FieldDate(rs->Fields()["lastused"]).value < now.value - kLastUsedResolutionDays) {
        db->ExecuteQuery_WithSiteId(siteId, "UPDATE logintoken SET lastused = '" + SqlDate(now) +
                                                "' WHERE tokenhash = '" + hash + "';");
    }
    if (ShutDownNow()) {
        return result;
    }
    result.userId = FieldLong(rs->Fields()["userid"]);
    result.userName = FieldText(rs->Fields()["username"]);
    result.expires = expires;
    return result;
}

void Users::DeleteLoginTokens(long siteId, long userId) {
    if (auto db = Db()) {
        db->ExecuteQuery_WithSiteId(siteId, "DELETE FROM logintoken WHERE userid = " + Id(userId) + ";");
    }
}

void Users::DeleteExpiredLoginTokens(long siteId) {
    auto db = Db();
    if (!db) {
        return;
    }
    const std::string now = usersql::Now();
    db->ExecuteQuery_WithSiteId(siteId, "DELETE FROM logintoken WHERE expires <= '" + now + "';");
    if (!ShutDownNow()) {
        db->ExecuteQuery_WithSiteId(siteId, "DELETE FROM passwordreset WHERE expires <= '" + now + "';");
    }
}

void Users::DeleteExpiredLoginTokensOfAllSites() {
    auto sites = Utility() ? Utility()->Sites() : nullptr;
    auto databases = Utility() ? Utility()->DataBases() : nullptr;
    auto rs = sites && databases ? sites->GetSiteListRs(false, false) : nullptr;
    for (; rs && !rs->Eof() && !ShutDownNow(); rs->MoveNext()) {
        const long siteId = FieldLong(rs->Fields()["siteid"]);
        const std::string database = "wq_" + Id(siteId);
        // A site row without its database (or one not upgraded yet) is left alone.
        if (databases->DatabaseExists(database) && databases->TableExists(database, "logintoken") &&
            databases->TableExists(database, "passwordreset") && !ShutDownNow()) {
            DeleteExpiredLoginTokens(siteId);
        }
    }
}

// ---------------------------------------------------------------- password reset

std::shared_ptr<wqEvent> Users::ResetPasswordEvent(ISiteFeature& feature) {
    auto events = Utility() ? Utility()->Events() : nullptr;
    auto event = events ? events->GetEventByType(feature.FeatureId(), LoginResetPasswordEventType) : nullptr;
    return ShutDownNow() ? nullptr : event;
}

bool Users::ResetPassword2(std::string_view userName, ISiteFeature& feature) {
    auto site = Utility() ? Utility()->Site() : nullptr;
    if (!site) {
        return false;
    }
    // Without an event nothing could reach the user: refused alike for every name.
    auto event = ResetPasswordEvent(feature);
    if (!event) {
        return false;
    }
    const long siteId = site->SiteId();
    const bool rootSite = site->ParentSiteId() == 0;
    if (userName.empty()) {
        return false; // no name asked for, which tells nothing about any name
    }
    const long userId = GetUserIdByName(siteId, userName);
    if (ShutDownNow()) {
        return false;
    }
    if (userId <= 0) {
        return true; // the same answer as for a known name
    }
    auto user = GetUser(siteId, userId);
    // Only the root site may reset the webmaster's password: his login is the installation's.
    if (user->UserId() <= 0 || (user->IsWebmaster() && !rootSite) || ShutDownNow()) {
        const bool known = user->UserId() > 0;
        user->ShutDown();
        return !known && !ShutDownNow();
    }
    const std::string link = NewResetLink(siteId, userId);
    if (link.empty() || ShutDownNow()) {
        user->ShutDown();
        return false;
    }
    event->SetLoginPasswordChangeVars(user, link);
    event->Fire();
    user->ShutDown();
    return true;
}

std::string Users::NewResetLink(long siteId, long userId) {
    auto db = Db();
    auto site = Utility()->Site();
    if (!db || !site) {
        return {};
    }
    const platform::Date now = platform::Now();
    const std::string token = NewToken();
    DeleteExpiredLoginTokens(siteId);
    // One live token per user: the unique user id replaces an earlier one.
    if (ShutDownNow() || db->ExecuteQuery_WithSiteId(
                             siteId, "REPLACE INTO passwordreset(tokenhash, userid, created, expires) VALUES('" +
                                         TokenHash(token) + "', " + Id(userId) + ", '" + SqlDate(now) + "', '" +
                                         SqlDate(platform::DateAdd("n", kResetTokenMinutes, now)) + "');") <= 0) {
        return {};
    }
    return ResetLinkBase(*site) + "/" + Id(site->LogonFeatureId()) +
           "/logon.wq?action=confirmreset&resettoken=" + token;
}

std::string Users::ResetLinkBase(Site& site) {
    auto* context = Utility()->ScriptingContext();
    if (!context) {
        return {}; // no request to take the scheme from: an address relative to the site
    }
    const auto& variables = context->Request().ServerVariables();
    const std::string requested = platform::CStr(variables.Item("SERVER_NAME"));
    // The host comes from the site's own domains, never from the request alone: a link mailed to a user must
    // not lead to whatever host name the asking request gave.
    std::string host, fallback;
    auto rs = site.GetDomainRs();
    for (; rs && !rs->Eof() && host.empty(); rs->MoveNext()) {
        const std::string domain = FieldText(rs->Fields()["domainname"]);
        if (platform::StrComp(domain, requested, platform::CompareMode::Text) == 0) {
            host = requested;
        } else if (!FieldFlag(rs->Fields()["placeholder"]) &&
                   (fallback.empty() || FieldFlag(rs->Fields()["defaultdomain"]))) {
            fallback = domain;
        }
    }
    const bool secure = platform::CStr(variables.Item("SERVER_PORT_SECURE")) == "1";
    std::string base = secure ? "https://" : "http://";
    if (!host.empty()) {
        const std::string port = platform::CStr(variables.Item("SERVER_PORT"));
        base += host + (port.empty() || port == (secure ? "443" : "80") ? std::string() : ":" + port);
    } else if (!fallback.empty()) {
        base += fallback;
    } else {
        return {};
    }
    // A site reached below /sites/<id>/ keeps that part.
    const std::string prefix = "/sites/" + Id(site.SiteId());
    return platform::CStr(variables.Item("URL")).starts_with(prefix + "/") ? base + prefix : base;
}

bool Users::ConfirmPasswordReset(std::string_view token, ISiteFeature& feature) {
    const std::string hash = TokenHash(token);
    auto site = Utility() ? Utility()->Site() : nullptr;
    auto db = Db();
    if (hash.empty() || !site || !db) {
        return false;
    }
    auto event = ResetPasswordEvent(feature);
    if (!event) {
        return false;
    }
    const long siteId = site->SiteId();
    auto rs = db->RunQuery_WithSiteId(siteId, "SELECT r.userid, r.expires FROM passwordreset r INNER JOIN security s "
                                              "ON s.userid = r.userid AND s.removed = 0 WHERE r.tokenhash = '" +
                                                  hash + "';");
    if (!rs || rs->Eof() || ShutDownNow()) {
        return false;
    }
    const long userId = FieldLong(rs->Fields()["userid"]);
    const bool expired = FieldDate(rs->Fields()["expires"]) <= platform::Now();
    // Deleting the row is what uses the token: of two requests with one link only one deletes it.
    if (db->ExecuteQuery_WithSiteId(siteId, "DELETE FROM passwordreset WHERE tokenhash = '" + hash + "';") != 1 ||
        expired || ShutDownNow()) {
        return false;
    }
    const std::string password = GeneratePassword(feature);
    auto user = GetUser(siteId, userId);
    if (password.empty() || user->UserId() <= 0 || ShutDownNow()) {
        user->ShutDown();
        return false;
    }
    user->Password(password);
    user->ValidationState(UserValidationStatePasswordReset);
    if (user->Update() != 1) {
        user->ShutDown();
        return false;
    }
    DeleteLoginTokens(siteId, userId);
    // The clear password goes to the event only, in memory.
    event->SetLoginPasswordChangeVars(user, password);
    event->Fire();
    user->ShutDown();
    return true;
}

} // namespace wq
