// The forms service's own members: the codes of temporary record folders, the hash lookups of records, record files
// in the secure folder, the tests and kinds of field types, the query instances embedded in records and the removal
// of filter levels.
#include "core/forms/wqForms.h"

#include "core/common/Common.h"
#include "core/common/Patterns.h"
#include "core/common/Utilities.h"
#include "core/features/Features.h"
#include "core/forms/FormsSql.h"
#include "core/request/data/Databases.h"
#include "core/request/files/FileManagement.h"
#include "core/templates/FormTemplateInstances.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/crypto/Base64.h"
#include "platform/crypto/KeyFile.h"
#include "platform/os/SecureRandom.h"
#include "platform/scripting/Paths.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>

namespace wq {

namespace {

constexpr std::string_view kClassName = "wqForms";
// The placement kind of a query instance embedded in a record's rich text.
constexpr long kFormRecordEmbedInstanceType = 4;
// IsSystemFieldType and GetSystemFieldTypePattern both read this list, so a type added here
// changes the test and the pattern together. The names are compared exactly, in lower case.
constexpr std::string_view kSystemFieldTypes[] = {
    "username", "created",    "updated",          "updatedby",       "recordid",           "viewhash",
    "edithash", "creationip", "creationserverip", "creationreferer", "creationpagereferer"};
// Letters and digits but those read as one another (0 O o, 1 l I).
constexpr std::string_view kHashAlphabet = "23456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz";
// The alphabet has 56 characters, so 14 of them give about 81 bits of randomness. Lowering either
// number makes hashes easier to guess and more likely to repeat.
constexpr std::size_t kHashLength = 14;

// Compares exactly, with case: "Date" does not match "date". No match, or an empty list, gives
// false.
bool OneOf(std::string_view type, std::initializer_list<std::string_view> types) {
    for (const std::string_view t : types) {
        if (t == type) {
            return true;
        }
    }
    return false;
}

// Adds the surrounding quotes itself, so callers join the result into a statement as it stands.
std::string Quoted(std::string_view text) {
    return "'" + Common::SqlEscape(platform::Variant(std::string(text))) + "'";
}

// A record set of the view-hash lookups' columns without rows.
std::shared_ptr<platform::Recordset> EmptyViewHashRs() {
    // The columns are appended before Open because an ADO record set built in memory takes its
    // structure from them. The names match the aliases of the query in GetRecordRsByViewHashText,
    // so a caller reads both results alike and finds this one at its end at once.
    auto rs = std::make_shared<platform::Recordset>();
    rs->Fields().Append("replyid", platform::adInteger);
    rs->Fields().Append("navigationfield", platform::adVarChar, 255);
    rs->Fields().Append("viewhash", platform::adVarChar, 50);
    rs->Open();
    return rs;
}

} // namespace

// ---------------------------------------------------------------- temporary folders

std::string wqForms::GetTempDirHashCode(long formId, long folderName) {
    // The code is not stored anywhere: it is an HMAC of the form id and folder name under the
    // forms key, computed anew on each call. Replacing the key file therefore makes codes already
    // handed out stop matching.
    platform::SecretKey key =
        platform::LoadKeyFile(platform::Paths::WQPath() + "/keys/forms.key", "Forms key file", true);
    // The colons keep the two numbers apart: form 1 with folder 23 gives "tempdir:1:23" and form
    // 12 with folder 3 gives "tempdir:12:3", which would be the same text without them. Changing
    // this text changes every code.
    const std::string text = "tempdir:" + std::to_string(formId) + ":" + std::to_string(folderName);
    std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
    std::size_t size = 0;
    char digest[] = "SHA256";
    const bool made = EVP_Q_mac(nullptr, "HMAC", nullptr, digest, nullptr, key.data(), key.size(),
                                reinterpret_cast<const unsigned char*>(text.data()), text.size(), mac.data(),
                                mac.size(), &size) != nullptr;
    // The key is wiped before the result is tested, so it does not stay in memory when the throw
    // below is taken.
    OPENSSL_cleanse(key.data(), key.size());
    if (!made) {
        throw Error(ErrorNumber::InternalError, std::string(kClassName), "The forms key cannot be used");
    }
    // Only the bytes written are encoded, 32 for SHA-256; the buffer is larger and its rest is
    // zeros.
    return platform::Base64::EncodeUrl(std::string_view(reinterpret_cast<const char*>(mac.data()), size));
}

// Computes the expected code again and compares in constant time, so the time taken does not tell
// how many leading characters were right. The sizes must be compared first, since CRYPTO_memcmp
// reads expected.size() bytes from both sides. A key that cannot be used throws from
// GetTempDirHashCode and does not give false.
bool wqForms::TempDirHashCodeMatches(long formId, long folderName, std::string_view code) {
    const std::string expected = GetTempDirHashCode(formId, folderName);
    return code.size() == expected.size() && CRYPTO_memcmp(code.data(), expected.data(), expected.size()) == 0;
}

// ---------------------------------------------------------------- records by id and hash

std::shared_ptr<platform::Recordset> wqForms::GetRecordRs(long featureId, long recordId) {
    const std::string table = "form_" + forms::IdText(featureId, kClassName, "Form feature");
    std::string sql = "SELECT * FROM " + table;
    // Zero or a negative id adds no condition, so the result is then every record of the form. A
    // caller that wants one record must make sure its id is positive.
    if (recordId > 0) {
        sql += " WHERE replyid = " + std::to_string(recordId);
    }
    return forms::SiteDbOf(Utility(), kClassName)->RunQuery(sql + ";");
}

// The core of the view-hash lookups; the other variants only choose the column. The chosen column
// comes back under the alias navigationfield, so callers read the text by one name whichever field
// it came from.
std::shared_ptr<platform::Recordset> wqForms::GetRecordRsByViewHashText(long featureId, std::string_view textColumn,
                                                                        std::string_view viewHash) {
    // A column name cannot be quoted like a value, so it is held to letters, digits and
    // underscores before it is joined into the statement. "field_12" passes; "a b" or an empty
    // name raises.
    thread_local const platform::RegExp column = patterns::MakeRegExp("^[A-Za-z_][A-Za-z0-9_]*$");
    if (!column.Test(textColumn)) {
        forms::RaiseInvalid(kClassName, "\"" + std::string(textColumn) + "\" is not a column of a record table.");
    }
    const std::string table = "form_" + forms::IdText(featureId, kClassName, "Form feature");
    // An empty hash is answered without a query, because comparing with an empty text would find
    // records whose viewhash is empty.
    if (viewHash.empty()) {
        return EmptyViewHashRs();
    }
    return forms::SiteDbOf(Utility(), kClassName)
        ->RunQuery("SELECT replyid, " + std::string(textColumn) + " AS navigationfield, viewhash FROM " + table +
                   " WHERE viewhash = " + Quoted(Common::GetReadableHash(viewHash)) + ";");
}

std::shared_ptr<platform::Recordset> wqForms::GetRecordRsByViewHash(long featureId, std::string_view viewHash) {
    return GetRecordRsByViewHashText(featureId, "navigationfield", viewHash);
}

std::shared_ptr<platform::Recordset> wqForms::GetRecordRsByViewHash2(wqFormField& field, std::string_view viewHash) {
    return GetRecordRsByViewHash3(field, viewHash, 0);
}

// Settles the text column in steps: textFieldId when it is 1 or more, else the field's own
// TargetFormTextFieldId, else navigationfield. GetRecordRsByViewHash2 passes 0 and so always takes
// the field's own setting.
std::shared_ptr<platform::Recordset> wqForms::GetRecordRsByViewHash3(wqFormField& field, std::string_view viewHash,
                                                                     long textFieldId) {
    const long textField = textFieldId >= 1 ? textFieldId : field.TargetFormTextFieldId();
    std::string textColumn = "navigationfield";
    if (textField > 0) {
        auto text = GetField2(textField);
        // A text field without a row names no column either.
        if (text->FormFieldId() > 0) {
            const std::string name = GetFieldColumnName(text->FormFieldId(), text->FieldType(), 0);
            // "NULL" stands for a field without a column. It would pass the name pattern and
            // select an SQL NULL for each record, so navigationfield is kept instead.
            if (name != "NULL") {
                textColumn = name;
            }
        }
    }
    // The search runs in the form the field links to, not in the form that holds the field.
    return GetRecordRsByViewHashText(field.targetFormFeatureId(), textColumn, viewHash);
}

// Gives 0 when no record has the hash, and also for an empty hash, whose record set has no rows.
long wqForms::GetRecordIdByViewHash(long featureId, std::string_view viewHash) {
    auto rs = GetRecordRsByViewHash(featureId, viewHash);
    return rs && !rs->Eof() ? platform::CLng(rs->Fields()["replyid"].Value()) : 0;
}

long wqForms::GetRecordIdByEditHash(long featureId, std::string_view editHash) {
    const std::string table = "form_" + forms::IdText(featureId, kClassName, "Form feature");
    // Without this return an empty hash would match records that have no edit hash and give the id
    // of one of them.
    if (editHash.empty()) {
        return 0;
    }
    auto rs = forms::SiteDbOf(Utility(), kClassName)
                  ->RunQuery("SELECT replyid FROM " + table +
                             " WHERE edithash = " + Quoted(Common::GetReadableHash(editHash)) + ";");
    return rs && !rs->Eof() ? platform::CLng(rs->Fields()["replyid"].Value()) : 0;
}

// Draws each character on its own from the secure generator. Nothing here looks whether a record
// already has the hash.
std::string wqForms::NewRecordHash() {
    std::string hash;
    hash.reserve(kHashLength);
    for (std::size_t i = 0; i < kHashLength; ++i) {
        // Below gets the alphabet's size as its bound, so the index stays within 0 to 55 and
        // follows any change of the alphabet.
        hash += kHashAlphabet[platform::SecureRandom::Below(static_cast<std::uint32_t>(kHashAlphabet.size()))];
    }
    return hash;
}

// ---------------------------------------------------------------- record files

std::string wqForms::GetSecureFilePath(long featureId, long recordId, std::string_view fileName, bool isTempFile) {
    return GetSecureFilePath2(featureId, recordId, fileName, isTempFile, false);
}

// Builds the path below the feature's records folder. For feature 5, record 12 and "a.pdf" it is
// "../5/records/12/a.pdf", with "temp/" before "12/" for a temporary file or "new/" for a new
// record. When both flags are set, "new/" wins. Record -1 uses the folder "Default/" in place of a
// number.
std::string wqForms::GetSecureFilePath2(long featureId, long recordId, std::string_view fileName, bool isTempFile,
                                        bool isNewRecord) {
    // Two dots anywhere in the name are refused, even in "a..b.pdf", so the name cannot climb out
    // of the record's folder; a NUL could cut the path short. Callers must expect an empty path as
    // the sign of refusal.
    if (fileName.find("..") != std::string_view::npos || platform::Paths::HoldsNul(fileName)) {
        return {};
    }
    std::string path = "../" + std::to_string(featureId) + "/records/";
    if (isNewRecord) {
        path += "new/";
    } else if (isTempFile) {
        path += "temp/";
    }
    path += recordId == -1 ? std::string("Default/") : std::to_string(recordId) + "/";
    path += fileName;
    // Without a utility or its file management the result is empty too, the same as for a refused
    // name.
    auto files = Utility() ? Utility()->FileManagement() : nullptr;
    return files ? files->GetSecureFilePath(path) : std::string();
}

// ---------------------------------------------------------------- field types

bool wqForms::FieldIsParam(std::string_view fieldType) {
    return OneOf(fieldType, {"multiformlink", "formlink", "recordid", "username", "viewhash", "edithash", "radiooption",
                             "ddloption", "date", "created", "updated"});
}

bool wqForms::IsSystemFieldType(std::string_view fieldType) {
    for (const std::string_view type : kSystemFieldTypes) {
        if (type == fieldType) {
            return true;
        }
    }
    return false;
}

// Gives "(username)|(created)|..." with no anchors and no group around the whole. A longer pattern
// has to wrap it in a group, or its other parts bind to the first or last alternative only. Each
// type also adds a capturing group, which shifts the numbers of groups after it.
std::string wqForms::GetSystemFieldTypePattern() {
    std::string pattern;
    for (const std::string_view type : kSystemFieldTypes) {
        pattern += (pattern.empty() ? "(" : "|(") + std::string(type) + ")";
    }
    return pattern;
}

// A file or image field has further columns with types of their own: sub-column 1 is a "float", 2
// a "text". Any other number, and any other field type, gives the type back unchanged.
std::string wqForms::GetSubColumnType(std::string_view fieldType, long subColumn) {
    if (fieldType == "file" || fieldType == "image") {
        if (subColumn == 1) {
            return "float";
        }
        if (subColumn == 2) {
            return "text";
        }
    }
    return std::string(fieldType);
}

long wqForms::GetFieldDataType(std::string_view fieldType) {
    struct Kind {
        std::initializer_list<std::string_view> types;
        DataFeedPrimitiveType kind;
    };
    static const Kind kKinds[] = {
        {{"ddloption", "integer", "itemtype", "radiooption", "recordid", "updatedby", "usergroupid", "username",
          "oauthtoken"},
         DataFeedLongPrimitive},
        {{"creationip", "creationserverip", "creationpagereferer", "creationreferer", "edithash", "email", "file",
          "image", "memo", "dhtml", "text", "timespan", "viewhash"},
         DataFeedStringPrimitive},
        {{"created", "date", "updated"}, DataFeedDatePrimitive},
        {{"currency"}, DataFeedCurrencyPrimitive},
        {{"boolean"}, DataFeedBooleanPrimitive},
        {{"float"}, DataFeedDoublePrimitive},
        {{"formlink"}, DataFeedSingleRecordLinkPrimitive},
        {{"multiformlink", "productfamily"}, DataFeedMultiRecordLinkPrimitive},
    };
    // Each type stands in one row only, so the order of rows does not matter. "file" gives the
    // string kind here, while its sub-column 1, first turned into "float" by GetSubColumnType,
    // gives the double kind.
    for (const Kind& kind : kKinds) {
        if (OneOf(fieldType, kind.types)) {
            return kind.kind;
        }
    }
    return DataFeedUnknownPrimitive;
}

std::vector<long> wqForms::GetAllowedValueTypes(std::string_view fieldType) {
    // QueryInstanceFieldValueTypeEnum: 0 literal, 1 parent, 6 parent cookie, 7 relative date.
    if (fieldType == "oauthtoken") {
        return {0};
    }
    if (fieldType == "date") {
        return {0, 1, 6, 7};
    }
    // Every type other than the two above gets an empty list.
    return {};
}

long wqForms::GetLiteralValueType(std::string_view fieldType) {
    // QueryInstanceFieldLiteralValueTypeEnum: 4 an OAuth token, 5 a date, 0 none.
    return fieldType == "oauthtoken" ? 4 : fieldType == "date" ? 5 : 0;
}

// ---------------------------------------------------------------- query instances in records

std::string wqForms::GetRichTextColumnList(long formFeatureId, std::string_view excludedFieldIds) {
    // The connection is kept in a local because the list call below gets only its raw pointer,
    // which must stay valid until that call returns.
    auto db = forms::SiteDbOf(Utility(), kClassName);
    // Each row gives a column name, so a form with rich-text fields 3 and 9 yields a list of
    // field_3 and field_9. CHAR(11) has room for ten digits and a sign.
    std::string sql = "SELECT CONCAT('field_', CAST(formfieldid AS CHAR(11))) AS formfieldname FROM formfield WHERE "
                      "featureid = " +
                      std::to_string(formFeatureId) + " AND type = 'dhtml'";
    // The condition is added only when ids remain after cleaning, since NOT IN() with nothing
    // inside is not valid SQL.
    if (const std::string excluded = Common::CleanIdList(excludedFieldIds); !excluded.empty()) {
        sql += " AND formfieldid NOT IN(" + excluded + ")";
    }
    return Utility()->DataBases()->GetCommaSeparatedListFromQuery(sql + ";", "formfieldname", db.get());
}

// Raises when DeleteUnreferencedInstances is not built and the form has both placed instances and
// rich-text columns, the same conditions under which DeleteUnreferencedRecordEmbeds would reach
// that call. The column query stands last, so it runs only when the earlier tests have passed.
void wqForms::CheckRecordEmbedSeam(long formFeatureId, std::string_view excludedFieldIds) {
    auto features = Utility() ? Utility()->Features() : nullptr;
    auto instances = features ? features->FormTemplateInstances() : nullptr;
    if (instances && !instances->IsBuilt("DeleteUnreferencedInstances") &&
        instances->FeatureHasInstances(formFeatureId) &&
        !GetRichTextColumnList(formFeatureId, excludedFieldIds).empty()) {
        RaiseNotBuilt("FormTemplateInstances", "DeleteUnreferencedInstances");
    }
}

void wqForms::DeleteUnreferencedRecordEmbeds(long formFeatureId, long recordId, std::string_view excludedFieldIds) {
    // With no rich-text column left after the exclusions there is no text to search for
    // references, so nothing is deleted.
    const std::string columns = GetRichTextColumnList(formFeatureId, excludedFieldIds);
    if (columns.empty() || Utility()->IsShutDown()) {
        return;
    }
    // A form none of whose records places a query has nothing to clean.
    auto features = Utility()->Features();
    auto instances = features ? features->FormTemplateInstances() : nullptr;
    if (!instances || !instances->FeatureHasInstances(formFeatureId)) {
        return;
    }
    instances->DeleteUnreferencedInstances("form_" + forms::IdText(formFeatureId, kClassName, "Form feature"), columns,
                                           "replyid", recordId, formFeatureId, kFormRecordEmbedInstanceType, recordId,
                                           false, false);
}

// ---------------------------------------------------------------- filter levels

void wqForms::RemoveFilterLevelsOfFields(std::string_view fieldIds) {
    // Removes the filter levels that use the given fields, together with every deeper level of the
    // same link field. If field 7 is filtered by a given field at level 2, its levels 2, 3 and up
    // go, whichever fields those use, and level 1 stays.
    const std::string ids = Common::CleanIdList(fieldIds);
    if (ids.empty()) {
        return;
    }
    auto db = forms::SiteDbOf(Utility(), kClassName);
    auto rs = db->RunQuery("SELECT formfieldid, level FROM formlinkfilter WHERE filterformfieldid IN(" + ids + ");");
    std::string conditions;
    // All rows are read before anything is deleted, and their conditions are joined with OR into
    // one statement. Rows for levels 2 and 3 of one field give overlapping conditions, which does
    // no harm.
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        conditions += std::string(conditions.empty() ? "" : " OR ") +
                      "(formfieldid = " + std::to_string(platform::CLng(rs->Fields()["formfieldid"].Value())) +
                      " AND level >= " + std::to_string(platform::CLng(rs->Fields()["level"].Value())) + ")";
    }
    // Without a matching row the WHERE would have nothing after it, so no statement is sent.
    if (!conditions.empty()) {
        db->ExecuteQuery("DELETE FROM formlinkfilter WHERE " + conditions + ";");
    }
}

} // namespace wq
