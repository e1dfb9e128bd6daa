#pragma once
// The enumerations of the OAuth client: the HTTP method of a signed request (also stored in the consumer's token
// step columns) and the outcome class of its last Send.

namespace wq {

enum OAuthRequestMethodEnum : long {
    OAuthRequestMethodGet = 0,
    OAuthRequestMethodPost = 1,
    OAuthRequestMethodPut = 2,
};

enum OAuthRequestErrorCodeEnum : long {
    OAuthRequestErrorCodeNone = 0,
    // No answer came: SendErrorCode and ErrorDescription say why.
    OAuthRequestErrorCodeXmlHttpSendError = 1,
    // An answer other than 200 came (a redirect too: signed requests follow none).
    OAuthRequestErrorCodeBadResponseStatus = 2,
};

} // namespace wq
