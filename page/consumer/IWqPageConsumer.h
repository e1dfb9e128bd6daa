#pragma once
// What a rendering environment allows and gives the central page object: where request values come from, which
// addresses describe the page, whether scripts, posted forms and direct writes to the response are allowed, and how
// the main body is made. The web page, Ajax page and e-mail page consumers implement it; the base answers empty
// values everywhere.

#include "core/request/visit/Service.h"
#include "platform/asp/ScriptingContext.h"
#include "platform/automation/Variant.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {
class Visit;
}

namespace wq::page {

class IWqPageConsumer : public platform::Object {
public:
    virtual Service<wq::Visit> Visit() const { return nullptr; }
    virtual std::shared_ptr<platform::asp::ScriptingContext> ScriptingContext() const { return nullptr; }
    virtual bool ScriptsOk() const { return false; }
    virtual bool RequestFormOk() const { return false; }
    virtual bool WriteOutputOk() const { return false; }
    // A request value by name ("" when there is none).
    virtual std::string wqRequest(std::string_view /*key*/) { return {}; }
    virtual std::string FullQueryString() const { return {}; }
    // The base address for relative links ("" when the page needs no base element).
    virtual std::string GetBaseHref(bool /*isSiteDefaultPage*/) const { return {}; }
    virtual std::string DirectUrl() const { return {}; }
    virtual std::string DirectUrlQueryString() const { return {}; }
    virtual std::string FullUrl() const { return {}; }
    virtual std::string Url() const { return {}; }
    // The main body of the page, asked for while the page is assembled.
    virtual std::string CreatePage() { return {}; }
    // Hands the consumer the scripting context (nullptr: none) and the page-helper object of the page.
    virtual void Configure(std::shared_ptr<platform::asp::ScriptingContext> /*scriptingContext*/,
                           std::shared_ptr<platform::Object> /*pageHelper*/) {}
    virtual void SetVisit(std::shared_ptr<wq::Visit> /*visit*/) {}
};

} // namespace wq::page
