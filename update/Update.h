#pragma once
// The schema-update component (ProgID "wqUpdate.Update"): creates the master database and brings
// the master database and every site database from the version they record to the current one,
// step by step. It owns no connection: every statement goes through the core's IUtility.SiteDB
// and DataBases.GetCommand. It catches no errors: the first failing statement ends the run and no
// version is written for the site or the server that failed.

#include "platform/automation/Variant.h"

#include <string>
#include <string_view>

namespace wq {
class IUtility;
class ISiteFeature;
} // namespace wq

namespace wq::update {

inline constexpr double kCurrentVersion = 1.0265;

class Update : public platform::Object {
public:
    ~Update() override { ShutDown(); }

    void Configure(IUtility* utility) { utility_ = utility; }
    void ShutDown() { utility_ = nullptr; }
    bool UpdateImportMasterData(long siteId, double version);
    bool UpdateServer(double serverVersion);
    bool UpdateSite(long siteId, double version);
    std::string CreateCartFieldSequence(ISiteFeature& feature, std::string_view nameSetting,
                                        std::string_view organizationSetting, std::string_view addressSetting,
                                        std::string_view countrySetting, std::string_view postCodeSetting,
                                        std::string_view emailSetting, std::string_view telephoneSetting);
    bool CreateCoreDb();

    IUtility* Utility() const noexcept { return utility_; }

private:
    bool RunServerDispatcher(long siteId, double version);
    bool RunSiteSchemaDispatcher(long siteId, double version);
    bool RunSiteDataDispatcher(long siteId, double version);

    IUtility* utility_ = nullptr; // not owned
};

// Registers "wqUpdate.Update" with the class factory.
void RegisterClasses();

} // namespace wq::update
