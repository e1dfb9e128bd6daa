#include "update/Update.h"

#include "core/common/NotBuilt.h"
#include "core/request/data/DB.h"
#include "core/request/data/DBCommand.h"
#include "core/request/data/Databases.h"
#include "core/request/visit/IUtility.h"
#include "core/sites/ISiteFeature.h"
#include "core/sites/Sites.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/ClassFactory.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "update/Schema.h"

namespace wq::update {

namespace {

constexpr std::string_view kSource = "wqUpdate.Update";
constexpr long kSiteBatchSize = 30;
// Below this server version the users of template sites are removed after the site upgrades.
constexpr double kPurgeTemplateUsersBelow = 1.0041;

// The site-data migrations, by threshold in ascending order. They come with the subsystems they
// call; until then a site that still needs one stops the run (its version is not written).
// 1.005 and 1.0053 run the same step.
constexpr double kSiteDataThresholds[] = {
    1.0001, 1.0002, 1.0003, 1.0004, 1.0005, 1.0006, 1.0007, 1.0008, 1.0009, 1.001,  1.0011, 1.0012, 1.0015, 1.0016,
    1.0017, 1.0019, 1.002,  1.0021, 1.0022, 1.0023, 1.0025, 1.0026, 1.0027, 1.0029, 1.003,  1.0031, 1.0032, 1.0037,
    1.0039, 1.0042, 1.0043, 1.0044, 1.0048, 1.0049, 1.005,  1.0051, 1.0053, 1.0054, 1.0055, 1.0057, 1.0058, 1.0061,
    1.0062, 1.0063, 1.0066, 1.0068, 1.0069, 1.0071, 1.0072, 1.0074, 1.0078, 1.008,  1.0081, 1.0082, 1.0086, 1.0087,
    1.0089, 1.009,  1.0091, 1.0094, 1.0096, 1.0098, 1.0099, 1.01,   1.0222, 1.0223, 1.0225, 1.0229, 1.0234, 1.0235,
    1.0236, 1.0237, 1.0238, 1.0239, 1.024,  1.0242, 1.0245, 1.0254, 1.0255, 1.0256, 1.0257, 1.0258, 1.0259, 1.0261,
};

std::shared_ptr<DBCommand> NewCommand(IUtility& utility) {
    auto databases = utility.DataBases();
    auto command = databases ? databases->GetCommand() : nullptr;
    if (!command) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kSource), "No command object is available.");
    }
    return command;
}

DB& SiteDb(IUtility& utility) {
    auto db = utility.SiteDB();
    if (!db) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kSource), "No database object is available.");
    }
    return *db;
}

void ExecuteCommand(IUtility& utility, DBCommand& command) {
    bool failed = false;
    command.ExecuteQuery2(SiteDb(utility), true, &failed);
    if (failed) {
        throw Error(ErrorNumber::InvalidProcedureCall, std::string(kSource), "A version update failed.");
    }
}

// The next sites below the target version, after the last-seen id; hard-deleted sites and sites
// still inside a creation transaction are never upgraded by the server run.
std::shared_ptr<platform::Recordset> GetSitesBelowVersion(IUtility& utility, long lastSiteId, long batchSize,
                                                          double target) {
    auto command = NewCommand(utility);
    command->AddDoubleInputParam(target);
    command->SetQuery("SELECT siteid, version FROM wq_wendquill.site WHERE siteid > " + std::to_string(lastSiteId) +
                      " AND version < ? AND harddeleted = 0 AND transaction = 0 ORDER BY siteid LIMIT " +
                      std::to_string(batchSize) + ";");
    auto rs = command->RunQuery(SiteDb(utility));
    command->ShutDown();
    if (!rs) {
        throw Error(ErrorNumber::InvalidProcedureCall, std::string(kSource), "The sites to upgrade could not be read.");
    }
    return rs;
}

// The data migrations a site below their thresholds needs are not built yet: such a site stops
// the run before any of its steps, so that it is neither half-upgraded nor given a version past a
// step that did not run. With none built, this check is all the site-data part of a run does.
void RequireBuiltSiteDataSteps(long siteId, double version) {
    for (const double threshold : kSiteDataThresholds) {
        if (version < threshold) {
            RaiseNotBuilt("Update", "site data migration below " + platform::DoubleToText(threshold) + " (site " +
                                        std::to_string(siteId) + ")");
        }
    }
}

bool SettingIsTrue(ISiteFeature& feature, std::string_view name) {
    const platform::Variant value = feature.GetSetting(name);
    try {
        return platform::CompareVariants(value, platform::Variant(true)) == 0;
    } catch (const Error&) {
        return false; // an object or array is never True
    }
}

} // namespace

// ---------------------------------------------------------------- the update lock

UpdateLock::UpdateLock(IUtility& utility, long waitSeconds) : utility_(utility), db_(utility.SiteDB()) {
    if (!db_) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kSource), "No database object is available.");
    }
    auto rs = db_->RunQuery("SELECT GET_LOCK('wq_update', " + std::to_string(waitSeconds < 0 ? 0 : waitSeconds) +
                            ") AS got;");
    if (!rs) {
        throw Error(ErrorNumber::InvalidProcedureCall, std::string(kSource), "The update lock could not be taken.");
    }
    const platform::Variant got = rs->Eof() ? platform::Variant::Null() : rs->Fields()["got"].Value();
    rs->Close();
    if (got.IsNull() || platform::CLng(got) != 1) {
        throw Error(kErrorUpdateLocked, std::string(kSource),
                    "Another update run holds the update lock; try again when it has finished.");
    }
}

UpdateLock::~UpdateLock() {
    // After a failure the visit has shut down and closed the connection, which released the lock;
    // a new connection must not be opened just to release nothing.
    if (utility_.SiteDB() != db_) {
        return;
    }
    try {
        auto rs = db_->RunQuery2("SELECT RELEASE_LOCK('wq_update');", 0, false, false);
        if (rs && rs->State() == platform::adStateOpen) {
            rs->Close();
        }
    } catch (...) {
        // Releasing is best effort: the server drops the lock with the connection anyway.
    }
}

// ---------------------------------------------------------------- members of _Update

bool Update::UpdateImportMasterData(long siteId, double version) {
    if (siteId <= 0) {
        return false;
    }
    if (!utility_ || version >= kCurrentVersion) {
        return true;
    }
    UpdateLock lock(*utility_, lockWaitSeconds_);
    return RunServerDispatcher(siteId, version);
}

bool Update::UpdateServer(double serverVersion) {
    if (!utility_ || serverVersion >= kCurrentVersion) {
        return true;
    }
    UpdateLock lock(*utility_, lockWaitSeconds_);
    return RunServerDispatcher(0, serverVersion);
}

bool Update::UpdateSite(long siteId, double version) {
    if (!utility_) {
        return true;
    }
    UpdateLock lock(*utility_, lockWaitSeconds_);
    RequireBuiltSiteDataSteps(siteId, version);
    RunSiteSchemaDispatcher(siteId, version);
    return true;
}

std::string Update::CreateCartFieldSequence(ISiteFeature& feature, std::string_view nameSetting,
                                            std::string_view organizationSetting, std::string_view addressSetting,
                                            std::string_view countrySetting, std::string_view postCodeSetting,
                                            std::string_view emailSetting, std::string_view telephoneSetting) {
    const bool name = SettingIsTrue(feature, nameSetting);
    const bool organization = SettingIsTrue(feature, organizationSetting);
    const bool address = SettingIsTrue(feature, addressSetting);
    const bool country = SettingIsTrue(feature, countrySetting);
    const bool postCode = SettingIsTrue(feature, postCodeSetting);
    const bool email = SettingIsTrue(feature, emailSetting);
    const bool telephone = SettingIsTrue(feature, telephoneSetting);
    std::string sequence;
    if (name) {
        sequence += ",0";
    }
    if (organization || address) {
        sequence += ",1";
    }
    if (address) {
        sequence += ",2,3,4,5";
    }
    sequence += ",6";
    if (postCode) {
        sequence += ",7";
    }
    if (country) {
        sequence += ",8";
    }
    if (email) {
        sequence += ",9";
    }
    if (telephone) {
        sequence += ",10";
    }
    return sequence.substr(1);
}

// ---------------------------------------------------------------- dispatchers

bool Update::RunServerDispatcher(long siteId, double version) {
    // Both callers have checked the locator and the version already.
    ServerStepContext context;
    if (siteId < 1) {
        context.db = "wq_wendquill";
    } else {
        context.db = "wq_" + std::to_string(siteId);
        context.prefix = "wq_";
        context.isSite = true;
    }
    Schema schema(utility_);
    RunServerSteps(schema, context, StepSelection{version});
    if (context.isSite) {
        return true;
    }

    // Every site below the current version, in batches; each site's version is written as soon
    // as its steps have run, the server's only after all sites.
    auto command = NewCommand(*utility_);
    command->AddDoubleInputParam(kCurrentVersion);
    long lastSiteId = 0;
    for (;;) {
        auto rs = GetSitesBelowVersion(*utility_, lastSiteId, kSiteBatchSize, kCurrentVersion);
        long rows = 0;
        if (rs->State() == platform::adStateOpen) {
            while (!rs->Eof()) {
                ++rows;
                lastSiteId = platform::CLng(rs->Fields()["siteid"].Value());
                const double siteVersion = platform::CDbl(rs->Fields()["version"].Value());
                RequireBuiltSiteDataSteps(lastSiteId, siteVersion);
                RunSiteSchemaDispatcher(lastSiteId, siteVersion);
                command->SetQuery(
                    "UPDATE wq_wendquill.site SET version = ? WHERE siteid = " + std::to_string(lastSiteId) + ";");
                ExecuteCommand(*utility_, *command);
                rs->MoveNext();
            }
            rs->Close();
        }
        if (rows < kSiteBatchSize) {
            break;
        }
    }
    command->ShutDown();

    if (version < kPurgeTemplateUsersBelow) {
        PurgeTemplateUsers();
    }

    auto versionCommand = NewCommand(*utility_);
    versionCommand->AddDoubleInputParam(kCurrentVersion);
    versionCommand->SetQuery("UPDATE wq_wendquill.installation SET version = ?;");
    ExecuteCommand(*utility_, *versionCommand);
    versionCommand->ShutDown();
    return true;
}

void Update::RunSiteSchemaDispatcher(long siteId, double version) {
    Schema schema(utility_);
    RunSiteSchemaSteps(schema, siteId, StepSelection{version});
}

void Update::PurgeTemplateUsers() {
    if (templateUserPurge_) {
        templateUserPurge_();
        return;
    }
    auto sites = utility_ ? utility_->Sites() : nullptr;
    if (!sites) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kSource), "No sites manager is available.");
    }
    sites->PurgeTemplateUsers();
}

void RegisterClasses() {
    platform::ClassFactory::Register("wqUpdate.Update", [] { return std::make_shared<Update>(); });
}

} // namespace wq::update
