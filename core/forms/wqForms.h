#pragma once
// The forms service of a visit (Features.Forms): the form tables of a site and the record table of each form, the
// record-table columns of every field type, the criteria rules that the record finder's SQL and the events'
// in-memory tests share, relative dates, the computed-expression service, the hash lookups of records, secure record
// files, the field-type tests, forms, fields and options, and the link targets a save may choose. The members of form
// editing raise, and IsBuilt answers false for them (and for the members of wqForm not built yet, named
// "wqForm.<member>"; "wqFormRecord.<member>" names those of the record).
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
#include "core/forms/wqFormRecord.h"
#include "core/forms/wqFormRecordFinder.h"
#include "platform/automation/Dictionary.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wq::platform {
class RegExp;
class Recordset;
} // namespace wq::platform

namespace wq {

class Feature;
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

    // ---- the service's own members (wqFormsService.cpp)
    // A code that vouches for a temporary record folder of the form: base64url HMAC-SHA256 under the installation's
    // key keys/forms.key (made on first use) over "tempdir:<form id>:<folder number>".
    std::string GetTempDirHashCode(long formId, long folderName);
    // Whether the code is the folder's own, compared in constant time.
    bool TempDirHashCodeMatches(long formId, long folderName, std::string_view code);
    // Whether a field of the type takes its value from page parameters: multiformlink, formlink, recordid,
    // username, viewhash, edithash, radiooption, ddloption, date, created, updated.
    static bool FieldIsParam(std::string_view fieldType);
    // Every column of the form's records; only the record's when recordId is above 0. nullptr when the statement
    // failed.
    virtual std::shared_ptr<platform::Recordset> GetRecordRs(long featureId, long recordId = 0);
    // The full path of a record file in the site's secure folder, "" when there is no such file or the name holds
    // "..": "<feature>/records/" then "new/" (isNewRecord) or "temp/" (isTempFile), then "Default" for record -1
    // or the record id, then the file name.
    std::string GetSecureFilePath(long featureId, long recordId, std::string_view fileName, bool isTempFile);
    std::string GetSecureFilePath2(long featureId, long recordId, std::string_view fileName, bool isTempFile,
                                   bool isNewRecord);
    // The record with the view hash (replyid, navigationfield, viewhash), found by the hash's readable form, so a
    // 13-character hash and its 14-character form find the same record. An empty hash gives an empty record set
    // without a statement.
    std::shared_ptr<platform::Recordset> GetRecordRsByViewHash(long featureId, std::string_view viewHash);
    // The record of the field's target form with the view hash, its text column the field's target text field
    // (textFieldId when it is 1 or more), navigationfield when that names no column.
    std::shared_ptr<platform::Recordset> GetRecordRsByViewHash2(wqFormField& field, std::string_view viewHash);
    std::shared_ptr<platform::Recordset> GetRecordRsByViewHash3(wqFormField& field, std::string_view viewHash,
                                                                long textFieldId);
    // The id of the record with the hash, 0 when none has it (and for an empty hash, without a statement).
    virtual long GetRecordIdByViewHash(long featureId, std::string_view viewHash);
    virtual long GetRecordIdByEditHash(long featureId, std::string_view editHash);
    // internal: the worker of the view-hash lookups; textColumn must be a column name (raises 5 otherwise).
    std::shared_ptr<platform::Recordset> GetRecordRsByViewHashText(long featureId, std::string_view textColumn,
                                                                   std::string_view viewHash);
    // internal: a new record's view or edit hash: 14 characters from the secure random source over the letters and
    // digits but 0, O, o, 1, l and I.
    static std::string NewRecordHash();

    // The types the system fills (the pattern anchored at both ends).
    static bool IsSystemFieldType(std::string_view fieldType);
    // "(username)|(created)|(updated)|(updatedby)|(recordid)|(viewhash)|(edithash)|(creationip)|
    // (creationserverip)|(creationreferer)|(creationpagereferer)" (without the line break).
    static std::string GetSystemFieldTypePattern();
    // The type of a sub-column: the file size of a file or image field is a float, its file type a text.
    static std::string GetSubColumnType(std::string_view fieldType, long subColumn);
    // The data kind of the type (a DataFeedPrimitiveType value; 0 for undefined and unknown names).
    static long GetFieldDataType(std::string_view fieldType);
    // The criteria value types a query criterion on the type may take (oauthtoken: literal; date: literal,
    // parent, parent cookie, relative date; every other type: none), and its literal value type.
    static std::vector<long> GetAllowedValueTypes(std::string_view fieldType);
    static long GetLiteralValueType(std::string_view fieldType);
    // Deletes the query instances embedded in the record's rich-text fields (but the excluded ones) that those
    // fields no longer name. Nothing for a form without such fields or without placed instances.
    virtual void DeleteUnreferencedRecordEmbeds(long formFeatureId, long recordId, std::string_view excludedFieldIds);
    // Raises the not-built error, before anything is written, when DeleteUnreferencedRecordEmbeds of the form
    // would reach the placed-instance service and this build lacks it.
    void CheckRecordEmbedSeam(long formFeatureId, std::string_view excludedFieldIds);
    // "field_<id>,..." of the form's dhtml fields but the excluded ones (an id list, cleaned).
    std::string GetRichTextColumnList(long formFeatureId, std::string_view excludedFieldIds);
    // Deletes the filter levels filtered by one of the fields (an id list) with every deeper level of the same link
    // field; no DELETE when no level uses them.
    virtual void RemoveFilterLevelsOfFields(std::string_view fieldIds);

    // ---- forms, fields and options (wqFormsLookups.cpp)
    // The form of the feature, configured and not read.
    virtual std::shared_ptr<wqForm> GetForm(long formFeatureId);
    // The field of the id, configured and read on first use; for id 0 a field whose FormFieldId is 0.
    virtual std::shared_ptr<wqFormField> GetField2(long formFieldId);
    std::shared_ptr<wqFormField> GetField(long formFeatureId, long formFieldId) {
        (void)formFeatureId;
        return GetField2(formFieldId);
    }
    // The record of the form, configured and not read (its existence is not tested).
    virtual std::shared_ptr<wqFormRecord> GetRecord(long formFeatureId, long recordId);
    // The form's fields ordered by prompt, as rows and as field objects loaded from them.
    std::shared_ptr<platform::Recordset> GetFieldRs(long formFeatureId);
    std::vector<std::shared_ptr<wqFormField>> GetFieldColl(long formFeatureId);
    // The field of the id in the collection; nullptr when it is not there.
    static std::shared_ptr<wqFormField> GetFieldFromColl(const std::vector<std::shared_ptr<wqFormField>>& fields,
                                                         long fieldId);
    // The site's forms (featurename, featureid) by name.
    std::shared_ptr<platform::Recordset> GetFormsRs(long cursorType = 0);
    // The options of a field (formfieldoptionid, value): all by sequence, or the one of an id of 1 or more.
    std::shared_ptr<platform::Recordset> GetFormFieldOptionRs(long fieldId, long optionId = 0);
    // The options of the field among the ids (a list, cleaned; none for an empty one), by sequence.
    std::shared_ptr<platform::Recordset> GetFieldOptionRs(long formFieldId, std::string_view optionIds);
    // The options of the field with the text.
    std::shared_ptr<platform::Recordset> GetFieldOptionByValueRs(long fieldId, std::string_view value);
    // A new option at the end of the field's sequence; its id (0 when the insert did not run).
    long CreateFieldOption(long fieldId, std::string_view value);
    // The number of the form's records whose navigation text contains the text, whose link field holds the link
    // value (a whole number; anything else counts as 0) and, when asked, that the current user owns or controls
    // through his groups (a record counted once per matching membership row). -1 when the statement failed.
    long GetFormRecordCount(long featureId, std::string_view navigationFieldCriteria = {}, long formLinkFieldId = 0,
                            std::string_view formLinkValue = {}, bool restrictToOwnedRecords = false);

    // ---- record links and form-link filters (wqFormsLinks.cpp)
    // The record ids of the form in a multi-form link value ("12_5, 13_7,12_9" gives "5,9" for form 12), joined by
    // ","; "" when the value names none of its records.
    static std::string GetLinkedRecordIds(long formFeatureId, std::string_view value);
    // The display texts of the records a link value names, joined by ", ", in the order the lookup returns them:
    // of a field with a target form, the navigation texts of the records the value names for that form (or, when
    // it names none, of its ids as a plain id list); of a field with a target query instead, the query's text
    // column over the records the value names. "" when it names none.
    std::string ExpandRecordLinkValue(long fieldId, std::string_view value);
    // Every form (featurename, featureid) with each of its formlink fields (formfieldid, targetformfeatureid,
    // fieldname), or one row with formfieldid 0 for a form without.
    std::shared_ptr<platform::Recordset> GetFormLinkFilterRs();
    // The filter levels of the link field joined to their filter fields (featureid, prompt, defaultoptiontext,
    // formfieldid, targetformfeatureid, level): all by level (descending when asked) for a negative level, else the
    // one level.
    std::shared_ptr<platform::Recordset> GetFormLinkFilterDetailRs(long formFieldId, long level = -1,
                                                                   bool orderDesc = false);
    // For the selected record of the link field's target form, the record chosen at every filter level: element 0
    // the top level's, element n (of n levels) the selected record itself, one more element left empty; every
    // element empty when the records do not join up. Two empty elements for a field without levels.
    platform::VariantArray GetFormLinkFilterValues(long formFieldId, long selectedValue);
    // The fewest filter levels among the source fields of the query field; 0 when it has none.
    long GetQueryFieldFilterLevelCount(long queryFieldId);
    // The column that holds a record's text by the text field: navigationfield for an id below 1, a field without
    // a row and a field kept in formlink, else the field's own column.
    std::string GetTextColumnName(long textFieldId);

    // The filtered record lists: replyid and navigationfield (the text column) of records of one form, by the
    // owner restriction of GetFormRecordCount, a link column holding a record, a text contained in the text
    // column, a list of records or one record; ordered by the text unless the link field orders its target
    // records otherwise; "LIMIT start, size" for a size above 0 (both taken as 0 or more). With the owner
    // restriction over group memberships every record is listed once.
    // The records of the form: owned only when asked, those whose link field holds the link value (a whole number;
    // anything else is 0), the one record of a replyId above 0, and those whose navigation text contains the text.
    virtual std::shared_ptr<platform::Recordset>
    GetNavigationFieldRs(long featureId, bool restrictToOwnedRecords = false, long formLinkFieldId = 0,
                         std::string_view formLinkValue = {}, long replyId = 0, long pageSize = 0, long startPoint = 0,
                         std::string_view navigationFieldCriteria = {});
    // The listed records of the form (an id list, cleaned; none for an empty one).
    virtual std::shared_ptr<platform::Recordset> GetNavigationFieldRsByRecordIds(long featureId,
                                                                                 std::string_view recordIds);
    // The target records of the link field, with the field's own text field and owner restriction: those whose
    // filter field holds the filter record when the filter field id is above 0, whose text contains the search
    // text, and the one selected record of an id above 0.
    std::shared_ptr<platform::Recordset> GetFilterRecordSummaryRs(wqFormField& field, long filterFieldId,
                                                                  long filterRecordId, long pageSize, long startPoint,
                                                                  std::string_view searchText, long selectedRecordId);
    // The same with the owner restriction and the text field (the field's own for an id below 1) given.
    std::shared_ptr<platform::Recordset> GetFilterRecordSummaryRs3(wqFormField& field, long filterFormFieldId,
                                                                   long filterRecordId, long pageSize, long startPoint,
                                                                   std::string_view searchCriteria,
                                                                   bool restrictToOwnedRecords, long textFieldId,
                                                                   long selectedOptionRecordId);
    // The listed target records of the link field (an id list, cleaned) with the text field (the field's own for
    // an id below 1).
    std::shared_ptr<platform::Recordset> GetFormRecordLinkOptionRs2(wqFormField& field, long textFieldId,
                                                                    std::string_view recordIds);
    // The records of the target form that the source record links through the field (replyid, navigationfield,
    // productlinkprice, productlinkdefault, sequence, selected -1 or 0, and quantity of the quantity field of an id
    // above 0), in link sequence order; with returnUnselected the form's other records too (selected 0, after the
    // linked ones, by text). Restricted to owned records and to the listed records (an id list) when asked.
    std::shared_ptr<platform::Recordset> GetFormLinkRs(long linkFieldId, long sourceRecordId, long targetFormFeatureId,
                                                       bool returnUnselected, bool restrictToOwnedRecords,
                                                       std::string_view recordIds = {}, long quantityFieldId = 0);
    // The target records of the link field for the source record, as GetFormLinkRs gives them with the field's
    // own target form, owner restriction and quantity field: the linked ones first (selected -1, with their price,
    // default and sequence), then the form's other records (selected 0).
    std::shared_ptr<platform::Recordset> GetFormRecordLinkOptionRs(wqFormField& field, long sourceRecordId);
    // How many target records GetFilterRecordSummaryRs3 lists for the same filter, owner restriction, search text
    // and text field, without paging and without a selected record (each record once).
    long GetFilterRecordCount3(wqFormField& field, long filterFormFieldId, long filterRecordId,
                               std::string_view searchCriteria, bool restrictToOwnedRecords, long textFieldId);
    // The multi-form link value of the records the source record links through the field: "<form>_<record>"
    // items joined by ",", in link sequence order; "" when it links none.
    std::string GetMultiFormLinkValue(long linkFieldId, long sourceRecordId);

    // ---- link rows of the query engine's record links (wqFormsLinkOptions.cpp)
    // "SELECT f.replyid, <column> AS <alias>, ... FROM form_<target> f WHERE f.replyid IN(<ids>);" over the target
    // form of the link field: the records whose ids the text gives (a placeholder "#####<letters>#####" the caller
    // substitutes with a cleaned id list, or an id list, cleaned, "0" when empty). A field id below 1, or of a field
    // that is not a column of the target form, reads the navigation text. Raises 5 before building anything for a
    // field without a target form, lists of two lengths or an alias that is no plain SQL name.
    std::string GetFilterRecordSql(long formFieldId, std::string_view recordIdText, const std::vector<long>& fieldIds,
                                   const std::vector<std::string>& aliases);
    // The target records the source records link through the field, one row per link in link sequence (by source
    // record, then sequence): srcrecordid, replyid, productlinkprice, productlinkdefault, the aliased columns as
    // above and, when the field has a quantity field of the target form, its value as quantity. The source record
    // id text is a placeholder or an id list as above.
    std::string GetRecordLinkOptionSql(long formFieldId, std::string_view srcRecordIdText,
                                       const std::vector<long>& fieldIds, const std::vector<std::string>& aliases);

    // ---- the record finder
    // A new finder of the form's records, configured with the service's locator; nothing is read.
    std::shared_ptr<wqFormRecordFinder> GetRecordFinder(long formFeatureId);

    // ---- stop words (wqFormsStopWords.cpp)
    // The search phrase without the stop words that the text field holds in its form's records (each stop word
    // row removes its first whole-word occurrence, in any case), trimmed. A simple search first loses its double
    // quotes and every word OR; an advanced one keeps the operator OR (only "or" and "Or" go as stop words) and
    // moves its quoted phrases, untouched, to the end. A field that is not of type text removes no stop word.
    std::string RemoveStopWords(long formFieldId, std::string_view searchString, bool advanced);
    // ---- form mappings (wqFormsMappings.cpp): which forms and fields play a fixed role for a feature, rows of
    // formmappingproperty (propertytype 0 a form of a FormMappingFormType role, 1 a field of a FormMappingFieldType
    // role), at most one per feature, property type and role.
    // Sets the role's form (updating the role's row when there is one), or clears it for an id below 1. A
    // mail-archive search feature follows the content of its message form through a feature interest of type 1.
    void SetFormMapping(Feature& feature, long formType, long formFeatureId);
    // Sets the role's field, or clears it for an id below 1.
    void SetFieldMapping(long featureId, long fieldType, long formFieldId);
    // Every mapping of the feature: "f" and the role gives a form feature id, "ff" and the role a form field id.
    virtual platform::Dictionary GetMappingProperties(long featureId);
    // Removes the form mappings whose form is the one given.
    void DeleteFormMappingsOfForm(long formFeatureId);
    // Removes what names the fields (an id list, cleaned) about to go: their field mappings, the filter levels that
    // use them, their friendly URLs, their use as another field's target text, order, quantity or item type field,
    // their options, links and filters; in one transaction. On a form with events, whose parts may name the fields
    // and whose clean-up this build lacks, it raises the not-built error and changes nothing.
    void RemoveFieldReferences(long formFeatureId, std::string_view fieldIds);

    // ---- link targets of a record's save (wqFormsLinkTargets.cpp) and members of form editing
    // The rows (replyid) of the field's target form among the posted ids (a list, cleaned) that the current user may
    // choose: every one for a field that does not restrict to owned records, else those the user owns or whose owner
    // is in a group the user controls. Empty for a field without a target form.
    virtual std::shared_ptr<platform::Recordset> GetAllowedLinkTargetsRs(wqFormField& field,
                                                                         std::string_view recordIds);
    // The target-form records (replyid) of the link field whose text field (the field's target text field for 0;
    // the navigation text when that names no column of the target form) equals the text.
    virtual std::shared_ptr<platform::Recordset> FindLinkTargetsByTextRs(wqFormField& field, long textFieldId,
                                                                         std::string_view text);
    // The rich text of a form with secure files as it is: such a form's text already names its files by the
    // record-folder paths ("../<form>/records/<record>/<name>"), which the secure file link serves.
    static std::string RewriteSecureFileLinks(std::string_view text) { return std::string(text); }
    // ---- link values from texts (wqFormsLinkValues.cpp)
    // The link value ("<form>_<record>" items joined by ",") of the targets whose text equals one of the texts: of
    // the target form (by replyid; missing ones made when asked and the field has a text field), or of the target
    // query (50 rows at most); one item only for a single link. "" for no texts (no statement) or no target.
    std::string GetLinkRecordIdsForValues(wqFormField& field, const std::vector<std::string>& values,
                                          bool createMissing);
    std::string GetLinkRecordIdsForValue(wqFormField& field, std::string_view value, bool createMissing);
    // internal: the target-form branch of GetLinkRecordIdsForValues.
    std::string GetTargetFormRecordIdsForValues(wqFormField& field, const std::vector<std::string>& values,
                                                bool createMissing);
    // "&<name>=<text>" (both percent-encoded) for each record of the stored link values: the first value
    // "<target form>:<id>,<id>..." for a target form, every value for a target query (100 rows at most).
    std::string GetLinkRecordText(wqFormField& field, std::string_view parameterName,
                                  const std::vector<std::string>& storedValues);

    // ---- record trees (wqFormsRecordTrees.cpp); keys are whole numbers for kind 0, texts for any other kind
    // The key at the top of the walk up from the key (the first key met again ends a looping chain there). Raises
    // 5 before any statement for a feature that is no form of the site, or a key or parent field id other than 0
    // that names no field of the form with a column.
    virtual std::string GetTreeRootVal(long formId, long fieldId, long parentFieldId, long fieldType,
                                       std::string_view fieldValue);
    // The record of the root key (recordid -1 when none has it) with its descendants, each a Record (recordid,
    // treeid) with a Field (fieldid, alias) per pair of the list; a record met again is left out with its children.
    virtual platform::XmlDocumentPtr GetTreeDom(long formId, long fieldId, long parentFieldId, long fieldType,
                                                std::string_view rootFieldValue, std::string_view fieldsToReturn,
                                                std::string_view dateFormat = {});
    // internal: the column of a tree field (replyid for 0).
    static std::string GetTreeColumnName(long fieldId);

    // ---- copy and deletion of forms (wqFormsCopy.cpp, wqFormsDelete.cpp)
    // Removes the form of the feature: drops its record table; deletes the link rows of its own multiple-link fields,
    // of other forms' multiple-link fields into it and every row linking one of its records; clears other fields'
    // targets of it, its form mappings, the query tables over it and the settings naming it as their table; then
    // the references to its fields (mappings, filter levels, friendly URLs, options, links, query criteria and
    // fields, data-feed fields) and its field rows. Raises the not-built error before anything is written when
    // RequireDeleteBuilt does.
    virtual void DeleteForm(long featureId);
    // Copies the form of one feature of the current site into the new feature, whose form row does not exist yet:
    // the form row and record table, the fields (copiedformfieldid names their source) with their columns, indexes
    // and choices (copiedformfieldoptionid), the field embeds of the new feature's texts, the events, the
    // navigation field, expression and type and the secure-files setting. Only "withdata" (exactly) copies the
    // records (ids, owners and dates kept, hashes empty, texts made again), their links, stored choices, secure
    // files and rich-text query instances; any other type removes the record files the new folder started with.
    virtual void CopyForm(long sourceFeatureId, long newFeatureId, std::string_view copyType);
    // Raise the not-built error, before the feature copy or deletion writes anything, when CopyForm of the source
    // or DeleteForm of the form would reach a member this build lacks.
    virtual void RequireCopyBuilt(long sourceFeatureId);
    virtual void RequireDeleteBuilt(long featureId);
    // internal: the not-built error when the form has events, whose parts may name its fields and whose clean-up
    // this build lacks.
    void CheckFieldEventSeam(long formFeatureId);
    // internal: whether a data-feed field (datatype 12) points at one of the fields of the id list (false, after one
    // table check, on a site without data feeds); the not-built error when one does and the data feeds' clean-up of
    // such fields is not built.
    bool CheckFeedPointerSeam(std::string_view fieldIds);

    bool IsBuilt(std::string_view member) const override;
    void ShutDown() override;

private:
    void CheckTreeFields(long formId, long fieldId, long parentFieldId);
    std::string GetTreeRoot(long formId, long fieldId, long parentFieldId, long fieldType, std::string_view fieldValue);
    std::shared_ptr<wq::FormFieldExpressions> expressions_;
};

} // namespace wq
