#pragma once
// The page's web-server services over the request's scripting context: every member forwards to it. Given a
// record of the page's request reads, it notes there every server variable read through it.

#include "page/consumer/IWqScriptingContext.h"
#include "page/wqclass/RequestReads.h"
#include "platform/asp/ScriptingContext.h"

#include <memory>

namespace wq::page {

class WebScriptingContext : public IWqScriptingContext {
public:
    // Keeps the context; every member needs one afterwards (error 91 without).
    void Configure(std::shared_ptr<platform::asp::ScriptingContext> scriptingContext);
    void SetReads(std::shared_ptr<RequestReads> reads) { reads_ = std::move(reads); }

    std::string UrlEncode(std::string_view text) const override;
    std::string HTMLEncode(std::string_view text) const override;
    const platform::asp::RequestCollection& RequestForm() const override;
    const platform::asp::RequestCollection& RequestQueryString() const override;
    std::string ServerVariables(std::string_view name) const override;

private:
    platform::asp::ScriptingContext& Context() const;

    std::shared_ptr<platform::asp::ScriptingContext> context_;
    std::shared_ptr<RequestReads> reads_;
};

} // namespace wq::page
