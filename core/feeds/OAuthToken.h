#pragma once
// One stored OAuth token of a site: its owner and its name. Tokens come with the feeds subsystem; until then
// OAuth.GetToken raises and an object of this class reads as a token of nobody.

#include <string>

namespace wq {

class OAuthToken {
public:
    virtual ~OAuthToken() = default;
    // The user the token belongs to.
    virtual long UserId() { return 0; }
    virtual std::string Name() { return {}; }
};

} // namespace wq
