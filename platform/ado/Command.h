#pragma once
// ADO's Command: statement text with positional "?" markers and typed input parameters, in the
// order of the markers. The values are bound on the client: each becomes an SQL literal of its
// declared type (texts through the connection's escaping), so the statement runs on the
// command's connection like any other and LAST_INSERT_ID() and matched-row counts hold there.

#include "platform/ado/AdoEnums.h"
#include "platform/ado/Parameters.h"
#include "platform/automation/Variant.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq::platform {

class Connection;
class Recordset;

class Command : public Object {
public:
    const std::string& CommandText() const noexcept { return commandText_; }
    void CommandText(std::string_view text) { commandText_ = std::string(text); }
    CommandTypeEnum CommandType() const noexcept { return adCmdText; }
    void CommandType(CommandTypeEnum type); // only adCmdText (else 3001)

    // The connection the command runs on; nullptr releases it.
    const std::shared_ptr<Connection>& ActiveConnection() const noexcept { return connection_; }
    void ActiveConnection(std::shared_ptr<Connection> connection) { connection_ = std::move(connection); }

    std::shared_ptr<Parameter> CreateParameter(std::string name, DataTypeEnum type,
                                               ParameterDirectionEnum direction = adParamInput, long size = 0,
                                               Variant value = Variant()) const;
    wq::platform::Parameters& Parameters() noexcept { return parameters_; }
    const wq::platform::Parameters& Parameters() const noexcept { return parameters_; }

    // Runs the statement: its record set (closed when it returns no rows) and, in
    // `recordsAffected`, the rows it matched or returned. Raises 3709 without an open
    // connection, -2147217904 when markers and parameters do not pair up, 3001 for a value
    // its declared type cannot carry, and the server's error when the statement fails.
    std::shared_ptr<Recordset> Execute(long* recordsAffected = nullptr, long options = adCmdText);

    // The statement text with every marker replaced by its parameter's literal.
    std::string BoundText(const Connection& connection) const;

private:
    std::string commandText_;
    wq::platform::Parameters parameters_;
    std::shared_ptr<Connection> connection_;
};

} // namespace wq::platform
