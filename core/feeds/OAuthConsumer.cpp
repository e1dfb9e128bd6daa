/*
 * Reads one oauthconsumer row into memory on first use, lets the members change it there, and
 * writes it back or deletes it. Load runs at the head of each getter and setter, so a value that
 * was set is not overwritten by a later load. Configure must come first; without a utility the
 * object writes nothing. The secret is held in one of two forms, stored or clear, and secretGiven_
 * says which. Update, Delete and CreateToken address the row by the ids that Load has settled.
 */
#include "core/feeds/OAuthConsumer.h"

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/features/Features.h"
#include "core/feeds/OAuth.h"
#include "core/feeds/OAuthToken.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbTransaction.h"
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

// Makes a quoted SQL literal. CreateToken puts the caller's texts straight into its statement, so
// the escaping here is what keeps a quote from ending the literal early.
std::string Quoted(std::string_view text) {
    return "'" + Common::SqlEscape(platform::Variant(text)) + "'";
}

OAuthRequestMethodEnum MethodOf(long value) {
    return static_cast<OAuthRequestMethodEnum>(value);
}

} // namespace

void OAuthConsumer::Configure(IUtility* utility, long featureId, long consumerId) {
    utility_ = utility;
    featureId_ = featureId;
    consumerId_ = consumerId;
    // Clearing the flag makes the next member read the row of the new ids.
    loaded_ = false;
}

void OAuthConsumer::Load() {
    if (loaded_) {
        return;
    }
    if (!utility_) {
        featureId_ = 0;
        consumerId_ = 0;
        loaded_ = true;
        return;
    }
    // Set before the query, so a missing row is looked up once and not again at each member call.
    loaded_ = true;
    std::string sql = "SELECT * FROM oauthconsumer WHERE consumerid = " + N(consumerId_) + " ";
    if (featureId_ > 0) {
        sql += "AND featureid = " + N(featureId_) + " ";
    }
    sql += ";";
    auto rs = utility_->SiteDB()->RunQuery(sql);
    if (!rs || rs->State() != platform::adStateOpen || rs->Eof()) {
        // Zero ids mark a missing row: CreateToken refuses on them, and the conditions of Update
        // and Delete match no row, as auto-increment ids start at 1.
        featureId_ = 0;
        consumerId_ = 0;
        if (rs && rs->State() == platform::adStateOpen) {
            rs->Close();
        }
        return;
    }
    auto& f = rs->Fields();
    // Taken from the row because the object may have been configured with feature 0, and Update
    // and Delete put this id in their conditions.
    featureId_ = FieldLong(f["featureid"]);
    name_ = FieldText(f["name"]);
    consumerKey_ = FieldText(f["consumerkey"]);
    secret_ = FieldText(f["secret"]);
    secretGiven_ = false;
    requestTokenUrl_ = FieldText(f["requesttokenurl"]);
    requestTokenMethod_ = MethodOf(FieldLong(f["requesttokenmethod"]));
    authenticateUrl_ = FieldText(f["authenticateurl"]);
    accessTokenUrl_ = FieldText(f["accesstokenurl"]);
    accessTokenMethod_ = MethodOf(FieldLong(f["accesstokenmethod"]));
    callbackUserNameParam_ = FieldText(f["callbackusernameparam"]);
    windowWidth_ = FieldLong(f["windowwidth"]);
    windowHeight_ = FieldLong(f["windowheight"]);
    rs->Close();
}

long OAuthConsumer::ConsumerId() {
    Load();
    return consumerId_;
}
long OAuthConsumer::FeatureId() {
    Load();
    return featureId_;
}
std::string OAuthConsumer::Name() {
    Load();
    return name_;
}
void OAuthConsumer::Name(std::string_view value) {
    Load();
    name_ = value;
}
std::string OAuthConsumer::ConsumerKey() {
    Load();
    return consumerKey_;
}
void OAuthConsumer::ConsumerKey(std::string_view value) {
    Load();
    consumerKey_ = value;
}
std::string OAuthConsumer::Secret() {
    Load();
    // The stored text is opened at each read instead of at load, so a secret that does not open
    // raises only where it is needed and the other getters keep working.
    return secretGiven_ ? secret_ : OAuth::OpenStored(secret_, "oauthconsumer", "secret", consumerId_);
}
void OAuthConsumer::Secret(std::string_view value) {
    Load();
    secret_ = value;
    secretGiven_ = true;
}
std::string OAuthConsumer::RequestTokenUrl() {
    Load();
    return requestTokenUrl_;
}
void OAuthConsumer::RequestTokenUrl(std::string_view value) {
    Load();
    requestTokenUrl_ = value;
}
OAuthRequestMethodEnum OAuthConsumer::RequestTokenMethod() {
    Load();
    return requestTokenMethod_;
}
void OAuthConsumer::RequestTokenMethod(OAuthRequestMethodEnum value) {
    Load();
    requestTokenMethod_ = value;
}
std::string OAuthConsumer::AuthenticateUrl() {
    Load();
    return authenticateUrl_;
}
void OAuthConsumer::AuthenticateUrl(std::string_view value) {
    Load();
    authenticateUrl_ = value;
}
std::string OAuthConsumer::AccessTokenUrl() {
    Load();
    return accessTokenUrl_;
}
void OAuthConsumer::AccessTokenUrl(std::string_view value) {
    Load();
    accessTokenUrl_ = value;
}
OAuthRequestMethodEnum OAuthConsumer::AccessTokenMethod() {
    Load();
    return accessTokenMethod_;
}
void OAuthConsumer::AccessTokenMethod(OAuthRequestMethodEnum value) {
    Load();
    accessTokenMethod_ = value;
}
long OAuthConsumer::WindowHeight() {
    Load();
    return windowHeight_;
}
void OAuthConsumer::WindowHeight(long value) {
    Load();
    windowHeight_ = value;
}
long OAuthConsumer::WindowWidth() {
    Load();
    return windowWidth_;
}
void OAuthConsumer::WindowWidth(long value) {
    Load();
    windowWidth_ = value;
}
std::string OAuthConsumer::CallbackUserNameParam() {
    Load();
    return callbackUserNameParam_;
}
void OAuthConsumer::CallbackUserNameParam(std::string_view value) {
    Load();
    callbackUserNameParam_ = value;
}

void OAuthConsumer::Update() {
    Load();
    if (!utility_) {
        return;
    }
    // Every write protects the secret anew, a plain value of an older row included.
    const std::string stored = OAuth::ProtectForStore(Secret(), "oauthconsumer", "secret");
    // Secret() and ProtectForStore can both raise, and by this point they have not, so a secret
    // that is refused or does not open leaves the row untouched.
    auto builder = utility_->DataBases()->GetInsertUpdateQueryBuilder();
    builder->TableName("oauthconsumer");
    builder->AddStringUpdateParam("name", name_);
    builder->AddStringUpdateParam("consumerkey", consumerKey_);
    builder->AddStringUpdateParam("secret", stored);
    builder->AddStringUpdateParam("requesttokenurl", requestTokenUrl_);
    builder->AddLongUpdateParam("requesttokenmethod", requestTokenMethod_);
    builder->AddLongUpdateParam("accesstokenmethod", accessTokenMethod_);
    builder->AddStringUpdateParam("authenticateurl", authenticateUrl_);
    builder->AddStringUpdateParam("accesstokenurl", accessTokenUrl_);
    builder->AddStringUpdateParam("callbackusernameparam", callbackUserNameParam_);
    builder->AddLongUpdateParam("windowwidth", windowWidth_);
    builder->AddLongUpdateParam("windowheight", windowHeight_);
    builder->WhereClause("featureid = " + N(featureId_) + " AND consumerid = " + N(consumerId_));
    builder->ExecuteUpdateQuery(*utility_->SiteDB());
    const bool failed = builder->ErrorOccurred();
    builder->ShutDown();
    // After a successful write, memory holds the same protected text as the row. After a failed
    // one a secret given in clear stays so, and a second Update can still write it.
    if (!failed) {
        secret_ = stored;
        secretGiven_ = false;
    }
}

void OAuthConsumer::Delete() {
    Load();
    if (!utility_) {
        return;
    }
    auto db = utility_->SiteDB();
    DbTransaction transaction(db.shared(), utility_.get());
    const long deleted = db->ExecuteQuery("DELETE FROM oauthconsumer WHERE featureid = " + N(featureId_) +
                                          " AND consumerid = " + N(consumerId_) + ";");
    // Tokens are deleted only when the consumer row itself went, so ids that match no row leave
    // oauthtoken alone.
    if (deleted > 0) {
        db->ExecuteQuery("DELETE FROM oauthtoken WHERE consumerid = " + N(consumerId_) + ";");
    }
    // Reached only when neither statement raised.
    transaction.Commit();
}

std::shared_ptr<OAuthToken> OAuthConsumer::CreateToken(long userId, std::string_view name, std::string_view token,
                                                       std::string_view secret) {
    // Refused before anything is read or written.
    OAuth::CheckSecretWidth(token, "oauthtoken", "token");
    OAuth::CheckSecretWidth(secret, "oauthtoken", "secret");
    Load();
    // consumerId_ is 0 here when Load found no row, so no token is stored without its consumer.
    if (!utility_ || consumerId_ <= 0) {
        return nullptr;
    }
    const std::string storedToken = OAuth::ProtectForStore(token, "oauthtoken", "token");
    const std::string storedSecret = OAuth::ProtectForStore(secret, "oauthtoken", "secret");
    auto db = utility_->SiteDB();
    db->ExecuteQuery("INSERT INTO oauthtoken(consumerid, userid, name, token, secret) VALUES(" + N(consumerId_) + ", " +
                     N(userId) + ", " + Quoted(name) + ", " + Quoted(storedToken) + ", " + Quoted(storedSecret) + ");");
    // Read straight after the insert and from the same db object, before another insert can change
    // it.
    const long tokenId = static_cast<long>(db->GetLastInsertId());
    // The new object is given the id only, so its values have to come from the row just written
    // and not from the arguments.
    return utility_->Features()->OAuth()->GetToken(tokenId);
}

} // namespace wq
