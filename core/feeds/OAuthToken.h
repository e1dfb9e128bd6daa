#pragma once
// One stored OAuth access token of a site (a row of oauthtoken): the consumer it was obtained through, its owner,
// a display name and its error state, which a signed request sets when the provider refuses the token and clears
// when a request with it succeeds. The token value and its secret are stored protected
// (platform::DataProtection); a plain value of an older row is taken as it stands. Every member loads the row
// first, once per object; an object never configured reads as a token of nobody and reads nothing.

#include "core/request/visit/Service.h"

#include <string>
#include <string_view>

namespace wq {

class IUtility;

class OAuthToken {
public:
    virtual ~OAuthToken() = default;

    // For the library only (OAuth::GetToken): keeps both; nothing is read yet.
    void Configure(IUtility* utility, long tokenId);

    // 0 when the row does not exist.
    long TokenId();
    long ConsumerId();
    // The user the token belongs to (a negative id: no user of the site).
    virtual long UserId();
    virtual std::string Name();
    bool OnError();
    std::string LastError();
    // Deletes the row.
    void Delete();
    // Changes the name in memory; Update writes it.
    void Name(std::string_view name);
    // Writes the name (no other column).
    void Update();

    // For the library only: the token value and its secret in clear. A stored value that does not open under this
    // installation's key raises 5 naming the table, column and row, never the value.
    std::string Token();
    std::string Secret();
    // For the library only (OAuthRequest::Send): records the error state. Clearing a token that is not on error
    // writes nothing; anything else writes both columns.
    void SetError(bool onError, std::string_view lastError);

private:
    bool Load();

    ServicePtr<IUtility> utility_;
    bool loaded_ = false;
    long tokenId_ = 0;
    long consumerId_ = 0;
    long userId_ = 0;
    std::string name_;
    std::string token_;
    std::string secret_;
    bool onError_ = false;
    std::string lastError_;
};

} // namespace wq
