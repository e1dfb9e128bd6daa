#pragma once
// One outside service a site speaks OAuth 1.0 with (a row of oauthconsumer), owned by a feature of the consumer
// component: its consumer key and secret, the URLs and HTTP methods of the provider's token steps, the size of the
// authorisation window and the name of the callback's user-name parameter. The secret is stored protected
// (platform::DataProtection) and read in clear; a plain value of an older row is taken as it stands. Every member
// loads the row first, once per object; a let changes memory only, Update writes.

#include "core/feeds/OAuthTypes.h"
#include "core/request/visit/Service.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {

class IUtility;
class OAuthToken;

class OAuthConsumer {
public:
    virtual ~OAuthConsumer() = default;

    // For the library only (OAuth::GetConsumer): keeps the three; the row is read on first use, of that feature
    // only when the feature id is above 0.
    void Configure(IUtility* utility, long featureId, long consumerId);

    // Both 0 when the row does not exist.
    long ConsumerId();
    long FeatureId();
    std::string Name();
    void Name(std::string_view value);
    std::string ConsumerKey();
    void ConsumerKey(std::string_view value);
    // In clear. A stored value that does not open under this installation's key raises 5 naming the table,
    // column and row, never the value.
    std::string Secret();
    void Secret(std::string_view value);
    std::string RequestTokenUrl();
    void RequestTokenUrl(std::string_view value);
    OAuthRequestMethodEnum RequestTokenMethod();
    void RequestTokenMethod(OAuthRequestMethodEnum value);
    std::string AuthenticateUrl();
    void AuthenticateUrl(std::string_view value);
    std::string AccessTokenUrl();
    void AccessTokenUrl(std::string_view value);
    OAuthRequestMethodEnum AccessTokenMethod();
    void AccessTokenMethod(OAuthRequestMethodEnum value);
    long WindowHeight();
    void WindowHeight(long value);
    long WindowWidth();
    void WindowWidth(long value);
    // Writes every column but the ids, the secret protected; a secret over 255 bytes raises 5 before any
    // statement.
    void Update();
    // Deletes the row and, when there was one, the consumer's tokens, both or neither.
    void Delete();
    // Stores an access token of the user obtained through this consumer (token and secret protected; either over
    // 255 bytes raises 5 before any statement) and gives its object; nullptr, nothing written, when this consumer's
    // row does not exist.
    std::shared_ptr<OAuthToken> CreateToken(long userId, std::string_view name, std::string_view token,
                                            std::string_view secret);
    std::string CallbackUserNameParam();
    void CallbackUserNameParam(std::string_view value);

private:
    void Load();

    ServicePtr<IUtility> utility_;
    bool loaded_ = false;
    long consumerId_ = 0;
    long featureId_ = 0;
    std::string name_;
    std::string consumerKey_;
    std::string secret_;       // as the row holds it, or the value given by the let
    bool secretGiven_ = false; // secret_ is a value given in clear, not the stored text
    std::string requestTokenUrl_;
    OAuthRequestMethodEnum requestTokenMethod_ = OAuthRequestMethodGet;
    std::string authenticateUrl_;
    std::string accessTokenUrl_;
    OAuthRequestMethodEnum accessTokenMethod_ = OAuthRequestMethodGet;
    std::string callbackUserNameParam_;
    long windowWidth_ = 0;
    long windowHeight_ = 0;
};

} // namespace wq
