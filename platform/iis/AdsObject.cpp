/*
 * Gives scripts ADSI-style objects over a store of document files. An object is a path plus a
 * cache of its own properties: Put, PutEx and AppCreate2 change the cache and note the names, and
 * SetInfo merges those names into the stored document under the store's lock. Create makes an
 * unstored child that holds on to its parent until SetInfo writes it, while Delete, CopyHere,
 * Start and Stop write at once. Reading looks in the cache, then at the objects above, then at
 * built-in defaults. An object is fixed by the layout, the root of a document, or an element
 * inside one, and documentDepth_ tells how many path steps lead to that document.
 */
#include "platform/iis/AdsObject.h"

#include "platform/automation/Ascii.h"
#include "platform/iis/AdsError.h"
#include "platform/iis/IPSecurity.h"
#include "platform/iis/Metabase.h"
#include "platform/iis/MetabaseFiles.h"
#include "platform/iis/MetabaseLayout.h"

#include <algorithm>

namespace wq::platform::iis {

namespace {

using Path = std::vector<std::string>;

constexpr long kStarted = 2;
constexpr long kStopped = 4;

// Properties an object never takes from the objects above it: a directory's MIME map holds its own additions to the
// service's map, a folder and a state are the object's own.
constexpr std::string_view kNotInherited[] = {"MimeMap", "Path", "ServerState", "AppPoolState"};
// CheckWritable refuses these to Put and PutEx, since SetState is what writes them; when nothing
// is stored they read as kStopped.
constexpr std::string_view kStateProperties[] = {"ServerState", "AppPoolState"};
// Properties that hold lists and read as an empty one when nothing sets them.
constexpr std::string_view kListProperties[] = {
    "ServerBindings",   "SecureBindings",        "HttpErrors", "ScriptMaps", "MimeMap",
    "HcFileExtensions", "HcScriptFileExtensions"};

template <std::size_t N> bool OneOf(const std::string_view (&names)[N], std::string_view name) {
    return std::any_of(std::begin(names), std::end(names),
                       [&](std::string_view n) { return ascii::EqualsNoCase(n, name); });
}

// The last resort of Value, after the object's own and inherited values. Lists and IPSecurity
// objects are made anew on each call, so callers never share one. No value here means that Value
// raises PropertyNotFound.
std::optional<Variant> DefaultValue(std::string_view property) {
    if (OneOf(kListProperties, property)) {
        return Variant(VariantArray{});
    }
    if (OneOf(kStateProperties, property)) {
        return Variant(static_cast<int>(kStopped));
    }
    if (ascii::EqualsNoCase(property, "ServerComment")) {
        return Variant(std::string());
    }
    if (ascii::EqualsNoCase(property, "IPSecurity") || ascii::EqualsNoCase(property, "RelayIpList")) {
        return Variant(ObjectPtr(std::make_shared<IPSecurity>()));
    }
    return std::nullopt;
}

// The state property of a class; "" for classes that cannot be started.
std::string_view StateOf(std::string_view className) {
    if (ascii::EqualsNoCase(className, "IIsWebServer") || ascii::EqualsNoCase(className, "IIsSmtpServer")) {
        return "ServerState";
    }
    if (ascii::EqualsNoCase(className, "IIsApplicationPool")) {
        return "AppPoolState";
    }
    return {};
}

// The node of path[0 .. to) inside the document whose root is path[0 .. from); nullptr when a step is missing.
template <class Node> Node* Descend(Node& root, const Path& path, std::size_t from, std::size_t to) {
    // With from 2 and to 4 the steps taken are path[2] and path[3]; with from equal to to the
    // result is the root itself, which is how a document's own object finds its node.
    Node* node = &root;
    for (std::size_t i = from; i < to && node != nullptr; ++i) {
        node = node->Child(path[i]);
    }
    return node;
}

Path Append(const Path& path, std::string name) {
    Path child = path;
    child.push_back(std::move(name));
    return child;
}

} // namespace

AdsObject::AdsObject(Key, std::shared_ptr<const MetabaseFiles> files, std::vector<std::string> path,
                     std::string className, Kind kind, std::size_t documentDepth)
    : files_(std::move(files)), path_(std::move(path)), class_(std::move(className)), kind_(kind),
      documentDepth_(documentDepth) {}

AdsObjectPtr AdsObject::Computer(std::shared_ptr<const MetabaseFiles> files) {
    return std::make_shared<AdsObject>(Key{}, std::move(files), Path{}, "IIsComputer", Kind::Fixed, 0);
}

std::string AdsObject::Name() const {
    return path_.empty() ? "localhost" : path_.back();
}

std::string AdsObject::AdsPath() const {
    std::string path = "IIS://localhost";
    for (const auto& step : path_) {
        path += "/" + step;
    }
    return path;
}

// Public operations call this first, before they change anything. The inner helpers FindChild and
// Value do not, so a GetEx is announced once as "GetEx" and not a second time as "Get".
void AdsObject::CheckHook(std::string_view operation) const {
    Metabase::RaiseIfArmed(AdsPath(), operation);
}

// Copies the node's properties into the child's cache, so the document that `node` points into may
// be released afterwards. A null node leaves the cache empty, as for fixed objects without a
// document and for children that Create has just made.
AdsObjectPtr AdsObject::MakeChild(const std::string& name, std::string className, Kind kind, std::size_t depth,
                                  const MetabaseNode* node) const {
    auto child = std::make_shared<AdsObject>(Key{}, files_, Append(path_, name), std::move(className), kind, depth);
    if (node != nullptr) {
        child->cache_.properties = node->properties;
    }
    return child;
}

std::shared_ptr<const MetabaseNode> AdsObject::ReadDocument() const {
    return files_->Read(MetabaseLayout::DocumentFile(path_, documentDepth_));
}

// For the root of a document the path is as long as documentDepth_, so no step is taken and `root`
// comes back. Null means that the element, or one above it, has been removed from the document.
const MetabaseNode* AdsObject::StoredElement(const MetabaseNode& root) const {
    return Descend(root, path_, documentDepth_, path_.size());
}

// A document at a place the layout fixes, such as a service, holds no elements, though other
// documents may lie below it.
bool AdsObject::HoldsElements() const {
    return kind_ == Kind::Element || (kind_ == Kind::Document && MetabaseLayout::FixedAt(path_) == nullptr);
}

std::string AdsObject::StateProperty() const {
    return std::string(StateOf(class_));
}

// Looks in the order fixed place, folder of documents, element of this document, and the first
// kind that applies decides. Null means not found and raises nothing; Create and CopyHere count on
// that to see that a name is free. An object not stored yet has no children to find.
AdsObjectPtr AdsObject::FindChild(std::string_view name) const {
    if (!stored_) {
        return nullptr;
    }
    if (const auto* fixed = MetabaseLayout::FixedChild(path_, name)) {
        const std::string stored(fixed->path.back());
        if (!fixed->document) {
            return MakeChild(stored, std::string(fixed->className), Kind::Fixed, 0, nullptr);
        }
        const Path path = Append(path_, stored);
        // A fixed place with a document may still be empty. It then counts as missing, which lets
        // Create fill it.
        const auto node = files_->Read(MetabaseLayout::DocumentFile(path, path.size()));
        return node ? MakeChild(stored, std::string(fixed->className), Kind::Document, path.size(), node.get())
                    : nullptr;
    }
    if (const auto* folder = MetabaseLayout::FolderOf(path_)) {
        // Only a valid name becomes part of a file name.
        if (!MetabaseLayout::IsDocumentName(*folder, name)) {
            return nullptr;
        }
        // The exact spelling first (the only one for numbers), else the first that differs only in case.
        std::string stored(name);
        auto node = files_->Read(MetabaseLayout::DocumentFile(Append(path_, stored), path_.size() + 1));
        if (!node && !folder->numbered) {
            for (const auto& other : files_->List(MetabaseLayout::FolderName(path_))) {
                if (ascii::EqualsNoCase(other, name) && MetabaseLayout::IsDocumentName(*folder, other)) {
                    stored = other;
                    node = files_->Read(MetabaseLayout::DocumentFile(Append(path_, stored), path_.size() + 1));
                    break;
                }
            }
        }
        // The child takes the spelling of the store, not the caller's: asking for "mypool" where
        // "MyPool" is stored gives a child named "MyPool", whose path leads to the right file
        // later.
        return node ? MakeChild(stored, node->className, Kind::Document, path_.size() + 1, node.get()) : nullptr;
    }
    if (!HoldsElements()) {
        return nullptr;
    }
    const auto root = ReadDocument();
    const MetabaseNode* element = root ? StoredElement(*root) : nullptr;
    const MetabaseNode* child = element != nullptr ? element->Child(name) : nullptr;
    return child != nullptr ? MakeChild(child->name, child->className, Kind::Element, documentDepth_, child) : nullptr;
}

// Reads the store on each call, so the result is a snapshot of separate objects with caches of
// their own. Fixed children, documents in the folder and elements are gathered in turn and then
// sorted together by name. Children that were created but not stored are not among them.
std::vector<AdsObjectPtr> AdsObject::Children() const {
    CheckHook("Children");
    std::vector<AdsObjectPtr> children;
    if (!stored_) {
        return children;
    }
    for (const auto* fixed : MetabaseLayout::FixedChildren(path_)) {
        if (auto child = FindChild(fixed->path.back())) {
            children.push_back(std::move(child));
        }
    }
    if (const auto* folder = MetabaseLayout::FolderOf(path_)) {
        for (const auto& name : files_->List(MetabaseLayout::FolderName(path_))) {
            if (!MetabaseLayout::IsDocumentName(*folder, name)) {
                continue;
            }
            const Path path = Append(path_, name);
            // A document removed between the listing and this read is left out.
            if (const auto node = files_->Read(MetabaseLayout::DocumentFile(path, path.size()))) {
                children.push_back(MakeChild(name, node->className, Kind::Document, path.size(), node.get()));
            }
        }
    }
    if (HoldsElements()) {
        const auto root = ReadDocument();
        if (const MetabaseNode* element = root ? StoredElement(*root) : nullptr) {
            for (const auto& child : element->children) {
                children.push_back(MakeChild(child.name, child.className, Kind::Element, documentDepth_, &child));
            }
        }
    }
    std::stable_sort(children.begin(), children.end(), [](const AdsObjectPtr& a, const AdsObjectPtr& b) {
        return MetabaseNode::ComesBefore(a->Name(), b->Name());
    });
    return children;
}

// Walks up one path step at a time and returns the nearest value. Each level has one source: the
// cache of a parent held through newParent_, this object's own document, or the document of a
// fixed place.
std::optional<Variant> AdsObject::InheritedValue(std::string_view property) const {
    if (OneOf(kNotInherited, property)) {
        return std::nullopt;
    }
    // Objects above that were created and are not stored give what was put on them.
    const AdsObject* created = newParent_.get();
    // Read at most once per call, when the first level inside this document is reached, and kept
    // to the end because `value` may point into it.
    std::shared_ptr<const MetabaseNode> root;
    // From the parent up to the service (the first step); the computer holds nothing.
    for (std::size_t length = path_.size(); length-- > 1;) {
        // Create sets newParent_ whether or not the parent is stored, so the direct parent of an
        // unstored object answers from its cache, unsaved puts included. Above the last such
        // parent the pointer becomes null and the files answer.
        while (created != nullptr && created->path_.size() > length) {
            created = created->newParent_.get();
        }
        const Variant* value = nullptr;
        // Keeps the document alive until the value found in it has been copied into the result.
        std::shared_ptr<const MetabaseNode> service;
        if (created != nullptr && created->path_.size() == length) {
            value = created->cache_.Find(property);
        } else if (documentDepth_ > 0 && length >= documentDepth_) {
            // An object above in this object's own document.
            if (!root) {
                root = ReadDocument();
            }
            const MetabaseNode* node = root ? Descend(*root, path_, documentDepth_, length) : nullptr;
            value = node != nullptr ? node->Find(property) : nullptr;
        } else {
            // Above a document there are only fixed objects, and of those only the services hold properties.
            const Path prefix(path_.begin(), path_.begin() + static_cast<std::ptrdiff_t>(length));
            const auto* fixed = MetabaseLayout::FixedAt(prefix);
            if (fixed != nullptr && fixed->document) {
                service = files_->Read(MetabaseLayout::DocumentFile(prefix, length));
            }
            value = service ? service->Find(property) : nullptr;
        }
        if (value != nullptr) {
            return *value;
        }
    }
    return std::nullopt;
}

Variant AdsObject::Get(std::string_view property) const {
    CheckHook("Get");
    return Value(property);
}

// The object's own value comes from the cache, so a change made to the store by others shows after
// GetInfo, whereas inherited values are read from the store on each call. An own value hides an
// inherited one even when it is an empty list.
Variant AdsObject::Value(std::string_view property) const {
    if (const Variant* own = cache_.Find(property)) {
        return MetabaseNode::Copy(*own);
    }
    if (auto inherited = InheritedValue(property)) {
        return MetabaseNode::Copy(*inherited);
    }
    if (auto fallback = DefaultValue(property)) {
        return std::move(*fallback);
    }
    RaiseAds(AdsError::PropertyNotFound, "The property " + std::string(property) + " is not set on " + AdsPath() + ".");
}

// Callers can rely on getting a list: a single value "a" becomes a list of one, and a list
// property that nothing sets stays an empty list.
Variant AdsObject::GetEx(std::string_view property) const {
    CheckHook("GetEx");
    Variant value = Value(property);
    if (value.IsArray()) {
        return value;
    }
    return Variant(VariantArray{std::move(value)});
}

// Keeps each name once, ignoring case. The list says which properties SetInfo must touch, not what
// to do with them: a Put followed by a clear leaves one entry, and the cache at the time of
// SetInfo decides between setting and removing.
void AdsObject::Changed(std::string_view property) {
    if (std::none_of(changed_.begin(), changed_.end(),
                     [&](const std::string& name) { return ascii::EqualsNoCase(name, property); })) {
        changed_.emplace_back(property);
    }
}

namespace {

// Runs before the cache is touched, so a refused property leaves the object as it was.
void CheckWritable(const AdsObject& object, AdsObject::Kind kind, std::string_view property) {
    if (!MetabaseLayout::IsElementName(property)) {
        RaiseAds(AdsError::BadParameter, "\"" + std::string(property) + "\" cannot name a property.");
    }
    if (kind == AdsObject::Kind::Fixed) {
        RaiseAds(AdsError::PropertyNotSupported, object.AdsPath() + " holds no properties.");
    }
    if (OneOf(kStateProperties, property)) {
        RaiseAds(AdsError::PropertyNotSupported,
                 "The property " + std::string(property) + " is set by Start and Stop.");
    }
}

} // namespace

// Nothing reaches the store before SetInfo. The name is noted last, so a value that raises on the
// way into the cache is not marked as changed.
void AdsObject::Put(std::string_view property, const Variant& value) {
    CheckHook("Put");
    CheckWritable(*this, kind_, property);
    cache_.Set(property, MetabaseNode::Stored(value));
    Changed(property);
}

void AdsObject::PutEx(long control, std::string_view property, const Variant& value) {
    CheckHook("PutEx");
    CheckWritable(*this, kind_, property);
    // Clearing ignores `value` and removes just the object's own setting, so a later Get may still
    // return an inherited value or a default.
    if (control == AdsPropertyOperation::Clear) {
        cache_.Remove(property);
    } else if (control == AdsPropertyOperation::Update && value.IsArray()) {
        cache_.Set(property, MetabaseNode::Stored(value));
    } else {
        RaiseAds(AdsError::BadParameter, "PutEx takes the control code 1 (clear), or 2 (update) with a list.");
    }
    Changed(property);
}

// Stores this object together with the unstored objects above it. They are taken from the top
// down: a created document starts a new tree, a created element is added to the tree being built,
// and a tree is written when the next document begins or at the end. A new document with two new
// elements nested in it therefore costs one write, while two new documents, one below the other,
// cost two.
void AdsObject::SetInfo() {
    CheckHook("SetInfo");
    if (kind_ == Kind::Fixed) {
        return; // it holds nothing to store
    }
    // Taken before the first read, so that reading, changing and writing a document form one step
    // for others who take the lock.
    const MetabaseFiles::Lock lock(*files_);
    // The objects created and not stored yet, from the topmost down to this one.
    std::vector<AdsObject*> created;
    for (AdsObject* o = this; o != nullptr && !o->stored_; o = o->newParent_.get()) {
        created.push_back(o);
    }
    std::reverse(created.begin(), created.end());

    std::optional<MetabaseNode> document;
    std::string file;
    std::vector<AdsObject*> inDocument; // created objects that the document being built stores
    // Objects count as stored once Write has returned, so those of a failed write stay unstored
    // and SetInfo can be called again. The loop must run from the top down: resetting newParent_
    // may free the object above, which has to be finished by then.
    const auto write = [&] {
        files_->Write(lock, file, *document);
        for (AdsObject* o : inDocument) {
            o->stored_ = true;
            o->newParent_.reset();
        }
        inDocument.clear();
    };
    const auto open = [&](const AdsObject& o) {
        file = MetabaseLayout::DocumentFile(o.path_, o.documentDepth_);
        const auto root = files_->Read(file);
        if (!root) {
            RaiseAds(AdsError::PathNotFound, "The document of " + o.AdsPath() + " is gone.");
        }
        document = *root;
    };
    for (AdsObject* o : created) {
        if (o->kind_ == Kind::Document) {
            if (document) {
                write();
            }
            file = MetabaseLayout::DocumentFile(o->path_, o->documentDepth_);
            // Create checked the name too, but without the lock and possibly long ago; another
            // process may have stored the same name since. The check for elements further down has
            // the same reason.
            if (files_->Read(file)) {
                RaiseAds(AdsError::AlreadyExists, o->AdsPath() + " exists already.");
            }
            document.emplace(o->class_, o->Name());
        } else {
            // No tree yet means that the topmost created object is an element of a document
            // already stored, so that document is loaded and extended.
            if (!document) {
                open(*o);
            }
            MetabaseNode* parent = Descend(*document, o->path_, o->documentDepth_, o->path_.size() - 1);
            if (parent == nullptr) {
                RaiseAds(AdsError::PathNotFound, "The object above " + o->AdsPath() + " is gone.");
            }
            if (parent->Child(o->Name()) != nullptr) {
                RaiseAds(AdsError::AlreadyExists, o->AdsPath() + " exists already.");
            }
            parent->AddChild(MetabaseNode(o->class_, o->Name()));
        }
        inDocument.push_back(o);
    }
    if (!document) {
        open(*this);
    }
    // Looked up by path again, after all additions to the tree. A created object is found here as
    // well, since the loop above has just added it.
    MetabaseNode* element = Descend(*document, path_, documentDepth_, path_.size());
    if (element == nullptr) {
        RaiseAds(AdsError::PathNotFound, AdsPath() + " is gone.");
    }
    // Merges just the changed names, so properties that others stored meanwhile survive. What was
    // put on created objects above is not applied: it stays in their caches and change lists until
    // their own SetInfo.
    for (const auto& name : changed_) {
        if (const Variant* value = cache_.Find(name)) {
            element->Set(name, *value);
        } else {
            element->Remove(name);
        }
    }
    std::vector<Property> stored = element->properties;
    // Nothing new leaves the document as it is: a rewrite would only make the host reread the store.
    if (!created.empty() || !changed_.empty()) {
        write();
    }
    // Reached only when the write succeeded; after a failure the cache and the list of changes are
    // intact for another try. The cache now also shows what others had stored.
    cache_.properties = std::move(stored);
    changed_.clear();
}

// Throws away puts that were not stored: the change list is emptied and the cache is replaced by
// the stored properties. Values that objects above provide are not loaded, as Value looks them up
// when asked.
void AdsObject::GetInfo() {
    CheckHook("GetInfo");
    if (!stored_) {
        RaiseAds(AdsError::ObjectUnbound, AdsPath() + " is not stored yet.");
    }
    changed_.clear();
    if (kind_ == Kind::Fixed) {
        return;
    }
    const auto root = ReadDocument();
    const MetabaseNode* element = root ? StoredElement(*root) : nullptr;
    if (element == nullptr) {
        RaiseAds(AdsError::PathNotFound, AdsPath() + " is gone.");
    }
    cache_.properties = element->properties;
}

// Checks class and name against what may stand below this object and returns a child that exists
// in memory only; its SetInfo stores it. Where the layout prescribes the class or a fixed name,
// its spelling replaces the caller's.
AdsObjectPtr AdsObject::Create(std::string_view className, std::string_view name) {
    CheckHook("Create");
    std::string childClass(className);
    std::string childName(name);
    Kind kind = Kind::Document;
    std::size_t depth = path_.size() + 1;
    if (const auto* fixed = MetabaseLayout::FixedChild(path_, name)) {
        if (!fixed->document) {
            RaiseAds(AdsError::AlreadyExists, AdsPath() + "/" + std::string(name) + " exists already.");
        }
        if (!ascii::EqualsNoCase(className, fixed->className)) {
            RaiseAds(AdsError::BadParameter,
                     AdsPath() + "/" + std::string(name) + " can only be a " + std::string(fixed->className) + ".");
        }
        childClass = fixed->className;
        childName = fixed->path.back();
    } else if (const auto* folder = MetabaseLayout::FolderOf(path_)) {
        if (!ascii::EqualsNoCase(className, folder->childClass)) {
            RaiseAds(AdsError::BadParameter,
                     AdsPath() + " holds objects of the class " + std::string(folder->childClass) + " only.");
        }
        if (!MetabaseLayout::IsDocumentName(*folder, name)) {
            RaiseAds(AdsError::BadParameter,
                     "\"" + std::string(name) + "\" cannot name a " + std::string(folder->childClass) + ".");
        }
        childClass = folder->childClass;
    } else if (HoldsElements()) {
        if (!MetabaseLayout::IsElementName(name) || !MetabaseLayout::IsElementName(className)) {
            RaiseAds(AdsError::BadParameter,
                     "\"" + std::string(className) + "\", \"" + std::string(name) + "\" cannot name an object.");
        }
        kind = Kind::Element;
        // An element lives in its parent's document and so shares its depth; a new document's
        // depth is the length of its own path, as set above.
        depth = documentDepth_;
    } else {
        RaiseAds(AdsError::BadParameter,
                 AdsPath() + " cannot hold objects of the class " + std::string(className) + ".");
    }
    // Below an unstored parent this finds nothing, so a second child of the same name is noticed
    // in SetInfo and not here.
    if (FindChild(name) != nullptr) {
        RaiseAds(AdsError::AlreadyExists, AdsPath() + "/" + std::string(name) + " exists already.");
    }
    auto child = MakeChild(childName, std::move(childClass), kind, depth, nullptr);
    child->stored_ = false;
    // Keeps the parent alive even if the script drops it, since SetInfo may have to store it first
    // and InheritedValue reads its cache.
    child->newParent_ = shared_from_this();
    return child;
}

// A child of another class is reported just like a missing one, with PathNotFound.
AdsObjectPtr AdsObject::GetObject(std::string_view className, std::string_view name) const {
    CheckHook("GetObject");
    auto child = FindChild(name);
    if (child == nullptr || !ascii::EqualsNoCase(child->class_, className)) {
        RaiseAds(AdsError::PathNotFound,
                 "There is no " + std::string(className) + " \"" + std::string(name) + "\" below " + AdsPath() + ".");
    }
    return child;
}

void AdsObject::Delete(std::string_view className, std::string_view name) {
    CheckHook("Delete");
    // Taken before the look-up, so that the child found is still there when the document is
    // changed.
    const MetabaseFiles::Lock lock(*files_);
    const auto child = FindChild(name);
    if (child == nullptr || !ascii::EqualsNoCase(child->class_, className)) {
        RaiseAds(AdsError::PathNotFound,
                 "There is no " + std::string(className) + " \"" + std::string(name) + "\" below " + AdsPath() + ".");
    }
    // Objects at places fixed by the layout stay, including those that have a document, such as
    // the services.
    if (child->kind_ == Kind::Fixed || MetabaseLayout::FixedAt(child->path_) != nullptr) {
        RaiseAds(AdsError::BadParameter, child->AdsPath() + " cannot be deleted.");
    }
    if (child->kind_ == Kind::Document) {
        files_->Remove(lock, MetabaseLayout::DocumentFile(child->path_, child->documentDepth_));
        return;
    }
    const std::string file = MetabaseLayout::DocumentFile(path_, documentDepth_);
    // Both dereferences rest on FindChild having just found the child in this very document while
    // the lock is held. The child is removed by its stored name, which may differ in case from
    // `name`.
    MetabaseNode document = *files_->Read(file);
    Descend(document, path_, documentDepth_, path_.size())->RemoveChild(child->Name());
    files_->Write(lock, file, document);
}

// Copies a stored child, with all elements inside it, to a new name below the same object and
// writes it at once. The copy is taken from the store, so unsaved puts on objects the script holds
// are not part of it.
AdsObjectPtr AdsObject::CopyHere(std::string_view source, std::string_view newName) {
    CheckHook("CopyHere");
    {
        const MetabaseFiles::Lock lock(*files_);
        const auto from = FindChild(source);
        if (from == nullptr) {
            RaiseAds(AdsError::PathNotFound, "There is no \"" + std::string(source) + "\" below " + AdsPath() + ".");
        }
        if (from->kind_ == Kind::Fixed || MetabaseLayout::FixedAt(from->path_) != nullptr) {
            RaiseAds(AdsError::BadParameter, from->AdsPath() + " cannot be copied.");
        }
        if (FindChild(newName) != nullptr) {
            RaiseAds(AdsError::AlreadyExists, AdsPath() + "/" + std::string(newName) + " exists already.");
        }
        const std::string state(StateOf(from->class_));
        if (from->kind_ == Kind::Document) {
            // FolderOf cannot be null here: a child that is a document and not at a fixed place
            // was found through this object's folder.
            if (!MetabaseLayout::IsDocumentName(*MetabaseLayout::FolderOf(path_), newName)) {
                RaiseAds(AdsError::BadParameter,
                         "\"" + std::string(newName) + "\" cannot name a " + from->class_ + ".");
            }
            MetabaseNode copy = *from->ReadDocument();
            copy.name = newName;
            // The copy does not take over the state, so a copy of a started server reads as
            // kStopped until Start is called on it.
            copy.Remove(state);
            const Path path = Append(path_, std::string(newName));
            files_->Write(lock, MetabaseLayout::DocumentFile(path, path.size()), copy);
        } else {
            if (!MetabaseLayout::IsElementName(newName)) {
                RaiseAds(AdsError::BadParameter, "\"" + std::string(newName) + "\" cannot name an object.");
            }
            const std::string file = MetabaseLayout::DocumentFile(path_, documentDepth_);
            MetabaseNode document = *files_->Read(file);
            MetabaseNode* parent = Descend(document, path_, documentDepth_, path_.size());
            MetabaseNode copy = *parent->Child(from->Name());
            copy.name = newName;
            copy.Remove(state);
            parent->AddChild(std::move(copy));
            files_->Write(lock, file, document);
        }
    }
    // The lock has ended with the block, so this is a fresh look-up that returns null if someone
    // removed the copy in between.
    return FindChild(newName);
}

// Changes two properties in the cache and notes them, as Put would; SetInfo must follow for them
// to be stored.
void AdsObject::AppCreate2(long mode) {
    CheckHook("AppCreate2");
    if (!ascii::EqualsNoCase(class_, "IIsWebVirtualDir") && !ascii::EqualsNoCase(class_, "IIsWebDirectory")) {
        RaiseAds(AdsError::MethodNotSupported, "Object doesn't support this property or method: AppCreate2");
    }
    if (mode < 0 || mode > 2) {
        RaiseAds(AdsError::BadParameter, "AppCreate2 takes 0, 1 or 2.");
    }
    cache_.Set("AppIsolated", Variant(static_cast<int>(mode)));
    Changed("AppIsolated");
    cache_.Set("AppRoot", Variant("/LM/" + MetabaseLayout::FolderName(path_)));
    Changed("AppRoot");
}

void AdsObject::Start() {
    CheckHook("Start");
    SetState(kStarted);
}

void AdsObject::Stop() {
    CheckHook("Stop");
    SetState(kStopped);
}

// Writes the state to the document at once, without SetInfo, and leaves other unsaved changes
// waiting in the cache.
void AdsObject::SetState(long state) {
    const std::string property = StateProperty();
    if (property.empty()) {
        RaiseAds(AdsError::MethodNotSupported, "Object doesn't support this property or method: " +
                                                   std::string(state == kStarted ? "Start" : "Stop"));
    }
    if (!stored_) {
        RaiseAds(AdsError::ObjectUnbound, AdsPath() + " is not stored yet.");
    }
    const MetabaseFiles::Lock lock(*files_);
    const std::string file = MetabaseLayout::DocumentFile(path_, documentDepth_);
    const auto root = files_->Read(file);
    if (!root) {
        RaiseAds(AdsError::PathNotFound, AdsPath() + " is gone.");
    }
    const Variant value(static_cast<int>(state));
    // An unchanged state is not written again. A missing one counts as different, so the first
    // Stop stores kStopped although the property already read as that by default.
    if (const Variant* now = root->Find(property); now == nullptr || !(*now == value)) {
        MetabaseNode document = *root;
        document.Set(property, value);
        files_->Write(lock, file, document);
    }
    // Set without calling Changed, because the store already holds the value and a later SetInfo
    // need not write it, which could undo a state set by others meanwhile.
    cache_.Set(property, value);
}

} // namespace wq::platform::iis
