/*
 * Serves the page's encodings, request collections and server variables from the scripting context
 * of the web request. Configure has to run first, because the services reach the server through
 * Context(). A record of reads may be attached as well, and then sees the server variables that
 * pass through here.
 */
#include "page/consumer/WebScriptingContext.h"

#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

namespace wq::page {

void WebScriptingContext::Configure(std::shared_ptr<platform::asp::ScriptingContext> scriptingContext) {
    context_ = std::move(scriptingContext);
}

platform::asp::ScriptingContext& WebScriptingContext::Context() const {
    // A null context handed to Configure is noticed here, at the first use, and not in Configure
    // itself.
    if (!context_) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "WebScriptingContext", "No scripting context was configured");
    }
    return *context_;
}

std::string WebScriptingContext::UrlEncode(std::string_view text) const {
    return Context().Server().URLEncode(text);
}

std::string WebScriptingContext::HTMLEncode(std::string_view text) const {
    return Context().Server().HTMLEncode(text);
}

const platform::asp::RequestCollection& WebScriptingContext::RequestForm() const {
    return Context().Request().Form();
}

const platform::asp::RequestCollection& WebScriptingContext::RequestQueryString() const {
    return Context().Request().QueryString();
}

std::string WebScriptingContext::ServerVariables(std::string_view name) const {
    std::string value = platform::CStr(Context().Request().ServerVariables().Item(name));
    // The record is optional; what goes in is the text the caller gets, even when it is empty.
    if (reads_) {
        reads_->Record(RequestSource::ServerVariable, name, value);
    }
    return value;
}

} // namespace wq::page
