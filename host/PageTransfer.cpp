#include "host/PageTransfer.h"

#include "host/Host.h"
#include "host/HostRequest.h"
#include "host/HostServer.h"
#include "host/PageFile.h"
#include "host/RequestRouter.h"
#include "host/UrlPath.h"
#include "platform/asp/PageRunnerRegistry.h"
#include "platform/automation/Error.h"

#include <fstream>
#include <iterator>

namespace wq::host {

namespace {

// The transferred page's context: a request and server of its own script, the running page's response and session.
class TransferredContext : public platform::asp::ScriptingContext {
public:
    TransferredContext(platform::asp::ScriptingContext& from, HostRequest request, HostServer server)
        : from_(from), request_(std::move(request)), server_(std::move(server)) {}

    platform::asp::Request& Request() override { return request_; }
    platform::asp::Response& Response() override { return from_.Response(); }
    HostServer& Server() override { return server_; }
    platform::asp::Session& Session() override { return from_.Session(); }

private:
    platform::asp::ScriptingContext& from_;
    HostRequest request_;
    HostServer server_;
};

void AnswerStatus(platform::asp::Response& response, int status) {
    response.Clear();
    response.SetStatus(std::to_string(status));
    response.SetContentType("text/plain");
    response.Write(std::to_string(status));
}

} // namespace

void PageTransfer::Run(platform::asp::ScriptingContext& from, std::string_view path, int depth) const {
    if (depth >= kMaxDepth) {
        throw Error(ErrorNumber::InternalError, "Server",
                    "The page transfers to " + std::string(path) + " after " + std::to_string(depth) +
                        " transfers; a request transfers at most " + std::to_string(kMaxDepth) + " times");
    }
    const std::size_t question = path.find('?');
    const std::string_view rawPath = path.substr(0, question);
    const std::string query =
        question == std::string_view::npos ? from.Request().RawQueryString() : std::string(path.substr(question + 1));
    const auto decoded = UrlPath::Decode(rawPath);
    if (!decoded || !server_) {
        throw Error(ErrorNumber::InvalidProcedureCall, "Server",
                    "The path '" + std::string(path) + "' leads out of the site or is not a valid path.");
    }
    const RequestRouter router(*table_, host_->Files());
    const Route route = router.Resolve(*server_, *decoded, rawPath, query);
    auto& response = from.Response();
    switch (route.kind) {
    case Route::Kind::Error:
        AnswerStatus(response, route.status);
        return;
    case Route::Kind::Redirect:
        response.Clear();
        response.SetStatus(std::to_string(route.status));
        response.AddHeader("Location", route.location);
        return;
    case Route::Kind::Static: {
        std::ifstream file(route.file.path, std::ios::binary);
        if (!file) {
            AnswerStatus(response, 404);
            return;
        }
        const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        response.Clear();
        response.SetContentType(route.contentType.empty() ? "application/octet-stream" : route.contentType);
        response.BinaryWrite(platform::Bytes(bytes.begin(), bytes.end()));
        return;
    }
    case Route::Kind::Page:
        break;
    }
    const auto contents = host_->Statics().Contents(route.file);
    const auto pageType = PageFile::ParseFirstLine(std::string_view(*contents).substr(0, contents->find('\n')));
    if (!pageType) {
        throw Error(ErrorNumber::InvalidProcedureCall, "Server",
                    "The page file " + route.file.path + " does not begin with a line \"PageType=\" and a number.");
    }
    const auto runner = platform::asp::PageRunnerRegistry::Current();
    if (!runner) {
        throw Error(445, "Server", "No page runner is registered to run " + route.scriptName);
    }
    long siteId = 0;
    long featureId = 0;
    PageFile::Locate(route.file.path, host_->SitesFolder(), siteId, featureId);

    platform::asp::RequestCollection variables = from.Request().ServerVariables();
    for (const char* name : {"URL", "SCRIPT_NAME", "PATH_INFO"}) {
        variables.Set(name, route.scriptName);
    }
    variables.Set("PATH_TRANSLATED", route.file.path);
    variables.Set("QUERY_STRING", query);
    auto context = std::make_shared<TransferredContext>(
        from, HostRequest::Transferred(from.Request(), std::move(variables), query),
        HostServer(table_, server_, route.scriptName));
    // the context owns its server, so the server's transfer refers to it without owning it
    context->Server().SetTransfer([transfer = *this, depth, page = context.get()](std::string_view next) {
        transfer.Run(*page, next, depth + 1);
    });
    runner->run(context, *pageType, siteId, featureId, route.file.path);
}

} // namespace wq::host
