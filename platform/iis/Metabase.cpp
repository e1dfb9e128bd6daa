/*
 * Opens a configuration store, gives an empty one its first documents, and turns ADSI paths into
 * objects. The constructor checks and writes under a single store lock; afterwards Bind walks a
 * path from the computer object downwards, one FindChild per name. The computer object is handed a
 * shared pointer to the MetabaseFiles, not a reference to the Metabase. Armed test failures belong
 * to no store: they wait in one process-wide queue behind a mutex of its own, which RaiseIfArmed
 * searches from the oldest entry.
 */
#include "platform/iis/Metabase.h"

#include "platform/automation/Ascii.h"
#include "platform/iis/MetabaseFiles.h"
#include "platform/iis/MimeMap.h"
#include "platform/iis/SnapshotReader.h"
#include "platform/scripting/Paths.h"

#include <deque>
#include <mutex>

namespace wq::platform::iis {

namespace {

constexpr std::string_view kServiceFile = "W3SVC.xml";
constexpr std::string_view kDefaultPoolFile = "W3SVC/AppPools/DefaultAppPool.xml";
constexpr std::string_view kGzipFile = "W3SVC/Filters/Compression/gzip.xml";
constexpr std::string_view kScheme = "IIS://";

// The page engine runs ".asp" as the web server would have: a script (1) whose file must exist (4).
constexpr std::string_view kAspScriptMap = ".asp,wqpage,5,GET,HEAD,POST";

struct ArmedFailure {
    std::string adsPath; // "" for every object
    std::string operation;
    Error error;
};

// A function-local static is built on the first call, thread-safely, so a failure can be armed
// even while other static objects are still being initialised.
std::mutex& FailuresMutex() {
    static std::mutex mutex;
    return mutex;
}

// Callers hold FailuresMutex for as long as they use the returned reference, since it is the queue
// itself and not a copy.
std::deque<ArmedFailure>& Failures() {
    static std::deque<ArmedFailure> failures;
    return failures;
}

MetabaseNode NewService(const MimeTypes& mimeTypes) {
    MetabaseNode service("IIsWebService", "W3SVC");
    service.Set(MetabaseProperty::RequestLimit, Variant(30000000));
    service.Set(MetabaseProperty::HttpErrorsLocked, Variant(true));
    service.Set(MetabaseProperty::ErrorMode, Variant("DetailedLocalOnly"));
    service.Set("ScriptMaps", Variant(VariantArray{Variant(kAspScriptMap)}));
    VariantArray entries;
    for (const auto& [extension, type] : mimeTypes.Entries()) {
        // The dot is added here: a table entry "html" is stored as ".html".
        entries.emplace_back(ObjectPtr(std::make_shared<MimeMap>("." + extension, type)));
    }
    // Only entries the store can keep: a table line with control characters is left out.
    std::erase_if(entries, [](const Variant& entry) {
        const auto map = entry.ObjectAs<MimeMap>();
        return !MetabaseNode::IsPlainText(map->Extension) || !MetabaseNode::IsPlainText(map->MimeType);
    });
    service.Set("MimeMap", Variant(std::move(entries)));
    return service;
}

MetabaseNode NewGzipScheme() {
    MetabaseNode gzip("IIsCompressionScheme", "gzip");
    gzip.Set("HcFileExtensions", Variant(VariantArray{}));
    gzip.Set("HcScriptFileExtensions", Variant(VariantArray{}));
    return gzip;
}

} // namespace

std::string Metabase::DefaultFolder() {
    return Paths::WQPath() + "/metabase";
}

Metabase::Metabase(std::string folder, const MimeTypes& mimeTypes)
    : files_(std::make_shared<const MetabaseFiles>(std::move(folder))) {
    // Taken before the check for the service document, so that of two processes opening an empty
    // store the second waits, then finds the document and returns. Read and Write take no store
    // lock themselves, which is why they can be called while this one is held.
    const MetabaseFiles::Lock lock(*files_);
    if (files_->Read(kServiceFile)) {
        return;
    }
    // The service document goes last: a store whose creation was cut short is completed by the next opening.
    if (!files_->Read(kDefaultPoolFile)) {
        files_->Write(lock, kDefaultPoolFile, MetabaseNode("IIsApplicationPool", "DefaultAppPool"));
    }
    if (!files_->Read(kGzipFile)) {
        files_->Write(lock, kGzipFile, NewGzipScheme());
    }
    files_->Write(lock, kServiceFile, NewService(mimeTypes));
}

const std::string& Metabase::Folder() const {
    return files_->Folder();
}

AdsObjectPtr Metabase::Bind(std::string_view adsPath) const {
    if (adsPath.size() < kScheme.size() || !ascii::EqualsNoCase(adsPath.substr(0, kScheme.size()), kScheme)) {
        return nullptr;
    }
    std::string_view rest = adsPath.substr(kScheme.size());
    const auto slash = rest.find('/');
    if (!ascii::EqualsNoCase(rest.substr(0, slash), "localhost")) {
        return nullptr;
    }
    AdsObjectPtr object = AdsObject::Computer(files_);
    if (slash == std::string_view::npos) {
        return object;
    }
    rest.remove_prefix(slash + 1);
    for (;;) {
        const auto next = rest.find('/');
        const std::string_view name = rest.substr(0, next);
        if (name.empty() || (object = object->FindChild(name)) == nullptr) {
            return nullptr;
        }
        if (next == std::string_view::npos) {
            return object;
        }
        rest.remove_prefix(next + 1);
    }
}

WebServerSnapshot Metabase::Snapshot() const {
    return SnapshotReader::Read(*files_);
}

void Metabase::FailNext(std::string_view adsPath, std::string_view operation, Error error) {
    const std::lock_guard lock(FailuresMutex());
    Failures().push_back({std::string(adsPath), std::string(operation), std::move(error)});
}

void Metabase::ClearFailures() {
    const std::lock_guard lock(FailuresMutex());
    Failures().clear();
}

void Metabase::RaiseIfArmed(std::string_view adsPath, std::string_view operation) {
    const std::lock_guard lock(FailuresMutex());
    auto& failures = Failures();
    for (auto it = failures.begin(); it != failures.end(); ++it) {
        if (ascii::EqualsNoCase(it->operation, operation) &&
            (it->adsPath.empty() || ascii::EqualsNoCase(it->adsPath, adsPath))) {
            // Copied first, because the erase destroys the element that `it` refers to. Erasing
            // before the throw makes the failure strike once; later entries for the same operation
            // stay armed.
            const Error error = it->error;
            failures.erase(it);
            throw error;
        }
    }
}

} // namespace wq::platform::iis
