#pragma once
// The schema-update component (ProgID "wqUpdate.Update"): creates the master database and brings
// the master database and every site database from the version they record to the current one,
// step by step. It owns no connection: every statement goes through the core's IUtility.SiteDB
// and DataBases.GetCommand. It catches no errors: the first failing statement ends the run and no
// version is written for the site or the server that failed. Each run holds the server-wide named
// lock "wq_update", so that two runs never interleave.

#include "core/request/visit/IUpdater.h"
#include "core/request/visit/Service.h"
#include "platform/automation/Variant.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wq {
class IUtility;
class ISiteFeature;
class DB;
} // namespace wq

namespace wq::update {

inline constexpr double kCurrentVersion = 1.0281;
// How long a run waits for another run to release the update lock before it gives up.
inline constexpr long kDefaultLockWaitSeconds = 60;
// Raised when another run holds the update lock for longer than the wait.
inline constexpr long kErrorUpdateLocked = 5;

class Schema;

class Update : public platform::Object, public IUpdater {
public:
    ~Update() override { ShutDown(); }

    void Configure(IUtility* utility) override { utility_ = utility; }
    void ShutDown() override { utility_ = nullptr; }
    bool UpdateImportMasterData(long siteId, double version) override;
    bool UpdateServer(double serverVersion) override;
    bool UpdateSite(long siteId, double version) override;
    std::string CreateCartFieldSequence(ISiteFeature& feature, std::string_view nameSetting,
                                        std::string_view organizationSetting, std::string_view addressSetting,
                                        std::string_view countrySetting, std::string_view postCodeSetting,
                                        std::string_view emailSetting, std::string_view telephoneSetting);
    bool CreateCoreDb() override;

    ServicePtr<IUtility> Utility() const noexcept { return utility_; }

    // A seed-file column: its name and its type word ("INT", "VARCHAR" or "BOOL").
    using SeedField = std::pair<std::string, std::string>;
    // Replaces the rows of wq_wendquill.<table> with those of the seed file <table>Data.txt; a
    // missing file leaves the table as it is. The file is read and checked whole first; then the
    // delete and the insert run in one transaction.
    void LoadSeedData(std::string_view table, const std::vector<SeedField>& fields);
    void ReloadComponentCatalogue();

    // The folder of the seed files: "resources" beside the component's library file, unless set.
    std::string SeedFolder() const;
    void SeedFolder(std::string folder) { seedFolder_ = std::move(folder); }
    // The bounded wait for the update lock (kDefaultLockWaitSeconds unless set).
    void LockWaitSeconds(long seconds) { lockWaitSeconds_ = seconds; }
    // How the server run removes the users of template sites: Sites.PurgeTemplateUsers of the
    // visit unless replaced (tests replace it).
    void SetTemplateUserPurge(std::function<void()> purge) { templateUserPurge_ = std::move(purge); }

private:
    bool RunServerDispatcher(long siteId, double version);
    void RunSiteSchemaDispatcher(long siteId, double version);
    // The site-data migrations the site's version is below, each once (see update/SiteData.h).
    void RunSiteDataDispatcher(long siteId, double version);
    void PurgeTemplateUsers();

    ServicePtr<IUtility> utility_; // not owned
    std::string seedFolder_;
    long lockWaitSeconds_ = kDefaultLockWaitSeconds;
    std::function<void()> templateUserPurge_;
};

// Holds the server-wide update lock on the visit's database connection for its lifetime.
// Acquiring waits at most `waitSeconds`, then raises kErrorUpdateLocked. The lock is released when
// the guard ends, on every path; when the run failed and the visit has shut its connection down,
// the server has released it with the connection already.
class UpdateLock {
public:
    UpdateLock(IUtility& utility, long waitSeconds);
    UpdateLock(const UpdateLock&) = delete;
    UpdateLock& operator=(const UpdateLock&) = delete;
    ~UpdateLock();

private:
    IUtility& utility_;
    std::shared_ptr<DB> db_;
};

// The catalogue reload for the server steps: ReloadComponentCatalogue of a component configured
// with the schema's service locator, from the seed files beside the library.
void ReloadComponentCatalogue(Schema& schema);

// Registers "wqUpdate.Update" with the class factory.
void RegisterClasses();

} // namespace wq::update
