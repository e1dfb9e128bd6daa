/*
 * Answers the upload page's requests and hands other page types to the wrapped runner.
 * UploadStandInRunner::run sends page type 74 to RunUploadReceivingPage, which sets up a page and
 * its visit, and AnswerUploadRequest then checks the request before it reads progress or stores
 * files. Answers go out through AnswerText, where a later answer replaces an earlier one. An
 * upload and its polls are separate requests that meet only through the progress folder and the
 * "uploadid" both send.
 */
#include "tests/browser/UploadStandIn.h"

#include "core/features/Features.h"
#include "core/request/files/FileFolder.h"
#include "core/request/files/FileManagement.h"
#include "core/request/visit/ShutdownErrorCode.h"
#include "core/request/visit/Visit.h"
#include "core/users/User.h"
#include "page/Page.h"
#include "platform/automation/Ascii.h"
#include "platform/automation/Conversions.h"
#include "platform/scripting/Paths.h"
#include "upload/Upload.h"

#include <cstdio>
#include <filesystem>

namespace wq::test {

namespace {

constexpr long kUploadComponent = 4500;

void AnswerText(platform::asp::ScriptingContext& context, std::string_view status, std::string_view contentType,
                const std::string& body) {
    auto& response = context.Response();
    // Clearing first lets a second call replace an answer already written, as the 503 after a
    // failed statement does.
    response.Clear();
    response.SetStatus(status);
    response.SetContentType(contentType);
    response.SetCharset("utf-8");
    response.SetCacheControl("no-store");
    response.Write(body);
}

// A feature id as the query gives it: 1 to 9 digits, else 0.
long FeatureIdOf(const std::string& text) {
    // The length is checked before the conversion: nine digits reach at most 999999999, which fits
    // a 32-bit long, so std::stol cannot throw. "0042" gives 42; "", "-5", "12a" and "1234567890"
    // give 0.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    return std::stol(text);
}

} // namespace

std::string JsonString(std::string_view text) {
    std::string json = "\"";
    for (const char c : text) {
        // Bytes from 0x80 up pass through unchanged, so UTF-8 text stays UTF-8.
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            json += escaped;
        } else {
            json += c;
        }
    }
    return json + "\"";
}

void AnswerUploadRequest(platform::asp::ScriptingContext& context, Visit& visit) {
    auto& request = context.Request();
    const auto& query = request.QueryString();
    const long featureId = FeatureIdOf(platform::CStr(query("featureid")));
    const auto features = visit.Features();
    // An id of 0 skips the folder lookup and ends in the 404 below.
    const auto folder = featureId > 0 && features ? features->GetUploadComponentFileFolder(featureId) : nullptr;
    if (!folder || visit.IsShutDown()) {
        AnswerText(context, "404 Not Found", "text/plain", "There is no such upload folder.");
        return;
    }
    // Polls pass this check too, since it stands before the progress branch.
    const auto user = visit.CurrentUser();
    if (!user || !user->HasPermission(featureId, "ShowFiles")) {
        AnswerText(context, "403 Forbidden", "text/plain", "You may not upload files here.");
        return;
    }
    const auto files = visit.FileManagement();
    const std::string secure = files->SecureSiteFolder();
    const std::string progress = secure + "/uploadprogress";
    std::error_code ec;
    std::filesystem::create_directories(platform::Paths::Resolve(progress), ec);
    const std::string site = visit.WQPath() + "/wwwroot/sites/" + std::to_string(visit.ContextSiteId());
    // The pointer to the context has no owner, so releasing it deletes nothing; the context must
    // outlive the upload object.
    const auto upload = std::make_shared<upload::Upload>(
        std::shared_ptr<platform::asp::ScriptingContext>(std::shared_ptr<void>(), &context),
        std::vector<std::string>{site, secure});
    const std::string uploadId = platform::CStr(query("uploadid"));
    // A GET without "progress" falls through to the content type check.
    if (platform::CStr(request.ServerVariables()("REQUEST_METHOD")) == "GET" && query.Exists("progress")) {
        AnswerText(context, "200 OK", "text/plain", upload->GetProgressData(progress, uploadId));
        return;
    }
    const std::string contentType = platform::ascii::Lower(platform::CStr(request.ServerVariables()("CONTENT_TYPE")));
    // Only the start is compared, because the boundary parameter follows the type.
    if (!contentType.starts_with("multipart/form-data")) {
        AnswerText(context, "415 Unsupported Media Type", "text/plain", "Send the files as multipart/form-data.");
        return;
    }
    upload->DoUpload(folder->FolderPath(), progress, uploadId);
    std::string json = "{\"files\":[";
    bool first = true;
    for (const auto& entry : *upload->Files()) {
        const std::string name = platform::CStr(entry.item);
        // Each call sets or clears ec anew, so a file whose size cannot be read is listed with 0
        // bytes and the next one is not affected.
        const auto size = std::filesystem::file_size(platform::Paths::Resolve(folder->FolderPath() + "/" + name), ec);
        json += std::string(first ? "" : ",") + "{\"field\":" + JsonString(platform::CStr(entry.key)) +
                ",\"name\":" + JsonString(name) + ",\"bytes\":" + std::to_string(ec ? 0 : size) + "}";
        first = false;
    }
    const std::string error = upload->Error();
    // Without a line break, find gives npos and substr keeps the whole text: "A\r\nB" gives "A",
    // "A" stays "A".
    const std::string firstLine = error.substr(0, error.find("\r\n"));
    json += "],\"error\":" + JsonString(firstLine) + "}";
    // The status depends on the error text alone; a 400 still lists the files the upload reports.
    AnswerText(context, error.empty() ? "200 OK" : "400 Bad Request", "application/json", json);
}

void RunUploadReceivingPage(const std::shared_ptr<platform::asp::ScriptingContext>& context, long siteId) {
    auto page = std::make_shared<page::Page>();
    page->OnStartPage(context);
    page->Configure(2, siteId, 0, "", nullptr);
    const std::shared_ptr<Visit> visit = page->Visit().shared();
    // a helper page's visit ends with the page
    struct ShutDown {
        // References suffice, as the guard is declared after both pointers and so is destroyed
        // before them. It runs on every way out, the visit first, then its page.
        std::shared_ptr<page::Page>& page;
        const std::shared_ptr<Visit>& visit;
        ~ShutDown() {
            // An exception leaving a destructor would end the program, so it is swallowed here.
            try {
                if (visit && !visit->IsShutDown()) {
                    visit->ShutDown("");
                }
                page->ShutDown();
            } catch (...) {
            }
        }
    } const shutDown{page, visit};
    if (!visit || page->VisitErrorCode() != ShutDownReasonNone) {
        // as the page runner answers a visit that cannot go on
        if (page->VisitErrorCode() == ShutDownReasonDbConnFail) {
            AnswerText(*context, "503 Service Unavailable", "text/plain",
                       "The site cannot be served just now; please try again.");
        } else if (page->VisitErrorCode() == ShutDownReasonSiteStopped) {
            AnswerText(*context, "503 Service Unavailable", "text/plain", "This site is stopped.");
        } else {
            AnswerText(*context, "404 Not Found", "text/plain", "The page cannot be found.");
        }
        return;
    }
    AnswerUploadRequest(*context, *visit);
    // Checked after the answer is written, so a failed statement turns even a 200 into a 503.
    if (visit->OnError()) {
        AnswerText(*context, "503 Service Unavailable", "text/plain",
                   "The site cannot be served just now; please try again.");
    }
}

void UploadStandInRunner::run(std::shared_ptr<platform::asp::ScriptingContext> context, long pageType, long siteId,
                              long featureId, const std::string& scriptPath) {
    if (pageType == kUploadReceivingPageType) {
        RunUploadReceivingPage(context, siteId);
        return;
    }
    inner_->run(std::move(context), pageType, siteId, featureId, scriptPath);
}

bool UploadStandInRunner::TryCached(const std::shared_ptr<platform::asp::ScriptingContext>& context, long pageType,
                                    long siteId, long featureId) {
    // Type 74 gives false without asking the inner runner.
    return pageType != kUploadReceivingPageType && inner_->TryCached(context, pageType, siteId, featureId);
}

bool UploadStandInRunner::UsesSessionState(long pageType) const {
    return pageType != kUploadReceivingPageType && inner_->UsesSessionState(pageType);
}

} // namespace wq::test
