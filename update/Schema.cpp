/*
 * Runs the update's statements and schema questions on the visit's DB and turns failures into
 * Error exceptions, so that callers need not check results. Execute and Query fetch the DB anew
 * through Db on each call; the helpers for columns and indexes are built on them and mostly look
 * before they alter, which lets an upgrade step run again. Transaction puts several statements
 * under one commit and rolls back when it is destroyed uncommitted. The text helpers at the end do
 * not depend on a Schema.
 */
#include "update/Schema.h"

#include "core/common/Common.h"
#include "core/request/data/ByteArrSafeRs.h"
#include "core/request/data/DB.h"
#include "core/request/data/SecretMask.h"
#include "core/request/visit/IUtility.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"

#include <cctype>

namespace wq::update {

namespace {

constexpr std::string_view kSource = "wqUpdate.Update";

// The DB has reported a failed statement and shut the visit down; the run ends here.
// The statement is in the visit's error report in full; the error names its beginning.
[[noreturn]] void RaiseFailed(std::string_view what, std::string_view sql) {
    constexpr std::size_t kShown = 200;
    // Masking comes before shortening, because a statement cut first would reach the mask
    // incomplete.
    std::string text = MaskSqlSecrets(sql);
    if (text.size() > kShown) {
        std::size_t cut = kShown;
        // Bytes of the form 10xxxxxx continue a character. If a two-byte character fills positions
        // 199 and 200, the cut moves from 200 to 199 and the character is left out whole.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
            --cut; // never inside a UTF-8 sequence
        }
        text = text.substr(0, cut) + "...";
    }
    throw Error(ErrorNumber::InvalidProcedureCall, std::string(kSource), std::string(what) + " failed: " + text);
}

// The names are not quoted, so they must be valid as plain identifiers.
std::string Join(std::string_view db, std::string_view table) {
    std::string name(db);
    name += '.';
    name += table;
    return name;
}

// Reads the rows of a schema question through the byte-array-safe reader and tells whether the
// named column of some row equals the given text exactly.
bool AnyRowEquals(Schema& schema, const std::string& sql, std::string_view column, std::string_view value) {
    auto reader = schema.Db().GetByteArrSafeRs(sql);
    if (!reader) {
        RaiseFailed("Query", sql);
    }
    bool found = false;
    while (!reader->Eof()) {
        // The comparison is case-sensitive although MySQL ignores case in column and index names,
        // so callers must spell a name as the table has it.
        if (reader->FieldStringValByName(column) == value) {
            found = true;
            break;
        }
        reader->MoveNext();
    }
    reader->CloseRs();
    return found;
}

} // namespace

// A missing utility and a utility without a DB raise the same error.
DB& Schema::Db() {
    std::shared_ptr<DB> db = utility_ ? utility_->SiteDB() : nullptr;
    if (!db) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kSource), "No database object is available.");
    }
    // The visit owns the DB for its whole life; the reference stays valid while it runs.
    return *db;
}

long Schema::Execute(std::string_view sql) {
    const long affected = Db().ExecuteQuery2(sql, true);
    // Only a negative count means failure. Zero is a normal result, for instance for a DELETE on
    // an empty table.
    if (affected < 0) {
        RaiseFailed("Statement", sql);
    }
    return affected;
}

std::shared_ptr<platform::Recordset> Schema::Query(std::string_view sql) {
    auto rs = Db().RunQuery(sql);
    if (!rs) {
        RaiseFailed("Query", sql);
    }
    return rs;
}

// A recordset that is not open counts as having no rows; its state is tested first so that Eof is
// not asked of a closed one.
bool Schema::HasRows(std::string_view sql) {
    auto rs = Query(sql);
    const bool found = rs->State() == platform::adStateOpen && !rs->Eof();
    if (rs->State() == platform::adStateOpen) {
        rs->Close();
    }
    return found;
}

bool Schema::TableExists(std::string_view db, std::string_view table) {
    return HasRows("SHOW TABLES FROM " + std::string(db) + " LIKE '" + std::string(table) + "';");
}

// DESCRIBE on a table that does not exist is a failed statement in MySQL, not an answer of "no".
// Where the table may be absent, ask TableExists first, as AddIfMissing does.
bool Schema::ColumnExists(std::string_view db, std::string_view table, std::string_view column) {
    return AnyRowEquals(*this, "DESCRIBE " + Join(db, table) + ";", "Field", column);
}

// An index over several columns has one row per column in this list, all with the same Key_name,
// so the first match is enough.
bool Schema::IndexExists(std::string_view db, std::string_view table, std::string_view index) {
    return AnyRowEquals(*this, "SHOW INDEXES FROM " + Join(db, table) + ";", "Key_name", index);
}

void Schema::AddColumn(std::string_view db, std::string_view table, std::string_view column,
                       std::string_view definition) {
    Execute("ALTER TABLE " + Join(db, table) + " ADD COLUMN " + std::string(column) + " " + std::string(definition) +
            ";");
}

// Only the name is compared: an existing column of another type or default stays as it is.
void Schema::AddColumnIfMissing(std::string_view db, std::string_view table, std::string_view column,
                                std::string_view definition) {
    if (!ColumnExists(db, table, column)) {
        AddColumn(db, table, column, definition);
    }
}

// The columns are the text between the brackets, such as "siteid, userid" or "domainname(15)" for
// a prefix index.
void Schema::AddIndex(std::string_view db, std::string_view table, std::string_view index, std::string_view columns) {
    Execute("ALTER TABLE " + Join(db, table) + " ADD INDEX " + std::string(index) + "(" + std::string(columns) + ");");
}

void Schema::AddIndexIfMissing(std::string_view db, std::string_view table, std::string_view index,
                               std::string_view columns) {
    if (!IndexExists(db, table, index)) {
        AddIndex(db, table, index, columns);
    }
}

void Schema::DropIndexIfPresent(std::string_view db, std::string_view table, std::string_view index) {
    if (IndexExists(db, table, index)) {
        Execute("ALTER TABLE " + Join(db, table) + " DROP INDEX " + std::string(index) + ";");
    }
}

// One DESCRIBE tells the column's type and whether a temporary column remains from an earlier run;
// these two facts decide where the work starts. The converted column ends up last in the table,
// since ADD COLUMN appends it.
void Schema::ConvertFloatColumnToDouble(std::string_view db, std::string_view table, std::string_view column) {
    const std::string name = Join(db, table);
    auto rs = Query("DESCRIBE " + name + ";");
    std::string type;
    bool columnFound = false;
    bool temporaryFound = false;
    if (rs->State() == platform::adStateOpen) {
        while (!rs->Eof()) {
            const std::string field = ByteArrSafeRs::FieldText(rs->Fields()["Field"]);
            if (field == column) {
                type = ByteArrSafeRs::FieldText(rs->Fields()["Type"]);
                columnFound = true;
            } else if (field == "double_temp") {
                temporaryFound = true;
            }
            rs->MoveNext();
        }
        rs->Close();
    }
    const std::string alter = "ALTER TABLE " + name;
    // A run stopped inside the four statements goes on from where it stopped: after the drop the
    // values live only in the temporary column, which takes the column's name; before it, the
    // temporary column is made again.
    if (temporaryFound && !columnFound) {
        Execute(alter + " CHANGE COLUMN double_temp " + std::string(column) + " DOUBLE DEFAULT 0 NOT NULL;");
        return;
    }
    // The type must be exactly "float", so a column already converted is left alone, as is one
    // that does not exist, for which the type is still empty.
    if (type != "float") {
        return;
    }
    // The column itself still holds the values here, while the temporary one may have been left
    // unfilled, so it can be discarded.
    if (temporaryFound) {
        Execute(alter + " DROP COLUMN double_temp;");
    }
    Execute(alter + " ADD COLUMN double_temp DOUBLE DEFAULT 0 NOT NULL;");
    // The cast goes through the number's text form. A float 0.1 copied directly would become
    // 0.10000000149011612 as a double; by way of the text "0.1" it stays 0.1.
    Execute("UPDATE " + name + " SET double_temp = CAST(" + std::string(column) + " AS BINARY);");
    Execute(alter + " DROP COLUMN " + std::string(column) + ";");
    Execute(alter + " CHANGE COLUMN double_temp " + std::string(column) + " DOUBLE DEFAULT 0 NOT NULL;");
}

// The present type is not looked at, so the ALTER runs on each call. Values are rounded to two
// decimals, 2.346 to 2.35.
void Schema::ModifyColumnToMoney(std::string_view db, std::string_view table, std::string_view column) {
    const std::string name = Join(db, table);
    if (HasRows("DESCRIBE " + name + " " + std::string(column) + ";")) {
        Execute("ALTER TABLE " + name + " MODIFY COLUMN " + std::string(column) +
                " DECIMAL(17,2) NOT NULL DEFAULT '0.00';");
    }
}

// MODIFY replaces the whole definition: a NOT NULL or DEFAULT that is not repeated in it is lost.
void Schema::ModifyColumnIfPresent(std::string_view db, std::string_view table, std::string_view column,
                                   std::string_view definition) {
    if (ColumnExists(db, table, column)) {
        Execute("ALTER TABLE " + Join(db, table) + " MODIFY COLUMN " + std::string(column) + " " +
                std::string(definition) + ";");
    }
}

// Applies one entry of a list of additions. The prefix goes before the entry's table and before
// the table of its condition alike.
void AddIfMissing(Schema& schema, std::string_view db, std::string_view prefix, const SchemaAddition& addition,
                  bool inMaster) {
    using When = SchemaAddition::When;
    const std::string table = std::string(prefix) + std::string(addition.table);
    if (addition.when == When::MasterOnly && !inMaster) {
        return;
    }
    if (addition.when == When::IfTable) {
        // An entry without a table of its own for the condition depends on the table it changes.
        const std::string_view condition = addition.ifTable.empty() ? addition.table : addition.ifTable;
        if (!schema.TableExists(db, std::string(prefix) + std::string(condition))) {
            return;
        }
    }
    // For a column the definition is its SQL type and attributes; for an index it is the column
    // list.
    if (addition.kind == SchemaAddition::Kind::Column) {
        schema.AddColumnIfMissing(db, table, addition.name, addition.definition);
    } else {
        schema.AddIndexIfMissing(db, table, addition.name, addition.definition);
    }
}

Transaction::Transaction(Schema& schema) : schema_(schema) {
    if (schema_.Utility()) {
        db_ = schema_.Utility()->SiteDB();
    }
    if (!db_) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "wqUpdate.Update", "No database object is available.");
    }
    // Begun through the DB, so that the core managers' own transactions on the same connection
    // take part in this one instead of committing it.
    if (db_->InTransaction()) {
        throw Error(ErrorNumber::InvalidProcedureCall, "wqUpdate.Update",
                    "A transaction is open on the connection already.");
    }
    if (!db_->BeginTransaction()) {
        // The destructor does not run for an object whose constructor throws, so the rollback has
        // to be done here.
        db_->RollbackTransaction(); // the failed START leaves the DB refusing statements until it is ended
        throw Error(ErrorNumber::InvalidProcedureCall, "wqUpdate.Update", "The transaction could not be started.");
    }
}

Transaction::~Transaction() {
    if (committed_) {
        return;
    }
    // A failed statement has closed the visit's connection, which rolled back already; the DB still holds the
    // failed transaction (refusing every statement) until it is ended here.
    db_->RollbackTransaction();
}

// Checks that the visit still has the same DB and has not been shut down before it commits. When
// it throws, committed_ is still false and the destructor rolls back.
void Transaction::Commit() {
    const bool stillOurs = schema_.Utility() && schema_.Utility()->SiteDB() == db_ && !schema_.Utility()->IsShutDown();
    if (!stillOurs || !db_->CommitTransaction()) {
        throw Error(ErrorNumber::InvalidProcedureCall, "wqUpdate.Update", "The transaction could not be committed.");
    }
    committed_ = true;
}

// ---------------------------------------------------------------- text helpers

std::string EscapeSqlText(std::string_view text) {
    // The surrounding quotes are left to the caller, as in LoadSeedData.
    return Common::SqlEscape(platform::Variant(text));
}

// NULL, empty and unreadable values all give empty text, so a caller cannot tell them apart.
std::string FieldText(const platform::Field& field) {
    try {
        const platform::Variant& value = field.Value();
        if (value.IsNull()) {
            return {};
        }
        return platform::CStr(value);
    } catch (...) {
        // The one helper that swallows errors: an unreadable value reads as empty text.
        return {};
    }
}

long ToLongOr(const platform::Variant& value, long defaultValue) {
    if (!platform::IsNumeric(value)) {
        return defaultValue;
    }
    const std::string text = platform::CStr(value);
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) {
        ++begin;
    }
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    // Text of nothing but spaces gives the default, even if IsNumeric accepted it. An error raised
    // by CLng below goes on to the caller.
    if (begin == end) {
        return defaultValue;
    }
    return platform::CLng(value);
}

// Decodes these two entities and no others: "&lt;b&gt; &amp;" becomes "<b> &amp;".
std::string HtmlAngleDecode(std::string_view text) {
    return platform::Replace(platform::Replace(text, "&lt;", "<"), "&gt;", ">");
}

// Each full 26 adds a Z and the remainder adds one letter, counted from 64 so that 1 is A: 3 gives
// "C", 26 "Z" and 27 "ZA". Zero and negative numbers give empty text.
std::string ColumnLetters(long n) {
    std::string letters;
    while (n >= 26) {
        letters += 'Z';
        n -= 26;
    }
    if (n % 26 >= 1) {
        letters += static_cast<char>(64 + n % 26);
    }
    return letters;
}

// The length is part of the return type, so adding an id also means changing the declaration.
std::array<long, 14> GetStandardComponentIds() {
    return {100, 400, 500, 0, 600, 700, 800, 900, 1000, 1300, 1600, 2900, 3700, 4100};
}

} // namespace wq::update
