#pragma once
// What the core calls on the schema-update component. The core does not link the component: it
// creates it by its ProgID ("wqUpdate.Update") through the class factory and talks to it only
// through this interface.

#include <memory>

namespace wq {

class IUtility;

class IUpdater {
public:
    virtual ~IUpdater() = default;
    virtual void Configure(IUtility* utility) = 0;
    virtual void ShutDown() = 0;
    virtual bool CreateCoreDb() = 0;
    virtual bool UpdateServer(double serverVersion) = 0;
    virtual bool UpdateImportMasterData(long siteId, double version) = 0;
    virtual bool UpdateSite(long siteId, double version) = 0;
};

} // namespace wq
