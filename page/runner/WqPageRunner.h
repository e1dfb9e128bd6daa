#pragma once
// The page runner the HTTP host calls for every `.wq` page: it makes the page entry object for the request,
// answers a request the site cannot serve (404 no such site, 503 a stopped site or a visit that could not go on),
// and renders the page through its consumer.
//
// A member that is not built yet and is reached by a page answers 501 with the member's name (reported once per
// member and process); any other failure goes to the host, which answers 500.

#include "host/PageRunner.h"

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace wq::page {

class PageHelper;

class WqPageRunner : public host::PageRunner {
public:
    using Reporter = std::function<void(std::string_view description)>;

    // `report` receives what is reported (the first 501 of each member); none: nothing is reported.
    explicit WqPageRunner(Reporter report = {});

    void run(std::shared_ptr<platform::asp::ScriptingContext> context, long pageType, long siteId, long featureId,
             const std::string& scriptPath) override;
    // Web pages, helper pages and the not-found handler read and write session state; Ajax and status pages do not.
    bool UsesSessionState(long pageType) const override;

private:
    void RunWebPage(platform::asp::ScriptingContext& context,
                    const std::shared_ptr<platform::asp::ScriptingContext>& shared, long pageType, long siteId,
                    long featureId);
    // The status with a minimal page titled with the site's name.
    void RunStatusPage(const std::shared_ptr<platform::asp::ScriptingContext>& context, long code, long siteId);
    void AnswerNotBuilt(platform::asp::ScriptingContext& context, const std::string& description);

    Reporter report_;
    std::shared_ptr<PageHelper> helper_;
    std::mutex reportedMutex_;
    std::set<std::string> reported_;
};

} // namespace wq::page
