/*
 * Runs the SQL behind one feature's lookup definition: the URLs to ask, the request parameters and
 * the response mappings. Configure must come first, because the other database calls use the
 * utility and feature id it keeps. URLs come back as a record set, while parameters and mappings
 * are also wrapped in objects that read and write their own rows. A password is protected by
 * AddUrl and leaves GetUrlRs as stored, so a reader passes it through OpenPassword before use.
 */
#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/feeds/ExternalLookup.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"
#include "platform/crypto/DataProtection.h"

namespace wq {

namespace {

std::string N(long value) {
    return std::to_string(value);
}

// Gives a complete SQL literal, quotes included, so callers must not add quotes of their own.
std::string Quoted(std::string_view text) {
    return "'" + Common::SqlEscape(platform::Variant(std::string(text))) + "'";
}

// The widths of externallookupfeedurl's columns, and the longest password whose protected text fits 255 characters.
constexpr long kUrlWidth = 255;
constexpr long kUserNameWidth = 50;
constexpr long kPasswordCharacters = 50;
constexpr std::size_t kPasswordBytes = 158;

[[noreturn]] void Refuse(const std::string& what) {
    throw Error(ErrorNumber::InvalidProcedureCall, "ExternalLookupFeed", what);
}

} // namespace

void ExternalLookupFeed::Configure(IUtility* utility, long featureId) {
    utility_ = utility;
    featureId_ = featureId;
}

void ExternalLookupFeed::ClearUrls() {
    utility_->SiteDB()->ExecuteQuery("DELETE FROM externallookupfeedurl WHERE featureid = " + N(featureId_));
}

// Nothing here removes an earlier row, so replacing the list means calling ClearUrls first and
// then AddUrl once per entry. The sequence given decides the place in GetUrlRs. All the lengths
// are checked before the insert, so a refused entry writes nothing.
void ExternalLookupFeed::AddUrl(std::string_view url, std::string_view userName, std::string_view password,
                                long sequence) {
    // Both bounds apply to the clear text, since it is the longer protected text that has to fit
    // the column. Multi-byte characters make the byte count larger than the character count.
    if (platform::Len(password) > kPasswordCharacters || password.size() > kPasswordBytes) {
        Refuse("The password is longer than 50 characters");
    }
    if (platform::Len(userName) > kUserNameWidth) {
        Refuse("The user name is longer than 50 characters");
    }
    if (platform::Len(url) > kUrlWidth) {
        Refuse("The URL is longer than 255 characters");
    }
    // A URL without a password keeps an empty column instead of a protected empty text.
    const std::string stored = password.empty() ? std::string() : platform::DataProtection().Protect(password);
    utility_->SiteDB()->ExecuteQuery("INSERT INTO externallookupfeedurl(featureid, url, username, password, sequence) "
                                     "VALUES (" +
                                     N(featureId_) + ", " + Quoted(url) + ", " + Quoted(userName) + ", " +
                                     Quoted(stored) + ", " + N(sequence) + ")");
}

ExternalLookupFeed::Rs ExternalLookupFeed::GetUrlRs() {
    return utility_->SiteDB()->RunQuery("SELECT url, username, password FROM externallookupfeedurl WHERE featureid = " +
                                        N(featureId_) + " ORDER BY sequence;");
}

// Text that is not in protected form is returned unchanged, so a row holding a plain password can
// still be used.
std::string ExternalLookupFeed::OpenPassword(std::string_view stored) {
    if (!platform::DataProtection::IsProtectedText(stored)) {
        return std::string(stored);
    }
    return platform::DataProtection().Unprotect(stored);
}

ExternalLookupFeed::Rs ExternalLookupFeed::GetParamRs() {
    return utility_->SiteDB()->RunQuery("SELECT * FROM externallookupfeedparam WHERE featureid = " + N(featureId_) +
                                        " ORDER BY sequence;");
}

// One query serves all the parameters: ConfigureFromRs copies the current row into each object, so
// none needs a query of its own later. No rows gives an empty vector.
std::vector<std::shared_ptr<ExternalLookupFeedParam>> ExternalLookupFeed::GetParamColl() {
    std::vector<std::shared_ptr<ExternalLookupFeedParam>> params;
    auto rs = GetParamRs();
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        auto param = std::make_shared<ExternalLookupFeedParam>();
        param->ConfigureFromRs(utility_.get(), *rs);
        params.push_back(param);
    }
    return params;
}

std::shared_ptr<ExternalLookupFeedParam> ExternalLookupFeed::CreateParam(long type) {
    if (featureId_ <= 0) {
        return nullptr;
    }
    auto db = utility_->SiteDB();
    if (db->ExecuteQuery("INSERT INTO externallookupfeedparam(featureid, type) VALUES(" + N(featureId_) + ", " +
                         N(type) + ");") < 1) {
        return nullptr;
    }
    // The generated id has to be read right after the insert, before another insert on this
    // connection replaces it.
    return GetParam(static_cast<long>(db->LastGeneratedId()));
}

// Returns an object without checking that the row exists; a wrong id shows only after the first
// property is read, when ParamId() gives 0.
std::shared_ptr<ExternalLookupFeedParam> ExternalLookupFeed::GetParam(long paramId) {
    auto param = std::make_shared<ExternalLookupFeedParam>();
    param->Configure(utility_.get(), featureId_, paramId);
    return param;
}

// Joins each form-field parameter (type 1, whose longvalue is a form field id) to the top-level
// mapping that fills the same form field, giving the parameter's name beside the mapping's pointer
// field. A parameter without such a mapping drops out of the inner join.
ExternalLookupFeed::Rs ExternalLookupFeed::GetTableFieldParamRs() {
    return utility_->SiteDB()->RunQuery(
        "SELECT ep.name, elf.fieldid FROM externallookupfeedparam ep INNER JOIN externallookupfeedfield elf ON "
        "ep.longvalue = elf.formfieldid WHERE ep.type = 1 AND ep.featureid = " +
        N(featureId_) + " AND elf.parentlookupfieldid = 0 ORDER BY ep.sequence;");
}

// Takes a list of parent ids, where "0" stands for the top level. The query sets no order, so
// callers must not rely on one.
ExternalLookupFeed::Rs ExternalLookupFeed::GetFieldRs2(std::string_view parentLookupFieldIds) {
    return utility_->SiteDB()->RunQuery(
        "SELECT elf.* FROM externallookupfeedfield elf WHERE elf.featureid = " + N(featureId_) +
        " AND parentlookupfieldid IN(" + Common::CleanIdList(parentLookupFieldIds, "0") + ");");
}

std::shared_ptr<ExternalLookupFeedField> ExternalLookupFeed::GetField2(long lookupFieldId) {
    auto field = std::make_shared<ExternalLookupFeedField>();
    field->Configure(utility_.get(), featureId_, lookupFieldId);
    return field;
}

std::shared_ptr<ExternalLookupFeedField> ExternalLookupFeed::CreateField2(long parentLookupFieldId) {
    auto db = utility_->SiteDB();
    long fieldId = 0;
    // A top-level mapping needs two rows, and the pointer field comes first because its id is
    // stored in the mapping's fieldid. A nested mapping skips this step and stores 0 there.
    if (parentLookupFieldId == 0) {
        if (db->ExecuteQuery("INSERT INTO datafeedfield(featureid, fieldtype, datatype) VALUES(" + N(featureId_) +
                             ", 0,12);") < 1) {
            return nullptr;
        }
        fieldId = static_cast<long>(db->LastGeneratedId());
    }
    if (db->ExecuteQuery("INSERT INTO externallookupfeedfield(parentlookupfieldid, featureid, fieldid) VALUES(" +
                         N(parentLookupFieldId) + "," + N(featureId_) + "," + N(fieldId) + ");") < 1) {
        return nullptr;
    }
    return GetField2(static_cast<long>(db->LastGeneratedId()));
}

std::vector<std::pair<std::string, std::shared_ptr<ExternalLookupFeedField>>> ExternalLookupFeed::GetTopFieldColl() {
    std::vector<std::pair<std::string, std::shared_ptr<ExternalLookupFeedField>>> fields;
    auto rs = GetFieldRs2("0");
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        auto field = GetField2(FieldLong(rs->Fields()["lookupfieldid"]));
        // The key is the pointer field's id followed by "dff": fieldid 12 gives "12dff".
        fields.emplace_back(N(FieldLong(rs->Fields()["fieldid"])) + "dff", field);
    }
    return fields;
}

std::vector<std::shared_ptr<ExternalLookupFeedField>> ExternalLookupFeed::GetChildFieldColl(long parentLookupFieldId) {
    std::vector<std::shared_ptr<ExternalLookupFeedField>> fields;
    auto rs = GetFieldRs2(N(parentLookupFieldId));
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        fields.push_back(GetField2(FieldLong(rs->Fields()["lookupfieldid"])));
    }
    return fields;
}

} // namespace wq
