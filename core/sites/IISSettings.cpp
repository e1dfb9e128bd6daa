// IIS: the installation-wide settings of the web service and of every site's main web server.

#include "core/sites/IIS.h"

#include "core/request/installation/Installation.h"
#include "core/request/visit/IUtility.h"
#include "core/sites/IISInternal.h"
#include "platform/automation/Ascii.h"
#include "platform/iis/MimeMap.h"
#include "platform/regexp/RegExp.h"

#include <algorithm>

namespace wq {

using namespace iisdetail;

namespace {

// The largest request the pages accept, in bytes (large uploads).
constexpr long kRequestLimit = 256400000;
// RemoveIisSites deletes the pool by the same name written out as a literal, so the two have to
// change together.
constexpr std::string_view kSitesPool = "wQAppPool";
constexpr std::string_view kNotFoundPage = "/gs/Custom404ErrorHandler.wq";

struct MimeEntry {
    std::string_view extension;
    std::string_view type;
};

// AddMimeMap leaves an extension alone once the directory has it, so a type changed here does not
// reach directories that already list that extension.
constexpr MimeEntry kSiteMimeTypes[] = {
    {".svg", "image/svg+xml"},
    {".flv", "video/x-flv"},
    {".wqx", "application/x-unknown"},
    {".docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {".xml", "application/xml"},
};

// Whether a script-map entry is the one of the extension (".asp," starts the page engine's entry).
bool IsEntryOf(std::string_view entry, std::string_view prefix) {
    // Callers pass the prefix with its comma, so ".asp," does not match an entry that starts with
    // ".aspx,". Case is ignored.
    return entry.size() >= prefix.size() && platform::ascii::EqualsNoCase(entry.substr(0, prefix.size()), prefix);
}

} // namespace

// Brings the web service and then each main web server up to the current settings. It can run
// again on servers that already have them, since the steps replace values or add only what is
// absent.
void IIS::RefreshGenericWebServerProperties() {
    Trap("RefreshGenericWebServerProperties", [&] {
        UpdateWebServiceSettings();
        platform::RegExp mainServer;
        // The anchors let "wQ12" through but not "wQ12_301", so redirect servers keep their own
        // root directory and error settings.
        mainServer.Pattern("^wQ\\d+$");
        for (const auto& server : WebServers()) {
            const std::string comment = platform::CStr(server->Get("ServerComment"));
            if (!mainServer.Test(comment)) {
                continue;
            }
            SetServerCompression(server);
            SetServerAppPool(server);
            SetServerErrorHandlers(server);
            // GetRootDirectory may give nothing; Needed then raises 91 inside the callee's own
            // Trap.
            SetGenericRootDirectoryProperties(server, GetRootDirectory(server));
            SetHttpErrorsMode(comment);
        }
    });
}

void IIS::UpdateWebServiceSettings() {
    // Only the request limit depends on the version; the compression settings below are applied in
    // either case. An error here is not trapped in this method and goes to the caller.
    if (osVersion_.IsIis7Up()) {
        auto service = WebService();
        service->Put(platform::iis::MetabaseProperty::RequestLimit, platform::Variant(kRequestLimit));
        service->SetInfo();
    }
    UpdateWebServiceCompressionFileTypes();
}

void IIS::UpdateWebServiceCompressionFileTypes() {
    Trap("UpdateWebServiceCompressionFileTypes", [&] {
        // Without a gzip filter in the store there is nothing to set and nothing is reported.
        if (const auto filter = GetAdsObject("IIS://localhost/W3SVC/Filters/Compression/gzip")) {
            SetCompressionFilterProperties(filter);
        }
    });
}

void IIS::SetCompressionFilterProperties(const AdsObjectPtr& filter) {
    filter->Put("HcDoStaticCompression", platform::Variant(true));
    filter->Put("HcDoDynamicCompression", platform::Variant(true));
    filter->Put("HcDoOnDemandCompression", platform::Variant(true));
    // On the scale from 0 to 10, responses compressed anew each time get the cheapest level, while
    // on-demand compression of static files, whose result is kept for reuse, gets the highest.
    filter->Put("HcDynamicCompressionLevel", platform::Variant(0));
    filter->Put("HcOnDemandCompLevel", platform::Variant(10));
    Texts files = TextsOf(filter->Get("HcFileExtensions"));
    // Extensions that are listed already stay: {"htm", "txt"} becomes {"htm", "txt", "css", "js"}.
    AppendMissingItems(files, {"htm", "css", "js"});
    filter->Put("HcFileExtensions", TextList(files));
    Texts scripts = TextsOf(filter->Get("HcScriptFileExtensions"));
    AppendMissingItems(scripts, {"wq"});
    filter->Put("HcScriptFileExtensions", TextList(scripts));
    filter->SetInfo();
}

void IIS::AppendMissingItems(Texts& list, const Texts& additions) {
    for (const auto& addition : additions) {
        // The comparison is exact, so "HTM" does not count as "htm". The search covers items just
        // added, so a text repeated in the additions goes in once.
        if (std::find(list.begin(), list.end(), addition) == list.end()) {
            list.push_back(addition);
        }
    }
}

void IIS::SetServerCompression(const AdsObjectPtr& server) {
    Trap("SetServerCompression", [&] {
        // Needed raises 91 for a missing server, so the later lines can use the pointer without a
        // test.
        Needed(server, "web server")->Put("DoDynamicCompression", platform::Variant(true));
        server->Put("DoStaticCompression", platform::Variant(true));
        server->SetInfo();
    });
}

void IIS::SetServerAppPool(const AdsObjectPtr& server) {
    Trap("SetServerAppPool", [&] {
        // Where only a single server is supported, no pool is made or assigned.
        if (!osVersion_.SupportsMultipleServers()) {
            return;
        }
        // The pool has to exist before a server refers to it by name.
        CheckWqAppPoolCreated();
        Needed(server, "web server")->Put("AppPoolId", platform::Variant(kSitesPool));
        server->SetInfo();
    });
}

void IIS::CheckWqAppPoolCreated() {
    Trap("CheckWqAppPoolCreated", [&] {
        if (GetSitesAppPool()) {
            return; // an existing pool keeps its own settings
        }
        // The new pool takes over the settings of "DefaultAppPool"; just the values put below
        // differ from it.
        const auto pool =
            Needed(MustBind("IIS://Localhost/W3SVC/AppPools")->CopyHere("DefaultAppPool", kSitesPool), "pool");
        pool->Put("AppPoolAutoStart", platform::Variant(true));
        if (osVersion_.Is64Bit()) {
            // Lets the pool's worker processes run as 32-bit ones on a 64-bit system.
            pool->Put("Enable32BitAppOnWin64", platform::Variant(true));
        }
        pool->SetInfo();
        // Started after SetInfo, so the pool runs with the settings just written.
        StartAppPool(pool);
    });
}

IIS::AdsObjectPtr IIS::GetSitesAppPool() {
    return GetAdsObject("IIS://Localhost/W3SVC/AppPools/" + std::string(kSitesPool));
}

void IIS::StartAppPool(const AdsObjectPtr& pool) {
    if (pool) {
        // An error from Start is dropped, and so a pool that does not start does not hold up the
        // assignment of servers to it.
        OrNothing([&] { pool->Start(); });
    }
}

void IIS::SetServerErrorHandlers(const AdsObjectPtr& server) {
    Trap("SetServerErrorHandlers", [&] {
        // Status 403.14 is a refused directory listing, so a folder without a default document
        // shows the same page as an address that is not found. The "*" below stands for the 404
        // entry without a particular sub-code.
        SetCustomErrorHandler(server, "403", "14", "URL", kNotFoundPage);
        SetCustomErrorHandler(server, "404", "*", "URL", kNotFoundPage);
        SetCustomErrorHandler(server, "500", "100", "URL", "/gs/500-100.wq");
    });
}

// Sets one entry of the form "code,subcode,type,file" in the HttpErrors list: an entry with the
// same two codes is rewritten, otherwise a new one goes at the end. The rest of the list is
// written back as it was.
void IIS::SetCustomErrorHandler(const AdsObjectPtr& server, std::string_view errorCode, std::string_view subErrorCode,
                                std::string_view type, std::string_view file) {
    Trap("SetCustomErrorHandler", [&] {
        // The last directory below the server: the "ROOT" of a site's server.
        AdsObjectPtr target = Needed(server, "web server");
        for (auto& child : server->Children()) {
            if (child->Class() == kVirtualDirClass || child->Class() == kWebDirClass) {
                // No break: the last matching child wins. With no such child the entry goes to the
                // server itself.
                target = child;
            }
        }
        Texts entries = TextsOf(target->Get("HttpErrors"));
        const std::string tail = "," + std::string(type) + "," + std::string(file);
        bool replaced = false;
        for (auto& entry : entries) {
            // The extra comma closes the second field of a short entry such as "404,*". An entry
            // with a single field still has no second comma and is passed over.
            const std::string withComma = entry + ",";
            const auto first = withComma.find(',');
            const auto second = withComma.find(',', first + 1);
            if (second == std::string::npos) {
                continue;
            }
            const std::string code = withComma.substr(0, first);
            const std::string subCode = withComma.substr(first + 1, second - first - 1);
            if (code == errorCode && subCode == subErrorCode) {
                // For example "404,*,FILE,x.htm" has its commas at 3 and 5, giving "404" and "*",
                // and becomes "404,*,URL," followed by the page. The old type and file are
                // dropped.
                entry = code + "," + subCode + tail;
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            entries.push_back(std::string(errorCode) + "," + std::string(subErrorCode) + tail);
        }
        target->Put("HttpErrors", TextList(entries));
        target->SetInfo();
    });
}

void IIS::SetGenericRootDirectoryProperties(const AdsObjectPtr& server, const AdsObjectPtr& root) {
    Trap("SetGenericRootDirectoryProperties", [&] {
        Needed(root, "root directory")->Put("AccessRead", platform::Variant(true));
        root->Put("AccessScript", platform::Variant(true));
        root->AppCreate2(2);
        root->SetInfo();
        // Reloads the properties from the store, so the script maps read next are the stored ones.
        root->GetInfo();

        // The page engine runs ".wq" as it runs ".asp": one entry made from the ".asp" one, replaced on every run.
        Texts maps = TextsOf(root->Get("ScriptMaps"));
        const auto asp =
            std::find_if(maps.begin(), maps.end(), [](const std::string& m) { return IsEntryOf(m, ".asp,"); });
        // Without an ".asp" entry there is nothing to derive from, and the script maps stay
        // untouched.
        if (asp != maps.end()) {
            // Cutting four characters removes ".asp" and keeps the comma: ".asp,x.dll,5" gives
            // ".wq,x.dll,5".
            const std::string entry = ".wq" + asp->substr(4);
            const auto wq =
                std::find_if(maps.begin(), maps.end(), [](const std::string& m) { return IsEntryOf(m, ".wq,"); });
            if (wq != maps.end()) {
                *wq = entry;
                // Entries that earlier runs appended twice go.
                maps.erase(std::remove_if(std::next(wq), maps.end(),
                                          [](const std::string& m) { return IsEntryOf(m, ".wq,"); }),
                           maps.end());
            } else {
                maps.push_back(entry);
            }
            root->Put("ScriptMaps", TextList(maps));
        }
        // Written before the MIME types and subdirectories, which are added to the root one by one
        // below.
        root->SetInfo();

        for (const auto& [extension, type] : kSiteMimeTypes) {
            AddMimeMap(root, extension, type);
        }
        const std::string shared = WQPath() + "/wwwroot/v";
        CreateVirtualDirectory(root, "v", shared);
        // Nothing when "sites" exists already: the directory of the root site below it is then left as it is.
        const auto sites = CreateVirtualDirectory(root, "sites", WQPath() + "/wwwroot/sites");
        auto installation = Utility() ? Utility()->Installation() : nullptr;
        // Stays 0 when there is no installation to ask; the directory below "sites" is then named
        // "0".
        const long rootSiteId = sites && installation ? installation->GetRootSiteId() : 0;
        if (const auto dir = sites ? GetOrCreateWebDirectory(sites, std::to_string(rootSiteId)) : nullptr) {
            GetOrCreateVirtualDirectory(dir, "v", shared);
        }
        Needed(server, "web server")->SetInfo();

        root->Put("AspEnableParentPaths", platform::Variant(true));
        if (osVersion_.SupportsMultipleServers()) {
            // The limit of 256400000 lies well below 2147483647, so the cast to int loses nothing.
            root->Put("AspMaxRequestEntityAllowed", platform::Variant(static_cast<int>(kRequestLimit)));
        }
        root->SetInfo();
    });
}

// Adds the extension unless the directory has an entry for it, whatever type that entry names. The
// comparison is case-sensitive, and errors go to the caller.
void IIS::AddMimeMap(const AdsObjectPtr& dir, std::string_view extension, std::string_view mimeType) {
    platform::Variant maps = dir->GetEx("MimeMap");
    for (const auto& item : maps.AsArray()) {
        const auto entry = item.ObjectAs<platform::iis::MimeMap>();
        if (entry && entry->Extension == extension) {
            return;
        }
    }
    maps.AsArray().emplace_back(
        platform::ObjectPtr(std::make_shared<platform::iis::MimeMap>(std::string(extension), std::string(mimeType))));
    // Update replaces the whole property, so the list read above is written back with the new
    // entry at its end; putting the new entry alone would lose the others.
    dir->PutEx(platform::iis::AdsPropertyOperation::Update, "MimeMap", maps);
    dir->SetInfo();
}

void IIS::SetHttpErrorsMode(std::string_view comment) {
    if (!osVersion_.IsIis7Up()) {
        return;
    }
    auto service = WebService();
    // Unlocked for the whole service first, because a locked section cannot be overridden by a
    // single server, as the loop below does.
    service->Put(platform::iis::MetabaseProperty::HttpErrorsLocked, platform::Variant(false));
    service->SetInfo();
    for (const auto& server : WebServers()) {
        if (platform::CStr(server->Get("ServerComment")) == comment) {
            server->Put(platform::iis::MetabaseProperty::ErrorMode, platform::Variant("Custom"));
            server->SetInfo();
        }
    }
}

// Turns a failed bind into an empty pointer, so callers can ask whether an object exists. Only
// Error is dropped; other exceptions pass through.
IIS::AdsObjectPtr IIS::GetAdsObject(std::string_view adsPath) {
    return OrNothing([&] { return Store().Bind(adsPath); });
}

} // namespace wq
