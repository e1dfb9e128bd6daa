#pragma once
// The test stand-in of the pages an upload feature's file manager calls, which are no part of this system: the page
// that receives a post of the file manager ("/v/wq/upload.wq?featureid=<id>&uploadid=<id>", multipart/form-data) and
// answers its progress polls ("...&progress=1"), and a page runner that wraps the page library's own, routes that
// page itself and runs it without session state, so that a poll of the browser's session answers while its upload
// runs. It calls only the members such a page calls: the visit's features, user and folders, and the upload
// component with every check and limit of its own.
//
// POST: "featureid" names a feature of component 4500 of the request's site (else 404), whose "ShowFiles" the user
// holds (else 403, the body not read), the body is multipart/form-data (else 415); the files go into the feature's
// files folder, the progress into "uploadprogress" of the site's secure folder (made when missing). The answer is
// JSON (application/json; charset=utf-8): {"files":[{"field":…,"name":…,"bytes":…}],"error":""} with 200, or the
// error's first line with 400. GET with "progress": the same checks, then the progress text (text/plain, never
// cached).

#include "platform/asp/PageRunner.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {
class Visit;
}

namespace wq::test {

// The page type of the receiving page's file ("PageType=74"): a number no page of the system has.
inline constexpr long kUploadReceivingPageType = 74;
inline constexpr std::string_view kUploadReceivingPageFile = "PageType=74\nThe test stand-in of the upload page.\n";

// A text as a JSON string: quotes, backslashes and characters below U+0020 escaped.
std::string JsonString(std::string_view text);

// Answers one request of the receiving page for the configured visit of the request's site.
void AnswerUploadRequest(platform::asp::ScriptingContext& context, Visit& visit);

// Configures a helper page's visit (the site of the page's folder, or from the binding for a page outside the site
// folders such as /v/wq/; the user from the log-in cookies) and answers the request; 404 when the site cannot be
// visited, 503 when a statement failed on the way.
void RunUploadReceivingPage(const std::shared_ptr<platform::asp::ScriptingContext>& context, long siteId);

class UploadStandInRunner : public platform::asp::PageRunner {
public:
    explicit UploadStandInRunner(std::shared_ptr<platform::asp::PageRunner> inner) : inner_(std::move(inner)) {}
    void run(std::shared_ptr<platform::asp::ScriptingContext> context, long pageType, long siteId, long featureId,
             const std::string& scriptPath) override;
    bool TryCached(const std::shared_ptr<platform::asp::ScriptingContext>& context, long pageType, long siteId,
                   long featureId) override;
    bool UsesSessionState(long pageType) const override;

private:
    std::shared_ptr<platform::asp::PageRunner> inner_;
};

} // namespace wq::test
