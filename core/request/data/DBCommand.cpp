/*
 * Holds one ADO command that gathers statement text and input parameters and then runs on
 * whichever DB the caller passes. SetQuery and the Add methods may come in either order, but both
 * must be done before a run, and the parameters must be added in the order of their markers.
 * Nothing here clears the parameter list, so a second run sends the same values again and a
 * further Add extends the list. All this access goes through Cmd(), which throws once ShutDown has
 * dropped the command.
 */
#include "core/request/data/DBCommand.h"

#include "core/request/data/DB.h"
#include "platform/ado/Command.h"
#include "platform/automation/Error.h"
#include "platform/automation/Utf8.h"

#include <cstdint>
#include <limits>

namespace wq {

using platform::Variant;

namespace {

// A text parameter is declared with its length in characters, and never with size 0.
long TextSize(std::string_view text) {
    const auto length = static_cast<long>(platform::utf8::Length(text));
    return length == 0 ? 1 : length;
}

} // namespace

DBCommand::DBCommand() : command_(std::make_unique<platform::Command>()) {
    command_->CommandType(platform::adCmdText);
}

// Defined here, where Command is a complete type, because the unique_ptr in the header sees only a
// forward declaration.
DBCommand::~DBCommand() {
    ShutDown();
}

void DBCommand::ShutDown() {
    command_.reset();
}

platform::Command& DBCommand::Cmd() const {
    if (!command_) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "DBCommand", "Object variable not set");
    }
    return *command_;
}

void DBCommand::SetQuery(std::string_view query) {
    Cmd().CommandText(query);
}

std::shared_ptr<platform::Recordset> DBCommand::RunQuery(DB& db) {
    return db.RunCommandQuery(Cmd());
}

long DBCommand::ExecuteQuery(DB& db) {
    return db.ExecuteCommandQuery(Cmd());
}

// The failure flag goes through a local because errorOccurred may be null; a caller that passes
// null learns the outcome only from the returned count.
long DBCommand::ExecuteQuery2(DB& db, bool shutDownOnError, bool* errorOccurred) {
    bool failed = false;
    const long affected = db.ExecuteCommandQuery2(Cmd(), shutDownOnError, failed);
    if (errorOccurred) {
        *errorOccurred = failed;
    }
    return affected;
}

void DBCommand::AddDoubleInputParam(double value) {
    auto& cmd = Cmd();
    cmd.Parameters().Append(cmd.CreateParameter("?", platform::adDouble, platform::adParamInput, 8, Variant(value)));
}

void DBCommand::AddCurrencyInputParam(platform::Currency value) {
    auto& cmd = Cmd();
    cmd.Parameters().Append(cmd.CreateParameter("?", platform::adNumeric, platform::adParamInput, 8, Variant(value)));
}

void DBCommand::AddBoolInputParam(bool value) {
    auto& cmd = Cmd();
    // True is stored as -1, the Automation form of a true Boolean, and false as 0.
    const auto integer = static_cast<std::int16_t>(value ? -1 : 0);
    cmd.Parameters().Append(cmd.CreateParameter("?", platform::adTinyInt, platform::adParamInput, 1, Variant(integer)));
}

void DBCommand::AddStringInputParam(std::string_view value) {
    auto& cmd = Cmd();
    cmd.Parameters().Append(
        cmd.CreateParameter("?", platform::adVarChar, platform::adParamInput, TextSize(value), Variant(value)));
}

void DBCommand::AddLongInputParam(long value) {
    auto& cmd = Cmd();
    // A VB Long is 32 bits; a wider value keeps its width rather than wrapping.
    const bool fits =
        value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
    // For example, 2147483647 goes in as an int, while 2147483648, where long is 64 bits, stays a
    // long.
    const Variant v = fits ? Variant(static_cast<int>(value)) : Variant(value);
    cmd.Parameters().Append(cmd.CreateParameter("?", platform::adInteger, platform::adParamInput, 4, v));
}

void DBCommand::AddLongStringInputParam(std::string_view value) {
    auto& cmd = Cmd();
    cmd.Parameters().Append(
        cmd.CreateParameter("?", platform::adLongVarChar, platform::adParamInput, TextSize(value), Variant(value)));
}

void DBCommand::AddDateInputParam(platform::Date value) {
    auto& cmd = Cmd();
    cmd.Parameters().Append(
        cmd.CreateParameter("?", platform::adDBTimeStamp, platform::adParamInput, 16, Variant(value)));
}

} // namespace wq
