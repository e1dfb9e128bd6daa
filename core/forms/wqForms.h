#pragma once
// The forms service of a visit (Features.Forms): the form tables of a site and the record table of each form, the
// record-table columns of every field type, the criteria rules that the record finder's SQL and the events'
// in-memory tests share, relative dates, and the computed-expression service. The rest of the forms service
// (forms, fields and records) comes with the forms subsystem: those members raise, and IsBuilt answers false for
// them.
//
// Statements run on the visit's site database (IUtility.SiteDB); CreateTables and CreateForm name the tables of
// wq_<siteId> in full, the others work in the connection's own database. A failed statement is reported and ends
// the visit, as DB does; the member then stops. Ids that cannot name a table or column (below 1) and values that
// a rule refuses raise 5 before any statement.
//
// ShutDown shuts down and releases the expression service and drops the IUtility.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"
#include "core/forms/wqForm.h"
#include "core/forms/wqFormField.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq::platform {
class RegExp;
}

namespace wq {

class FormFieldExpressions;

class wqForms : public Manager {
public:
    // ---- the form tables
    // The nine shared form tables of the site (each CREATE TABLE IF NOT EXISTS wq_<siteId>.<table>): tables
    // that exist stay as they are, with their columns and rows.
    virtual void CreateTables(long siteId);
    // The form row of a new form feature (every column at its default) and its record table form_<featureId>
    // with the eight built-in columns. Raises 5, writing nothing, when the feature has a form row or a record
    // table already.
    virtual void CreateForm(long siteId, long featureId);

    // ---- field types
    // The types whose values live in the built-in columns of the record table: created, updated, username,
    // viewhash, edithash, updatedby.
    static bool IsSystemColumnType(std::string_view fieldType);
    // Whether the type owns a field_<id> column: not the system column types, multiformlink, productfamily,
    // undefined and recordid.
    static bool HasRecordColumn(std::string_view fieldType);
    static bool IsFixedColumnFieldType(std::string_view fieldType) { return IsSystemColumnType(fieldType); }
    static bool FieldTypeHasValueColumn(std::string_view fieldType) { return HasRecordColumn(fieldType); }

    // ---- record-table columns (wqFormsColumns.cpp)
    // The SQL definition of a field's main column by its type ("VARCHAR(255) DEFAULT '' NOT NULL" for the types
    // the table does not name).
    static std::string GetColumnDefinition(std::string_view fieldType);
    // The column that holds the field's value in SQL over the record table: a built-in column, "NULL" for the
    // link types kept in formlink, else field_<id> (with _filesize for subColumn 1 and _filetype for 2 of a
    // file or image field).
    static std::string GetFieldColumnName(long fieldId, std::string_view fieldType, long subColumn);
    // GetFieldColumnName of the field as GetField2 loads it.
    std::string GetFieldColumnNameById(long fieldId, long subColumn);
    // Adds every column a new field of the type needs to form_<formFeatureId> in one ALTER TABLE, so that a
    // failure leaves the table as it was: the main column for a type with HasRecordColumn, the two file
    // columns of a file or image field, field_<id>_targetformid of a formlink field. A type that needs none
    // sends nothing. Raises 5, sending no ALTER, when the table has one of those columns already.
    virtual void AddFieldColumns(long formFeatureId, long fieldId, std::string_view fieldType);
    void AddFormLinkColumn(long formFeatureId, long fieldId, std::string_view fieldType) {
        AddFieldColumns(formFeatureId, fieldId, fieldType);
    }
    // Brings the two file columns in line with the type: added where missing for file and image, dropped where
    // present for every other type. A second call changes nothing.
    virtual void AddFileColumns(long formFeatureId, long fieldId, std::string_view fieldType);
    // "CASE WHEN INSTR(c, '/') > 0 THEN RIGHT(c, INSTR(REVERSE(c), '/') - 1) ELSE '' END ": the part of a stored
    // path after its last "/". The column reference must be a name or table.name (raises 5 otherwise).
    static std::string GetFileNameSql(std::string_view columnExpression);
    // Deletes the formlink rows of the form's multiformlink and productfamily fields (where the record is the
    // source) and of such fields of other forms that point at it (where the record is the linked one); every row
    // of those fields when recordId is 0 or less. Without such fields no DELETE is sent.
    virtual void DeleteMultiFormLinks(long formFeatureId, long recordId);
    void DeleteRecordLinkRows(long formFeatureId, long recordId) { DeleteMultiFormLinks(formFeatureId, recordId); }

    // ---- criteria and relative dates (wqFormsCriteria.cpp)
    // The date-time text ("yyyy-mm-dd hh:nn:ss") of a relative date ("Now", "Now Plus 3 Days", ...) from now;
    // "" for any other text, for an amount beyond 32 bits and for a result outside the years 1000 to 9999.
    // Months and years move as DateAdd moves them (31 January plus one month is the last day of February).
    static std::string ExpandRelativeDate(std::string_view value);
    // Whether the operator and value make a criterion of the field type (the rules of the type's group).
    static bool IsValidCriteria(std::string_view fieldType, std::string_view op, std::string_view value);
    // The SQL literal of a criteria value: numbers as CStr(CDbl(value)), texts quoted and escaped, dates as
    // quoted date-time literals (relative dates expanded), booleans -1 or 0, formlink values as they stand,
    // "NULL" for multiformlink and productfamily. Raises 5 for a value that is not valid for the type's group
    // and for every value of a type of no group.
    static std::string GetCriteriaValueSql(std::string_view fieldType, std::string_view value);
    // Whether a record's value meets the criterion, in memory, by the rules of the type's group; false for a
    // value that is not the number or date the comparison needs.
    bool ValueMatchesCriteria(std::string_view fieldType, std::string_view recordValue, std::string_view op,
                              std::string_view criteriaValue);
    // New objects on every call, neither global nor case-insensitive: "^(\d+)_(\d+)$" and the relative date.
    static std::shared_ptr<platform::RegExp> GetLinkValueRegExp();
    static std::shared_ptr<platform::RegExp> GetRelativeDateRegExp();

    // ---- computed expressions
    // The expression service, made and configured on first use and kept until ShutDown; nullptr after it.
    std::shared_ptr<wq::FormFieldExpressions> FormFieldExpressions();

    // ---- members that come with the forms subsystem
    // Drops the form's record table and definition rows.
    virtual void DeleteForm(long featureId) {
        (void)featureId;
        RaiseNotBuilt("wqForms", "DeleteForm");
    }
    // Copies the form of one feature of the current site to another ("withdata": its records too).
    virtual void CopyForm(long sourceFeatureId, long newFeatureId, std::string_view copyType) {
        (void)sourceFeatureId, (void)newFeatureId, (void)copyType;
        RaiseNotBuilt("wqForms", "CopyForm");
    }
    // The field of the id (an empty field when there is no such row).
    virtual std::shared_ptr<wqFormField> GetField2(long formFieldId) {
        (void)formFieldId;
        RaiseNotBuilt("wqForms", "GetField2");
    }
    // The form of the feature.
    virtual std::shared_ptr<wqForm> GetForm(long formFeatureId) {
        (void)formFeatureId;
        RaiseNotBuilt("wqForms", "GetForm");
    }

    bool IsBuilt(std::string_view member) const override;
    void ShutDown() override;

private:
    std::shared_ptr<wq::FormFieldExpressions> expressions_;
};

} // namespace wq
