#pragma once
// Doubles for the tests of the rendering: a page consumer whose addresses, values and permissions the test sets,
// over an in-memory request context, and a visit handed to it without passing its ownership.

#include "page/consumer/IWqPageConsumer.h"
#include "platform/asp/FakeScriptingContext.h"
#include "platform/automation/Conversions.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace wq::page::test {

// A consumer of any kind: request values come from the fake context's general lookup unless `values` names them.
class ConsumerDouble : public IWqPageConsumer {
public:
    std::shared_ptr<wq::Visit> visit;
    std::shared_ptr<platform::asp::FakeScriptingContext> context =
        std::make_shared<platform::asp::FakeScriptingContext>();
    bool scriptsOk = true, requestFormOk = true, writeOutputOk = true, withContext = true;
    std::string url = "/sites/3/41/default.wq", fullUrl = "http://www.example.com/sites/3/41/default.wq";
    std::string directUrl, directUrlQueryString, baseHref;
    std::map<std::string, std::string> values;
    std::function<std::string()> body = [] { return std::string("<p>body</p>"); };

    Service<wq::Visit> Visit() const override { return visit; }
    std::shared_ptr<platform::asp::ScriptingContext> ScriptingContext() const override {
        return withContext ? context : nullptr;
    }
    bool ScriptsOk() const override { return scriptsOk; }
    bool RequestFormOk() const override { return requestFormOk; }
    bool WriteOutputOk() const override { return writeOutputOk; }
    std::string wqRequest(std::string_view key) override {
        if (const auto found = values.find(std::string(key)); found != values.end()) {
            return found->second;
        }
        return withContext ? platform::CStr(context->Request()(key)) : std::string();
    }
    std::string FullQueryString() const override { return context->Request().RawQueryString(); }
    std::string GetBaseHref(bool /*isSiteDefaultPage*/) const override { return baseHref; }
    std::string DirectUrl() const override { return directUrl; }
    std::string DirectUrlQueryString() const override { return directUrlQueryString; }
    std::string FullUrl() const override { return fullUrl; }
    std::string Url() const override { return url; }
    std::string CreatePage() override { return body(); }
};

// The visit as a shared pointer that does not own it (the test's scoped visit does).
inline std::shared_ptr<wq::Visit> Borrowed(wq::Visit* visit) {
    return std::shared_ptr<wq::Visit>(std::shared_ptr<wq::Visit>(), visit);
}

} // namespace wq::page::test
