#pragma once
// The update component's own idempotent schema primitives: each looks at the live schema first
// and changes it only when needed, so a step can run again on a database that already has the
// change. Names go into the SQL as given (they are the steps' own constants). Nothing here catches
// errors but FieldText.

#include "core/request/visit/Service.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Variant.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wq {
class IUtility;
class DB;
} // namespace wq

namespace wq::platform {
class Field;
} // namespace wq::platform

namespace wq::update {

class Schema {
public:
    explicit Schema(IUtility* utility) : utility_(utility) {}

    bool TableExists(std::string_view db, std::string_view table);
    bool ColumnExists(std::string_view db, std::string_view table, std::string_view column);
    bool IndexExists(std::string_view db, std::string_view table, std::string_view index);
    void AddColumn(std::string_view db, std::string_view table, std::string_view column, std::string_view definition);
    void AddColumnIfMissing(std::string_view db, std::string_view table, std::string_view column,
                            std::string_view definition);
    void AddIndex(std::string_view db, std::string_view table, std::string_view index, std::string_view columns);
    void AddIndexIfMissing(std::string_view db, std::string_view table, std::string_view index,
                           std::string_view columns);
    void DropIndexIfPresent(std::string_view db, std::string_view table, std::string_view index);
    void ConvertFloatColumnToDouble(std::string_view db, std::string_view table, std::string_view column);
    void ModifyColumnToMoney(std::string_view db, std::string_view table, std::string_view column);
    // Gives the column the definition when the table has it; a missing column is left missing.
    void ModifyColumnIfPresent(std::string_view db, std::string_view table, std::string_view column,
                               std::string_view definition);

    // Runs a statement on IUtility.SiteDB; a failure raises (the DB has reported it).
    long Execute(std::string_view sql);
    // Runs a query on IUtility.SiteDB; a failure raises.
    std::shared_ptr<platform::Recordset> Query(std::string_view sql);
    // Whether the query gives at least one row; a failure raises.
    bool HasRows(std::string_view sql);
    DB& Db();
    ServicePtr<IUtility> Utility() const noexcept { return utility_; }

private:
    ServicePtr<IUtility> utility_; // not owned
};

// A transaction on the visit's connection, begun through DB::BeginTransaction when made (so that the
// core managers' own DbTransactions join it), rolled back when it ends without
// Commit, so that a failed step leaves no half of its rows. A failed statement has closed the
// connection with the visit, which rolled back already; the DB then refuses every statement until
// this object ends the transaction (on every way out, a START that failed included).
class Transaction {
public:
    explicit Transaction(Schema& schema);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();
    void Commit();

private:
    Schema& schema_;
    std::shared_ptr<DB> db_;
    bool committed_ = false;
};

// Walks a record set row by row, handing each row's fields to `fn`, and closes it afterwards.
template <typename Fn> void ForEachRow(const std::shared_ptr<platform::Recordset>& rs, Fn&& fn) {
    if (rs->State() != platform::adStateOpen) {
        return;
    }
    while (!rs->Eof()) {
        fn(rs->Fields());
        rs->MoveNext();
    }
    rs->Close();
}

// The full text escape (quotes and backslashes doubled, CR LF as \r\n); "" stays "".
std::string EscapeSqlText(std::string_view text);
// The field's value as text; Null or a failing read gives "".
std::string FieldText(const platform::Field& field);
long ToLongOr(const platform::Variant& value, long defaultValue);
std::string HtmlAngleDecode(std::string_view text);
std::string ColumnLetters(long n);
std::array<long, 14> GetStandardComponentIds();

// A column or an index that a version of the schema added; the generic step adds it when it is
// missing and its condition holds. Most steps of the upgrade are nothing more, so they are rows of
// the step tables (ServerSchemaAdditions, SiteSchemaAdditions) instead of functions.
struct SchemaAddition {
    enum class Kind { Column, Index };
    enum class When {
        Always,
        IfTable,   // only when the table (or `ifTable`, when named) exists
        MasterOnly // only in the master database, never in a site's copy of the master tables
    };
    double threshold;
    Kind kind;
    std::string_view table;
    std::string_view name;       // the column or the index
    std::string_view definition; // the column's definition, or the index's columns
    When when = When::Always;
    std::string_view ifTable = {}; // With IfTable: the table that must exist, when not `table` itself.
};

// The generic step: the addition in `db`, whose tables carry the names `prefix` + table; `inMaster`
// tells whether `db` is the master database. A missing table raises unless the condition skips it.
void AddIfMissing(Schema& schema, std::string_view db, std::string_view prefix, const SchemaAddition& addition,
                  bool inMaster);

// The steps a run takes: those whose threshold lies above the database's version and not above
// `upTo`.
struct StepSelection {
    double version;
    double upTo = std::numeric_limits<double>::infinity();

    bool Takes(double threshold) const { return version < threshold && threshold <= upTo; }
    // Only the steps of exactly this threshold.
    static StepSelection At(double threshold) {
        return {std::nextafter(threshold, -std::numeric_limits<double>::infinity()), threshold};
    }
};

// Walks the function steps and the additions of a run in threshold order, calling `runStep` and
// `runAddition` for those the selection takes. The additions join the first ascending run of
// `steps` (a later run starts again from a lower threshold), and at one threshold they come before
// the function, which may rely on the columns they add. Both tables ascend.
template <typename Step, typename StepFn, typename AdditionFn>
void InThresholdOrder(const std::vector<Step>& steps, const std::vector<SchemaAddition>& additions,
                      const StepSelection& selection, StepFn&& runStep, AdditionFn&& runAddition) {
    std::size_t next = 0;
    auto additionsUpTo = [&](double threshold) {
        for (; next < additions.size() && additions[next].threshold <= threshold; ++next) {
            if (selection.Takes(additions[next].threshold)) {
                runAddition(additions[next]);
            }
        }
    };
    double previous = -std::numeric_limits<double>::infinity();
    for (const Step& step : steps) {
        if (step.threshold < previous) {
            additionsUpTo(std::numeric_limits<double>::infinity());
        }
        additionsUpTo(step.threshold);
        if (selection.Takes(step.threshold)) {
            runStep(step);
        }
        previous = step.threshold;
    }
    additionsUpTo(std::numeric_limits<double>::infinity());
}

// The context of a server step: the database to work in, the prefix of the master tables there,
// and whether it is a site's copy of the master data.
struct ServerStepContext {
    std::string db;
    std::string prefix;
    bool isSite = false;
    // db "." prefix table
    std::string Table(std::string_view table) const { return db + "." + prefix + std::string(table); }
};

using ServerStepFn = void (*)(Schema& schema, const ServerStepContext& context);
struct ServerStep {
    double threshold;
    ServerStepFn run;
};
// The server steps that are more than an addition, in the order the dispatcher tries them (two
// ascending runs; a step may appear twice), and the additions of the first run, ascending.
const std::vector<ServerStep>& ServerSteps();
const std::vector<SchemaAddition>& ServerSchemaAdditions();
// The server steps and additions the selection takes, in their order, on the context's database.
void RunServerSteps(Schema& schema, const ServerStepContext& context, const StepSelection& selection);

using SiteStepFn = void (*)(Schema& schema, long siteId);
struct SiteStep {
    double threshold;
    SiteStepFn run;
};
// The site-schema steps of thresholds 1.0001 to 1.0274 that are more than an addition, ascending
// (first and second half), and the additions of the same versions, ascending.
const std::vector<SiteStep>& SiteSchemaStepsFirstHalf();
const std::vector<SiteStep>& SiteSchemaStepsSecondHalf();
const std::vector<SchemaAddition>& SiteSchemaAdditions();
// The site-schema steps and additions the selection takes, in their order, on the site's database.
void RunSiteSchemaSteps(Schema& schema, long siteId, const StepSelection& selection);

} // namespace wq::update
