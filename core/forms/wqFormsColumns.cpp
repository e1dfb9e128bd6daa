// The record-table columns of every field type: their definitions and names, adding the columns of a new field,
// keeping the file columns in line with a type, the file-name expression over a stored path, and the removal of the
// link rows that stand in for the columns of the multi-form link types.
#include "core/forms/wqForms.h"

#include "core/common/Common.h"
#include "core/common/Patterns.h"
#include "core/forms/FormColumnLimits.h"
#include "core/forms/FormsSql.h"
#include "core/request/data/Databases.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"

#include <algorithm>
#include <vector>

namespace wq {

namespace {

constexpr std::string_view kClassName = "wqForms";
// Records already in the table take -1 when the column is added. No real file has that size, so 0
// stays free for an empty file.
constexpr std::string_view kFileSizeDefinition = "DOUBLE DEFAULT -1 NOT NULL";
constexpr std::string_view kFileTypeDefinition = "VARCHAR(20) DEFAULT '' NOT NULL";
constexpr std::string_view kTargetFormDefinition = "INT DEFAULT 0 NOT NULL";

struct TypeDefinition {
    std::string_view types; // ",a,b," lists
    std::string_view definition;
};

// The main column's definition by type; a type named nowhere takes the text column.
constexpr TypeDefinition kDefinitions[] = {
    {",ddloption,radiooption,integer,formlink,itemtype,recordid,usergroupid,oauthtoken,", "INT DEFAULT 0 NOT NULL"},
    {",timespan,", "VARCHAR(35) DEFAULT '' NOT NULL"},
    {",boolean,", "BOOL DEFAULT 0 NOT NULL"},
    {",float,", "DOUBLE DEFAULT 0 NOT NULL"},
    {",memo,dhtml,", "LONGTEXT DEFAULT '' NOT NULL"},
    {",currency,", "DECIMAL(17,2) DEFAULT 0.00 NOT NULL"},
    {",date,", "DATETIME DEFAULT '1000-01-01 00:00:00' NOT NULL"},
    {",email,", "VARCHAR(100) DEFAULT '' NOT NULL"},
};
constexpr std::string_view kTextDefinition = "VARCHAR(255) DEFAULT '' NOT NULL";

// The list and the sought text both carry commas around each name, so only a whole name matches:
// "link" is not found in ",formlink,". A type that holds a comma is refused first, since
// "memo,dhtml" would otherwise match as if it were one type. Case counts.
bool InList(std::string_view list, std::string_view type) {
    return !type.empty() && type.find(',') == std::string_view::npos &&
           list.find("," + std::string(type) + ",") != std::string_view::npos;
}

bool IsFileType(std::string_view type) {
    return type == "file" || type == "image";
}

struct NewColumn {
    std::string name;
    std::string definition;
};

// The columns a new field of the type brings, main column first.
std::vector<NewColumn> ColumnsOfNewField(const std::string& field, std::string_view type) {
    std::vector<NewColumn> columns;
    if (wqForms::HasRecordColumn(type)) {
        columns.push_back({field, wqForms::GetColumnDefinition(type)});
    }
    // With field "field_12" and type "image" the two companions are field_12_filesize and
    // field_12_filetype. AddFileColumns builds the same two names and definitions, so both places
    // must change together.
    if (IsFileType(type)) {
        columns.push_back({field + "_filesize", std::string(kFileSizeDefinition)});
        columns.push_back({field + "_filetype", std::string(kFileTypeDefinition)});
    }
    if (type == "formlink") {
        columns.push_back({field + "_targetformid", std::string(kTargetFormDefinition)});
    }
    return columns;
}

} // namespace

// Each type stands in one row only, so the order of the rows does not matter. File and image types
// are in none and get the text column for their path.
std::string wqForms::GetColumnDefinition(std::string_view fieldType) {
    for (const TypeDefinition& d : kDefinitions) {
        if (InList(d.types, fieldType)) {
            return std::string(d.definition);
        }
    }
    return std::string(kTextDefinition);
}

// The tests for recordid and username must come before the system-column test, which returns the
// type's own name: their values are read from replyid and userid.
std::string wqForms::GetFieldColumnName(long fieldId, std::string_view fieldType, long subColumn) {
    if (fieldType == "recordid") {
        return "replyid";
    }
    if (fieldType == "username") {
        return "userid";
    }
    if (IsSystemColumnType(fieldType)) {
        return std::string(fieldType);
    }
    // These types keep their values as formlink rows. The literal NULL holds their place where a
    // column expression is expected.
    if (fieldType == "multiformlink" || fieldType == "productfamily") {
        return "NULL";
    }
    std::string column = "field_" + std::to_string(fieldId);
    // For a file field 12, subColumn 1 gives field_12_filesize and 2 gives field_12_filetype. Any
    // other number, or any other type, gives the plain field_12.
    if (IsFileType(fieldType)) {
        if (subColumn == 1) {
            column += "_filesize";
        } else if (subColumn == 2) {
            column += "_filetype";
        }
    }
    return column;
}

std::string wqForms::GetFieldColumnNameById(long fieldId, long subColumn) {
    auto field = GetField2(fieldId);
    return GetFieldColumnName(field->FormFieldId(), field->FieldType(), subColumn);
}

void wqForms::AddFieldColumns(long formFeatureId, long fieldId, std::string_view fieldType) {
    const std::string table = "form_" + forms::IdText(formFeatureId, kClassName, "Form feature");
    const std::string field = "field_" + forms::IdText(fieldId, kClassName, "Field");
    const std::vector<NewColumn> columns = ColumnsOfNewField(field, fieldType);
    // This also keeps the IN list below from being empty, which would be a syntax error.
    if (columns.empty()) {
        return;
    }
    auto db = forms::SiteDbOf(Utility(), kClassName);
    std::string names;
    for (const NewColumn& column : columns) {
        names += (names.empty() ? "'" : ", '") + column.name + "'";
    }
    auto existing = db->RunQuery("SHOW COLUMNS FROM " + table + " WHERE Field IN (" + names + ");");
    // Without an answer it is unknown which columns exist, so the table is left as it is.
    if (!existing) {
        return;
    }
    // One column that is already there stops the whole addition before the ALTER. The message
    // names just the first one found.
    if (!existing->Eof()) {
        forms::RaiseInvalid(kClassName, "The record table " + table + " has a column " +
                                            Common::GetFieldStr(existing->Fields()["Field"]) + " already.");
    }
    // All columns go into one statement, so the table is altered once per field, for example ADD
    // COLUMN field_12 ..., ADD COLUMN field_12_filesize ....
    std::string sql = "ALTER TABLE " + table;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        sql += (i == 0 ? " ADD COLUMN " : ", ADD COLUMN ") + columns[i].name + " " + columns[i].definition;
    }
    db->ExecuteQuery(sql + ";");
}

// The type decides the direction: a file or image type gains the companion columns, any other type
// loses them together with the sizes and types stored there. The main column is not touched.
void wqForms::AddFileColumns(long formFeatureId, long fieldId, std::string_view fieldType) {
    const std::string table = "form_" + forms::IdText(formFeatureId, kClassName, "Form feature");
    const std::string field = "field_" + forms::IdText(fieldId, kClassName, "Field");
    auto db = forms::SiteDbOf(Utility(), kClassName);
    auto databases = Utility()->DataBases();
    const std::pair<std::string, std::string_view> columns[] = {{field + "_filesize", kFileSizeDefinition},
                                                                {field + "_filetype", kFileTypeDefinition}};
    for (const auto& [column, definition] : columns) {
        // A stop between the two columns can leave just the first one handled. For a file type a
        // repeated call adds what is missing.
        if (Utility()->IsShutDown()) {
            return;
        }
        if (IsFileType(fieldType)) {
            databases->AddColumnIfMissing(table, column, definition, db.get());
        } else {
            databases->DropColumn(table, column, db.get());
        }
    }
}

// For 'docs/a/report.pdf' the reversed text has its first slash at position 11, so RIGHT takes 10
// characters: 'report.pdf'. A path without a slash gives an empty text, and so does one that ends
// in a slash.
std::string wqForms::GetFileNameSql(std::string_view columnExpression) {
    // The expression is joined into the SQL as it stands, so just a name or a name with one prefix
    // passes, such as field_12 or f.field_12. The pattern is built once per thread.
    thread_local const platform::RegExp column =
        patterns::MakeRegExp("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)?$");
    if (!column.Test(columnExpression)) {
        forms::RaiseInvalid(kClassName, "\"" + std::string(columnExpression) + "\" is not a column of a record table.");
    }
    const std::string c(columnExpression);
    return "CASE WHEN INSTR(" + c + ", '/') > 0 THEN RIGHT(" + c + ", INSTR(REVERSE(" + c + "), '/') - 1) ELSE '' END ";
}

// A recordId above 0 removes the links of that record; 0 or less removes those of the whole form.
// For form 7 and record 40 the first pass deletes rows with srcrecordid 40, the second rows with
// objrecordid 40.
void wqForms::DeleteMultiFormLinks(long formFeatureId, long recordId) {
    const std::string form = std::to_string(formFeatureId);
    auto db = forms::SiteDbOf(Utility(), kClassName);
    auto databases = Utility()->DataBases();
    // The form's own link fields (its records are the sources), then the link fields of every form that points at
    // it (its records are the linked ones).
    const struct {
        std::string_view formColumn;
        std::string_view recordColumn;
    } halves[] = {{"featureid", "srcrecordid"}, {"targetformfeatureid", "objrecordid"}};
    for (const auto& half : halves) {
        const std::string fields = Common::CleanIdList(databases->GetCommaSeparatedListFromQuery(
            "SELECT formfieldid FROM formfield WHERE " + std::string(half.formColumn) + " = " + form +
                " AND type IN ('multiformlink', 'productfamily');",
            "formfieldid", db.get()));
        if (Utility()->IsShutDown()) {
            return;
        }
        // An empty list would make IN() invalid SQL. The loop goes on, because the other half may
        // still have fields.
        if (fields.empty()) {
            continue;
        }
        std::string sql = "DELETE FROM formlink WHERE formfieldid IN(" + fields + ") ";
        if (recordId > 0) {
            sql += "AND " + std::string(half.recordColumn) + " = " + std::to_string(recordId);
        }
        // A negative result counts as failure and ends the work; a failure in the second pass does
        // not bring back what the first one deleted.
        if (db->ExecuteQuery(sql) < 0) {
            return;
        }
    }
}

// ---------------------------------------------------------------- column limits

namespace forms {

// The limit is derived from the column definition itself, so a changed length in kDefinitions
// carries over without a second table to maintain.
long FieldColumnLimit(std::string_view fieldType) {
    return TextColumnLimit(wqForms::GetColumnDefinition(fieldType));
}

} // namespace forms

} // namespace wq
