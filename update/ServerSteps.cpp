// The server steps: they bring the master database (or the copy of the master tables that a site
// archive carries, with the prefix "wq_") from an older schema version to the current one, the
// columns and indexes they add as rows of ServerSchemaAdditions. Every step is guarded or
// idempotent, so a rerun after an interrupted upgrade does no harm.

#include "core/request/data/ByteArrSafeRs.h"
#include "core/request/data/DB.h"
#include "core/request/installation/Installation.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "update/Schema.h"
#include "update/Steps.h"
#include "update/Update.h"

#include <string>
#include <vector>

namespace wq::update {

namespace {

using Context = ServerStepContext;

// The master table's name as it stands in the context's database.
std::string T(const Context& c, std::string_view table) {
    return c.prefix + std::string(table);
}

std::string Str(long n) {
    return std::to_string(n);
}

// The first row's value of a whole-number column, 0 when there is no row.
long FirstLong(Schema& s, const std::string& sql, std::string_view column) {
    auto rs = s.Query(sql);
    long value = 0;
    if (rs->State() == platform::adStateOpen) {
        if (!rs->Eof()) {
            value = ToLongOr(rs->Fields()[column].Value(), 0);
        }
        rs->Close();
    }
    return value;
}

// The root site: the first site without a parent, 0 when there is none.
long RootSiteId(Schema& s, const Context& c) {
    return FirstLong(s, "SELECT siteid FROM " + c.Table("site") + " WHERE parentsiteid = 0;", "siteid");
}

// ---------------------------------------------------------------- first run, 1.0 to 1.0264

void CreateScheduleTable(Schema& s, const Context& c) {
    s.Execute("CREATE TABLE IF NOT EXISTS " + c.Table("schedule") +
              "(siteid INT NOT NULL, featureid INT NOT NULL, subfeatureid INT DEFAULT 0 NOT NULL, tasktype INT NOT "
              "NULL, schedule VARCHAR(20) NOT NULL, lastruntime DATETIME DEFAULT '1000-01-01 00:00' NOT NULL, "
              "nextruntime DATETIME DEFAULT '1000-01-01 00:00' NOT NULL, PRIMARY KEY(siteid, featureid, "
              "subfeatureid, tasktype) );");
}

void AssociatePercentageToDouble(Schema& s, const Context& c) {
    s.ConvertFloatColumnToDouble(c.db, T(c, "account"), "associatepercentage");
}

// A site may now hold several schedules of one feature and task type.
void ScheduleWithoutKey(Schema& s, const Context& c) {
    if (s.IndexExists(c.db, T(c, "schedule"), "PRIMARY")) {
        s.Execute("ALTER TABLE " + c.Table("schedule") + " DROP PRIMARY KEY;");
    }
}

void MoneyColumns(Schema& s, const Context& c) {
    for (const char* column :
         {"creditlimit", "suggestedpayment", "currentbalance", "futurebalance", "pendingbalance"}) {
        s.ModifyColumnToMoney(c.db, T(c, "account"), column);
    }
    s.ModifyColumnToMoney(c.db, T(c, "accountinvoice"), "amount");
    s.ModifyColumnToMoney(c.db, T(c, "accountinvoice"), "tax");
    s.ModifyColumnToMoney(c.db, T(c, "accountpayment"), "amount");
    if (c.isSite) {
        return;
    }
    for (const char* column : {"startupcharge", "creditlimit", "monthlyfixedcharge"}) {
        s.ModifyColumnToMoney(c.db, T(c, "chargingplan"), column);
    }
    s.ModifyColumnToMoney(c.db, T(c, "chargingplanusageband"), "unitprice");
}

void ScheduleTextDefault(Schema& s, const Context& c) {
    if (c.isSite && !s.TableExists(c.db, T(c, "schedule"))) {
        return;
    }
    s.Execute("ALTER TABLE " + c.Table("schedule") + " MODIFY COLUMN schedule VARCHAR(50) DEFAULT '' NOT NULL;");
}

// Marks once, when the column is added, every site that is not hard-deleted and has a domain.
void ServerStartedFlag(Schema& s, const Context& c) {
    if (s.ColumnExists(c.db, T(c, "site"), "serverstarted")) {
        return;
    }
    s.AddColumn(c.db, T(c, "site"), "serverstarted", "BOOL DEFAULT 0 NOT NULL");
    std::vector<long> started;
    ForEachRow(s.Query("SELECT DISTINCT s.siteid FROM " + c.Table("site") + " s INNER JOIN " + c.Table("domain") +
                       " d ON s.siteid = d.siteid WHERE s.harddeleted = 0;"),
               [&](platform::Fields& f) { started.push_back(ToLongOr(f["siteid"].Value(), 0)); });
    for (const long siteId : started) {
        s.Execute("UPDATE " + c.Table("site") + " SET serverstarted = -1 WHERE siteid = " + Str(siteId) + ";");
    }
}

void EmailErrorTable(Schema& s, const Context& c) {
    if (c.isSite) {
        return;
    }
    s.Execute("CREATE TABLE IF NOT EXISTS " + c.Table("emailerror") +
              "(errorid INT NOT NULL AUTO_INCREMENT, errortime DATETIME DEFAULT '1000-01-01' NOT NULL, error "
              "VARCHAR(255) DEFAULT '' NOT NULL, subject VARCHAR(255) DEFAULT '' NOT NULL, tolist LONGTEXT DEFAULT '' "
              "NOT NULL, cclist LONGTEXT DEFAULT '' NOT NULL, bcclist LONGTEXT DEFAULT '' NOT NULL, fromlist "
              "VARCHAR(255) DEFAULT '' NOT NULL, PRIMARY KEY (errorid), INDEX errortime_idx(errortime) );");
}

// ---------------------------------------------------------------- second run, 1.0019 to 1.0266 (server only)

void ReloadCatalogue(Schema& s, const Context& c) {
    if (c.isSite) {
        return;
    }
    ReloadComponentCatalogue(s);
}

// Password hashes of the yescrypt form are longer than the 50 characters the old hashes needed.
void WebmasterPasswordHashLength(Schema& s, const Context& c) {
    if (c.isSite) {
        return;
    }
    s.ModifyColumnIfPresent(c.db, c.prefix + "installation", "webmasterpassword", "VARCHAR(255) DEFAULT '' NOT NULL");
}

// A default document whose path begins with a number and a slash names the site's default feature.
void DefaultFeatureFromDocuments(Schema& s, const Context& c) {
    if (c.isSite) {
        return;
    }
    struct Row {
        long siteId;
        long featureId;
    };
    std::vector<Row> rows;
    ForEachRow(s.Query("SELECT dd.siteid, SUBSTRING(dd.document, 1, INSTR(dd.document, '/') - 1) AS defaultfeatureid "
                       "FROM " +
                       c.Table("defaultdocument") + " dd WHERE dd.document REGEXP '^[0-9]+/.*';"),
               [&](platform::Fields& f) {
                   const std::string text = FieldText(f["defaultfeatureid"]);
                   if (!text.empty() && platform::IsNumeric(platform::Variant(text))) {
                       rows.push_back({ToLongOr(f["siteid"].Value(), 0), platform::CLng(platform::Variant(text))});
                   }
               });
    for (const Row& row : rows) {
        s.Execute("UPDATE " + c.Table("site") + " SET defaultfeatureid = " + Str(row.featureId) +
                  " WHERE siteid = " + Str(row.siteId) + ";");
    }
}

void DeletedIndexAndLogIndexes(Schema& s, const Context& c) {
    if (c.isSite) {
        return;
    }
    s.AddIndexIfMissing(c.db, T(c, "site"), "deleted_idx", "deleted");
    std::vector<std::string> logTables;
    ForEachRow(s.Query("SHOW TABLES FROM wq_logs LIKE 'wq_%';"),
               [&](platform::Fields& f) { logTables.push_back(ByteArrSafeRs::FieldText(f[std::size_t{0}])); });
    for (const std::string& table : logTables) {
        s.AddIndexIfMissing("wq_logs", table, "LogTime_idx", "LogTime");
        s.AddIndexIfMissing("wq_logs", table, "target_idx", "target(7)");
    }
}

// Deleted sites that are not yet hard-deleted hang under the root site and stop being templates.
void ReparentDeletedSites(Schema& s, const Context& c) {
    if (c.isSite) {
        return;
    }
    const long root = RootSiteId(s, c);
    if (root > 0) {
        s.Execute("UPDATE " + c.Table("site") + " SET parentsiteid = " + Str(root) +
                  ", parentsiteuserid = 0, template = 0 WHERE deleted = -1 AND harddeleted = 0;");
    }
}

void RootSiteSelfExport(Schema& s, const Context& c) {
    if (c.isSite) {
        return;
    }
    s.Execute("UPDATE " + c.Table("site") + " SET selfexport = -1 WHERE parentsiteid = 0;");
}

// The root site answers to the local host name on the loopback address, in the master database and
// in its own database (with the local visitors' group).
void LocalHostNameOfRootSite(Schema& s, const Context& c) {
    if (c.isSite) {
        return;
    }
    const long root = RootSiteId(s, c);
    if (root <= 0) {
        return;
    }
    const std::string h = EscapeSqlText(Installation().LocalHostName());
    const std::string i = EscapeSqlText("127.0.0.1");
    if (!s.HasRows("SELECT * FROM " + c.Table("domain") + " WHERE domainname = '" + h + "' AND ipaddress = '" + i +
                   "' AND tcpport = 80;")) {
        s.Execute("INSERT INTO " + c.Table("domain") + "(siteid, domainname, ipaddress, tcpport) VALUES(" + Str(root) +
                  ",'" + h + "', '" + i + "', 80);");
    }
    const std::string siteDb = "wq_" + Str(root);
    if (s.HasRows("SELECT domainid FROM " + siteDb + ".domain WHERE domainname = '" + h + "';")) {
        return;
    }
    // The domain row and its group row go in together: a run that fails between them leaves
    // neither, so the rerun adds both.
    Transaction transaction(s);
    s.Execute("INSERT INTO " + siteDb + ".domain(domainname) VALUES('" + h + "');");
    const long domainId = s.Db().GetLastInsertId();
    const long groupId =
        FirstLong(s, "SELECT groupid FROM " + siteDb + ".group_table WHERE displayname = 'local Visitor';", "groupid");
    if (groupId > 0) {
        s.Execute("INSERT INTO " + siteDb + ".domaingroup(groupid, domainid, domaingrouptype) VALUES(" + Str(groupId) +
                  "," + Str(domainId) + ", 0);");
    }
    transaction.Commit();
}

} // namespace

const std::vector<ServerStep>& ServerSteps() {
    static const std::vector<ServerStep> steps = {
        {1.003, CreateScheduleTable},
        {1.0035, AssociatePercentageToDouble},
        {1.004, ScheduleWithoutKey},
        {1.0047, MoneyColumns},
        {1.0056, ScheduleTextDefault},
        {1.0074, ServerStartedFlag},
        {1.0253, EmailErrorTable},

        {1.0019, ReloadCatalogue},
        {1.0025, ReloadCatalogue},
        {1.0026, DefaultFeatureFromDocuments},
        {1.003, DeletedIndexAndLogIndexes},
        {1.0034, ReloadCatalogue},
        {1.0036, ReparentDeletedSites},
        {1.0063, RootSiteSelfExport},
        {1.0065, ReloadCatalogue},
        {1.0079, ReloadCatalogue},
        {1.0081, ReloadCatalogue},
        {1.0088, ReloadCatalogue},
        {1.0091, ReloadCatalogue},
        {1.0092, ReloadCatalogue},
        {1.021, ReloadCatalogue},
        {1.0221, ReloadCatalogue},
        {1.0223, ReloadCatalogue},
        {1.023, ReloadCatalogue},
        {1.0231, ReloadCatalogue},
        {1.0233, ReloadCatalogue},
        {1.0244, ReloadCatalogue},
        {1.0252, LocalHostNameOfRootSite},
        {1.0257, ReloadCatalogue},
        {1.0263, ReloadCatalogue},
        {1.0266, WebmasterPasswordHashLength},
    };
    return steps;
}

const std::vector<SchemaAddition>& ServerSchemaAdditions() {
    constexpr auto kColumn = SchemaAddition::Kind::Column;
    constexpr auto kIndex = SchemaAddition::Kind::Index;
    constexpr auto kMasterOnly = SchemaAddition::When::MasterOnly;
    // clang-format off
    static const std::vector<SchemaAddition> additions = {
        {1.0002, kColumn, "installation", "mailserverusername", "VARCHAR(50) DEFAULT '' NOT NULL", kMasterOnly},
        {1.0002, kColumn, "installation", "mailserverpassword", "VARCHAR(255) DEFAULT '' NOT NULL", kMasterOnly},
        {1.0024, kColumn, "domain", "defaultdomain", "BOOL DEFAULT 0 NOT NULL"},
        {1.0024, kColumn, "domain", "redirecttodefault", "BOOL DEFAULT 0 NOT NULL"},
        {1.0026, kColumn, "site", "defaultfeatureid", "INT DEFAULT 0 NOT NULL"},
        {1.0039, kColumn, "domain", "placeholder", "BOOL DEFAULT 0 NOT NULL"},
        {1.0039, kIndex, "domain", "domainname_idx", "domainname(15)"},
        {1.004, kIndex, "schedule", "siteid_idx", "siteid"},
        {1.004, kIndex, "schedule", "featureid_idx", "featureid"},
        {1.004, kIndex, "schedule", "tasktype_idx", "tasktype"},
        {1.004, kIndex, "schedule", "lastruntime_idx", "lastruntime"},
        {1.004, kColumn, "schedule", "text", "VARCHAR(255)"},
        {1.0041, kColumn, "site", "transaction", "BOOL DEFAULT 0 NOT NULL"},
        {1.0063, kColumn, "site", "demo", "BOOL DEFAULT 0 NOT NULL"},
        {1.0063, kColumn, "site", "selfexport", "BOOL DEFAULT 0 NOT NULL"},
        {1.0076, kColumn, "account", "associatechargepassword", "VARCHAR(20) DEFAULT '' NOT NULL"},
        {1.0076, kColumn, "account", "associatecookielife", "VARCHAR(35) DEFAULT '0-0-30 0:0:0' NOT NULL"},
        {1.022, kColumn, "site", "sitestarted", "BOOL DEFAULT -1 NOT NULL"},
        {1.0223, kColumn, "accountpayment", "cartorderid", "INT DEFAULT 0 NOT NULL"},
        {1.0223, kIndex, "accountpayment", "cartorderid_idx", "cartorderid"},
        {1.0253, kColumn, "installation", "mailserverencryption", "BOOL DEFAULT 0 NOT NULL", kMasterOnly},
        {1.0264, kColumn, "site", "querycachettl", "INT DEFAULT 0 NOT NULL"},
    };
    // clang-format on
    return additions;
}

void RunServerSteps(Schema& schema, const ServerStepContext& context, const StepSelection& selection) {
    InThresholdOrder(
        ServerSteps(), ServerSchemaAdditions(), selection, [&](const ServerStep& step) { step.run(schema, context); },
        [&](const SchemaAddition& addition) {
            AddIfMissing(schema, context.db, context.prefix, addition, !context.isSite);
        });
}

} // namespace wq::update
