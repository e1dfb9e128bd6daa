#pragma once
// What the e-mail sender needs of the page library to render an e-mail text like a page of its site, without linking
// that library: it creates "WqPage.Page" through the class factory and sees it as an IEmailPageSource. The page
// answers an IEmailPage bound to the sender's visit (which stays the sender's), or nullptr when that visit is in
// error.
//
//   auto source = std::dynamic_pointer_cast<IEmailPageSource>(platform::CreateObject("WqPage.Page"));
//   source->OnStartPage(visit->ScriptingContext());   // nullptr for background work
//   auto page = source->GetWqEmailPage(visit, "a=1");
//   std::string html = page ? page->ExpandHtml(text) : "";
//   page->ShutDown();

#include "platform/asp/ScriptingContext.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {

class Visit;

class IEmailPage {
public:
    virtual ~IEmailPage() = default;
    // The whole HTML document of the text with its embed tags expanded ("" without a visit).
    virtual std::string ExpandHtml(std::string_view html) = 0;
    // Lets the visit and the context go; the visit is not shut down.
    virtual void ShutDown() = 0;
};

class IEmailPageSource {
public:
    virtual ~IEmailPageSource() = default;
    virtual void OnStartPage(std::shared_ptr<platform::asp::ScriptingContext> scriptingContext) = 0;
    // The e-mail page of the visit with the parameter string as its request values; nullptr when the visit's
    // error code is not 0.
    virtual std::shared_ptr<IEmailPage> GetWqEmailPage(std::shared_ptr<Visit> visit,
                                                       std::string_view paramQueryString) = 0;
};

} // namespace wq
