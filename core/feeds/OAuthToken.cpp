/*
 * Reads one oauthtoken row at the first access and answers later calls from the fields kept in
 * memory. Configure names the row, Load fetches it, and the accessors and writers go through Load
 * before they touch a field. Name changes memory and waits for Update, while SetError and Delete
 * go to the database at once.
 */
#include "core/feeds/OAuthToken.h"

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/feeds/OAuth.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"

namespace wq {

namespace {

std::string N(long value) {
    return std::to_string(value);
}

} // namespace

// Resetting loaded_ makes the next access query again, now for the new id.
void OAuthToken::Configure(IUtility* utility, long tokenId) {
    utility_ = utility;
    tokenId_ = tokenId;
    loaded_ = false;
}

// True means the object was configured, not that the row exists; a missing row shows as token id
// 0.
bool OAuthToken::Load() {
    if (loaded_) {
        return true;
    }
    if (!utility_) {
        return false; // never configured: a token of nobody
    }
    // Set before the query, so a row that is not found is not looked up again by each accessor.
    loaded_ = true;
    auto rs = utility_->SiteDB()->RunQuery("SELECT * FROM oauthtoken WHERE tokenid = " + N(tokenId_) + ";");
    if (!rs || rs->State() != platform::adStateOpen || rs->Eof()) {
        tokenId_ = 0;
        if (rs && rs->State() == platform::adStateOpen) {
            rs->Close();
        }
        return true;
    }
    auto& f = rs->Fields();
    consumerId_ = FieldLong(f["consumerid"]);
    userId_ = FieldLong(f["userid"]);
    name_ = FieldText(f["name"]);
    token_ = FieldText(f["token"]);
    secret_ = FieldText(f["secret"]);
    onError_ = FieldFlag(f["onerror"]);
    lastError_ = FieldText(f["lasterror"]);
    rs->Close();
    return true;
}

long OAuthToken::TokenId() {
    Load();
    return tokenId_;
}
long OAuthToken::ConsumerId() {
    Load();
    return consumerId_;
}
long OAuthToken::UserId() {
    Load();
    return userId_;
}
std::string OAuthToken::Name() {
    Load();
    return name_;
}
bool OAuthToken::OnError() {
    Load();
    return onError_;
}
std::string OAuthToken::LastError() {
    Load();
    return lastError_;
}
void OAuthToken::Name(std::string_view name) {
    // Loading first matters: a later first Load would overwrite the new name with the stored one.
    Load();
    name_ = name;
}

std::string OAuthToken::Token() {
    Load();
    // token_ keeps the stored form; it is opened at each call, and table, column and id tell
    // OpenStored which value it is.
    return OAuth::OpenStored(token_, "oauthtoken", "token", tokenId_);
}
std::string OAuthToken::Secret() {
    Load();
    return OAuth::OpenStored(secret_, "oauthtoken", "secret", tokenId_);
}

void OAuthToken::Update() {
    if (!Load()) {
        return;
    }
    auto builder = utility_->DataBases()->GetInsertUpdateQueryBuilder();
    builder->TableName("oauthtoken");
    builder->AddStringUpdateParam("name", name_);
    builder->WhereClause("tokenid = " + N(tokenId_));
    builder->ExecuteUpdateQuery(*utility_->SiteDB());
    builder->ShutDown();
}

void OAuthToken::Delete() {
    if (!Load()) {
        return;
    }
    utility_->SiteDB()->ExecuteQuery("DELETE FROM oauthtoken WHERE tokenid = " + N(tokenId_) + ";");
}

void OAuthToken::SetError(bool onError, std::string_view lastError) {
    if (!Load()) {
        return;
    }
    // Relies on the loaded flag: after one failure and two successes, the failure and the first
    // success write, the second success does not.
    if (!onError && !onError_) {
        return;
    }
    onError_ = onError;
    lastError_ = lastError;
    // The flag is stored as -1 for true. The error text is escaped because it may hold quotes that
    // would end the SQL literal.
    utility_->SiteDB()->ExecuteQuery("UPDATE oauthtoken SET onerror = " + std::string(onError ? "-1" : "0") + ", " +
                                     "lasterror = '" + Common::SqlEscape(platform::Variant(lastError_)) + "' " +
                                     "WHERE tokenid = " + N(tokenId_) + ";");
}

} // namespace wq
