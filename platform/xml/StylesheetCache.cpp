#include "platform/xml/StylesheetCache.h"

#include "platform/automation/Error.h"
#include "platform/crypto/Digest.h"
#include "platform/xml/LightTree.h"
#include "platform/xml/XmlCore.h"

#include <sys/stat.h>
#include <xxhash.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace wq::platform {

namespace {

const char* const kSelectionNamespaces = "xmlns:xsl='http://www.w3.org/1999/XSL/Transform'";

// What tells a changed file: a replaced file has another inode, an edited one another size or time.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

bool Stamp(const std::string& path, FileStamp& stamp) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modifiedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return true;
}

std::string SlashPath(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return out;
}

// Least recently used first out, at kCapacity entries. Not locked: the owner locks. Each key is held once (the order
// points at the map's own key, which stays where it is while its entry lives).
template <class Value, class Hash = std::hash<std::string>> class Lru {
public:
    Value* Find(const std::string& key) {
        auto it = map_.find(key);
        if (it == map_.end())
            return nullptr;
        order_.splice(order_.begin(), order_, it->second.second);
        return &it->second.first;
    }
    void Put(const std::string& key, Value value) {
        if (Value* existing = Find(key)) {
            *existing = std::move(value);
            return;
        }
        auto [it, added] = map_.emplace(key, std::make_pair(std::move(value), order_.end()));
        order_.push_front(&it->first);
        it->second.second = order_.begin();
        while (map_.size() > StylesheetCache::kCapacity) {
            const std::string* oldest = order_.back();
            order_.pop_back();
            map_.erase(map_.find(*oldest));
        }
    }
    void Clear() {
        map_.clear();
        order_.clear();
    }

private:
    std::list<const std::string*> order_;
    std::unordered_map<std::string, std::pair<Value, typename std::list<const std::string*>::iterator>, Hash> map_;
};

// The hash of the outputs' keys, which are long (a light tree's storage): XXH3, many times quicker on them than
// std::hash. Keys are compared whole on a match of the hash.
struct LongKeyHash {
    std::size_t operator()(const std::string& key) const noexcept {
        return static_cast<std::size_t>(XXH3_64bits(key.data(), key.size()));
    }
};

struct BaseEntry {
    FileStamp stamp;
    XmlDocumentPtr document; // never changed after it was stored: copies are taken from it
};

XmlDocumentPtr Parse(const std::string& path) {
    XmlDocumentPtr document = XmlDocument::Create();
    if (!document->load(path))
        throw Error(ErrorNumber::InvalidProcedureCall, "msxml",
                    "The stylesheet file \"" + path + "\" cannot be loaded: " + document->parseError().reason);
    document->setProperty("SelectionNamespaces", kSelectionNamespaces);
    return document;
}

// A string with its length first (a null one apart from an empty one), so strings in a row never run together.
void PutString(std::string& out, const xmlChar* text) {
    if (text == nullptr) {
        out.push_back('\0');
        return;
    }
    const std::string_view view(reinterpret_cast<const char*>(text));
    const auto length = static_cast<std::uint32_t>(view.size());
    out.push_back('\1');
    out.append(reinterpret_cast<const char*>(&length), sizeof length);
    out.append(view);
}

// The element's own part: its name and namespace, its namespace declarations and its attributes (name, namespace,
// value), each behind a mark of its kind. False for an attribute value holding more than text.
bool PutElement(std::string& out, xmlNodePtr element) {
    out.push_back('<');
    PutString(out, element->name);
    PutString(out, element->ns != nullptr ? element->ns->prefix : nullptr);
    PutString(out, element->ns != nullptr ? element->ns->href : nullptr);
    for (xmlNsPtr ns = element->nsDef; ns != nullptr; ns = ns->next) {
        out.push_back('n');
        PutString(out, ns->prefix);
        PutString(out, ns->href);
    }
    for (xmlAttrPtr a = element->properties; a != nullptr; a = a->next) {
        out.push_back('a');
        PutString(out, a->name);
        PutString(out, a->ns != nullptr ? a->ns->prefix : nullptr);
        PutString(out, a->ns != nullptr ? a->ns->href : nullptr);
        out.push_back('v');
        for (xmlNodePtr c = a->children; c != nullptr; c = c->next) {
            if (c->type != XML_TEXT_NODE)
                return false;
            PutString(out, c->content);
        }
    }
    return true;
}

// Every node of the document in document order with its kind, names, namespaces and content, each string behind
// its length and each element closed by a mark: two documents give the same bytes only when their trees are the
// same, which is all a transform reads. Far cheaper than `xml`, as nothing is escaped. False for a document holding
// other kinds of nodes (a DTD, entity references): the caller then keys by `xml`.
bool TreeBytes(const XmlDocument& document, std::string& out) {
    const xmlNodePtr top = reinterpret_cast<xmlNodePtr>(xmldetail::Tree::CoreOf(document).doc);
    xmlNodePtr n = top->children;
    while (n != nullptr) {
        switch (n->type) {
        case XML_ELEMENT_NODE:
            if (!PutElement(out, n))
                return false;
            break;
        case XML_TEXT_NODE:
            out.push_back('t');
            PutString(out, n->content);
            break;
        case XML_CDATA_SECTION_NODE:
            out.push_back('c');
            PutString(out, n->content);
            break;
        case XML_COMMENT_NODE:
            out.push_back('!');
            PutString(out, n->content);
            break;
        case XML_PI_NODE:
            out.push_back('?');
            PutString(out, n->name);
            PutString(out, n->content);
            break;
        default:
            return false;
        }
        if (n->type == XML_ELEMENT_NODE && n->children != nullptr) {
            n = n->children;
            continue;
        }
        if (n->type == XML_ELEMENT_NODE)
            out.push_back('>');
        // Up to the next sibling, closing each element left.
        while (n->next == nullptr) {
            n = n->parent;
            if (n == nullptr || n == top)
                return true;
            out.push_back('>');
        }
        n = n->next;
    }
    return true;
}

// The room of the key's bytes, kept for the next call of the thread unless a large document took much of it.
std::string& KeyBytesRoom() {
    thread_local std::string bytes;
    if (bytes.capacity() > (std::size_t{1} << 20))
        std::string().swap(bytes);
    bytes.clear();
    return bytes;
}

// The digest part of a source's keys.
std::string DigestOf(const XmlDocument& document) {
    std::string& bytes = KeyBytesRoom();
    return TreeBytes(document, bytes) ? "t:" + Digest::Sha256Hex(bytes) : "x:" + Digest::Sha256Hex(document.xml());
}

// The key of a source's kept output under one stylesheet (`digest`: DigestOf the source, when the caller has it).
std::string OutputKey(const CompiledStylesheet& stylesheet, const XmlDocument& document, std::string_view digest = {}) {
    std::string key = std::to_string(stylesheet.Serial()) + ":";
    key += digest.empty() ? DigestOf(document) : std::string(digest);
    return key;
}

// The key of a light tree's kept output: its storage itself (LightTree::StorageBytes), compared whole when the key is
// looked up, which costs less than a digest of it; a large tree's digest, so that kept keys stay small (128 KB of
// storage: a tree of about 64 KB of KeyBytes). Written into the thread's room, which the caller uses before its next
// call.
const std::string& OutputKey(const CompiledStylesheet& stylesheet, const LightTree& tree) {
    constexpr std::size_t kWholeKeyBytes = std::size_t{128} << 10;
    thread_local std::string key;
    if (key.capacity() > (std::size_t{1} << 20))
        std::string().swap(key);
    key = std::to_string(stylesheet.Serial());
    key += ":s:";
    tree.StorageBytes(key);
    if (key.size() > kWholeKeyBytes)
        key = std::to_string(stylesheet.Serial()) + ":h:" + Digest::Sha256Hex(key);
    return key;
}

XmlDocumentPtr Copy(const XmlDocumentPtr& master) {
    return std::static_pointer_cast<XmlDocument>(master->cloneNode(true));
}

} // namespace

namespace xmldetail {

// How many locked copies of one kept output wait for the next readers: as many as requests read it at once, up to
// this many; a reader finding none free gets a new copy.
constexpr std::size_t kReaderCopies = 4;

// A transform's output kept for reuse: the master, never changed and never handed out (copies are taken from it),
// and the locked copies that readers gave back.
struct KeptOutput {
    KeptOutput(XmlDocumentPtr document, std::atomic<long>& count) : master(std::move(document)), copies(count) {}
    const XmlDocumentPtr master;
    std::mutex mutex;
    std::vector<XmlDocumentPtr> free; // locked copies nobody holds
    std::atomic<long>& copies;        // the cache's count of copies made for readers

    // A locked copy for one reader alone.
    XmlDocumentPtr Take() {
        {
            std::lock_guard lock(mutex);
            if (!free.empty()) {
                XmlDocumentPtr copy = std::move(free.back());
                free.pop_back();
                return copy;
            }
        }
        XmlDocumentPtr copy = XmlDocument::Create();
        copy->ReplaceContent(*master);
        copy->LockTree();
        ++copies;
        return copy;
    }
    // Takes a copy back from its reader; it waits for the next reader only when nobody holds the document or a node
    // of it any more (each node object holds the document's core), so no two readers ever share one.
    void GiveBack(XmlDocumentPtr copy) {
        const auto& core = Tree::CoreOf(*copy);
        if (copy.use_count() != 1 || core.weak_from_this().use_count() != 1 || !core.detached.empty())
            return;
        std::lock_guard lock(mutex);
        if (free.size() < kReaderCopies)
            free.push_back(std::move(copy));
    }
};

} // namespace xmldetail

namespace {

using xmldetail::KeptOutput;

// What a reader of a kept output holds: its copy goes back to the kept output when the reader lets go.
struct ReaderLease {
    ReaderLease(std::shared_ptr<KeptOutput> from, XmlDocumentPtr copy)
        : kept(std::move(from)), document(std::move(copy)) {}
    ~ReaderLease() { kept->GiveBack(std::move(document)); }
    ReaderLease(const ReaderLease&) = delete;
    ReaderLease& operator=(const ReaderLease&) = delete;
    std::shared_ptr<KeptOutput> kept;
    XmlDocumentPtr document;
};

XmlDocumentPtr Lend(std::shared_ptr<KeptOutput> kept, XmlDocumentPtr copy) {
    XmlDocument* document = copy.get();
    return XmlDocumentPtr(std::make_shared<ReaderLease>(std::move(kept), std::move(copy)), document);
}

} // namespace

struct StylesheetCache::State {
    mutable std::mutex mutex;
    Lru<BaseEntry> bases;
    Lru<std::shared_ptr<const CompiledStylesheet>> compiled;
    Lru<std::shared_ptr<const CompiledStylesheet>> extended; // under the file, its stamp and the caller's key
    Lru<std::shared_ptr<KeptOutput>, LongKeyHash> outputs;
    Lru<std::shared_ptr<const std::string>, LongKeyHash> texts;
    std::atomic<bool> reuse{true};
    std::atomic<long> baseParses{0};
    std::atomic<long> compiles{0};
    std::atomic<long> transforms{0};
    std::atomic<long> readerCopies{0};
};

StylesheetCache::StylesheetCache() : state_(std::make_unique<State>()) {}
StylesheetCache::~StylesheetCache() = default;

StylesheetCache& StylesheetCache::Instance() {
    static StylesheetCache cache;
    return cache;
}

XmlDocumentPtr StylesheetCache::LoadBase(std::string_view path) {
    const std::string file = SlashPath(path);
    State& s = *state_;
    FileStamp stamp;
    const bool exists = Stamp(file, stamp);
    if (s.reuse && exists) {
        std::lock_guard lock(s.mutex);
        if (BaseEntry* entry = s.bases.Find(file); entry != nullptr && entry->stamp == stamp)
            return Copy(entry->document);
    }
    // Parsed outside the lock; a file changed again meanwhile is caught by the next call's stamp.
    XmlDocumentPtr master = Parse(file);
    ++s.baseParses;
    if (!s.reuse)
        return master;
    {
        std::lock_guard lock(s.mutex);
        s.bases.Put(file, BaseEntry{stamp, master});
    }
    return Copy(master);
}

std::shared_ptr<const CompiledStylesheet> StylesheetCache::Compile(const XmlNodePtr& stylesheet) {
    State& s = *state_;
    if (!s.reuse) {
        ++s.compiles;
        return CompiledStylesheet::Compile(stylesheet);
    }
    if (!stylesheet)
        throw Error(ErrorNumber::InvalidProcedureCall, "msxml", "The stylesheet is not set.");
    const std::string text = stylesheet->xml();
    const std::string key = Digest::Sha256Hex(text);
    {
        std::lock_guard lock(s.mutex);
        if (auto* found = s.compiled.Find(key))
            return *found;
    }
    std::shared_ptr<const CompiledStylesheet> compiled = CompiledStylesheet::Compile(text);
    ++s.compiles;
    std::lock_guard lock(s.mutex);
    s.compiled.Put(key, compiled);
    return compiled;
}

std::shared_ptr<const CompiledStylesheet>
StylesheetCache::CompileExtended(std::string_view path, std::string_view key,
                                 const std::function<void(XmlDocument&)>& extend) {
    State& s = *state_;
    const std::string file = SlashPath(path);
    FileStamp stamp;
    std::string entry;
    if (s.reuse && Stamp(file, stamp)) {
        entry.reserve(file.size() + key.size() + 64);
        entry.append(file).push_back('\0');
        for (long long part : {static_cast<long long>(stamp.device), static_cast<long long>(stamp.inode),
                               static_cast<long long>(stamp.size), stamp.modifiedNs})
            entry.append(std::to_string(part)).push_back(' ');
        entry.push_back('\0');
        entry.append(key);
        std::lock_guard lock(s.mutex);
        if (auto* found = s.extended.Find(entry))
            return *found;
    }
    // A file changed after its stamp was taken is parsed as it is now and kept under the older stamp: the next
    // call's stamp differs, so it compiles again.
    XmlDocumentPtr stylesheet = LoadBase(file);
    extend(*stylesheet);
    std::shared_ptr<const CompiledStylesheet> compiled = CompiledStylesheet::Compile(stylesheet->xml());
    ++s.compiles;
    if (!entry.empty()) {
        std::lock_guard lock(s.mutex);
        s.extended.Put(entry, compiled);
    }
    return compiled;
}

void StylesheetCache::Transform(const std::shared_ptr<const CompiledStylesheet>& stylesheet,
                                const XmlDocumentPtr& document) {
    if (!stylesheet)
        throw Error(ErrorNumber::InvalidProcedureCall, "msxml", "The stylesheet is not set.");
    if (!document)
        throw Error(ErrorNumber::InvalidProcedureCall, "msxml", "The output document is not set.");
    State& s = *state_;
    if (!s.reuse || !stylesheet->Deterministic()) {
        ++s.transforms;
        document->transformNodeToObject(*stylesheet, document);
        return;
    }
    const std::string key = OutputKey(*stylesheet, *document);
    if (auto kept = FindOutput(key)) {
        document->ReplaceContent(*kept->master);
        return;
    }
    KeepOutput(key, *stylesheet, document);
}

std::string StylesheetCache::SourceDigest(const XmlDocument& source) {
    return DigestOf(source);
}

std::string StylesheetCache::TreeDigest(const LightTree& tree, std::string_view stepKey) {
    constexpr std::size_t kWholeKeyBytes = std::size_t{128} << 10;
    std::string key = "p:" + std::to_string(stepKey.size()) + ":";
    key.append(stepKey);
    tree.StorageBytes(key);
    return key.size() > kWholeKeyBytes ? "q:" + Digest::Sha256Hex(key) : key;
}

XmlDocumentPtr StylesheetCache::TransformToRead(const std::shared_ptr<const CompiledStylesheet>& stylesheet,
                                                const XmlDocumentPtr& source, std::string_view sourceDigest) {
    if (!stylesheet)
        throw Error(ErrorNumber::InvalidProcedureCall, "msxml", "The stylesheet is not set.");
    if (!source)
        throw Error(ErrorNumber::InvalidProcedureCall, "msxml", "The source document is not set.");
    State& s = *state_;
    if (!s.reuse || !stylesheet->Deterministic()) {
        ++s.transforms;
        source->transformNodeToObject(*stylesheet, source);
        source->LockTree();
        return source;
    }
    const std::string key = OutputKey(*stylesheet, *source, sourceDigest);
    if (auto kept = FindOutput(key)) {
        XmlDocumentPtr copy = kept->Take();
        return Lend(std::move(kept), std::move(copy));
    }
    // The source, now the output, is the first reader's copy.
    auto kept = KeepOutput(key, *stylesheet, source);
    source->LockTree();
    return Lend(std::move(kept), source);
}

XmlDocumentPtr StylesheetCache::TransformToRead(const std::shared_ptr<const CompiledStylesheet>& stylesheet,
                                                const std::function<XmlDocumentPtr()>& makeSource,
                                                std::string_view sourceDigest) {
    if (!stylesheet)
        throw Error(ErrorNumber::InvalidProcedureCall, "msxml", "The stylesheet is not set.");
    State& s = *state_;
    if (s.reuse && stylesheet->Deterministic()) {
        if (auto kept = FindOutput(std::to_string(stylesheet->Serial()) + ":" + std::string(sourceDigest))) {
            XmlDocumentPtr copy = kept->Take();
            return Lend(std::move(kept), std::move(copy));
        }
    }
    return TransformToRead(stylesheet, makeSource(), sourceDigest);
}

std::string StylesheetCache::TransformToText(const std::shared_ptr<const CompiledStylesheet>& stylesheet,
                                             const XmlDocumentPtr& source, std::string_view sourceDigest) {
    if (!source)
        throw Error(ErrorNumber::InvalidProcedureCall, "msxml", "The source document is not set.");
    return TransformToText(
        stylesheet, [&] { return source; },
        sourceDigest.empty() && stylesheet && stylesheet->Deterministic() && state_->reuse ? DigestOf(*source)
                                                                                           : std::string(sourceDigest));
}

std::string StylesheetCache::TransformToText(const std::shared_ptr<const CompiledStylesheet>& stylesheet,
                                             const std::function<XmlDocumentPtr()>& makeSource,
                                             std::string_view sourceDigest) {
    if (!stylesheet)
        throw Error(ErrorNumber::InvalidProcedureCall, "msxml", "The stylesheet is not set.");
    State& s = *state_;
    const auto make = [&] {
        XmlDocumentPtr source = makeSource();
        if (!source)
            throw Error(ErrorNumber::InvalidProcedureCall, "msxml", "The source document is not set.");
        return source;
    };
    if (!s.reuse || !stylesheet->Deterministic()) {
        ++s.transforms;
        return make()->transformNode(*stylesheet);
    }
    const std::string key = std::to_string(stylesheet->Serial()) + ":" + std::string(sourceDigest);
    {
        std::lock_guard lock(s.mutex);
        if (auto* found = s.texts.Find(key))
            return **found;
    }
    const XmlDocumentPtr source = make();
    ++s.transforms;
    auto text = std::make_shared<const std::string>(source->transformNode(*stylesheet));
    std::lock_guard lock(s.mutex);
    s.texts.Put(key, text);
    return *text;
}

XmlDocumentPtr StylesheetCache::TransformTree(const std::shared_ptr<const CompiledStylesheet>& stylesheet,
                                              const LightTree& source, bool toRead) {
    if (!stylesheet)
        throw Error(ErrorNumber::InvalidProcedureCall, "msxml", "The stylesheet is not set.");
    State& s = *state_;
    if (!s.reuse || !stylesheet->Deterministic()) {
        XmlDocumentPtr document = source.ToDocument();
        ++s.transforms;
        document->transformNodeToObject(*stylesheet, document);
        if (toRead)
            document->LockTree();
        return document;
    }
    const std::string& key = OutputKey(*stylesheet, source);
    if (auto kept = FindOutput(key)) {
        if (toRead) {
            XmlDocumentPtr copy = kept->Take();
            return Lend(std::move(kept), std::move(copy));
        }
        XmlDocumentPtr document = XmlDocument::Create();
        document->ReplaceContent(*kept->master);
        return document;
    }
    XmlDocumentPtr document = source.ToDocument();
    auto kept = KeepOutput(key, *stylesheet, document);
    if (!toRead)
        return document;
    document->LockTree();
    return Lend(std::move(kept), std::move(document));
}

std::shared_ptr<KeptOutput> StylesheetCache::FindOutput(const std::string& key) {
    std::lock_guard lock(state_->mutex);
    auto* found = state_->outputs.Find(key);
    return found != nullptr ? *found : nullptr;
}

std::shared_ptr<KeptOutput> StylesheetCache::KeepOutput(const std::string& key, const CompiledStylesheet& stylesheet,
                                                        const XmlDocumentPtr& document) {
    State& s = *state_;
    ++s.transforms;
    document->transformNodeToObject(stylesheet, document);
    XmlDocumentPtr output = XmlDocument::Create();
    output->ReplaceContent(*document);
    auto kept = std::make_shared<KeptOutput>(std::move(output), s.readerCopies);
    std::lock_guard lock(s.mutex);
    s.outputs.Put(key, kept);
    return kept;
}

void StylesheetCache::Reuse(bool on) {
    state_->reuse = on;
    Clear();
}

bool StylesheetCache::Reuse() const {
    return state_->reuse;
}

void StylesheetCache::Clear() {
    std::lock_guard lock(state_->mutex);
    state_->bases.Clear();
    state_->compiled.Clear();
    state_->extended.Clear();
    state_->outputs.Clear();
    state_->texts.Clear();
}

StylesheetCache::Counts StylesheetCache::Statistics() const {
    return Counts{state_->baseParses.load(), state_->compiles.load(), state_->transforms.load(),
                  state_->readerCopies.load()};
}

} // namespace wq::platform
