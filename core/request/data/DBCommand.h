#pragma once
// A parameterised statement: text with positional "?" markers and typed input parameters
// appended in the order of the markers, run on a DB that lends its connection for the call.

#include "platform/automation/Currency.h"
#include "platform/automation/Date.h"

#include <memory>
#include <string_view>

namespace wq::platform {
class Command;
class Recordset;
} // namespace wq::platform

namespace wq {

class DB;

class DBCommand {
public:
    DBCommand();
    DBCommand(const DBCommand&) = delete;
    DBCommand& operator=(const DBCommand&) = delete;
    ~DBCommand();

    void ShutDown();
    void AddDoubleInputParam(double value);
    void AddCurrencyInputParam(platform::Currency value);
    void SetQuery(std::string_view query);
    std::shared_ptr<platform::Recordset> RunQuery(DB& db);
    long ExecuteQuery(DB& db);
    void AddBoolInputParam(bool value);
    void AddStringInputParam(std::string_view value);
    void AddLongInputParam(long value);
    void AddLongStringInputParam(std::string_view value);
    void AddDateInputParam(platform::Date value);
    long ExecuteQuery2(DB& db, bool shutDownOnError = true, bool* errorOccurred = nullptr);

    // The ADO command (nullptr after ShutDown).
    platform::Command* Command() const noexcept { return command_.get(); }

private:
    platform::Command& Cmd() const;
    std::unique_ptr<platform::Command> command_;
};

} // namespace wq
