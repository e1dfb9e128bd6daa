/*
 * Keeps one mapping row in memory and writes it back as a whole. Configure only notes the ids; the
 * first property, Update or Delete calls Load, and later calls work on the loaded copy. Setters
 * change that copy until Update sends it. A row that is not found turns the id into 0, which makes
 * Update and Delete do nothing. A top-level mapping also has a datafeedfield row, which Update
 * points at the same form field and Delete removes.
 */
#include "core/feeds/ExternalLookupFeedField.h"

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/features/Features.h"
#include "core/feeds/DataFeeds.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"

namespace wq {

namespace {

std::string N(long value) {
    return std::to_string(value);
}

std::string Quoted(std::string_view text) {
    return "'" + Common::SqlEscape(platform::Variant(std::string(text))) + "'";
}

// Flags are written as -1 or 0, while Load accepts any non-zero number as true.
std::string B(bool value) {
    return value ? "-1" : "0";
}

} // namespace

void ExternalLookupFeedField::Configure(IUtility* utility, long featureId, long lookupFieldId) {
    utility_ = utility;
    featureId_ = featureId;
    lookupFieldId_ = lookupFieldId;
    // Clearing the flag lets one object be pointed at another row, which the next property then
    // reads.
    loaded_ = false;
}

void ExternalLookupFeedField::Load() {
    if (loaded_) {
        return;
    }
    // Set before the query so that a missing row is looked for once and not again at each
    // property.
    loaded_ = true;
    // Both ids must match, so a mapping id that belongs to another feature counts as not found.
    auto rs = utility_->SiteDB()->RunQuery("SELECT elf.* FROM externallookupfeedfield elf WHERE elf.lookupfieldid = " +
                                           N(lookupFieldId_) + " AND elf.featureid = " + N(featureId_) + ";");
    if (!rs || rs->Eof()) {
        // The zero id is the mark for "no row" that Update and Delete test.
        lookupFieldId_ = 0;
        return;
    }
    auto& f = rs->Fields();
    parentLookupFieldId_ = FieldLong(f["parentlookupfieldid"]);
    dataFeedFieldId_ = FieldLong(f["fieldid"]);
    formFieldId_ = FieldLong(f["formfieldid"]);
    responseXPath_ = FieldText(f["responsexpath"]);
    responseSequenceXPath_ = FieldText(f["responsesequencexpath"]);
    responseValuePrefix_ = FieldText(f["responsevalueprefix"]);
    responseValueSuffix_ = FieldText(f["responsevaluesuffix"]);
    createLinkedRecords_ = FieldLong(f["createlinkedrecords"]) != 0;
    uniqueFormField_ = FieldLong(f["uniqueformfield"]) != 0;
    linkOnExtended_ = FieldLong(f["linkonextended"]) != 0;
    extendedCacheControl_ = FieldLong(f["extendedcachecontrol"]) != 0;
    alwaysUpdate_ = FieldLong(f["alwaysupdate"]) != 0;
}

// Loading first makes this an existence check as well: the id passed to Configure comes back as 0
// when there is no such row.
long ExternalLookupFeedField::LookupFieldId() {
    Load();
    return lookupFieldId_;
}
long ExternalLookupFeedField::ParentLookupFieldId() {
    Load();
    return parentLookupFieldId_;
}
long ExternalLookupFeedField::DataFeedFieldId() {
    Load();
    return dataFeedFieldId_;
}
long ExternalLookupFeedField::FormFieldId() {
    Load();
    return formFieldId_;
}
// Every setter loads before it assigns. Otherwise the first Load, made later by Update, would put
// the column's old value over the new one: with 5 in the row, FormFieldId(7) followed by Update
// would write 5 back.
void ExternalLookupFeedField::FormFieldId(long value) {
    Load();
    formFieldId_ = value;
}
std::string ExternalLookupFeedField::ResponseXPath() {
    Load();
    return responseXPath_;
}
void ExternalLookupFeedField::ResponseXPath(std::string_view value) {
    Load();
    responseXPath_ = value;
}
std::string ExternalLookupFeedField::ResponseSequenceXPath() {
    Load();
    return responseSequenceXPath_;
}
void ExternalLookupFeedField::ResponseSequenceXPath(std::string_view value) {
    Load();
    responseSequenceXPath_ = value;
}
std::string ExternalLookupFeedField::ResponseValuePrefix() {
    Load();
    return responseValuePrefix_;
}
void ExternalLookupFeedField::ResponseValuePrefix(std::string_view value) {
    Load();
    responseValuePrefix_ = value;
}
std::string ExternalLookupFeedField::ResponseValueSuffix() {
    Load();
    return responseValueSuffix_;
}
void ExternalLookupFeedField::ResponseValueSuffix(std::string_view value) {
    Load();
    responseValueSuffix_ = value;
}
bool ExternalLookupFeedField::CreateLinkedRecords() {
    Load();
    return createLinkedRecords_;
}
void ExternalLookupFeedField::CreateLinkedRecords(bool value) {
    Load();
    createLinkedRecords_ = value;
}
bool ExternalLookupFeedField::UniqueFormField() {
    Load();
    return uniqueFormField_;
}
void ExternalLookupFeedField::UniqueFormField(bool value) {
    Load();
    uniqueFormField_ = value;
}
bool ExternalLookupFeedField::LinkOnExtended() {
    Load();
    return linkOnExtended_;
}
void ExternalLookupFeedField::LinkOnExtended(bool value) {
    Load();
    linkOnExtended_ = value;
}
bool ExternalLookupFeedField::ExtendedCacheControl() {
    Load();
    return extendedCacheControl_;
}
void ExternalLookupFeedField::ExtendedCacheControl(bool value) {
    Load();
    extendedCacheControl_ = value;
}
bool ExternalLookupFeedField::AlwaysUpdate() {
    Load();
    return alwaysUpdate_;
}
void ExternalLookupFeedField::AlwaysUpdate(bool value) {
    Load();
    alwaysUpdate_ = value;
}

void ExternalLookupFeedField::Update() {
    Load();
    if (lookupFieldId_ == 0) {
        return;
    }
    auto db = utility_->SiteDB();
    // The pointer field must name the same form field as the mapping, so both rows change
    // together. A nested mapping has no pointer field and skips this.
    if (dataFeedFieldId_ > 0) {
        db->ExecuteQuery("UPDATE datafeedfield SET pointer = " + N(formFieldId_) +
                         " WHERE fieldid = " + N(dataFeedFieldId_) + ";");
    }
    // Writes all the editable columns, changed or not, so an edit made to the row by someone else
    // since Load is overwritten. The parent and the pointer field's id are left out, which keeps
    // the mapping at its place in the tree.
    db->ExecuteQuery("UPDATE externallookupfeedfield SET formfieldid = " + N(formFieldId_) + ", responsexpath = " +
                     Quoted(responseXPath_) + ", responsesequencexpath = " + Quoted(responseSequenceXPath_) +
                     ", responsevalueprefix = " + Quoted(responseValuePrefix_) + ", responsevaluesuffix = " +
                     Quoted(responseValueSuffix_) + ", createlinkedrecords = " + B(createLinkedRecords_) +
                     ", uniqueformfield = " + B(uniqueFormField_) + ", linkonextended = " + B(linkOnExtended_) +
                     ", extendedcachecontrol = " + B(extendedCacheControl_) + ", alwaysupdate = " + B(alwaysUpdate_) +
                     " WHERE lookupfieldid = " + N(lookupFieldId_) + ";");
}

void ExternalLookupFeedField::Delete() {
    Load();
    if (lookupFieldId_ == 0) {
        return;
    }
    utility_->SiteDB()->ExecuteQuery("DELETE FROM externallookupfeedfield WHERE lookupfieldid = " + N(lookupFieldId_) +
                                     ";");
    // The mapping's row is already gone here, so the pointer field is no longer named by it. The
    // removal goes through the DataFeeds service and is left out once the utility has shut down.
    if (dataFeedFieldId_ > 0 && !utility_->IsShutDown()) {
        utility_->Features()->DataFeeds()->DeleteFields(N(dataFeedFieldId_));
    }
}

} // namespace wq
