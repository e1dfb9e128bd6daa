#pragma once
// The page's web-server services where there is no web server (an e-mail body made in background work): its own
// HTML and URL encodings, empty request collections, empty server variables.

#include "page/consumer/IWqScriptingContext.h"

namespace wq::page {

class BackgroundScriptingContext : public IWqScriptingContext {
public:
    // Every byte of the UTF-8 text but ASCII letters, digits and spaces becomes "%" and two upper-case hexadecimal
    // digits; each space then becomes "+".
    std::string UrlEncode(std::string_view text) const override;
    // A space becomes "&nbsp;", the double quote "&quot;", "&", "<" and ">" their entities, and every other
    // character below 32 or from 128 up "&#n;" with n its code point; the rest stays.
    std::string HTMLEncode(std::string_view text) const override;
    // Empty collections, and "" for every server variable.
    const platform::asp::RequestCollection& RequestForm() const override { return form_; }
    const platform::asp::RequestCollection& RequestQueryString() const override { return queryString_; }
    std::string ServerVariables(std::string_view /*name*/) const override { return {}; }

private:
    platform::asp::RequestCollection form_;
    platform::asp::RequestCollection queryString_;
};

} // namespace wq::page
