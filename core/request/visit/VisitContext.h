#pragma once
// The site-bound half of a visit: ids of the current site and feature, the request's protocol,
// host, port and URL, and the objects that depend on the site (its database, site, feature and
// the current user), each made on first use and dropped whenever site or feature change.

#include "core/request/visit/Service.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {

class IUtility;
class DB;
class Site;
class Feature;
class User;

class VisitContext {
public:
    VisitContext() = default;
    VisitContext(const VisitContext&) = delete;
    VisitContext& operator=(const VisitContext&) = delete;
    ~VisitContext();

    void SetUtility(IUtility* utility) { utility_ = utility; }
    // Stores both ids, then drops every cached object.
    void SetSiteAndFeature(long siteId, long featureId);
    // A non-empty name replaces the stored one.
    void SetUser(long userId, std::string_view userName);
    // Shuts down and drops the cached database, site, feature and user, in that order.
    void DestroyObjects();

    long SiteId() const noexcept { return siteId_; }
    long FeatureId() const noexcept { return featureId_; }
    long UserId() const noexcept { return userId_; }
    const std::string& UserName() const noexcept { return userName_; }
    const std::string& UserIp() const noexcept { return userIp_; }
    void UserIp(std::string_view ip) { userIp_ = ip; }

    const std::string& Protocol() const noexcept { return protocol_; }
    void Protocol(std::string_view protocol) { protocol_ = protocol; }
    const std::string& HostName() const noexcept { return host_; }
    void HostName(std::string_view host) { host_ = host; }
    long Port() const noexcept { return port_; }
    void Port(long port) { port_ = port; }
    const std::string& Url() const noexcept { return url_; }
    void Url(std::string_view url) { url_ = url; }

    // protocol://host, with ":port" when the port is not 80; "" when there is no host.
    std::string BaseUrl() const;
    std::string FullUrl() const { return BaseUrl() + url_; }

    // The site's default base URL from the domain table, read once and cached. With
    // setRequestFields the context's protocol, host and port take the domain's values.
    std::string GetDefaultDomain(bool setRequestFields = false);

    // The site database: the installation's connection string with "Database=wq_<id>;", or
    // the master database while no site is bound.
    Service<wq::DB> SiteDB();
    std::shared_ptr<wq::Site> Site();
    std::shared_ptr<wq::Feature> Feature();
    std::shared_ptr<wq::User> User();
    // Drops a loaded user so the next read loads the one now set.
    void DropUser();

private:
    ServicePtr<IUtility> utility_; // not owned
    long siteId_ = 0;
    long featureId_ = 0;
    long userId_ = 0;
    std::string userName_;
    std::string userIp_;
    std::string protocol_ = "http";
    std::string host_;
    long port_ = 80;
    std::string url_;
    std::string defaultDomain_;

    std::shared_ptr<wq::DB> db_;
    std::shared_ptr<wq::Site> site_;
    std::shared_ptr<wq::Feature> feature_;
    std::shared_ptr<wq::User> user_;
};

} // namespace wq
