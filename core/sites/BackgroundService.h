#pragma once
// The queue of background requests and its dispatcher (one per visit, made by
// Visit.BackgroundService). Long work never runs in a web request: the request is written as a
// small XML document into the request folder, Visit.WQPath + "/BackgroundService", and a
// background visit (Visit.Configure3) later hands every file of the folder to the handler its
// root element names, one at a time. The folder is the queue: nothing stays in memory.
//
// A hold (BackgroundService::Hold) keeps the requests queued while it lives instead of writing them:
// work that queues requests inside a transaction holds them, and they are written when the
// transaction has committed (Hold::Commit) or dropped when it rolled back (the hold ends without
// Commit), so that a background run never sees a request of work that does not stand.
//
// Request files are "<n>.xml" (n = 1, 2, ...). A writer builds the file under a temporary name in
// the subfolder "writing" and links it to the first free number, so a file is either absent or
// complete and two writers never share a name. Only files lying directly in the request folder are
// requests; its subfolders ("writing", "unhandled", "schedule") are never read.
//
// After one attempt a request file is removed. A file that could not be read, whose tag is unknown
// (tags compare exactly) or whose handler failed leaves a copy "<yyyy>-<mm>-<dd>-<GUID>.txt" in
// the subfolder "unhandled" (made on first use). A handler that raises is reported and the run goes
// on; a handler that ended the visit (a failed statement, already reported) ends the run. A
// handler whose subsystem is not built yet leaves its file untouched for a later run. One run at a
// time: a run that finds another one going returns at once.
//
// The same class starts the script programs of the installation's "scripts" folder (the site map,
// the loading of e-mail forms) and offers pages a shell-execute restricted to that folder. Programs
// run detached with their streams on /dev/null; nothing waits for them.

#include "core/common/Manager.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wq::platform {
class XmlDocument;
}

namespace wq {

class Visit;

class BackgroundService : public Manager {
public:
    void Configure(IUtility* utility) override;
    // The request folder.
    std::string GetFolderPath() const { return folderPath_; }

    // Writes the request as one file and returns its name ("<n>.xml", without the folder); "" when
    // nothing was written (no request folder, or the file could not be written: reported). While a
    // hold lives the request is kept by the hold and "" is returned (see Held).
    std::string QueueRequest(std::string_view requestXml);
    // Whether a hold keeps the requests queued now.
    bool Held() const noexcept { return held_ != nullptr; }

    // The guard that keeps the requests of a piece of work until the work stands. Made before the
    // work's transaction starts; Commit, called after its COMMIT, writes the kept requests in the
    // order they were queued; a hold that ends without Commit drops them. A hold made while another
    // one lives joins it: its Commit writes nothing, the outer hold decides for both.
    class Hold {
    public:
        explicit Hold(BackgroundService& service);
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold();
        // The work has committed: writes the kept requests (each as QueueRequest does) and ends the
        // hold; the names written, in order. Nothing for a joined hold, or when the visit has shut
        // down (a failed statement has rolled the work back).
        std::vector<std::string> Commit();
        // The requests this hold keeps so far (a joined hold keeps none: the outer one keeps its requests).
        std::size_t Kept() const noexcept { return kept_.size(); }

    private:
        void End() noexcept;

        BackgroundService* service_;
        bool outer_;
        bool ended_ = false;
        std::vector<std::string> kept_;
    };
    // Handles every request file (background visits only; a web request changes nothing).
    virtual void ProcessRequests();

    // The handler of "BuildSiteMap": the site-map script for the root's SiteId and FeatureId.
    void HandleBuildSiteMap(platform::XmlDocument& request);
    void RunSiteMapScript(long siteId, long featureId);
    void RunLoadEmailFormsScript(long siteId, long featureId);
    // The mail archive's load runs outside this system: the task's status is set to cancelled (4) and an error
    // report names the script and says so; nothing starts.
    void RunLoadDorrimetBaseScript(long siteId, long featureId);
    // Starts "<WQPath>/scripts/<script name without .wsf>" with "/siteid <id> /featureid <id>" in
    // the installation folder, unless the feature's task of that type is running. A script whose
    // program is not installed is reported (procedure "RunScript") and nothing starts.
    void RunScript(long siteId, long featureId, long taskType, std::string_view scriptFileName);
    // Starts the program with the arguments, detached, in the working folder (the installation
    // folder when empty). A start that fails is reported (procedure "DoShell"); the caller goes on.
    void Shell(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& workingFolder = {});
    // The pages' shell-execute: `program` is a program inside "<WQPath>/scripts" (a bare name is
    // taken from there), optionally in double quotes, followed by its parameters (split at blanks;
    // no shell reads them). Without `workDir` the folder of the program is the working folder, or
    // the current folder for a bare name. `showCmd` has no meaning here. 33 when the program was
    // started, 2 when it does not exist, 5 when it is refused (outside the scripts folder, or it
    // could not be run).
    long Shell2(std::string_view program, long showCmd = 4, const std::optional<std::string>& workDir = {});

protected:
    // The reader of "WebServerUpdate" requests: the installation's IIS object performs it; true when
    // the request may be removed.
    virtual bool HandleWebServerUpdate(const std::shared_ptr<platform::XmlDocument>& request,
                                       std::string_view fileName);

private:
    Visit& TheVisit() const;
    std::string ScriptsFolder() const;
    // Hands one request to its handler; the tag decides. Sets whether the file leaves a copy in
    // "unhandled" and whether it is removed.
    void Dispatch(const std::shared_ptr<platform::XmlDocument>& request, const std::string& tag,
                  const std::string& fileName, bool& unhandled, bool& remove);
    // Packs the folder "src" into the zip file "obj" after checking both lie in one site's folders.
    void HandleZip(platform::XmlDocument& request);
    // The name of a new copy in "unhandled" ("<yyyy>-<mm>-<dd>-<GUID>.txt").
    static std::string UnhandledName();
    // Copies the file into "unhandled" under that name (the folder is made when missing).
    void CopyToUnhandled(const std::string& path, const std::string& copyName) const;

    std::string WriteRequest(std::string_view requestXml);

    std::string folderPath_;
    std::vector<std::string>* held_ = nullptr; // the requests the outermost live hold keeps
};

} // namespace wq
