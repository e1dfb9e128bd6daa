#pragma once
// The service locator every manager of the core is configured with. `Visit` implements it;
// managers keep a non-owning pointer to it and reach the site database, the request, the shared
// helper objects and their neighbour managers through it, so that a manager never needs the whole
// visit. After the visit has shut down every member hands out an empty Service, which raises error 91 when a
// caller goes on through it (Service.h).

#include "core/request/visit/Service.h"
#include "core/request/visit/ShutdownErrorCode.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq::platform::asp {
class ScriptingContext;
}

namespace wq {

class DB;
class Visit;
class Cache;
class Overrides;
class Databases;
class BackgroundService;
class Installation;
class Sites;
class Features;
class Users;
class UserGroups;
class Components;
class FileManagement;
class Site;
class User;
class Navigation;
class Templates;
class style;
class Settings;
class Permissions;
class DirectURLs;
class wqEvents;
class Accounts;

class IUtility {
public:
    virtual ~IUtility() = default;

    // The current visit context's database object (the site database), made on first use.
    virtual Service<wq::DB> SiteDB() = 0;
    // The visit itself (named GetVisit because `Visit` is the class), for the few objects whose
    // business is the visit as a whole; a manager that wants a neighbour asks for it below.
    virtual Visit* GetVisit() = 0;
    // The request of a web visit; nullptr in background work and after shut-down.
    virtual platform::asp::ScriptingContext* ScriptingContext() = 0;
    virtual Service<wq::Cache> Cache() = 0;
    virtual Service<wq::Overrides> Overrides() = 0;
    virtual Service<wq::Databases> DataBases() = 0;
    virtual Service<wq::BackgroundService> BackgroundService() = 0;

    // The neighbour managers, made on first use as the visit's getters of the same names make them.
    // The default bodies give an empty Service: a double without that manager.
    virtual Service<wq::Installation> Installation() { return nullptr; }
    virtual Service<wq::Sites> Sites() { return nullptr; }
    virtual Service<wq::Features> Features() { return nullptr; }
    virtual Service<wq::Users> Users() { return nullptr; }
    virtual Service<wq::UserGroups> UserGroups() { return nullptr; }
    virtual Service<wq::Components> Components() { return nullptr; }
    virtual Service<wq::FileManagement> FileManagement() { return nullptr; }
    virtual Service<wq::Navigation> Navigation() { return nullptr; }
    virtual Service<wq::Templates> Templates() { return nullptr; }
    virtual Service<wq::style> Style() { return nullptr; }
    virtual Service<wq::Settings> Settings() { return nullptr; }
    virtual Service<wq::Permissions> Permissions() { return nullptr; }
    virtual Service<wq::DirectURLs> DirectURLs() { return nullptr; }
    virtual Service<wq::wqEvents> Events() { return nullptr; }
    virtual Service<wq::Accounts> Accounts() { return nullptr; }
    // The site and the user of the current visit context, as the visit's getters of the same names
    // give them.
    virtual Service<wq::Site> Site() { return nullptr; }
    virtual Service<wq::User> CurrentUser() { return nullptr; }
    // Whether the visit has shut down (a failed statement does that): callers test it after any
    // call that may run SQL. The default body says no.
    virtual bool IsShutDown() const { return false; }
    // Whether the visit serves a web request (the query cache answers only those). The default body says no.
    virtual bool IsWebRequest() const noexcept { return false; }

    // Reporting hooks for the data-access classes, so that they need not know the whole Visit.
    // Visit implements ReportErrorAndShutDown, SetErrorCode and SendErrorMail with its members of the same names (they
    // override these) and WebIps by forwarding to Installation.WebIps. The default bodies do nothing.
    virtual void ReportErrorAndShutDown(std::string_view module, std::string_view method, std::string_view message,
                                        std::string_view source, std::string_view description) {
        (void)module, (void)method, (void)message, (void)source, (void)description;
    }
    virtual void SetErrorCode(ShutdownErrorCodeEnum code) { (void)code; }
    virtual void SendErrorMail(std::string_view subject, std::string_view body, bool useAlternateRecipient) {
        (void)subject, (void)body, (void)useAlternateRecipient;
    }
    // The web server addresses of the installation (Installation.WebIps), for alert subjects.
    virtual std::string WebIps() { return {}; }
    // The site id of the current visit context (Visit implements it with its member of the same name).
    virtual long ContextSiteId() const { return 0; }
};

} // namespace wq
