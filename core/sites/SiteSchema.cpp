#include "core/sites/SiteSchema.h"

#include "core/common/ColumnLimits.h"
#include "platform/automation/Error.h"

#include <array>

namespace wq {

namespace {

// One statement of a new site database after its CREATE DATABASE.
struct Step {
    std::string_view table; // empty: the row of site flags
    bool ifNotExists;
    bool qualified;
};

constexpr std::array<Step, 71> kSteps{{
    {"attribute", false, false},             // 2
    {"cache", false, false},                 // 3
    {"cacheattribute", false, false},        // 4
    {"cachegrantpermission", false, false},  // 5
    {"cachesetting", false, false},          // 6
    {"componentbank", false, false},         // 7
    {"controlgroup", false, false},          // 8
    {"css", false, false},                   // 9
    {"cssdependancy", false, false},         // 10
    {"directurl", false, false},             // 11
    {"domain", false, false},                // 12
    {"domaingroup", false, false},           // 13
    {"email", false, false},                 // 14
    {"emailevent", false, false},            // 15
    {"event", false, false},                 // 16
    {"eventpart", false, false},             // 17
    {"eventpartproperty", false, true},      // 18
    {"eventpartpropertyvalue", false, true}, // 19
    {"eventdelay", false, true},             // 20
    {"eventwakeup", false, true},            // 21
    {"feature", false, false},               // 22
    {"featurecache", false, false},          // 23
    {"featuretemplate", false, false},       // 24
    {"grantpermission", false, false},       // 25
    {"group_table", false, false},           // 26
    {"groupaccesscode", false, false},       // 27
    {"accesscodeaccount", false, false},     // 28
    {"image", false, false},                 // 29
    {"joingroup_table", false, false},       // 30
    {"layoutelement", false, false},         // 31
    {"elementpermission", false, false},     // 32
    {"layoutzone", false, false},            // 33
    {"layoutzonenavlevel", true, true},      // 34
    {"navigation", false, false},            // 35
    {"override", false, false},              // 36
    {"performanceblock", true, true},        // 37
    {"featureperformanceday", true, true},   // 38
    {"userperformanceday", true, true},      // 39
    {"permission", false, false},            // 40
    {"removedfeature", false, false},        // 41
    {"security", false, false},              // 42
    {"featuresetting", false, true},         // 43
    {"featurenamevalue", false, true},       // 44
    {"setting", false, false},               // 45
    {"settingcountry", false, false},        // 46
    {"siteflags", false, false},             // 47
    {"", false, false},                      // 48: the one row of site flags
    {"tag", false, false},                   // 49
    {"tagdependancy", false, false},         // 50
    {"tempassign", false, false},            // 51
    {"template", false, false},              // 52
    {"text", false, false},                  // 53
    {"uniquenumber", false, false},          // 54
    {"usergroup", false, false},             // 55
    {"userlock", false, false},              // 56
    {"featureinterest", false, false},       // 57
    {"contentupdate", false, false},         // 58
    {"updatenotification", false, false},    // 59
    {"referal", false, false},               // 60
    {"groupguestipaddress", false, false},   // 61
    {"textcache", false, true},              // 62
    {"searchlog", true, true},               // 63
    {"taskstatus", true, true},              // 64
    {"plaintext", true, true},               // 65
    {"accountproportion", true, true},       // 66
    {"textembed", true, true},               // 67
    {"textembedproperty", true, true},       // 68
    {"regularexpression", true, true},       // 69
    {"htmlcache", true, true},               // 70
    {"logintoken", true, true},              // 71
    {"passwordreset", true, true},           // 72
}};

} // namespace

std::string_view SiteSchema::Columns(std::string_view table) {
    for (auto group : {FeatureTables(), UserTables(), ContentTables()}) {
        for (const auto& definition : group) {
            if (definition.name == table) {
                return definition.columns;
            }
        }
    }
    throw Error(ErrorNumber::InvalidProcedureCall, "SiteSchema", "No site table named " + std::string(table));
}

long SiteSchema::TextColumnLimit(std::string_view table, std::string_view column) {
    const std::string_view definition = ColumnDefinition(Columns(table), column);
    if (definition.empty()) {
        throw Error(ErrorNumber::InvalidProcedureCall, "SiteSchema",
                    "The site table " + std::string(table) + " has no column " + std::string(column));
    }
    return wq::TextColumnLimit(definition);
}

void SiteSchema::CheckFits(std::string_view source, std::string_view table,
                           std::initializer_list<TypedValue> values) {
    for (const TypedValue& value : values) {
        CheckFitsColumn(source, value.text, TextColumnLimit(table, value.column), value.prompt, value.column);
    }
}

std::vector<SiteSchema::Statement> SiteSchema::CreationStatements(long siteId) {
    const std::string database = "wq_" + std::to_string(siteId);
    std::vector<Statement> statements;
    statements.reserve(kSteps.size());
    for (const auto& step : kSteps) {
        if (step.table.empty()) {
            statements.push_back({"INSERT INTO siteflags() VALUES();", false});
            continue;
        }
        std::string sql = step.ifNotExists ? "CREATE TABLE IF NOT EXISTS " : "CREATE TABLE ";
        if (step.qualified) {
            sql += database + ".";
        }
        sql += step.table;
        sql += "(";
        sql += Columns(step.table);
        sql += ");";
        statements.push_back({std::move(sql), step.qualified});
    }
    return statements;
}

} // namespace wq
