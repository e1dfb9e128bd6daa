#pragma once
// The few services of the web server the page needs: HTML and URL encoding, the request collections and server
// variables. WebScriptingContext forwards them to the request's context, BackgroundScriptingContext answers them
// without a web server.

#include "platform/asp/RequestCollection.h"
#include "platform/automation/Variant.h"

#include <string>
#include <string_view>

namespace wq::page {

class IWqScriptingContext : public platform::Object {
public:
    virtual std::string UrlEncode(std::string_view text) const = 0;
    virtual std::string HTMLEncode(std::string_view text) const = 0;
    virtual const platform::asp::RequestCollection& RequestForm() const = 0;
    virtual const platform::asp::RequestCollection& RequestQueryString() const = 0;
    // A server variable as text ("" when not set).
    virtual std::string ServerVariables(std::string_view name) const = 0;
};

} // namespace wq::page
