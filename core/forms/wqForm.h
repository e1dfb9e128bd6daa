#pragma once
// One form of a site: a feature of the form component with its row in `form`, its fields in formfield and its record
// table form_<feature>. Made by wqForms.GetForm (configured, nothing read); the form row is read once, on the first
// member that needs it, and a feature without a row then reads as form 0 with every value 0 or false. The
// properties change the object only; Update writes the row back. Fields and records are read on every call.
//
// Statements run on the visit's site database; a failed one is reported and ends the visit, as DB does, and the
// member stops. Record-table names come from the feature id only: for a form without a row (or a feature id below
// 1) Update and the rebuild of navigation texts write nothing, and the members that make records or expressions
// raise 5 before any statement.
//
// Every member of form editing is built; IsBuilt answers true for all of them.

#include "core/common/NotBuilt.h"
#include "core/forms/FormTypes.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Variant.h"
#include "platform/xml/XmlDocument.h"

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace wq::platform {
class Recordset;
}

namespace wq {

class IUtility;
class FileFolder;
class wqFormField;
class wqFormRecord;

class wqForm {
public:
    virtual ~wqForm() = default;

    // ---- the form row
    // Keeps the locator and the feature id; nothing is read.
    virtual void Configure(IUtility* utility, long featureId);
    // The feature id as held: the configured one, or 0 once the load found no form row. Does not load.
    virtual long FeatureId() const { return featureId_; }
    virtual long FormNavigationFieldTypeAsLong();
    virtual void FormNavigationFieldTypeAsLong(long value);
    virtual long NavigationFieldFormFieldId();
    virtual void NavigationFieldFormFieldId(long value);
    virtual long NavigationFieldFormFieldExpressionId();
    virtual bool RecreateUserIdForSaveAs();
    virtual void RecreateUserIdForSaveAs(bool value);
    virtual bool SecureFiles();
    virtual void SecureFiles(bool value);
    // Writes the five columns of the row; when SecureFiles changed, moves "<feature>/records" between the site
    // folder and the secure site folder (a folder at the target is replaced), in the same transaction as the row:
    // a failed move leaves both as they were. Then rebuilds the records' navigation texts. Nothing for a form without
    // a row.
    virtual void Update();

    // ---- records (wqFormRecords.cpp)
    // A new record: its row with the creation values, the fields' defaults and two fresh hashes, then, for a base
    // record id above 0, the base record's copied values and link rows, all in one transaction. Raises 5, writing
    // nothing, for a form without a form row.
    virtual std::shared_ptr<wqFormRecord> CreateRecord3(long creationUserId, std::string_view creationReferer,
                                                        std::string_view creationClientIp,
                                                        std::string_view creationPageReferer, long baseRecordId,
                                                        std::string_view creationServerIp);
    // CreateRecord3 with an empty server address.
    virtual std::shared_ptr<wqFormRecord> CreateRecord2(long creationUserId, std::string_view creationReferer,
                                                        std::string_view creationIp,
                                                        std::string_view creationPageReferer, long baseRecordId);
    // The record of the id, configured and not read (its existence is not tested). Does not load the form.
    virtual std::shared_ptr<wqFormRecord> GetRecord2(long recordId);

    // ---- fields
    // The form's fields with their options (ff.*, formfieldoptionid, optionvalue): one row per option, one with
    // Null option columns for a field without; by field and option sequence. Does not load.
    virtual std::shared_ptr<platform::Recordset> GetFieldsRs(bool excludeModeratorFields = false, long cursorType = 0,
                                                             long formFieldId = 0);
    // Every column of the form's fields, ordered by prompt (GetFormFieldRs of 0).
    virtual std::shared_ptr<platform::Recordset> GetFieldRs(long cursorType = 0);
    // Every column of the field of an id of 1 or more, else of every field by prompt. Does not load.
    virtual std::shared_ptr<platform::Recordset> GetFormFieldRs(long formFieldId = 0);
    // The fields in sequence, without the moderator-only ones unless asked. Does not load.
    virtual std::shared_ptr<platform::Recordset> GetSequencedFieldRs(bool includeModeratorFields);
    // A field object of id 0, for a field yet to be made.
    virtual std::shared_ptr<wqFormField> GetBlankField();
    // The field when it belongs to this form; nullptr for a field of another form or an id without a row.
    virtual std::shared_ptr<wqFormField> GetField(long formFieldId);
    // internal: the form's fields in sequence order.
    virtual std::vector<std::shared_ptr<wqFormField>> GetSequencedFieldColl();

    // ---- records by hash
    virtual long GetRecordIdByViewHash(std::string_view viewHash);
    virtual long GetRecordIdByEditHash(std::string_view editHash);

    // ---- navigation texts (wqFormNavigation.cpp)
    // Replaces the parts of the form's navigation expression by the document's Field elements, making the
    // expression (and storing its id in the form row) when the form has none. The document is read first: one that
    // does not parse or whose root is not FormFieldExpression raises 5 and nothing is written; a part that fails its
    // checks raises 5 and nothing is written either. The texts are not rebuilt here.
    virtual void UpdateNavigationFieldFormFieldExpressionByXml(std::string_view xml);
    // Rebuilds the navigation text of the record (of every record for 0) from the form's navigation field or
    // expression, then gives every record with an empty text its record id.
    virtual void UpdateNavigationFieldData(long replyId = 0);
    // internal: rebuilds every record's text when the field feeds it.
    void UpdateNavigationFieldDataForField(long formFieldId);
    // internal: whether the field is the navigation field or a part of the navigation expression.
    bool UsesFieldInNavigation(long formFieldId);

    // ---- internal accessors
    void EnsureLoaded();
    FormNavigationFieldTypeEnum FormNavigationFieldType();
    void FormNavigationFieldType(FormNavigationFieldTypeEnum value);
    void NavigationFieldFormFieldExpressionId(long value);

    // ---- the form's file folders and record lookups (wqFormRecords2.cpp)
    // A new upload folder "<feature>/records/new/<unique number>", made at both locations; the one asked for.
    virtual std::shared_ptr<FileFolder> CreateTemporaryRecordFileFolder(bool secure = false);
    // The upload folder of the number at the location when it exists; nullptr otherwise (nothing is made).
    virtual std::shared_ptr<FileFolder> GetTemporaryRecordFileFolder(long folderName, bool secure = false);
    // "<feature>/records/Default" at the form's location, made when missing.
    virtual std::shared_ptr<FileFolder> GetDefaultFileFolder();
    virtual long GetTotalRepliesForUser(long userId);
    // The user's lowest record id (a Long), 0 when the user has none.
    virtual platform::Variant GetFirstReplyIdForUser(long userId);
    // userid, username and replies (the user's records in the form) of every member of a group, by user name;
    // only members of the groups the current user controls when asked (none when he controls none), only names
    // containing userName when it is given (its % and _ keep their LIKE meaning).
    virtual std::shared_ptr<platform::Recordset>
    GetRepliesPerUserRs(std::string_view userName = {}, bool restrictToControlled = false, long cursorType = 0);
    virtual std::shared_ptr<platform::Recordset> GetReplyRs(long replyId);
    // The records whose text field equals the criterion, or whose integer field equals it as a whole number;
    // nullptr for any other field or a criterion that is no 32-bit number for an integer field.
    virtual std::shared_ptr<platform::Recordset> GetRecordWithCriteriaRs(long criteriaFieldId,
                                                                         const platform::Variant& criteria);

    // ---- bulk operations (wqFormBulk.cpp)
    // Deletes the records there are when it starts, in batches of 30 by id (Delete3 of each, whose link rules may
    // keep some), then optimises the table. Ids are not handed out again.
    virtual void DeleteRecords(bool honourReferentialIntegrity = true);
    virtual void DeleteAllRecords();
    // Deletes every record lock of the form, whoever holds it.
    virtual void BreakAllEditingLocks();
    // Fires the record-change event of the event feature, and of the form when it is another feature, for every
    // record in id order; raises the not-built error before the first fire when one of them cannot be fired.
    virtual void FireUpdateEventForAllRecords(long eventFeatureId);
    // internal: fires those events for one record.
    void FireRecordUpdateEvent(long eventFeatureId, long recordId);

    // ---- readable record values for the events (wqFormRecordValues.cpp)
    // "field_<id>" -> type of every field of the form.
    platform::Dictionary GetFieldTypeDict();
    // "formid", "replyid", "replyid_src" and "field_<id>" (readable text) with "field_<id>_src" (stored value) of
    // every field of the record; link fields give their linked texts joined by ", " and ids by ",". One record
    // query per 30 fields; raises 5 for a record id without a row (when the form has fields).
    platform::Dictionary GetRecordLinkValueDict(long recordId);

    // ---- members of form editing
    // The form's navigation settings and expression, then its fields in sequence (only the field of an id above 0,
    // only link fields when asked) with their prompts and, with details, their choices, default values and the
    // filter levels of formlink fields (wqFormFieldsDocument.cpp).
    virtual platform::XmlDocumentPtr GetFieldsDom(long formFieldId = 0, bool fieldDetails = false,
                                                  bool returnFormLinksOnly = false);
    // Removes the field of this form (an id of no field of the form touches nothing): first its record-table
    // columns (field_<id> and its companions, in one ALTER TABLE), then its row, the form's navigation field when
    // it was that field (the texts rebuilt), its default-value instances, its navigation expression parts and every
    // reference to it (wqFormRemoveField.cpp). The not-built error, before anything is written, when the form has
    // events or a data-feed field points at the field and their clean-ups are not built.
    virtual void RemoveField(long formFieldId);
    // Gives the listed fields of this form (ids cleaned as an id list) the positions 1, 2, ... in list order, in one
    // transaction; ids of no field of the form take no position, fields not named keep theirs (wqFormFieldEditing.cpp).
    virtual void ResequenceFields(std::string_view fields);
    // internal: writes the positions of the cleaned list.
    void UpdateFieldSequences(std::string_view ids);
    // Saves a field (a new one for an id below 1) from its document: Field with Type, ModeratorOnly,
    // RestrictToOwnedRecords, Indexed, an optional TargetFormFeatureId and a Prompt child. 0 for a document that
    // does not parse; 5 for a bad value or a field of another form or none; both store nothing. A new field is
    // inserted at the end of the sequence as "undefined"; the type change then adds its columns. An existing field
    // takes its type first, then its row; the index follows last. The field id (wqFormFieldEditing.cpp).
    virtual long SaveFieldXml(long formFieldId, std::string_view xml);

    // ---- form-link filters (wqFormLinkFilters.cpp); levels count from 0 next to the link's target form, stored
    // as level + 1
    // Defines level `level` of the formlink field of this form: the filter field must be a field of the link's
    // target form (level 0) or of the form the level below points to. A filter field of another form than the
    // level's present one drops the deeper levels (with the update, in one transaction). False, writing nothing,
    // for a level below 0, a field that is no formlink field of this form or a filter field that does not fit.
    virtual bool SetFormLinkFilter(long formFieldId, long level, long targetFormFieldId, std::string_view prompt,
                                   std::string_view defaultText);
    // The field's levels (featureid, prompt, defaultoptiontext, formfieldid, targetformfeatureid, level as
    // stored): every level by level for a level below 0, else that level only.
    virtual std::shared_ptr<platform::Recordset> GetFormLinkFilterRs(long formFieldId, long level = -1,
                                                                     bool orderDesc = false);
    // The record chosen at each level for a record of the link's target form (wqForms.GetFormLinkFilterValues).
    virtual platform::VariantArray GetFormLinkFilterValues(long formFieldId, long selectedValue);
    // internal: formfieldid and targetformfeatureid of the field when it is a formlink field of this form.
    std::shared_ptr<platform::Recordset> GetFormLinkFieldRs(long formFieldId);

    // Whether the member is built (false for those above that raise).
    static bool MemberIsBuilt(std::string_view member);
    virtual bool IsBuilt(std::string_view member) const { return MemberIsBuilt(member); }

private:
    // The record query over the fields from `offset` (30 at most, by id); nullptr when there is none there. Gives
    // the number of fields read and the columns whose marker value is resolved afterwards.
    std::shared_ptr<platform::Recordset> GetRecordFieldPageRs(long recordId, long offset, long* fieldCount,
                                                              std::set<std::string>* linkColumns);
    // The texts and ids of the links of the record in the column's field (its link rows or its target query).
    void ResolveLinkMarker(const std::string& column, long recordId, std::string& texts, std::string& ids);

protected:
    IUtility* Utility() const noexcept { return utility_; }
    // "form_<feature>" of a loaded form; raises 5 for a form without a row.
    std::string RecordTable();

private:
    IUtility* utility_ = nullptr; // not owned
    long featureId_ = 0;
    long navigationFieldType_ = FormFieldFormNavigationField;
    long navigationFieldId_ = 0;
    long navigationExpressionId_ = 0;
    bool recreateUserIdForSaveAs_ = false;
    bool secureFiles_ = false;
    bool storedSecureFiles_ = false;
    bool loaded_ = false;
};

} // namespace wq
