#pragma once
// The browser cookies the page library sets: each for the whole host (path "/"), out of reach of scripts
// (HttpOnly), not sent along with other sites' requests (SameSite=Lax), and only over TLS when the request came
// over TLS.

#include "platform/asp/ScriptingContext.h"

#include <string_view>

namespace wq::page {

// Whether the request came over TLS (the server variable "SERVER_PORT_SECURE" is "1").
bool IsSecureRequest(platform::asp::ScriptingContext& context);

// The response cookie of that name set to `value` with the attributes above (a session cookie until the caller
// gives it an expiry date).
platform::asp::ResponseCookie& SendCookie(platform::asp::ScriptingContext& context, std::string_view name,
                                          std::string_view value);

} // namespace wq::page
