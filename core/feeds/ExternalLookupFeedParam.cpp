/*
 * Keeps one request parameter row in memory, filled in one of two ways: ConfigureFromRs copies a
 * row that is already open, while Configure waits until the first property runs the query. Getters
 * and setters use that copy and Update writes it back in one statement. For a signature parameter
 * the text value is the key, which Update protects on its way to the row and SignatureKey opens
 * again.
 */
#include "core/feeds/ExternalLookupFeedParam.h"

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Error.h"
#include "platform/crypto/DataProtection.h"

namespace wq {

namespace {

std::string N(long value) {
    return std::to_string(value);
}

std::string Quoted(std::string_view text) {
    return "'" + Common::SqlEscape(platform::Variant(std::string(text))) + "'";
}

// Compared with the length of the protected key, so a key shorter than 255 characters can still be
// refused.
constexpr std::size_t kTextValueWidth = 255;

} // namespace

void ExternalLookupFeedParam::Configure(IUtility* utility, long featureId, long paramId) {
    utility_ = utility;
    featureId_ = featureId;
    paramId_ = paramId;
    loaded_ = false;
}

// The record set must stand on a row and carry all the columns LoadFromRs reads. The ids come from
// the row too, so the caller passes none.
void ExternalLookupFeedParam::ConfigureFromRs(IUtility* utility, platform::Recordset& rs) {
    utility_ = utility;
    LoadFromRs(rs);
    loaded_ = true;
}

void ExternalLookupFeedParam::LoadFromRs(platform::Recordset& rs) {
    auto& f = rs.Fields();
    paramId_ = FieldLong(f["paramid"]);
    featureId_ = FieldLong(f["featureid"]);
    type_ = FieldLong(f["type"]);
    longValue_ = FieldLong(f["longvalue"]);
    sequence_ = FieldLong(f["sequence"]);
    minLength_ = FieldLong(f["minlength"]);
    maxLength_ = FieldLong(f["maxlength"]);
    name_ = FieldText(f["name"]);
    textValue_ = FieldText(f["textvalue"]);
}

void ExternalLookupFeedParam::Load() {
    if (loaded_) {
        return;
    }
    // Marked as loaded before the query, so a missing row is not searched for again.
    loaded_ = true;
    std::string sql = "SELECT * FROM externallookupfeedparam WHERE paramid = " + N(paramId_) + " ";
    // With a feature id of 0 or below the parameter is found by its own id alone, and LoadFromRs
    // then fills in the feature it belongs to.
    if (featureId_ > 0) {
        sql += "AND featureid = " + N(featureId_) + " ";
    }
    sql += ";";
    auto rs = utility_->SiteDB()->RunQuery(sql);
    if (!rs || rs->Eof()) {
        paramId_ = 0;
        featureId_ = 0;
        return;
    }
    LoadFromRs(*rs);
}

long ExternalLookupFeedParam::ParamId() {
    Load();
    return paramId_;
}
long ExternalLookupFeedParam::FeatureId() {
    Load();
    return featureId_;
}
long ExternalLookupFeedParam::ParamType() {
    Load();
    return type_;
}
std::string ExternalLookupFeedParam::Name() {
    Load();
    return name_;
}
// Setters load first, since a later Load would otherwise replace the new value with the stored
// one.
void ExternalLookupFeedParam::Name(std::string_view name) {
    Load();
    name_ = name;
}
std::string ExternalLookupFeedParam::TextValue() {
    Load();
    return textValue_;
}
void ExternalLookupFeedParam::TextValue(std::string_view value) {
    Load();
    textValue_ = value;
}
long ExternalLookupFeedParam::LongValue() {
    Load();
    return longValue_;
}
void ExternalLookupFeedParam::LongValue(long value) {
    Load();
    longValue_ = value;
}
long ExternalLookupFeedParam::Sequence() {
    Load();
    return sequence_;
}
void ExternalLookupFeedParam::Sequence(long value) {
    Load();
    sequence_ = value;
}
long ExternalLookupFeedParam::MinLength() {
    Load();
    return minLength_;
}
void ExternalLookupFeedParam::MinLength(long value) {
    Load();
    minLength_ = value;
}
long ExternalLookupFeedParam::MaxLength() {
    Load();
    return maxLength_;
}
void ExternalLookupFeedParam::MaxLength(long value) {
    Load();
    maxLength_ = value;
}

// Works on the object's present value, so it gives the same clear key before and after Update:
// after TextValue("abc") both calls return "abc".
std::string ExternalLookupFeedParam::SignatureKey() {
    Load();
    if (!platform::DataProtection::IsProtectedText(textValue_)) {
        return textValue_;
    }
    return platform::DataProtection().Unprotect(textValue_);
}

void ExternalLookupFeedParam::Update() {
    Load();
    if (paramId_ == 0) {
        return;
    }
    // The protecting is done on a copy, so the object still holds the clear key if it fails or the
    // key is refused.
    std::string textValue = textValue_;
    // A key that is already protected passes unchanged, so loading and saving a parameter does not
    // protect it twice. An empty key stays empty, and the texts of other types are stored plainly.
    if (type_ == ExternalLookupParamTypeSignature && !textValue.empty() &&
        !platform::DataProtection::IsProtectedText(textValue)) {
        textValue = platform::DataProtection().Protect(textValue);
        if (textValue.size() > kTextValueWidth) {
            throw Error(ErrorNumber::InvalidProcedureCall, "ExternalLookupFeedParam",
                        "The signature key is too long to be stored protected");
        }
    }
    utility_->SiteDB()->ExecuteQuery("UPDATE externallookupfeedparam SET name = " + Quoted(name_) +
                                     ", textvalue = " + Quoted(textValue) + ", longvalue = " + N(longValue_) +
                                     ", sequence = " + N(sequence_) + ", minlength = " + N(minLength_) +
                                     ", maxlength = " + N(maxLength_) + " WHERE paramid = " + N(paramId_) + ";");
    // Only after the write does the object take the stored form, so that TextValue agrees with the
    // row.
    textValue_ = textValue;
}

void ExternalLookupFeedParam::Delete() {
    Load();
    if (paramId_ == 0) {
        return;
    }
    // Load has already matched the row against the feature, if one was given, so the parameter id
    // alone is enough here.
    utility_->SiteDB()->ExecuteQuery("DELETE FROM externallookupfeedparam WHERE paramid = " + N(paramId_) + ";");
}

} // namespace wq
