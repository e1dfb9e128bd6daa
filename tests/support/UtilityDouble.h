#pragma once
// A service locator for tests of classes that run SQL without a visit: it hands out one DB and
// one Databases and nothing else. Tests derive from it to record the reports.

#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/visit/IUtility.h"

#include <memory>

namespace wq::test {

class UtilityDouble : public IUtility {
public:
    std::shared_ptr<wq::DB> db;

    Service<wq::DB> SiteDB() override { return db; }
    Visit* GetVisit() override { return nullptr; } // no visit behind the double
    platform::asp::ScriptingContext* ScriptingContext() override { return nullptr; }
    Service<wq::Cache> Cache() override { return nullptr; }
    Service<wq::Overrides> Overrides() override { return nullptr; }
    Service<wq::Databases> DataBases() override {
        if (!databases_) {
            databases_ = std::make_shared<wq::Databases>();
            databases_->Configure(this);
        }
        return databases_;
    }
    Service<wq::BackgroundService> BackgroundService() override { return nullptr; }

private:
    std::shared_ptr<wq::Databases> databases_;
};

} // namespace wq::test
