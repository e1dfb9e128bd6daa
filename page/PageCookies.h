#pragma once
// The browser cookies the page library sets: each for the whole host (path "/"), out of reach of scripts
// (HttpOnly), not sent along with other sites' requests (SameSite=Lax), and only over TLS when the request came
// over TLS. No client script of the installation reads any of them, so every one is HttpOnly. Cookies that name
// an identity or money (the anonymous user id, the first referrer, the associate referral) go out signed
// (core/request/visit/SignedCookies.h) and are read only when their signature holds.

#include "platform/asp/ScriptingContext.h"

#include <string_view>

namespace wq::page {

// Whether the request came over TLS (the server variable "SERVER_PORT_SECURE" is "1").
bool IsSecureRequest(platform::asp::ScriptingContext& context);

// The response cookie of that name set to `value` with the attributes above (a session cookie until the caller
// gives it an expiry date).
platform::asp::ResponseCookie& SendCookie(platform::asp::ScriptingContext& context, std::string_view name,
                                          std::string_view value);

// The same with the value signed for that cookie name.
platform::asp::ResponseCookie& SendSignedCookie(platform::asp::ScriptingContext& context, std::string_view name,
                                                std::string_view value);

} // namespace wq::page
