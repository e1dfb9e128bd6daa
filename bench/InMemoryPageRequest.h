#pragma once
// One request of a benchmark site's page over an in-memory context, as the host hands it to the page runner.

#include "page/runner/WqPageRunner.h"
#include "platform/asp/FakeScriptingContext.h"

#include <memory>
#include <string>

namespace wq::bench {

// Runs the page (pagePath "/<page id>/<page file>" under the site folder) for a visitor carrying the one cookie and
// gives what the page wrote.
inline std::string RenderInMemory(page::WqPageRunner& runner, long siteId, const std::string& siteFolder, long pageId,
                                  const std::string& pagePath, const std::string& cookieName,
                                  const std::string& cookieValue) {
    auto context = std::make_shared<platform::asp::FakeScriptingContext>();
    auto& request = context->Request();
    request.SetServerVariable("SERVER_NAME", "127.0.0.1");
    request.SetServerVariable("HTTP_HOST", "127.0.0.1");
    request.SetServerVariable("SERVER_PORT", "80");
    request.SetServerVariable("LOCAL_ADDR", "127.0.0.1");
    request.SetServerVariable("REMOTE_ADDR", "127.0.0.1");
    request.SetServerVariable("SCRIPT_NAME", pagePath);
    request.SetServerVariable("URL", pagePath);
    request.AddCookie(cookieName, cookieValue);
    context->Server().SetSiteRoot(siteFolder);
    context->Server().SetPageFolder("/" + std::to_string(pageId) + "/");
    runner.run(context, 0, siteId, pageId, siteFolder + pagePath);
    return context->Response().Output();
}

} // namespace wq::bench
