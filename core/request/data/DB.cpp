#include "core/request/data/DB.h"

#include "core/request/data/SecretMask.h"

#include "core/common/Common.h"
#include "core/request/data/ByteArrSafeRs.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/ShutdownErrorCode.h"
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Ascii.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Date.h"
#include "platform/automation/Error.h"
#include "platform/regexp/RegExp.h"

#include <algorithm>
#include <cctype>
#include <exception>

namespace wq {

using platform::Connection;
using platform::Recordset;

namespace {

constexpr std::string_view Module = "DB";
constexpr std::string_view CrLf = "\r\n";

// Source and description of the error being handled, as VB's Err object shows them.
struct Pending {
    std::string source;
    std::string description;
};

Pending Current() {
    try {
        throw;
    } catch (const Error& e) {
        return {e.Source(), e.Description()};
    } catch (const std::exception& e) {
        return {"DB", e.what()};
    }
}

[[noreturn]] void RaiseNoConnection() {
    throw Error(platform::AdoError::NoActiveConnection, "ADODB.Recordset",
                "The connection cannot be used to perform this operation. It is either closed or invalid in this "
                "context.");
}

bool IsSecretColumn(std::string_view column) {
    const std::string name = platform::ascii::Lower(column);
    return name.find("password") != std::string::npos || name.find("hash") != std::string::npos;
}

// ---- a small SQL scanner, enough to tell which column a literal or marker belongs to

struct Token {
    enum Kind { Ident, Literal, Marker, Punct, Number } kind;
    std::size_t begin;
    std::size_t end;
    std::string text; // identifiers lower-cased without backticks; punctuation as written
};

bool IsIdentStart(unsigned char c) {
    return std::isalpha(c) || c == '_' || c == '$' || c >= 0x80;
}
bool IsIdentChar(unsigned char c) {
    return IsIdentStart(c) || std::isdigit(c);
}

std::vector<Token> Scan(std::string_view sql) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    const std::size_t n = sql.size();
    while (i < n) {
        const unsigned char c = sql[i];
        if (std::isspace(c)) {
            ++i;
        } else if (c == '\'' || c == '"') {
            const std::size_t begin = i++;
            while (i < n) {
                if (sql[i] == '\\' && i + 1 < n) {
                    i += 2;
                } else if (sql[i] == static_cast<char>(c)) {
                    if (i + 1 < n && sql[i + 1] == static_cast<char>(c)) {
                        i += 2; // doubled quote
                    } else {
                        ++i;
                        break;
                    }
                } else {
                    ++i;
                }
            }
            tokens.push_back({Token::Literal, begin, i, {}});
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            while (i < n && sql[i] != '\n')
                ++i;
        } else if (c == '#') {
            while (i < n && sql[i] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const auto close = sql.find("*/", i + 2);
            i = close == std::string_view::npos ? n : close + 2;
        } else if (c == '`' || IsIdentStart(c)) {
            // An identifier, possibly qualified (db.table.column, with or without backticks).
            const std::size_t begin = i;
            std::string name;
            for (;;) {
                if (i < n && sql[i] == '`') {
                    const auto close = sql.find('`', i + 1);
                    const std::size_t stop = close == std::string_view::npos ? n : close;
                    name += sql.substr(i + 1, stop - i - 1);
                    i = stop == n ? n : stop + 1;
                } else {
                    while (i < n && IsIdentChar(static_cast<unsigned char>(sql[i])))
                        name += sql[i++];
                }
                if (i + 1 < n && sql[i] == '.' && (sql[i + 1] == '`' || IsIdentStart(sql[i + 1]))) {
                    name += '.';
                    ++i;
                    continue;
                }
                break;
            }
            tokens.push_back({Token::Ident, begin, i, platform::ascii::Lower(name)});
        } else if (std::isdigit(c)) {
            const std::size_t begin = i;
            while (i < n && (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '.'))
                ++i;
            tokens.push_back({Token::Number, begin, i, {}});
        } else if (c == '?') {
            tokens.push_back({Token::Marker, i, i + 1, "?"});
            ++i;
        } else {
            std::size_t len = 1;
            if (i + 1 < n) {
                const std::string_view two = sql.substr(i, 2);
                if (two == "<>" || two == "!=" || two == "<=" || two == ">=")
                    len = 2;
            }
            tokens.push_back({Token::Punct, i, i + len, std::string(sql.substr(i, len))});
            i += len;
        }
    }
    return tokens;
}

bool IsComparison(const Token& t) {
    if (t.kind == Token::Punct)
        return t.text == "=" || t.text == "<>" || t.text == "!=" || t.text == "<" || t.text == ">" || t.text == "<=" ||
               t.text == ">=";
    return t.kind == Token::Ident && t.text == "like";
}

bool IsClauseKeyword(std::string_view word) {
    static constexpr std::string_view words[] = {"and",  "or",   "where",  "set",    "on",   "when",
                                                 "then", "else", "having", "select", "from", "update"};
    return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

// The last part of a qualified name (db.table.column → column).
std::string LastPart(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

// For every literal and marker token: whether it belongs to a secret column.
std::vector<std::pair<const Token*, bool>> Classify(const std::vector<Token>& tokens) {
    enum class Kind { Top, Columns, Tuple, Nested };
    struct Frame {
        Kind kind;
        std::size_t index = 0;
        std::string column;
    };
    std::vector<std::pair<const Token*, bool>> out;
    std::vector<Frame> frames{Frame{Kind::Top, 0, {}}};
    std::vector<std::string> insertColumns;
    bool afterValues = false;

    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        const Token* prev = i > 0 ? &tokens[i - 1] : nullptr;
        if (t.kind == Token::Punct) {
            if (t.text == "(") {
                Kind kind = Kind::Nested;
                if (prev && prev->kind == Token::Ident && (prev->text == "values" || prev->text == "value")) {
                    kind = Kind::Tuple;
                } else if (frames.size() == 1 && afterValues && prev && prev->kind == Token::Punct &&
                           prev->text == ",") {
                    kind = Kind::Tuple; // the next row of a multi-row VALUES
                } else if (prev && prev->kind == Token::Ident && i >= 2 && tokens[i - 2].kind == Token::Ident &&
                           tokens[i - 2].text == "into") {
                    kind = Kind::Columns;
                    insertColumns.clear();
                }
                frames.push_back(Frame{kind, 0, {}});
            } else if (t.text == ")") {
                if (frames.size() > 1)
                    frames.pop_back();
            } else if (t.text == ",") {
                ++frames.back().index;
                frames.back().column.clear();
            } else if (t.text == ";") {
                frames.assign(1, Frame{Kind::Top, 0, {}});
                insertColumns.clear();
                afterValues = false;
            }
            continue;
        }
        if (t.kind == Token::Ident) {
            if (frames.back().kind == Kind::Columns) {
                insertColumns.push_back(LastPart(t.text));
            } else if (IsClauseKeyword(t.text)) {
                frames.back().column.clear();
            } else if ((t.text == "values" || t.text == "value") && frames.size() == 1) {
                afterValues = true;
            } else if (i + 1 < tokens.size() && IsComparison(tokens[i + 1]) && t.text != "like") {
                frames.back().column = LastPart(t.text);
            }
            continue;
        }
        if (t.kind != Token::Literal && t.kind != Token::Marker)
            continue;
        std::string column;
        for (auto f = frames.rbegin(); f != frames.rend(); ++f) {
            if (f->kind == Kind::Tuple) {
                if (f->column.empty() && f->index < insertColumns.size())
                    column = insertColumns[f->index];
                else
                    column = f->column;
                break;
            }
            if (!f->column.empty() || f->kind != Kind::Nested) {
                column = f->column;
                break;
            }
        }
        out.emplace_back(&t, IsSecretColumn(column));
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------------

DB::~DB() {
    try {
        ShutDown();
    } catch (...) {
        // closing never matters at the end of the object's life
    }
}

void DB::Configure(IUtility* utility, std::string_view connectionString, bool /*disconnect: no effect*/) {
    utility_ = utility;
    connectionString_ = std::string(connectionString);
}

void DB::Report(std::string_view method, std::string_view message, std::string_view source,
                std::string_view description) {
    if (utility_)
        utility_->ReportErrorAndShutDown(Module, method, message, source, description);
}

Connection* DB::Conn() {
    if (connection_)
        return connection_.get();
    try {
        auto connection = std::make_shared<Connection>();
        connection->Open(connectionString_, "", "", platform::adOptionUnspecified);
        defaultDatabase_ = connection->DefaultDatabase();
        connection_ = std::move(connection);
    } catch (...) {
        connection_.reset();
        const Pending e = Current();
        ConnErrorHandler(e.source, e.description);
        return nullptr;
    }
    return connection_.get();
}

void DB::ConnErrorHandler(const std::string& source, const std::string& description) {
    // A site connection string: find out whether the site's database exists at all.
    try {
        platform::RegExp siteString;
        siteString.Pattern(R"(^(.*;Database=wq_)([0-9]\d*);$)");
        if (siteString.Test(connectionString_)) {
            const std::string masterString = siteString.Replace(connectionString_, "$1wendquill;");
            const std::string siteNumber = siteString.Replace(connectionString_, "$2");
            Connection master;
            master.Open(masterString, "", "", platform::adOptionUnspecified);
            auto rs = master.Execute("SHOW DATABASES LIKE 'wq_" + siteNumber + "';", nullptr, platform::adCmdText);
            const bool missing = rs->State() != platform::adStateOpen || rs->Eof();
            if (missing && utility_)
                utility_->SetErrorCode(ShutDownReasonSiteDbNotFound);
            if (rs->State() == platform::adStateOpen)
                rs->Close();
            master.Close();
        }
    } catch (...) {
        // the diagnosis is a courtesy; the report below carries the original error
    }
    Report("Conn", "msDefaultDatabase=" + defaultDatabase_ + ";msDb=" + MaskConnectionString(connectionString_) + ";",
           source, description);
}

std::shared_ptr<Recordset> DB::RunQuery(std::string_view query, long cursorType, bool disconnected) {
    return RunQuery2(query, cursorType, disconnected, true);
}

std::shared_ptr<Recordset> DB::RunQuery2(std::string_view query, long cursorType, bool /*disconnected*/,
                                         bool shutDownOnError) {
    const auto keepAlive = weak_from_this().lock(); // see the class comment
    long lPos = 0;
    try {
        auto rs = std::make_shared<Recordset>();
        rs->CursorLocation(platform::adUseClient);
        lPos = 1;
        const auto type = cursorType == 0 ? platform::adOpenStatic : static_cast<platform::CursorTypeEnum>(cursorType);
        lPos = 2;
        Connection* conn = Conn();
        lPos = 3;
        const platform::Date start = platform::Now();
        lPos = 4;
        if (!conn)
            RaiseNoConnection();
        rs->Open(query, *conn, type, platform::adLockReadOnly, platform::adCmdText);
        lPos = 5;
        const auto seconds = platform::DateDiff("s", start, platform::Now());
        if (seconds > 5 && utility_) {
            // The alert is a side note: failing to send it must not fail the query that ran.
            try {
                utility_->SendErrorMail("query processing time alert (" + utility_->WebIps() + "); " +
                                            std::to_string(seconds) + " seconds to process",
                                        "query: " + MaskSecrets(query) + "database: " + conn->DefaultDatabase(), true);
            } catch (...) {
            }
        }
        lPos = 6;
        // The record set holds its rows and no connection: it is disconnected already.
        lPos = 7;
        return rs;
    } catch (...) {
        const Pending e = Current();
        if (shutDownOnError)
            Report("RunQuery", "psQuery=" + MaskSecrets(query) + "; lPos: " + std::to_string(lPos), e.source,
                   e.description);
        return nullptr;
    }
}

long DB::ExecuteQuery(std::string_view query) {
    return ExecuteQuery2(query, true);
}

long DB::ExecuteQuery2(std::string_view query, bool shutDownOnError) {
    const auto keepAlive = weak_from_this().lock(); // see the class comment
    try {
        Connection* conn = Conn();
        if (!conn)
            RaiseNoConnection();
        long affected = 0;
        conn->Execute(query, &affected, platform::adCmdText);
        return affected;
    } catch (...) {
        const Pending e = Current();
        if (shutDownOnError)
            Report("ExecuteQuery", "psQuery=" + MaskSecrets(query), e.source, e.description);
        return -1;
    }
}

long DB::GetId(std::string_view table, std::string_view idField, std::string_view identifierField,
               std::string_view identifierValue) {
    const auto keepAlive = weak_from_this().lock(); // see the class comment
    const std::string select = "SELECT " + std::string(idField) + ", " + std::string(identifierField) + " FROM " +
                               std::string(table) + " WHERE " + std::string(identifierField) + "='" +
                               Common::SqlEscape(platform::Variant(identifierValue)) + "';";
    auto rs = RunQuery(select);
    if (!rs)
        return 0;
    long id = 0;
    if (rs->State() == platform::adStateOpen) {
        if (!rs->Eof())
            id = Common::ToLong(rs->Fields()[idField].Value(), 0);
        rs->Close();
    }
    if (id > 0)
        ExecuteQuery("UPDATE " + std::string(table) + " SET " + std::string(identifierField) + "='' WHERE " +
                     std::string(idField) + "=" + std::to_string(id) + ";");
    return id;
}

void DB::ShutDown() {
    if (connection_) {
        auto connection = std::move(connection_); // leaves connection_ empty
        if (connection->IsOpen())
            connection->Close();
    }
}

long DB::GetLastInsertId() {
    const auto keepAlive = weak_from_this().lock(); // see the class comment
    Connection* conn = Conn();
    if (!conn)
        return 0;
    auto rs = conn->Execute("SELECT LAST_INSERT_ID();", nullptr, platform::adCmdText);
    long id = 0;
    if (rs->State() == platform::adStateOpen) {
        if (!rs->Eof())
            id = platform::CLng(rs->Fields()[std::size_t{0}].Value());
        rs->Close();
    }
    return id;
}

std::shared_ptr<ByteArrSafeRs> DB::GetByteArrSafeRs(std::string_view query) {
    const auto keepAlive = weak_from_this().lock(); // see the class comment
    try {
        auto rs = RunQuery(query);
        if (!rs)
            return nullptr;
        auto reader = std::make_shared<ByteArrSafeRs>();
        reader->SetRs(std::move(rs));
        return reader;
    } catch (...) {
        const Pending e = Current();
        Report("GetByteArrSafeRs", "p_sQuery=" + MaskSecrets(query), e.source, e.description);
        return nullptr;
    }
}

std::shared_ptr<ByteArrSafeRs> DB::GetByteArrSafeRs_WithSiteId(long siteId, std::string_view query) {
    const auto keepAlive = weak_from_this().lock(); // see the class comment
    auto rs = RunQuery_WithSiteId(siteId, query, true);
    if (!rs)
        return nullptr;
    auto reader = std::make_shared<ByteArrSafeRs>();
    reader->SetRs(std::move(rs));
    return reader;
}

std::shared_ptr<Recordset> DB::RunCommandQuery(platform::Command& command) {
    const auto keepAlive = weak_from_this().lock(); // see the class comment
    try {
        Connection* conn = Conn();
        if (!conn)
            RaiseNoConnection();
        conn->CursorLocation(platform::adUseClient);
        command.ActiveConnection(connection_);
        auto rs = command.Execute(nullptr, platform::adCmdText);
        command.ActiveConnection(nullptr);
        return rs;
    } catch (...) {
        command.ActiveConnection(nullptr);
        const Pending e = Current();
        CommandErrorHandler(&command, e.source, e.description);
        return nullptr;
    }
}

long DB::ExecuteCommandQuery(platform::Command& command) {
    bool errorOccurred = false;
    return ExecuteCommandQuery2(command, true, errorOccurred);
}

long DB::ExecuteCommandQuery2(platform::Command& command, bool shutDownOnError, bool& errorOccurred) {
    const auto keepAlive = weak_from_this().lock(); // see the class comment
    try {
        Connection* conn = Conn();
        if (!conn)
            RaiseNoConnection();
        conn->CursorLocation(platform::adUseClient);
        command.ActiveConnection(connection_);
        long affected = 0;
        command.Execute(&affected, 0);
        command.ActiveConnection(nullptr);
        errorOccurred = false;
        return affected;
    } catch (...) {
        command.ActiveConnection(nullptr);
        errorOccurred = true;
        const Pending e = Current();
        if (shutDownOnError)
            CommandErrorHandler(&command, e.source, e.description);
        return 0;
    }
}

void DB::CommandErrorHandler(platform::Command* command, const std::string& source, const std::string& description) {
    std::string message;
    if (command) {
        const std::string& text = command->CommandText();
        message = "ComandText: " + MaskSecrets(text) + std::string(CrLf);
        const std::vector<bool> secret = SecretMarkers(text);
        std::size_t position = 0;
        for (const auto& parameter : command->Parameters()) {
            std::string value;
            if ((position < secret.size() && secret[position]) || IsSecretColumn(parameter->Name())) {
                value = "***";
            } else {
                try {
                    value = platform::CStr(parameter->Value());
                } catch (...) {
                    value = std::string(parameter->Value().TypeName());
                }
            }
            message += "Parameter: " + parameter->Name() + " = " + value + std::string(CrLf);
            ++position;
        }
    }
    Report("CommandErrorHandler", message, source, description);
}

bool DB::SwitchToSiteDb(long siteId) {
    const auto keepAlive = weak_from_this().lock(); // see the class comment
    Connection* conn = Conn();
    if (!conn)
        RaiseNoConnection();
    const std::string name = "wq_" + std::to_string(siteId);
    if (name != conn->DefaultDatabase())
        conn->DefaultDatabase(name);
    return true;
}

void DB::RestoreDefaultDb() {
    Connection* conn = Conn();
    if (!conn)
        RaiseNoConnection();
    // A connection opened without a database cannot go back to none; it stays where it is.
    if (!defaultDatabase_.empty() && conn->DefaultDatabase() != defaultDatabase_)
        conn->DefaultDatabase(defaultDatabase_);
}

void DB::RestoreQuietly() noexcept {
    try {
        // After a failure the visit may have shut this object down: never reopen it only to restore.
        if (connection_)
            RestoreDefaultDb();
    } catch (...) {
        // the next _WithSiteId call switches again; nothing else depends on it
    }
}

std::shared_ptr<Recordset> DB::RunQuery_WithSiteId(long siteId, std::string_view query, bool shutDownOnError) {
    const auto keepAlive = weak_from_this().lock(); // see the class comment
    try {
        SwitchToSiteDb(siteId);
    } catch (...) {
        RestoreQuietly();
        return nullptr;
    }
    auto rs = RunQuery2(query, 0, false, shutDownOnError);
    RestoreQuietly();
    return rs;
}

long DB::ExecuteQuery_WithSiteId(long siteId, std::string_view query) {
    const auto keepAlive = weak_from_this().lock(); // see the class comment
    try {
        SwitchToSiteDb(siteId);
    } catch (...) {
        RestoreQuietly();
        return 0;
    }
    const long affected = ExecuteQuery(query);
    RestoreQuietly();
    return affected < 0 ? 0 : affected; // 0: the statement did not run
}

// ---------------------------------------------------------------------------------------------

std::string DB::MaskConnectionString(std::string_view connectionString) {
    try {
        return platform::ConnectionString(connectionString).Masked();
    } catch (...) {
        // Not parseable as a whole: mask every password key the text holds.
        return MaskConnectionSecrets(connectionString);
    }
}

std::string DB::MaskSecrets(std::string_view sql) {
    const auto tokens = Scan(sql);
    std::string out;
    std::size_t copied = 0;
    for (const auto& [token, secret] : Classify(tokens)) {
        if (!secret || token->kind != Token::Literal)
            continue;
        out.append(sql.substr(copied, token->begin - copied));
        out += "'***'";
        copied = token->end;
    }
    out.append(sql.substr(copied));
    return out;
}

std::vector<bool> DB::SecretMarkers(std::string_view sql) {
    const auto tokens = Scan(sql);
    std::vector<bool> out;
    for (const auto& [token, secret] : Classify(tokens))
        if (token->kind == Token::Marker)
            out.push_back(secret);
    return out;
}

} // namespace wq
