#pragma once
// One object of the web-server configuration store, as the ADSI provider of IIS showed it: a server, a directory, an
// application pool, a service... (MetabaseLayout says which lives where). Objects come from Metabase::Bind or from
// the container operations below; each is a view of the store with a cache of its own properties, as ADSI's was.
//
// - Get gives the value from the cache: the object's own value, else the value it inherits from the nearest object
//   above it that has one, up to its service; `MimeMap` (a directory's additions to the service's map), `Path` and
//   the state are never inherited. With no value at all, a list property (`ServerBindings`, `SecureBindings`,
//   `HttpErrors`, `ScriptMaps`, `MimeMap`, `HcFileExtensions`, `HcScriptFileExtensions`) is an empty list,
//   `ServerComment` is "", `IPSecurity` and `RelayIpList` grant every address, `ServerState` and `AppPoolState` are
//   4 (stopped); anything else raises PropertyNotFound. Values come back as copies (objects too).
// - Put changes the cache only; SetInfo stores the properties put since the last SetInfo or GetInfo, read afresh
//   under the store's lock so that changes of others to other properties stay, and rewrites nothing when nothing is
//   new (the host rereads the store on every change); GetInfo drops what was put and reloads. The value kinds are
//   MetabaseNode's; another kind raises CannotConvertDataType at once.
// - Create gives an object that is stored only when it, or an object created below it, is stored with SetInfo (which
//   then stores it with its class and name, its own properties waiting for its own SetInfo); until then it has no
//   children and its name may be taken by another. Create on a name in use raises AlreadyExists (SetInfo too, when
//   another took the name meanwhile). GetObject, Delete and CopyHere take effect in the store at once and raise
//   PathNotFound when no child has that name and class; a bound object whose object was deleted raises
//   PathNotFound on SetInfo and GetInfo.
// - Children are listed from the store in one stable order: whole-number names ascending, then the other names.
// - Start and Stop (servers and application pools) set the state at once: `ServerState` (`AppPoolState` for pools)
//   2 when started, 4 when stopped; a new or copied server is stopped. They raise ObjectUnbound on an object that is
//   not stored yet. (There is no service to start: the HTTP host serves the started servers.)
//
// Every operation first asks the test hook (Metabase::FailNext) whether it is to raise instead. Errors are
// AdsError's and the file errors of a failed store write. An object is used by one thread at a time.

#include "platform/automation/Variant.h"
#include "platform/iis/MetabaseNode.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wq::platform::iis {

class MetabaseFiles;
class AdsObject;
using AdsObjectPtr = std::shared_ptr<AdsObject>;

// PutEx control codes.
namespace AdsPropertyOperation {
inline constexpr long Clear = 1;  // the property goes on SetInfo
inline constexpr long Update = 2; // the property becomes the list given
} // namespace AdsPropertyOperation

class AdsObject : public Object, public std::enable_shared_from_this<AdsObject> {
    struct Key {};

public:
    enum class Kind {
        Fixed,    // no properties of its own
        Document, // a service or a folder's child: a document of its own
        Element,  // an object inside the document of an object above it
    };

    // The computer, "IIS://localhost", of a store.
    static AdsObjectPtr Computer(std::shared_ptr<const MetabaseFiles> files);

    AdsObject(Key, std::shared_ptr<const MetabaseFiles> files, std::vector<std::string> path, std::string className,
              Kind kind, std::size_t documentDepth);

    const std::string& Class() const noexcept { return class_; }
    // The last step of the path ("3", "ROOT"); "localhost" for the computer.
    std::string Name() const;
    // "IIS://localhost/W3SVC/3/ROOT", with the names as stored.
    std::string AdsPath() const;

    Variant Get(std::string_view property) const;
    // Get as a list: a single value becomes a list of one.
    Variant GetEx(std::string_view property) const;
    void Put(std::string_view property, const Variant& value);
    // AdsPropertyOperation::Clear or Update (with a list); other codes raise BadParameter.
    void PutEx(long control, std::string_view property, const Variant& value);
    void SetInfo();
    void GetInfo();

    std::vector<AdsObjectPtr> Children() const;
    AdsObjectPtr Create(std::string_view className, std::string_view name);
    AdsObjectPtr GetObject(std::string_view className, std::string_view name) const;
    void Delete(std::string_view className, std::string_view name);
    // Copies the child `source` with everything below it as the new child `newName`, stopped, and gives it.
    AdsObjectPtr CopyHere(std::string_view source, std::string_view newName);

    // Makes a directory an application of the given isolation (0 in the service's process, 1 isolated, 2 pooled):
    // `AppIsolated` and `AppRoot` (its "/LM/..." path), stored by the next SetInfo. 438 on other objects.
    void AppCreate2(long mode);
    // 438 on objects that are neither servers nor application pools.
    void Start();
    void Stop();

    // The child of that name, bound; nullptr when there is none.
    AdsObjectPtr FindChild(std::string_view name) const;

private:
    using Path = std::vector<std::string>;
    friend class Metabase;

    AdsObjectPtr MakeChild(const std::string& name, std::string className, Kind kind, std::size_t depth,
                           const MetabaseNode* node) const;
    std::shared_ptr<const MetabaseNode> ReadDocument() const;
    const MetabaseNode* StoredElement(const MetabaseNode& root) const;
    bool HoldsElements() const;
    std::string StateProperty() const;
    Variant Value(std::string_view property) const;
    std::optional<Variant> InheritedValue(std::string_view property) const;
    void Changed(std::string_view property);
    void SetState(long state);
    void CheckHook(std::string_view operation) const;

    std::shared_ptr<const MetabaseFiles> files_;
    Path path_;
    std::string class_;
    Kind kind_;
    std::size_t documentDepth_; // steps of path_ that name the object's document; 0 for fixed objects
    MetabaseNode cache_;        // the properties as last read, with what was put since
    std::vector<std::string> changed_;
    AdsObjectPtr newParent_; // while created and not stored: the object it was created on
    bool stored_ = true;
};

} // namespace wq::platform::iis
