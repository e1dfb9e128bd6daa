/*
 * Drives version upgrades of the server and its sites under one database-wide lock, so that two
 * runs cannot change schemas at the same time. A server run applies the server steps, then brings
 * each outdated site up to date with its schema steps followed by its data steps, and records the
 * server's version last. A single site, or imported master data, takes a shorter path through the
 * same dispatchers. Failures are thrown as errors and end the run; versions already written
 * remain, so a later run continues with the sites still below the current version.
 */
#include "update/Update.h"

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
#include "update/SiteData.h"

namespace wq::update {

namespace {

constexpr std::string_view kSource = "wqUpdate.Update";
// Also the end test of the site loop in RunServerDispatcher: a batch with fewer rows than this is
// the last.
constexpr long kSiteBatchSize = 30;
// Below this server version the users of template sites are removed after the site upgrades.
constexpr double kPurgeTemplateUsersBelow = 1.0041;

// A missing database helper and a helper that yields no command end in the same error, so callers
// can use the result without a test.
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

// Turns the failure flag into an error. Without this, a failed version UPDATE would pass unnoticed
// and the run would go on.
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
    // Paging goes by the last id, not by an offset: upgraded sites drop out of the version
    // condition, so after 30 upgrades an offset of 30 would skip the next 30 sites.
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

// GetSetting stands outside the try block, so an error in reading the setting reaches the caller;
// only a failed comparison counts as false.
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
    // A negative wait becomes 0, which makes GET_LOCK answer at once; MySQL can take a negative
    // timeout as waiting without end.
    auto rs = db_->RunQuery("SELECT GET_LOCK('wq_update', " + std::to_string(waitSeconds < 0 ? 0 : waitSeconds) +
                            ") AS got;");
    if (!rs) {
        throw Error(ErrorNumber::InvalidProcedureCall, std::string(kSource), "The update lock could not be taken.");
    }
    // GET_LOCK gives 1 when the lock is taken, 0 after the wait has run out and NULL on an error.
    // Anything but 1 raises the locked error.
    const platform::Variant got = rs->Eof() ? platform::Variant::Null() : rs->Fields()["got"].Value();
    rs->Close();
    if (got.IsNull() || platform::CLng(got) != 1) {
        throw Error(kErrorUpdateLocked, std::string(kSource),
                    "Another update run holds the update lock; try again when it has finished.");
    }
}

// The lock belongs to the connection that took it, so it is released only through the same
// database object.
UpdateLock::~UpdateLock() {
    // After a failure the visit has shut down and closed the connection, which released the lock;
    // a new connection must not be opened just to release nothing.
    if (utility_.SiteDB() != db_) {
        return;
    }
    // An exception leaving a destructor during another error would end the program, so everything
    // is caught here.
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
    // The id must be positive because RunServerDispatcher takes any id below 1 as a request to
    // upgrade the whole server.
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
    // The lock is held until the function returns, so the check and both dispatchers run under it.
    // Schema steps go first, because data steps work on the tables as the schema leaves them.
    UpdateLock lock(*utility_, lockWaitSeconds_);
    // A site that needs a data step not built yet is not touched at all.
    RequireBuiltSiteDataSteps(siteId, StepSelection{version}, SiteDataSteps());
    RunSiteSchemaDispatcher(siteId, version);
    RunSiteDataDispatcher(siteId, version);
    return true;
}

// Builds a comma-separated list of field numbers from the settings that are true. With name,
// address and email on, the result is "0,1,2,3,4,5,6,9"; with none on it is "6".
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
    // Organization and address share number 1, so it is added once even when both are on.
    if (organization || address) {
        sequence += ",1";
    }
    if (address) {
        sequence += ",2,3,4,5";
    }
    // This number is added without a condition, so the text is never empty and removing the
    // leading comma at the end always works.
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
        // For a single site the server steps run against that site's own database; the function
        // then returns before the site loop and writes no version.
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
    // The version is bound once and the command reused: only the query text, with the site's id,
    // changes in the loop.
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
                // Checked before any step of this site runs, so a site that cannot be completed
                // keeps its schema and version as they were.
                RequireBuiltSiteDataSteps(lastSiteId, StepSelection{siteVersion}, SiteDataSteps());
                RunSiteSchemaDispatcher(lastSiteId, siteVersion);
                RunSiteDataDispatcher(lastSiteId, siteVersion);
                command->SetQuery(
                    "UPDATE wq_wendquill.site SET version = ? WHERE siteid = " + std::to_string(lastSiteId) + ";");
                ExecuteCommand(*utility_, *command);
                rs->MoveNext();
            }
            rs->Close();
        }
        // With exactly 60 sites the batches hold 30, 30 and 0 rows, and the third ends the loop.
        if (rows < kSiteBatchSize) {
            break;
        }
    }
    command->ShutDown();

    // Tests the version the server had when the run began: 1.0040 leads to the purge, 1.0041 does
    // not.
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

// At or above the threshold no data step is left to run, so the call returns without creating a
// Schema.
void Update::RunSiteDataDispatcher(long siteId, double version) {
    if (version >= kLastSiteDataThreshold) {
        return;
    }
    Schema schema(utility_);
    RunSiteDataSteps(schema, siteId, StepSelection{version}, SiteDataSteps());
}

void Update::PurgeTemplateUsers() {
    // A purge function that has been set replaces the sites manager altogether, which is then not
    // needed.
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

// Each creation by this class name gets an Update object of its own, so no state is shared between
// callers.
void RegisterClasses() {
    platform::ClassFactory::Register("wqUpdate.Update", [] { return std::make_shared<Update>(); });
}

} // namespace wq::update
