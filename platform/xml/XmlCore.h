#pragma once
// Internals of the DOM layer shared by its source files: the document core that every node object
// shares, and the tree operations that keep libxml2's nodes alive exactly as long as needed.

#include "platform/xml/XmlDocument.h"

#include <libxml/tree.h>

#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace wq::platform::xmldetail {

inline const char* const kSource = "msxml";

[[noreturn]] void Fail(std::string description);

// libxml2 keeps text as unsigned bytes; these only change the pointer type.
inline const xmlChar* X(const char* s) {
    return reinterpret_cast<const xmlChar*>(s);
}
inline const char* C(const xmlChar* s) {
    return reinterpret_cast<const char*>(s);
}

// Parser options of every load: no network, no DTD or entity loading, no shared name dictionary (so
// nodes can move between documents and be freed on their own).
int ParseOptions();

// One libxml2 document and the DOM state MSXML keeps with it. Each node's `_private` points at its
// node object while one exists, so a node has at most one object and we can tell which subtrees are
// still held.
struct DocCore : std::enable_shared_from_this<DocCore> {
    xmlDocPtr doc = nullptr;
    std::weak_ptr<XmlDocument> wrapper;
    bool loaded = false;      // filled by load / loadXML: `text` trims
    bool declaration = false; // the loaded text began with an XML declaration
    bool standalone = false;
    std::vector<std::pair<std::string, std::string>> selectionNamespaces;
    XmlParseError parseError;
    // Subtrees that are not in the document: created and not yet inserted, or removed while held.
    std::unordered_set<xmlNodePtr> detached;
    // The tree refuses every change (XmlDocument::LockTree); nodes outside it (made or cloned) stay free.
    bool readOnly = false;

    DocCore();
    ~DocCore();
    DocCore(const DocCore&) = delete;
    DocCore& operator=(const DocCore&) = delete;

    XmlNodePtr Wrap(xmlNodePtr node);
    XmlDocumentPtr Document();
    // Takes a new node that is in no tree yet.
    XmlNodePtr Adopt(xmlNodePtr node);
};

struct Tree {
    static xmlNodePtr Root(xmlNodePtr node);
    static bool Held(xmlNodePtr node); // any node object for this subtree
    // Raises 5 when the node is part of the tree of a read-only document (the document node included).
    static void RequireWritable(const DocCore& core, xmlNodePtr node);
    static void FreeSubtree(xmlNodePtr node);
    // Takes the node out of its tree (it stays in its document); frees what is left of a detached tree.
    static void Unlink(DocCore& core, xmlNodePtr node);
    // Unlink, then free the node unless someone holds part of it.
    static void Discard(DocCore& core, xmlNodePtr node);
    // Inserts `node` (of any document, in a tree or not) under `parent` before `ref` (nullptr: append).
    static void Insert(DocCore& core, xmlNodePtr parent, const XmlNodePtr& node, xmlNodePtr ref);
    static void ReplaceChildrenByText(DocCore& core, xmlNodePtr node, std::string_view text);
    static void RemoveAllChildren(DocCore& core, xmlNodePtr node);
    // Called by a node object's destructor.
    static void Release(XmlNode& object);
    static void Repoint(XmlNode& object, const std::shared_ptr<DocCore>& core);
    // Appends a node that is in no tree to `parent` (no text merging, no checks).
    static void LinkNew(xmlNodePtr parent, xmlNodePtr node);
    static xmlNodePtr NodeOf(const XmlNode& object) { return object.node_; }
    static DocCore& CoreOf(const XmlNode& object) { return *object.core_; }
};

// Calls `visit` for each element of the subtree of `top` (`top` too), a parent before its children. The walk keeps
// its own stack, so a deeply nested document cannot overflow the call stack.
template <class F> void ForEachElement(xmlNodePtr top, F visit) {
    if (top->type != XML_ELEMENT_NODE)
        return;
    if (top->children == nullptr) { // a leaf, as most inserted nodes are: no stack to allocate
        visit(top);
        return;
    }
    std::vector<xmlNodePtr> stack{top};
    while (!stack.empty()) {
        xmlNodePtr n = stack.back();
        stack.pop_back();
        if (n->type != XML_ELEMENT_NODE)
            continue;
        visit(n);
        for (xmlNodePtr c = n->children; c != nullptr; c = c->next)
            stack.push_back(c);
    }
}

// Text as XML 1.0 can hold it: C0 controls other than tab, LF, CR dropped, non-UTF-8 bytes as U+FFFD.
std::string CleanText(std::string_view text);
// Whether CleanText would give the text back unchanged.
bool IsCleanText(std::string_view text) noexcept;
// Whether the name is an ASCII name without a prefix ([A-Za-z_][A-Za-z0-9_.-]*): a valid qualified name, known
// without the library's check.
bool IsPlainName(std::string_view name) noexcept;
std::string QualifiedName(xmlNodePtr node);
// Appends QualifiedName(node) without building it.
void AppendQualifiedName(std::string& out, xmlNodePtr node);
// Whether QualifiedName(node) == name, without building the qualified name.
bool HasQualifiedName(xmlNodePtr node, std::string_view name) noexcept;
std::string Content(xmlNodePtr node); // text / CDATA / comment / attribute value, raw
void Serialize(std::string& out, xmlNodePtr node);
std::string SerializeDocument(const DocCore& core);
// Whitespace-only text nodes out, except under xml:space="preserve".
// (xsl:text keeps its whitespace too, so a stylesheet loaded into a document still writes its blanks).
void DropWhitespace(xmlNodePtr node, bool preserve);
// Parses text with our error capture; nullptr (and `error` filled) when it is not well-formed.
xmlDocPtr ParseText(std::string_view text, int options, const char* url, XmlParseError& error);

} // namespace wq::platform::xmldetail
