/*
 * Holds the ids, user and address of a visit and creates the objects that depend on them on first
 * use. SiteDB, Site, Feature and User each return a cached pointer, filling it through utility_
 * when it is empty. A change of site or feature shuts the cached objects down, and the next call
 * builds them again from the new ids. GetDefaultDomain reads through SiteDB and can also overwrite
 * the host, protocol and port that BaseUrl works from.
 */
#include "core/request/visit/VisitContext.h"

#include "core/common/Manager.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/installation/Installation.h"
#include "core/request/visit/IUtility.h"
#include "core/sites/Site.h"
#include "core/sites/Sites.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

namespace wq {

namespace {

// "protocol://host", with ":port" for any port but 80.
std::string UrlOf(const std::string& protocol, const std::string& host, long port) {
    std::string url = protocol + "://" + host;
    if (port != 80) {
        url += ":" + std::to_string(port);
    }
    return url;
}

} // namespace

// An exception leaving a destructor would end the program, so whatever a shut-down throws is
// swallowed here.
VisitContext::~VisitContext() {
    try {
        DestroyObjects();
    } catch (...) {
    }
}

void VisitContext::SetSiteAndFeature(long siteId, long featureId) {
    siteId_ = siteId;
    featureId_ = featureId;
    defaultDomain_.clear(); // the cached default domain was the previous site's
    // The cached objects were made for the old ids; db_, for one, is bound to the old site's
    // database.
    DestroyObjects();
}

void VisitContext::SetUser(long userId, std::string_view userName) {
    userId_ = userId;
    // An empty name keeps the earlier one, though the id has already been replaced.
    if (!userName.empty()) {
        userName_ = userName;
    }
}

void VisitContext::DestroyObjects() {
    ShutDownAndRelease(db_);
    ShutDownAndRelease(site_);
    ShutDownAndRelease(feature_);
    DropUser();
}

void VisitContext::DropUser() {
    ShutDownAndRelease(user_);
}

std::string VisitContext::BaseUrl() const {
    if (host_.empty()) {
        return {};
    }
    return UrlOf(protocol_, host_, port_);
}

std::string VisitContext::GetDefaultDomain(bool setRequestFields) {
    // The request fields are filled from the row itself, so setRequestFields runs the query even
    // when the text is cached. With no row found, the cached text and the request fields stay as
    // they are.
    if (siteId_ > 0 && (defaultDomain_.empty() || setRequestFields)) {
        auto db = SiteDB();
        auto rs = db ? db->RunQuery("SELECT domainname, tcpport FROM wq_wendquill.domain WHERE siteid = " +
                                    std::to_string(siteId_) + " ORDER BY defaultdomain ASC, domainname ASC LIMIT 1;")
                     : nullptr;
        if (rs && !rs->Eof()) {
            const long port = platform::CLng(rs->Fields()["tcpport"].Value());
            const std::string protocol = port == 443 ? "https" : "http";
            const std::string host = platform::CStr(rs->Fields()["domainname"].Value());
            defaultDomain_ = UrlOf(protocol, host, port);
            if (setRequestFields) {
                host_ = host;
                protocol_ = protocol;
                port_ = port;
            }
        }
    }
    return defaultDomain_;
}

Service<DB> VisitContext::SiteDB() {
    if (!db_ && utility_) {
        auto installation = utility_->Installation();
        if (!installation) {
            return nullptr;
        }
        std::string connection = installation->ConnectionString();
        // The entry is appended as is, so the installation's string must already end with a
        // separator; site 7 adds "Database=wq_7;".
        if (siteId_ > 0) {
            connection += "Database=wq_" + std::to_string(siteId_) + ";";
        } else {
            // No site is bound (a background visit, the root-site look-up, the installation
            // set-up): the master database once it exists, the bare server before that.
            DB probe;
            // db_ stays empty while the probe runs, so a later call starts over if this one gives
            // up.
            probe.Configure(utility_, connection);
            if (probe.ExecuteQuery2("SHOW DATABASES LIKE 'wq_wendquill';", false) > 0) {
                connection += "Database=wq_wendquill;";
            }
            probe.ShutDown();
            if (utility_->IsShutDown()) {
                return nullptr; // the server could not be reached: reported, and the request is over
            }
        }
        db_ = std::make_shared<DB>();
        db_->Configure(utility_, connection);
    }
    return db_;
}

std::shared_ptr<Site> VisitContext::Site() {
    if (!site_ && utility_) {
        if (auto sites = utility_->Sites()) {
            site_ = sites->GetSite(siteId_);
        }
    }
    return site_;
}

std::shared_ptr<Feature> VisitContext::Feature() {
    if (!feature_ && utility_) {
        if (auto features = utility_->Features()) {
            feature_ = features->GetFeature(featureId_);
        }
    }
    return feature_;
}

std::shared_ptr<User> VisitContext::User() {
    if (!user_ && utility_) {
        if (auto users = utility_->Users()) {
            // The result is kept until DropUser runs, which DestroyObjects also calls.
            user_ = users->GetUser(siteId_, userId_, host_, userIp_);
        }
    }
    return user_;
}

} // namespace wq
