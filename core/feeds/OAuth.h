#pragma once
// The OAuth client of a site: the consumers (outside services speaking OAuth 1.0, owned by features of the
// consumer component) and the access tokens its users obtained through them, and the factory of signed requests.
// Reached through Features::OAuth. The secrets are stored protected (platform::DataProtection).

#include "core/common/Manager.h"
#include "core/feeds/OAuthConsumer.h"
#include "core/feeds/OAuthRequest.h"
#include "core/feeds/OAuthToken.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq::platform {
class Recordset;
}

namespace wq {

class OAuth : public Manager {
public:
    // For the library only (the feature removal): deletes the feature's consumers and their tokens; an id below 1
    // does nothing.
    virtual void DeleteFeature(long featureId);
    // For the library only (the feature insertion): creates the site's oauthconsumer and oauthtoken tables when
    // missing.
    virtual void CreateTables(long siteId);

    // The user's tokens of every consumer: username ("[visitor]" without a user row), tokenid, name, onerror,
    // lasterror.
    virtual std::shared_ptr<platform::Recordset> GetTokenRs(long userId);
    // The same of one consumer when consumerId is above 0.
    virtual std::shared_ptr<platform::Recordset> GetTokenRsByConsumerId(long consumerId, long userId);
    // A token object of the id; nothing is read yet.
    virtual std::shared_ptr<OAuthToken> GetToken(long tokenId);
    // A consumer object of the ids (featureId 0: the row whatever its feature); nothing is read yet.
    virtual std::shared_ptr<OAuthConsumer> GetConsumer(long featureId, long consumerId);
    // Inserts a consumer row of the feature and gives its object.
    virtual std::shared_ptr<OAuthConsumer> CreateConsumer(long featureId);
    // Every column of the feature's consumers (of every consumer of the site for an id below 1), the secret in
    // clear.
    virtual std::shared_ptr<platform::Recordset> GetConsumerRs(long featureId);
    virtual std::shared_ptr<platform::Recordset> GetConsumerRsByConsumerId(long consumerId);
    // Deletes the token when it is the user's or no user's; true when a row went.
    virtual bool DeleteToken(long userId, long tokenId);
    // A new request configured for this site.
    virtual std::shared_ptr<OAuthRequest> CreateOAuthRequest();

    // For the library only: a stored secret in clear. "" and a value that is not protected text (stored before
    // secrets were protected) are taken as they stand; protected text that does not open under this
    // installation's key raises 5 naming the table, column and row, never the value.
    static std::string OpenStored(std::string_view stored, std::string_view table, std::string_view column, long rowId);
    // For the library only: the protected text of a secret for its column ("" stays ""); a secret over 255 bytes
    // raises 5 naming the table and column.
    static void CheckSecretWidth(std::string_view secret, std::string_view table, std::string_view column);
    static std::string ProtectForStore(std::string_view secret, std::string_view table, std::string_view column);

    bool IsBuilt(std::string_view member) const override {
        (void)member;
        return true;
    }
};

} // namespace wq
