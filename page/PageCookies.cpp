#include "page/PageCookies.h"

#include "platform/automation/Conversions.h"

namespace wq::page {

bool IsSecureRequest(platform::asp::ScriptingContext& context) {
    return platform::CStr(context.Request().ServerVariables().Item("SERVER_PORT_SECURE")) == "1";
}

platform::asp::ResponseCookie& SendCookie(platform::asp::ScriptingContext& context, std::string_view name,
                                          std::string_view value) {
    platform::asp::ResponseCookie& cookie = context.Response().Cookies(name);
    cookie.value = std::string(value);
    cookie.path = "/";
    cookie.httpOnly = true;
    cookie.sameSite = "Lax";
    cookie.secure = IsSecureRequest(context);
    return cookie;
}

} // namespace wq::page
