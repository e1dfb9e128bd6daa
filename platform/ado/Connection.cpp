#include "platform/ado/Connection.h"

#include "platform/ado/FieldValue.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Error.h"

#include <mysql.h>
#include <poll.h>

#include <mutex>
#include <string>

namespace wq::platform {

namespace {
constexpr const char* Source = "ADODB.Connection";

// Reads the rows of a result as they arrive (mysql_use_result), column kinds decided once per
// column: converting while the server still sends saves keeping a second copy of every row.
std::shared_ptr<RecordsetData> Materialise(MYSQL* mysql, MYSQL_RES* result) {
    auto data = std::make_shared<RecordsetData>();
    MY_CHARSET_INFO charset{};
    mysql_get_character_set_info(mysql, &charset);
    const unsigned count = mysql_num_fields(result);
    const MYSQL_FIELD* fields = mysql_fetch_fields(result);
    std::vector<CellKind> kinds(count);
    data->fields.reserve(count);
    for (unsigned f = 0; f < count; ++f) {
        const auto d = FieldValue::Describe(fields[f].type, fields[f].flags, fields[f].charsetnr, fields[f].length,
                                            charset.mbmaxlen);
        kinds[f] = d.kind;
        data->fields.push_back(FieldInfo{std::string(fields[f].name, fields[f].name_length), d.type, d.definedSize});
    }
    data->BuildIndex();
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        const unsigned long* lengths = mysql_fetch_lengths(result);
        auto& block = data->BlockForNextLoadedRow();
        for (unsigned f = 0; f < count; ++f)
            block.push_back(FieldValue::FromText(kinds[f], row[f], lengths[f]));
        ++data->rowCount;
    }
    return data;
}

struct ResultCloser {
    void operator()(MYSQL_RES* r) const noexcept { mysql_free_result(r); }
};
} // namespace

namespace {

// The old server's behaviour, once per session: see the class comment. SET NAMES is left out when the handshake
// already gave the session utf8mb4 (a new connection asking for it); a reset session always gets it again.
constexpr std::string_view kSessionSettings = "SET SESSION sql_mode='NO_ENGINE_SUBSTITUTION'";
constexpr std::string_view kNamesAndSessionSettings = "SET NAMES utf8mb4, SESSION sql_mode='NO_ENGINE_SUBSTITUTION'";


// Reads what is left of the answer to a statement without rows; false when it failed or brought rows.
bool SettingDone(MYSQL* mysql) {
    if (MYSQL_RES* r = mysql_store_result(mysql)) {
        mysql_free_result(r);
        return false;
    }
    return mysql_errno(mysql) == 0 && !mysql_more_results(mysql);
}

// Whether the session has nothing more to say: the server sends nothing unasked, so anything readable (an error
// packet, the end of the stream) means it closed or killed the session. Asks the socket, not the server.
bool Quiet(MYSQL* mysql) {
    pollfd socket{static_cast<int>(mysql_get_socket(mysql)), POLLIN | POLLRDHUP, 0};
    return socket.fd >= 0 && poll(&socket, 1, 0) == 0;
}

// Sends one statement that returns no rows; false when it failed.
bool RunSetting(MYSQL* mysql, std::string_view sql) {
    if (mysql_real_query(mysql, sql.data(), sql.size()) != 0) {
        return false;
    }
    return SettingDone(mysql);
}

// The database the server last reported for the session (session tracking keeps it current).
std::string CurrentDatabase(MYSQL* mysql) {
    const char* schema = nullptr;
    if (mariadb_get_infov(mysql, MARIADB_CONNECTION_SCHEMA, &schema) != 0 || schema == nullptr) {
        return {};
    }
    return schema;
}

// What makes two connections interchangeable: everything Open connects with but the database.
std::string PoolKey(const wq::platform::ConnectionString& parsed, const std::string& user,
                    const std::string& password) {
    constexpr char kSeparator = '\x1f';
    std::string key = parsed.Server();
    for (const std::string& part :
         {std::to_string(parsed.Port().value_or(0)), parsed.Socket(), user, password, parsed.Charset()}) {
        key += kSeparator;
        key += part;
    }
    return key;
}

} // namespace

Connection::Connection() = default;

Connection::~Connection() {
    Release();
}

MysqlHandle Connection::Connect(const wq::platform::ConnectionString& parsed, const std::string& user,
                                const std::string& password) const {
    MysqlHandle mysql(mysql_init(nullptr));
    if (!mysql) {
        throw Error(7, Source, "Out of memory");
    }
    const std::string charset = parsed.Charset().empty() ? "utf8mb4" : parsed.Charset();
    mysql_options(mysql.get(), MYSQL_SET_CHARSET_NAME, charset.c_str());
    const std::string server = parsed.Server().empty() ? "localhost" : parsed.Server();
    const std::string database = parsed.Database();
    const std::string socket = parsed.Socket();
    if (!mysql_real_connect(mysql.get(), server.c_str(), user.c_str(), password.c_str(),
                            database.empty() ? nullptr : database.c_str(), parsed.Port().value_or(0),
                            socket.empty() ? nullptr : socket.c_str(), CLIENT_FOUND_ROWS | CLIENT_MULTI_RESULTS)) {
        throw Error(static_cast<long>(mysql_errno(mysql.get())), Source, mysql_error(mysql.get()));
    }
    const bool utf8mb4 = std::string_view(mysql_character_set_name(mysql.get())) == "utf8mb4";
    if (!RunSetting(mysql.get(), utf8mb4 ? kSessionSettings : kNamesAndSessionSettings)) {
        throw Error(static_cast<long>(mysql_errno(mysql.get())), Source, mysql_error(mysql.get()));
    }
    return mysql;
}

bool Connection::PrepareForPool(st_mysql* mysql) {
    return mysql_reset_connection(mysql) == 0 &&
           mysql_send_query(mysql, kNamesAndSessionSettings.data(), kNamesAndSessionSettings.size()) == 0;
}

bool Connection::Reuse(st_mysql* mysql, const std::string& database) {
    if (mysql_read_query_result(mysql) != 0 || !SettingDone(mysql) || !Quiet(mysql)) {
        return false;
    }
    return database.empty() || CurrentDatabase(mysql) == database || mysql_select_db(mysql, database.c_str()) == 0;
}

void Connection::Open(std::string_view connectionString, std::string_view user, std::string_view password, long) {
    if (IsOpen())
        throw Error(AdoError::ObjectOpen, Source, "Operation is not allowed when the object is open.");
    wq::platform::ConnectionString parsed(connectionString);
    // The client library's global set-up is not safe to race: done once, before any connection.
    static std::once_flag libraryInit;
    std::call_once(libraryInit, [] { mysql_library_init(0, nullptr, nullptr); });

    const std::string uid = user.empty() ? parsed.User() : std::string(user);
    const std::string pwd = password.empty() ? parsed.Password() : std::string(password);
    std::string key = PoolKey(parsed, uid, pwd);
    const std::string database = parsed.Database();
    MysqlHandle mysql;
    // An idle connection that cannot be made ready is dropped and the next one tried, so a caller never gets one
    // that failed; with none left, a new connection.
    while (MysqlHandle idle =
               ConnectionPool::Instance().Take(key, database, [](st_mysql* m) { return CurrentDatabase(m); })) {
        if (Reuse(idle.get(), database)) {
            mysql = std::move(idle);
            break;
        }
    }
    if (!mysql) {
        mysql = Connect(parsed, uid, pwd);
    }
    mysql_ = std::move(mysql);
    poolKey_ = std::move(key);
    failed_ = false;
    lost_ = false;
    connectionString_ = std::move(parsed);
}

void Connection::Close() {
    if (!IsOpen())
        throw Error(ErrorNumber::ObjectClosed, Source, "Operation is not allowed when the object is closed.");
    Release();
}

void Connection::Release() noexcept {
    if (!mysql_) {
        return;
    }
    ConnectionPool& pool = ConnectionPool::Instance();
    if (failed_ || pool.Capacity() == 0 || !PrepareForPool(mysql_.get())) {
        mysql_.reset();
        return;
    }
    try {
        pool.Give(std::move(poolKey_), std::move(mysql_));
    } catch (...) {
        // Out of memory while keeping it: the handle has been closed on the way out.
    }
    mysql_.reset();
}

void Connection::Abandon() noexcept {
    mysql_.reset();
    lost_ = true;
}

st_mysql* Connection::Handle(const char*) const {
    if (lost_)
        throw Error(2006, Source, "Server has gone away");
    if (!IsOpen())
        throw Error(ErrorNumber::ObjectClosed, Source, "Operation is not allowed when the object is closed.");
    return mysql_.get();
}

bool Connection::IsConnectionFailure(long number) noexcept {
    return (number >= 2000 && number < 3000) || number == 1053 || number == 1153 || number == 1927;
}

void Connection::RaiseServerError(const char* source) const {
    if (IsConnectionFailure(static_cast<long>(mysql_errno(mysql_.get()))))
        failed_ = true;
    throw Error(static_cast<long>(mysql_errno(mysql_.get())), source, mysql_error(mysql_.get()));
}

std::optional<std::string> Connection::SingleValue(std::string_view sql) const {
    MYSQL* mysql = Handle(Source);
    if (mysql_real_query(mysql, sql.data(), sql.size()) != 0)
        RaiseServerError(Source);
    std::unique_ptr<MYSQL_RES, ResultCloser> result(mysql_store_result(mysql));
    if (!result)
        RaiseServerError(Source);
    MYSQL_ROW row = mysql_fetch_row(result.get());
    if (!row || !row[0])
        return std::nullopt;
    return std::string(row[0]);
}

std::string Connection::DefaultDatabase() const {
    return CurrentDatabase(Handle(Source));
}

void Connection::DefaultDatabase(std::string_view database) {
    MYSQL* mysql = Handle(Source);
    const std::string name(database);
    if (mysql_select_db(mysql, name.c_str()) != 0)
        RaiseServerError(Source);
}

std::shared_ptr<Recordset> Connection::Execute(std::string_view sql, long* recordsAffected, long) {
    MYSQL* mysql = Handle(Source);
    if (mysql_real_query(mysql, sql.data(), sql.size()) != 0)
        RaiseServerError(Source);
    try {
        return ReadResults(recordsAffected);
    } catch (...) {
        // Whatever failed, the results still due are read and dropped: the next statement on
        // this connection must not find the connection out of step.
        while (mysql_more_results(mysql) && mysql_next_result(mysql) == 0)
            if (MYSQL_RES* r = mysql_use_result(mysql))
                mysql_free_result(r);
        throw;
    }
}

std::shared_ptr<Recordset> Connection::ReadResults(long* recordsAffected) {
    MYSQL* mysql = mysql_.get();
    Recordset::MoreResults sets;
    bool first = true;
    long firstCount = 0;
    for (;;) {
        std::unique_ptr<MYSQL_RES, ResultCloser> result(mysql_use_result(mysql));
        long count = 0;
        if (result) {
            sets.push_back(Materialise(mysql, result.get()));
            if (mysql_errno(mysql) != 0)
                RaiseServerError(Source); // the rows stopped coming
            count = static_cast<long>(sets.back()->rowCount);
        } else if (mysql_field_count(mysql) != 0) {
            RaiseServerError(Source); // the rows could not be read
        } else {
            const auto affected = mysql_affected_rows(mysql);
            count = affected == static_cast<my_ulonglong>(-1) ? -1 : static_cast<long>(affected);
        }
        if (first)
            firstCount = count;
        first = false;
        const int next = mysql_next_result(mysql);
        if (next > 0)
            RaiseServerError(Source); // a later statement of the batch failed
        if (next != 0)
            break;
    }
    if (recordsAffected)
        *recordsAffected = firstCount;
    if (sets.empty())
        return Recordset::Closed();
    auto data = std::move(sets.front());
    sets.pop_front();
    return Recordset::FromData(std::move(data), std::move(sets));
}

void Connection::StreamTextRows(std::string_view sql,
                                const std::function<void(const std::vector<std::string>&)>& columns,
                                const std::function<void(const TextRow&)>& row) {
    MYSQL* mysql = Handle(Source);
    if (mysql_real_query(mysql, sql.data(), sql.size()) != 0)
        RaiseServerError(Source);
    // mysql_free_result on a result still being read fetches the rows left, so the connection stays in step even
    // when a callback raises.
    std::unique_ptr<MYSQL_RES, ResultCloser> result(mysql_use_result(mysql));
    if (!result) {
        if (mysql_field_count(mysql) != 0)
            RaiseServerError(Source);
        throw Error(ErrorNumber::InvalidProcedureCall, Source, "The statement returns no rows.");
    }
    const unsigned count = mysql_num_fields(result.get());
    const MYSQL_FIELD* fields = mysql_fetch_fields(result.get());
    std::vector<std::string> names;
    names.reserve(count);
    for (unsigned f = 0; f < count; ++f)
        names.emplace_back(fields[f].name, fields[f].name_length);
    columns(names);
    TextRow values(count);
    while (MYSQL_ROW fetched = mysql_fetch_row(result.get())) {
        const unsigned long* lengths = mysql_fetch_lengths(result.get());
        for (unsigned f = 0; f < count; ++f) {
            values[f] =
                fetched[f] ? std::optional<std::string_view>(std::string_view(fetched[f], lengths[f])) : std::nullopt;
        }
        row(values);
    }
    if (mysql_errno(mysql) != 0)
        RaiseServerError(Source); // the rows stopped coming
    result.reset();
    while (mysql_more_results(mysql) && mysql_next_result(mysql) == 0)
        if (MYSQL_RES* r = mysql_use_result(mysql))
            mysql_free_result(r);
}

std::int64_t Connection::LastInsertId() {
    const auto id = SingleValue("SELECT LAST_INSERT_ID()");
    return id ? std::stoll(*id) : 0;
}

std::int64_t Connection::InsertId() const {
    return static_cast<std::int64_t>(mysql_insert_id(Handle(Source)));
}

std::string Connection::EscapeString(std::string_view text) const {
    MYSQL* mysql = Handle(Source);
    std::string out(text.size() * 2 + 1, '\0');
    const unsigned long n = mysql_real_escape_string(mysql, out.data(), text.data(), text.size());
    out.resize(n);
    return out;
}

} // namespace wq::platform
