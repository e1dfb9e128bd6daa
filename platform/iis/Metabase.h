#pragma once
// The web-server configuration store, standing in for the metabase of IIS that the ADSI provider reached: one XML
// document per server object under the installation's "metabase" folder (MetabaseLayout says which), read by the
// set-up and the background service through AdsObject, and by the HTTP host as a WebServerSnapshot.
//
// Opening a store that has no service document yet creates the web service (W3SVC.xml), the application pool
// "DefaultAppPool" and the compression scheme "gzip" (with empty extension lists), and no SMTP service; opening an
// existing store changes nothing. The new service document holds:
// - `MaxAllowedContentLength` 30000000: the largest request body in bytes;
// - `HttpErrorsLocked` True: a server's own `ErrorMode` does not apply until the service unlocks it;
// - `ErrorMode` "DetailedLocalOnly";
// - `ScriptMaps`: the one entry ".asp,wqpage,5,GET,HEAD,POST" (extension, page engine, flags, verbs) that a new
//   directory inherits;
// - `MimeMap`: every content type of the installation's mime.types table, as ".<extension>" entries.
// Changes are atomic and serialised between processes (MetabaseFiles), so a reader never needs a lock.
//
// One object may be used from several threads; the objects it binds, one thread each.

#include "platform/automation/Error.h"
#include "platform/iis/AdsObject.h"
#include "platform/iis/WebServerSnapshot.h"
#include "platform/registry/MimeTypes.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq::platform::iis {

class MetabaseFiles;

// Names of the service's properties above that the Parts' ADSI provider did not have (the IIS 7 settings that only its
// command-line tool could change).
namespace MetabaseProperty {
inline constexpr std::string_view RequestLimit = "MaxAllowedContentLength";
inline constexpr std::string_view HttpErrorsLocked = "HttpErrorsLocked";
inline constexpr std::string_view ErrorMode = "ErrorMode";
} // namespace MetabaseProperty

class Metabase {
public:
    // "<installation root>/metabase" (Paths::WQPath).
    static std::string DefaultFolder();

    // Opens the store in `folder`, creating it as described above when it has no service document. A store that
    // cannot be created or read raises.
    explicit Metabase(std::string folder = DefaultFolder(), const MimeTypes& mimeTypes = MimeTypes());

    const std::string& Folder() const;

    // The object of an ADSI path ("IIS://Localhost/W3SVC/AppPools/wQAppPool": "IIS://", the host "localhost" and
    // the names, all without regard to ASCII case); nullptr when the path names nothing in the store or is not such a
    // path.
    AdsObjectPtr Bind(std::string_view adsPath) const;

    // What the HTTP host serves, read from the documents as they are now.
    WebServerSnapshot Snapshot() const;

    // Test hook: the next call of `operation` ("Start", "SetInfo", ... as AdsObject names them) on the object of
    // `adsPath` (any object when empty), in any store of this process, raises `error` instead of running. Armed
    // failures are used up in the order they were armed.
    static void FailNext(std::string_view adsPath, std::string_view operation, Error error);
    static void ClearFailures();

private:
    friend class AdsObject;
    static void RaiseIfArmed(std::string_view adsPath, std::string_view operation);

    std::shared_ptr<const MetabaseFiles> files_;
};

} // namespace wq::platform::iis
