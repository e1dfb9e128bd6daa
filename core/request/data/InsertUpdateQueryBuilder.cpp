/*
 * Builds one UPDATE or INSERT statement from columns added one at a time and runs it through a
 * DBCommand. Configure comes first, since it fetches the command that takes the parameters. An
 * added column goes into the text lists before its value goes to the command, so parameters follow
 * the order of their places in the text; a null is text alone. One row of columns can end as
 * either statement, while NextInsertRow commits the builder to an INSERT.
 */
#include "core/request/data/InsertUpdateQueryBuilder.h"

#include "core/common/Manager.h"
#include "core/request/data/DBCommand.h"
#include "core/request/data/Databases.h"
#include "core/request/visit/IUtility.h"
#include "platform/automation/Error.h"

namespace wq {

InsertUpdateQueryBuilder::~InsertUpdateQueryBuilder() {
    ShutDown();
}

// Runs again from the destructor after an explicit call, so each step must bear being repeated.
void InsertUpdateQueryBuilder::ShutDown() {
    ShutDownAndRelease(command_);
    utility_ = nullptr;
}

void InsertUpdateQueryBuilder::Configure(IUtility* utility) {
    utility_ = utility;
    auto databases = utility_ ? utility_->DataBases() : nullptr;
    if (!databases) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "InsertUpdateQueryBuilder", "Object variable not set");
    }
    command_ = databases->GetCommand();
}

namespace {
[[noreturn]] void RaiseRowMismatch(std::string_view what) {
    throw Error(ErrorNumber::InvalidProcedureCall, "InsertUpdateQueryBuilder", std::string(what));
}
} // namespace

// The first row fixes the column names and their order; later rows only add values and must repeat
// the names exactly, case included. `prefix` reaches the UPDATE list alone: column "n", prefix "n
// + " and value "1" give "n = n + 1" there, but plain "1" in the INSERT's values.
void InsertUpdateQueryBuilder::AppendColumn(std::string_view column, std::string_view prefix, std::string_view value) {
    // Appended in place: every recorded page hit builds its statements here.
    if (earlierRows_.empty()) {
        updateList_.append(", ").append(column).append(" = ").append(prefix).append(value);
        columnList_.append(", ").append(column);
        rowColumns_.emplace_back(column);
    } else if (rowColumn_ >= rowColumns_.size() || rowColumns_[rowColumn_] != column) {
        RaiseRowMismatch("The row's column " + std::string(column) + " is not the first row's column in its place.");
    }
    ++rowColumn_;
    markerList_.append(", ").append(value);
}

void InsertUpdateQueryBuilder::NextInsertRow() {
    if (rowColumn_ != rowColumns_.size() || rowColumns_.empty()) {
        RaiseRowMismatch("The row lacks columns of the first row.");
    }
    // Each list entry starts with ", ", so ", 1, 2" becomes "(1, 2), ", ready for the next row to
    // follow. The check above guarantees at least one entry, which keeps substr(2) in range.
    earlierRows_ += "(" + markerList_.substr(2) + "), ";
    markerList_.clear();
    rowColumn_ = 0;
}

namespace {
// The list without its leading ", ".
std::string Tail(const std::string& list) {
    return list.size() >= 2 ? list.substr(2) : std::string();
}

DBCommand& Command(const std::shared_ptr<DBCommand>& command) {
    if (!command) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "InsertUpdateQueryBuilder", "Object variable not set");
    }
    return *command;
}
} // namespace

void InsertUpdateQueryBuilder::AddDoubleUpdateParam(std::string_view column, double value, std::string_view prefix) {
    AppendColumn(column, prefix);
    Command(command_).AddDoubleInputParam(value);
}

void InsertUpdateQueryBuilder::AddBoolUpdateParam(std::string_view column, bool value) {
    AppendColumn(column, {});
    Command(command_).AddBoolInputParam(value);
}

void InsertUpdateQueryBuilder::AddStringUpdateParam(std::string_view column, std::string_view value) {
    AppendColumn(column, {});
    Command(command_).AddStringInputParam(value);
}

void InsertUpdateQueryBuilder::AddLongStringUpdateParam(std::string_view column, std::string_view value) {
    AppendColumn(column, {});
    Command(command_).AddLongStringInputParam(value);
}

void InsertUpdateQueryBuilder::AddLongUpdateParam(std::string_view column, long value, std::string_view prefix) {
    AppendColumn(column, prefix);
    Command(command_).AddLongInputParam(value);
}

void InsertUpdateQueryBuilder::AddCurrencyUpdateParam(std::string_view column, platform::Currency value) {
    AppendColumn(column, {});
    Command(command_).AddCurrencyInputParam(value);
}

void InsertUpdateQueryBuilder::AddDateUpdateParam(std::string_view column, platform::Date value) {
    AppendColumn(column, {});
    Command(command_).AddDateInputParam(value);
}

// Since later rows are matched by column name only, a null may stand where the first row had a
// parameter.
void InsertUpdateQueryBuilder::AddNullUpdateParam(std::string_view column) {
    AppendColumn(column, {}, "NULL"); // a literal, no parameter
}

std::string InsertUpdateQueryBuilder::UpdateText() const {
    std::string text = "UPDATE " + table_ + " SET " + Tail(updateList_) + " ";
    // With an empty where_ the statement applies to every row of the table.
    if (!where_.empty()) {
        text += "WHERE " + where_;
    }
    return text + ";";
}

std::string InsertUpdateQueryBuilder::InsertText() const {
    return "INSERT INTO " + table_ + "(" + Tail(columnList_) + ") VALUES" + earlierRows_ + "(" + Tail(markerList_) +
           ");";
}

// The lists stay as they are after a run, so columns added later extend the same statement.
// errorOccurred_ tells of the latest completed run only.
long InsertUpdateQueryBuilder::Run(DB& db, const std::string& text) {
    auto& command = Command(command_);
    command.SetQuery(text);
    bool failed = false;
    const long affected = command.ExecuteQuery2(db, shutDownOnError_, &failed);
    errorOccurred_ = failed;
    return affected;
}

long InsertUpdateQueryBuilder::ExecuteUpdateQuery(DB& db) {
    // Later rows never reach updateList_, so an update would silently drop their values.
    if (!earlierRows_.empty()) {
        RaiseRowMismatch("An update has one row.");
    }
    return Run(db, UpdateText());
}

long InsertUpdateQueryBuilder::ExecuteInsertQuery(DB& db) {
    // Also refuses a NextInsertRow with no columns after it, which would otherwise end the
    // statement in an empty "()".
    if (!earlierRows_.empty() && rowColumn_ != rowColumns_.size()) {
        RaiseRowMismatch("The last row lacks columns of the first row.");
    }
    return Run(db, InsertText());
}

} // namespace wq
