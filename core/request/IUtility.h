#pragma once
// The service locator every manager of the core is configured with. `Visit` implements it;
// managers keep a non-owning pointer to it and reach the site database, the visit, the
// request and the shared helper objects through it. After the visit has shut down every
// member returns nullptr.

#include <memory>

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

class IUtility {
public:
    virtual ~IUtility() = default;

    // The current visit context's database object (the site database), made on first use.
    virtual std::shared_ptr<wq::DB> SiteDB() = 0;
    // The visit itself (named GetVisit because `Visit` is the class).
    virtual Visit* GetVisit() = 0;
    // The request of a web visit; nullptr in background work and after shut-down.
    virtual platform::asp::ScriptingContext* ScriptingContext() = 0;
    virtual std::shared_ptr<wq::Cache> Cache() = 0;
    virtual std::shared_ptr<wq::Overrides> Overrides() = 0;
    virtual std::shared_ptr<wq::Databases> DataBases() = 0;
    virtual std::shared_ptr<wq::BackgroundService> BackgroundService() = 0;
};

} // namespace wq
