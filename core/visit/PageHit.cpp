#include "core/request/visit/PageHit.h"

#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/search/PageHitWriter.h"
#include "core/search/Performance.h"
#include "core/users/User.h"
#include "platform/asp/ScriptingContext.h"
#include "platform/automation/Ascii.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace wq {

namespace {

constexpr std::array<std::string_view, 13> kCountedPages = {
    "default.wq",
    "logon.wq",
    "form.wq",
    "formtemplate.wq",
    "forum.wq",
    "orderprocessor.wq",
    "performance.wq",
    "search.wq",
    "section.wq",
    "text.wq",
    "templatesaleview.wq",
    "returnsummary.wq",
    "transactionsummary.wq",
};

// The manager that records a hit itself, when no writer takes it: made only then.
std::shared_ptr<Performance> StatisticsManager(IUtility& utility) {
    auto features = utility.Features();
    return features ? features->Performance() : nullptr;
}

} // namespace

PageHit::~PageHit() {
    try {
        Write();
    } catch (...) {
    }
}

void PageHit::Configure(IUtility* utility) {
    Manager::Configure(utility);
    if (auto* context = utility ? utility->ScriptingContext() : nullptr) {
        redirect_ = platform::CStr(context->Session().Value("redirect"));
    }
}

bool PageHit::IsCountedPage(std::string_view pathTranslated, bool hasRedirect) {
    const auto slash = pathTranslated.find_last_of("\\/");
    const std::string page =
        platform::ascii::Lower(slash == std::string_view::npos ? pathTranslated : pathTranslated.substr(slash + 1));
    if (std::find(kCountedPages.begin(), kCountedPages.end(), page) != kCountedPages.end()) {
        return true;
    }
    return page == "custom404errorhandler.wq" && hasRedirect;
}

void PageHit::Write() {
    if (written_) {
        return;
    }
    written_ = true;
    auto utility = Utility();
    // A page hit records the visit itself: its request's server variables, its current feature
    // and user, and whether it is a web request of a site.
    Visit* visit = utility ? utility->GetVisit() : nullptr;
    auto* context = utility ? utility->ScriptingContext() : nullptr;
    if (enabled_ && visit && context && visit->IsWebRequest() && visit->ContextSiteId() >= 1) {
        // A statistic that cannot be recorded is reported; it must not end the request's shut-down.
        try {
            if (IsCountedPage(visit->ServerVariable("PATH_TRANSLATED"), !redirect_.empty())) {
                std::string referer = logReferer_ ? visit->ServerVariable("HTTP_REFERER") : std::string();
                std::string server = visit->ServerVariable("SERVER_NAME");
                std::string address = visit->ServerVariable("REMOTE_ADDR");
                // Loading the feature or the user may fail and end the request: then nothing is recorded.
                auto feature = visit->CurrentFeature();
                auto user = visit->CurrentUser();
                if (const auto writer = PageHitWriter::Installed(); writer && feature && !visit->IsShutDown()) {
                    // the host's writer records it on its own thread; the answer does not wait for it
                    PageHitWriter::Hit hit;
                    hit.siteId = feature->SiteId();
                    hit.featureId = feature->FeatureId();
                    hit.navigationId = feature->NavigationId();
                    hit.parentId = feature->ParentId();
                    hit.ancestors = feature->Ancestors();
                    hit.userId = user ? user->UserId() : 0;
                    hit.serverName = std::move(server);
                    hit.ipAddress = std::move(address);
                    hit.referer = std::move(referer);
                    hit.integerValue = integerValue_;
                    hit.memoValue = memoValue_;
                    hit.linkText = linkText_;
                    hit.linkQueryString = linkQueryString_;
                    if (!visit->IsShutDown()) {
                        writer->Add(std::move(hit));
                    }
                } else if (const auto performance = StatisticsManager(*utility); performance && !visit->IsShutDown()) {
                    performance->LogPageHit(feature, user, server, address, referer, integerValue_, memoValue_,
                                            linkText_, linkQueryString_, 1, 1);
                }
            }
        } catch (const Error& e) {
            visit->ReportError("PageHit", "Write", "Page hit not recorded", e.Source(), e.Description());
        } catch (const std::exception& e) {
            visit->ReportError("PageHit", "Write", "Page hit not recorded", "", e.what());
        }
    }
    Manager::ShutDown();
}

} // namespace wq
