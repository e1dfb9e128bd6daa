#include "core/sites/BackgroundService.h"

#include "core/common/NotBuilt.h"
#include "core/features/Components.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/request/files/FileManagement.h"
#include "core/request/visit/Visit.h"
#include "core/sites/IIS.h"
#include "core/sites/QueueRunLock.h"
#include "core/sites/RequestDocument.h"
#include "core/sites/Sites.h"
#include "platform/automation/Date.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"
#include "platform/os/DetachedProcess.h"
#include "platform/os/Guid.h"
#include "platform/os/StopRequest.h"
#include "platform/scripting/FileError.h"
#include "platform/scripting/FileSystem.h"
#include "platform/scripting/Folder.h"
#include "platform/scripting/Paths.h"
#include "platform/xml/XmlDocument.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>
#include <unistd.h>

namespace wq {

namespace {

constexpr const char* kClassName = "BackgroundService";

// Shell2's results, as the shell's execute function gives them.
constexpr long kShellStarted = 33;
constexpr long kShellFileNotFound = 2;
constexpr long kShellAccessDenied = 5;

// The handlers of the site registry, by the root tag of their requests.
struct SitesHandler {
    const char* tag;
    void (Sites::*handler)(platform::XmlDocument&);
};
constexpr SitesHandler kSitesHandlers[] = {
    {"SiteDelete", &Sites::ProcessSiteDeleteRequest},
    {"ExportSite", &Sites::Bg_ExportSite},
    {"DeleteLogData", &Sites::Bg_DeleteLogData},
    {"DeleteSiteExport", &Sites::Bg_DeleteSiteExport},
    {"ImportSite", &Sites::Bg_ImportSite},
    {"SetSiteTransOff", &Sites::Bg_SetSiteTransOff},
};

// A path as written ("\" or "/", absolute or relative to the root), absolute and without "." or
// ".." steps.
std::string Normalised(const std::string& root, std::string_view path) {
    std::string local = platform::Paths::Local(path);
    if (local.empty() || local.front() != '/') {
        local = root + "/" + local;
    }
    std::string normal = std::filesystem::path(local).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') {
        normal.pop_back();
    }
    return normal;
}

// The steps of `path` below `root` ("" when it is not below it by its text).
std::vector<std::string> StepsBelow(const std::string& root, const std::string& path) {
    std::vector<std::string> steps;
    if (path.size() <= root.size() || path.compare(0, root.size(), root) != 0 || path[root.size()] != '/') {
        return steps;
    }
    for (const auto& step : std::filesystem::path(path.substr(root.size() + 1))) {
        steps.push_back(step.string());
    }
    return steps;
}

bool IsWholeNumberText(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The order of a run: request numbers ascending, then any other file by name.
bool RequestOrder(const std::string& a, const std::string& b) {
    const auto number = [](const std::string& name) -> unsigned long long {
        const std::string stem = name.size() > 4 && name.ends_with(".xml") ? name.substr(0, name.size() - 4) : "";
        if (!IsWholeNumberText(stem) || stem.size() > 18) {
            return std::numeric_limits<unsigned long long>::max();
        }
        return std::stoull(stem);
    };
    const auto na = number(a);
    const auto nb = number(b);
    return na != nb ? na < nb : a < b;
}

} // namespace

void BackgroundService::Configure(IUtility* utility) {
    Manager::Configure(utility);
    Visit* visit = utility ? utility->GetVisit() : nullptr;
    folderPath_ = (visit ? visit->WQPath() : platform::Paths::WQPath()) + "/BackgroundService";
}

Visit& BackgroundService::TheVisit() const {
    Visit* visit = Utility() ? Utility()->GetVisit() : nullptr;
    if (!visit) {
        throw Error(ErrorNumber::ObjectVariableNotSet, kClassName, "The background service has no visit.");
    }
    return *visit;
}

std::string BackgroundService::ScriptsFolder() const {
    return TheVisit().WQPath() + "/scripts";
}

// ---------------------------------------------------------------- the queue

std::string BackgroundService::QueueRequest(std::string_view requestXml) {
    if (held_) {
        held_->emplace_back(requestXml);
        return {};
    }
    return WriteRequest(requestXml);
}

BackgroundService::Hold::Hold(BackgroundService& service) : service_(&service), outer_(service.held_ == nullptr) {
    if (outer_) {
        service_->held_ = &kept_;
    }
}

BackgroundService::Hold::~Hold() {
    End();
}

void BackgroundService::Hold::End() noexcept {
    if (outer_ && !ended_ && service_->held_ == &kept_) {
        service_->held_ = nullptr;
    }
    ended_ = true;
}

std::vector<std::string> BackgroundService::Hold::Commit() {
    std::vector<std::string> names;
    if (!outer_ || ended_) {
        return names;
    }
    End();
    std::vector<std::string> requests = std::move(kept_);
    kept_.clear();
    const ServicePtr<IUtility> utility = service_->Utility();
    if (!utility || utility->IsShutDown()) {
        return names;
    }
    for (const std::string& request : requests) {
        std::string name = service_->WriteRequest(request);
        if (!name.empty()) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

std::string BackgroundService::WriteRequest(std::string_view requestXml) {
    Visit& visit = TheVisit();
    const platform::FileSystem fs;
    if (!fs.FolderExists(folderPath_)) {
        visit.ReportError(kClassName, "QueueRequest", "no request folder: " + folderPath_);
        return {};
    }
    // The file is written whole under a name no reader looks at, then linked to the first number
    // nobody holds: link fails when the name exists, so two writers never take the same one and a
    // reader never sees half a file.
    const std::string writing = folderPath_ + "/writing";
    const std::string temporary = writing + "/" + platform::Guid::New().Compact() + ".tmp";
    std::string name;
    try {
        std::error_code ec;
        std::filesystem::create_directories(writing, ec);
        if (ec) {
            platform::RaiseSystemFileError(ec.value(), true, kClassName, writing);
        }
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out.write(requestXml.data(), static_cast<std::streamsize>(requestXml.size()));
            out.close();
            if (!out) {
                platform::RaiseFileError(ErrorNumber::PathFileAccessError, kClassName, temporary, "not written");
            }
        }
        for (long n = 1;; ++n) {
            name = std::to_string(n) + ".xml";
            if (::link(temporary.c_str(), (folderPath_ + "/" + name).c_str()) == 0) {
                break;
            }
            if (errno != EEXIST) {
                platform::RaiseSystemFileError(errno, false, kClassName, folderPath_ + "/" + name);
            }
        }
    } catch (const Error& e) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        visit.ReportError(kClassName, "QueueRequest", "request not written", e.Source(), e.Description());
        return {};
    }
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return name;
}

// ---------------------------------------------------------------- the dispatcher

std::string BackgroundService::UnhandledName() {
    const platform::Date now = platform::Now();
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", platform::Year(now), platform::Month(now), platform::Day(now));
    return std::string(date) + "-" + platform::Guid::New().Text() + ".txt";
}

void BackgroundService::CopyToUnhandled(const std::string& path, const std::string& copyName) const {
    const platform::FileSystem fs;
    const std::string folder = folderPath_ + "/unhandled";
    if (!fs.FolderExists(folder)) {
        fs.CreateFolders(folder);
    }
    fs.CopyFile(path, folder + "/" + copyName, true);
}

void BackgroundService::ProcessRequests() {
    Visit& visit = TheVisit();
    const platform::FileSystem fs;
    if (visit.IsWebRequest() || visit.IsShutDown() || !fs.FolderExists(folderPath_)) {
        return;
    }
    // The run lock is the one the web-server rebuilds take too: a request performed here and a
    // rebuild of the set-up never interleave, and a rebuild inside a request shares this hold.
    const QueueRunLock lock(QueueRunLock::kTryOnce, folderPath_);
    if (!lock.Held()) {
        return; // another run is handling the folder
    }
    std::vector<std::string> names;
    for (const auto& file : fs.GetFolder(folderPath_).Files()) {
        names.push_back(file.Name());
    }
    std::sort(names.begin(), names.end(), RequestOrder);

    for (const std::string& name : names) {
        if (platform::StopRequest::Requested()) {
            return; // the service is stopping: the files left wait for its next run
        }
        const std::string path = folderPath_ + "/" + name;
        std::string tag;
        try {
            bool unhandled = false;
            bool remove = false;
            bool endRun = false;
            std::string copyName;
            auto request = platform::XmlDocument::Create();
            if (!request->load(path)) {
                unhandled = remove = true;
            } else {
                tag = request->documentElement()->nodeName();
                // A handler that failed: reported, and its request set aside.
                const auto setAside = [&](const std::string& source, const std::string& description) {
                    unhandled = remove = true;
                    copyName = UnhandledName();
                    visit.ReportError(kClassName, "HandleRequests",
                                      "sRequestTagName: " + tag + ", unhandled copy: " + copyName, source, description);
                };
                try {
                    Dispatch(request, tag, name, unhandled, remove);
                } catch (const Error& e) {
                    if (e.Number() == ErrorNotSupported) {
                        continue; // its handler is not built yet: the file waits
                    }
                    setAside(e.Source(), e.Description());
                } catch (const std::exception& e) {
                    setAside(kClassName, e.what());
                }
                // A failed statement has been reported and has ended the visit: the request is
                // set aside like a failed one, and the rest waits for the next run.
                if (visit.IsShutDown()) {
                    unhandled = remove = endRun = true;
                }
            }
            if (unhandled) {
                CopyToUnhandled(path, copyName.empty() ? UnhandledName() : copyName);
            }
            if (remove) {
                fs.DeleteFile(path, true);
            }
            if (endRun) {
                return;
            }
        } catch (const Error& e) {
            // The file work itself failed: the file stays where it is and the run ends.
            visit.ReportError(kClassName, "HandleRequests", "sRequestTagName: " + tag, e.Source(), e.Description());
            return;
        } catch (const std::exception& e) {
            visit.ReportError(kClassName, "HandleRequests", "sRequestTagName: " + tag, kClassName, e.what());
            return;
        }
    }
}

void BackgroundService::Dispatch(const std::shared_ptr<platform::XmlDocument>& request, const std::string& tag,
                                 const std::string& fileName, bool& unhandled, bool& remove) {
    // Tags compare exactly: "buildsitemap" is no request.
    if (tag == "DeliveryComponentRequest") {
        // A delivery not made is set aside with its error (the item's comment tells the outside service's answer);
        // one whose component is not built yet raises not-built, and its request waits.
        auto components = Utility()->Components();
        if (!components || !components->HandleDeliveryComponentRequest(*request)) {
            if (TheVisit().IsShutDown()) {
                return; // a failed statement: the run sets the request aside and ends
            }
            throw Error(ErrorNumber::InvalidProcedureCall, "Components",
                        "the delivery was not made: " + request->documentElement()->xml());
        }
        remove = true;
        return;
    }
    if (tag == "WebServerUpdate") {
        const bool done = HandleWebServerUpdate(request, fileName);
        remove = done;
        unhandled = !done;
        return;
    }
    if (tag == "BuildSiteMap") {
        HandleBuildSiteMap(*request);
        remove = true;
        return;
    }
    if (tag == "Zip") {
        HandleZip(*request);
        remove = true;
        return;
    }
    for (const auto& entry : kSitesHandlers) {
        if (tag == entry.tag) {
            if (auto sites = Utility()->Sites()) {
                ((*sites).*entry.handler)(*request);
            }
            remove = true;
            return;
        }
    }
    unhandled = remove = true;
}

bool BackgroundService::HandleWebServerUpdate(const std::shared_ptr<platform::XmlDocument>& request,
                                              std::string_view fileName) {
    auto sites = Utility()->Sites();
    auto iis = sites ? sites->IIS() : nullptr;
    return iis && iis->ProcessRequest(request, fileName);
}

void BackgroundService::HandleBuildSiteMap(platform::XmlDocument& request) {
    RunSiteMapScript(RequestLong(request, "SiteId"), RequestLong(request, "FeatureId"));
}

void BackgroundService::HandleZip(platform::XmlDocument& request) {
    // Only a folder of one site may be packed, and only into that site's folders or the export
    // folder: the request names paths, and nothing else of the installation is to be read or
    // overwritten through it.
    const std::string root = TheVisit().WQPath();
    const std::string source = Normalised(root, RequestText(request, "src"));
    const std::string target = Normalised(root, RequestText(request, "obj"));
    const auto steps = StepsBelow(root, source);
    std::string siteId;
    if (steps.size() >= 3 && platform::Paths::SameName(steps[0], "wwwroot") &&
        platform::Paths::SameName(steps[1], "sites") && IsWholeNumberText(steps[2])) {
        siteId = steps[2];
    } else if (steps.size() >= 2 && platform::Paths::SameName(steps[0], "sites_secure") &&
               IsWholeNumberText(steps[1])) {
        siteId = steps[1];
    }
    const std::string web = root + "/wwwroot/sites/" + siteId;
    const std::string secure = root + "/sites_secure/" + siteId;
    const bool sourceAllowed =
        !siteId.empty() && (platform::Paths::IsInside(web, source) || platform::Paths::IsInside(secure, source));
    const bool targetAllowed =
        !siteId.empty() && (platform::Paths::IsInside(web, target) || platform::Paths::IsInside(secure, target) ||
                            platform::Paths::IsInside(root + "/sites_secure/SiteExports", target));
    if (!sourceAllowed || !targetAllowed) {
        platform::RaiseFileError(ErrorNumber::PathFileAccessError, kClassName, sourceAllowed ? target : source,
                                 "outside the folders of the site");
    }
    if (auto files = Utility()->FileManagement()) {
        files->ZipFolder(source, target);
    }
}

// ---------------------------------------------------------------- scripts and programs

void BackgroundService::RunSiteMapScript(long siteId, long featureId) {
    RunScript(siteId, featureId, FeatureTaskTypeBuildSiteMap, "SiteMapXml.wsf");
}

void BackgroundService::RunLoadEmailFormsScript(long siteId, long featureId) {
    RunScript(siteId, featureId, FeatureTaskTypeLoadEmailForms, "LoadEmailForms.wsf");
}

void BackgroundService::RunLoadDorrimetBaseScript(long siteId, long featureId) {
    // The mail archive is loaded and searched by a program outside this system: the task is ended as cancelled and
    // reported, so that its status and the error report say why nothing was loaded.
    auto features = Utility() ? Utility()->Features() : nullptr;
    if (!features || Utility()->IsShutDown()) {
        return;
    }
    features->SetFeatureTaskStatus(siteId, featureId, FeatureTaskTypeLoadDorrimetBase, FeatureTaskStatusCancelled, "",
                                   0);
    if (Utility()->IsShutDown()) {
        return;
    }
    const Error outside(ErrorNotSupported, kClassName,
                        "The script LoadDorrimetBase.wsf is not part of this system: the mail archive is loaded and "
                        "searched outside it, and nothing was loaded for feature " +
                            std::to_string(featureId) + " of site " + std::to_string(siteId) + ".");
    TheVisit().ReportError(kClassName, "RunScript", "script: LoadDorrimetBase.wsf", outside.Source(),
                           outside.Description());
}

void BackgroundService::RunScript(long siteId, long featureId, long taskType, std::string_view scriptFileName) {
    auto features = Utility() ? Utility()->Features() : nullptr;
    if (!features) {
        return;
    }
    const long status =
        features->GetFeatureTaskStatus(siteId, featureId, static_cast<FeatureTaskTypeEnum>(taskType), "");
    if (Utility()->IsShutDown() || status == FeatureTaskStatusRunning) {
        return;
    }
    std::string name(scriptFileName);
    if (name.size() > 4 && platform::Paths::SameName(name.substr(name.size() - 4), ".wsf")) {
        name.resize(name.size() - 4);
    }
    const std::string program = ScriptsFolder() + "/" + name;
    if (!platform::FileSystem().FileExists(program)) {
        const Error missing(ErrorNotSupported, kClassName,
                            "The script " + std::string(scriptFileName) + " is not built yet (no program " + program +
                                ").");
        TheVisit().ReportError(kClassName, "RunScript", "script: " + std::string(scriptFileName), missing.Source(),
                               missing.Description());
        return;
    }
    Shell(program, {"/siteid", std::to_string(siteId), "/featureid", std::to_string(featureId)});
}

void BackgroundService::Shell(const std::string& program, const std::vector<std::string>& arguments,
                              const std::string& workingFolder) {
    const int error = platform::DetachedProcess::Start(program, arguments,
                                                       workingFolder.empty() ? TheVisit().WQPath() : workingFolder);
    if (error != 0) {
        std::string commandLine = program;
        for (const auto& argument : arguments) {
            commandLine += " " + argument;
        }
        TheVisit().ReportError(kClassName, "DoShell", "error on command: " + commandLine, kClassName,
                               std::generic_category().message(error));
    }
}

long BackgroundService::Shell2(std::string_view program, long, const std::optional<std::string>& workDir) {
    // The file and its parameters: a quoted file runs to the second quote, else to the first blank.
    std::string file;
    std::string parameters;
    if (program.starts_with('"') && program.find('"', 1) != std::string_view::npos) {
        const auto close = program.find('"', 1);
        file = program.substr(1, close - 1);
        parameters = program.substr(close + 1);
    } else {
        const auto blank = program.find(' ');
        file = program.substr(0, blank);
        parameters = blank == std::string_view::npos ? std::string() : std::string(program.substr(blank));
    }
    const std::string scripts = ScriptsFolder();
    const bool bare = file.find('/') == std::string::npos && file.find('\\') == std::string::npos;
    const std::string full = Normalised(scripts, file);
    if (file.empty() || full == Normalised(scripts, "") || !platform::Paths::IsInside(scripts, full)) {
        return kShellAccessDenied;
    }
    std::string folder;
    if (workDir) {
        folder = *workDir;
    } else if (bare) {
        std::error_code ec;
        folder = std::filesystem::current_path(ec).string();
    } else {
        folder = platform::FileSystem::GetParentFolderName(full);
    }
    std::vector<std::string> arguments;
    for (auto& word : platform::Split(parameters, " ")) {
        if (!word.empty()) {
            arguments.push_back(word);
        }
    }
    const std::string resolved = platform::Paths::Resolve(full);
    if (!platform::FileSystem().FileExists(resolved)) {
        return kShellFileNotFound;
    }
    const int error = platform::DetachedProcess::Start(resolved, arguments, folder);
    if (error == 0) {
        return kShellStarted;
    }
    return error == ENOENT ? kShellFileNotFound : kShellAccessDenied;
}

} // namespace wq
