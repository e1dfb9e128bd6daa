/*
 * Keeps libxml2 trees and the DOM wrappers on them in step, and parses and writes those trees. A
 * node's _private points at its wrapper while one exists, and a wrapper holds the DocCore that
 * owns its tree. A tree outside the document is owned through the core's `detached` set until its
 * last wrapper goes; Unlink, Discard, Insert and Release manage this between them. Moving a node
 * also means mending its namespace references, which may point at declarations on an ancestor
 * about to be freed. ParseText gives back a bare document for its caller to own and reports the
 * first error through XmlParseError.
 */
#include "platform/xml/XmlCore.h"

#include "platform/automation/Error.h"
#include "platform/automation/Utf8.h"

#include <libexslt/exslt.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace wq::platform::xmldetail {

namespace {

// The DocCore constructor and ParseText both call this, so whichever comes first sets up the
// parser and the EXSLT functions, once even when several threads start together.
void InitLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        exsltRegisterAll();
    });
}

bool IsWhitespace(const xmlChar* s) {
    // A text node without content counts as whitespace, so DropWhitespace removes it too.
    if (s == nullptr)
        return true;
    for (; *s; ++s)
        if (*s != ' ' && *s != '\t' && *s != '\r' && *s != '\n')
            return false;
    return true;
}

// True when `ns` is declared on `node` or one of its ancestors up to and including `top`.
bool DeclaredWithin(xmlNodePtr node, xmlNodePtr top, xmlNsPtr ns) {
    // Declarations are compared by address, not by prefix and URI: an equal declaration further up
    // does not help, because it is the pointer that would dangle once the subtree leaves.
    for (xmlNodePtr n = node; n != nullptr; n = n->parent) {
        if (n->type == XML_ELEMENT_NODE)
            for (xmlNsPtr d = n->nsDef; d != nullptr; d = d->next)
                if (d == ns)
                    return true;
        if (n == top)
            break;
    }
    return false;
}

// The declaration `node` should refer to instead of `ns`, which is declared outside the subtree `top`
// (about to leave its tree) or belongs to another document's "xml" binding.
xmlNsPtr LocalNs(xmlNodePtr node, xmlNodePtr top, xmlNsPtr ns, xmlDocPtr targetDoc) {
    // The xml prefix is bound by the document and not by an element, so a node that changes
    // documents has to refer to the target document's own binding.
    if (ns->prefix != nullptr && xmlStrEqual(ns->prefix, X("xml")))
        return xmlSearchNs(targetDoc, node, X("xml"));
    if (top->type != XML_ELEMENT_NODE)
        return ns;
    // The same prefix with the same URI on the top element is reused. With another URI the result
    // is null, which tells FixNs to declare the prefix lower down. Two null prefixes compare
    // equal, so default namespaces are covered as well.
    for (xmlNsPtr d = top->nsDef; d != nullptr; d = d->next)
        if (xmlStrEqual(d->prefix, ns->prefix))
            return xmlStrEqual(d->href, ns->href) ? d : nullptr;
    // Declaring on the top element lets later nodes of the subtree find this declaration in the
    // loop above instead of adding one each.
    return xmlNewNs(top, ns->href, ns->prefix);
}

void FixNs(xmlNodePtr node, xmlNodePtr top, xmlNsPtr& ref, xmlDocPtr targetDoc) {
    if (ref == nullptr || DeclaredWithin(node, top, ref))
        return;
    xmlNsPtr local = LocalNs(node, top, ref, targetDoc);
    if (local == nullptr) { // the prefix means something else on the top element: declare it here
        xmlNodePtr holder = node->type == XML_ELEMENT_NODE ? node : node->parent;
        local = xmlNewNs(holder, ref->href, ref->prefix);
    }
    if (local != nullptr)
        ref = local;
}

// Makes every namespace reference in the subtree point at a declaration inside it, so the subtree
// can leave its tree (or its document) without referring to freed declarations.
void MakeSelfContained(xmlNodePtr top, xmlDocPtr targetDoc) {
    if (top->type == XML_ATTRIBUTE_NODE) {
        xmlAttrPtr a = reinterpret_cast<xmlAttrPtr>(top);
        if (a->ns != nullptr && a->ns->prefix != nullptr && xmlStrEqual(a->ns->prefix, X("xml")))
            a->ns = xmlSearchNs(targetDoc, top, X("xml"));
        return;
    }
    // If an element p:b with an attribute p:c leaves the parent that declares p, the first FixNs
    // declares p on p:b and the second finds that declaration, so both references end on the same
    // one.
    ForEachElement(top, [&](xmlNodePtr n) {
        FixNs(n, top, n->ns, targetDoc);
        for (xmlAttrPtr a = n->properties; a != nullptr; a = a->next)
            FixNs(n, top, a->ns, targetDoc);
    });
}

void Redirect(xmlNodePtr top, xmlNsPtr from, xmlNsPtr to) {
    // Only references to exactly this declaration are moved, found by address. An element that
    // declares the same prefix for itself is not affected.
    ForEachElement(top, [&](xmlNodePtr n) {
        if (n->ns == from)
            n->ns = to;
        for (xmlAttrPtr a = n->properties; a != nullptr; a = a->next)
            if (a->ns == from)
                a->ns = to;
    });
}

// After an insert: declarations on the inserted element that its new parent already makes are
// dropped, so the serialisation does not repeat them.
void DropRedundantNs(xmlNodePtr node) {
    if (node->type != XML_ELEMENT_NODE || node->parent == nullptr || node->parent->type != XML_ELEMENT_NODE)
        return;
    // `link` is the address of the pointer that leads to the current declaration, so the first
    // entry and later ones are taken out alike. It advances only when an entry stays.
    xmlNsPtr* link = &node->nsDef;
    while (*link != nullptr) {
        xmlNsPtr d = *link;
        // The search starts at the parent, so it cannot find `d` itself, and gives the nearest
        // outer declaration of the prefix. When that one names another URI, `d` overrides it and
        // has to stay.
        xmlNsPtr outer = xmlSearchNs(node->doc, node->parent, d->prefix);
        if (outer != nullptr && xmlStrEqual(outer->href, d->href)) {
            // The users of `d` are moved before it is freed, otherwise their ns pointers would be
            // left hanging.
            Redirect(node, d, outer);
            *link = d->next;
            d->next = nullptr;
            xmlFreeNs(d);
        } else {
            link = &d->next;
        }
    }
}

void ResolveName(xmlNodePtr holder, const xmlChar*& name, xmlNsPtr& ns) {
    // Turns "p:item" into "item" with the namespace p has at `holder`. A name that has a namespace
    // already, no prefix, a leading colon, the prefix xmlns or a prefix not declared there stays
    // whole, so a later insert elsewhere can still resolve it.
    if (ns != nullptr)
        return;
    const char* colon = std::strchr(C(name), ':');
    if (colon == nullptr || colon == C(name))
        return;
    std::string prefix(C(name), colon);
    if (prefix == "xmlns")
        return;
    xmlNsPtr found = xmlSearchNs(holder->doc, holder, X(prefix.c_str()));
    if (found == nullptr)
        return;
    xmlChar* local = xmlStrdup(X(colon + 1));
    // Freeing a single name relies on names being allocated one by one, as XML_PARSE_NODICT in
    // ParseOptions makes them.
    xmlFree(const_cast<xmlChar*>(name));
    name = local;
    ns = found;
}

// Elements made by createElement("p:name") (and attributes "p:name") take the namespace the
// prefix has where they are inserted, as the parser would have given them.
void ResolvePrefixes(xmlNodePtr top) {
    ForEachElement(top, [&](xmlNodePtr n) {
        ResolveName(n, n->name, n->ns);
        for (xmlAttrPtr a = n->properties; a != nullptr; a = a->next)
            ResolveName(n, a->name, a->ns);
    });
}

void LinkChild(xmlNodePtr parent, xmlNodePtr node, xmlNodePtr ref) {
    // libxml2's own insertion calls merge adjacent text nodes (freeing one); the DOM never does.
    node->parent = parent;
    // The node goes before `ref`, or to the end when `ref` is null. It must already be out of its
    // old tree, since its former links are overwritten without being mended.
    if (ref != nullptr) {
        node->next = ref;
        node->prev = ref->prev;
        if (ref->prev != nullptr)
            ref->prev->next = node;
        else
            parent->children = node;
        ref->prev = node;
    } else {
        node->next = nullptr;
        node->prev = parent->last;
        if (parent->last != nullptr)
            parent->last->next = node;
        else
            parent->children = node;
        parent->last = node;
    }
}

void SetCore(xmlNodePtr top, const std::shared_ptr<DocCore>& core) {
    // Each wrapper in the moved subtree gets the new core, so that it keeps alive the document now
    // owning its node. Attributes and their text are visited because they can have wrappers of
    // their own. The explicit stack keeps deep trees from using up the call stack.
    std::vector<xmlNodePtr> stack{top};
    while (!stack.empty()) {
        xmlNodePtr n = stack.back();
        stack.pop_back();
        if (n->_private != nullptr)
            Tree::Repoint(*static_cast<XmlNode*>(n->_private), core);
        if (n->type == XML_ELEMENT_NODE)
            for (xmlAttrPtr a = n->properties; a != nullptr; a = a->next)
                stack.push_back(reinterpret_cast<xmlNodePtr>(a));
        if (n->type == XML_ELEMENT_NODE || n->type == XML_ATTRIBUTE_NODE)
            for (xmlNodePtr c = n->children; c != nullptr; c = c->next)
                stack.push_back(c);
    }
}

// The escape of a character of text, or nothing for one written as it is.
constexpr std::string_view TextEscape(char c) {
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    // Escaping this also keeps "]]>", which XML forbids in text, from being written.
    case '>':
        return "&gt;";
    case '\r': // a parser reads a raw CR as LF
        return "&#13;";
    default:
        return {};
    }
}

constexpr std::string_view AttributeEscape(char c) {
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '"':
        return "&quot;";
    // A parser reads these as spaces in an attribute value.
    case '\r':
        return "&#13;";
    case '\n':
        return "&#10;";
    case '\t':
        return "&#9;";
    default:
        return {};
    }
}

// Runs of characters that need no escape are appended whole.
template <std::string_view (*Escape)(char)> void AppendEscaped(std::string& out, std::string_view s) {
    // `plain` is where the pending unescaped run starts. For a<b&c the run a is appended with its
    // escape at index 1, b with its escape at index 3, and the last run c after the loop.
    std::size_t plain = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const std::string_view escape = Escape(s[i]);
        if (escape.empty())
            continue;
        out.append(s.data() + plain, i - plain);
        out.append(escape);
        plain = i + 1;
    }
    out.append(s.data() + plain, s.size() - plain);
}

void EscapeText(std::string& out, const xmlChar* s) {
    if (s != nullptr)
        AppendEscaped<TextEscape>(out, C(s));
}

void EscapeAttribute(std::string& out, std::string_view s) {
    AppendEscaped<AttributeEscape>(out, s);
}

} // namespace

void Fail(std::string description) {
    // The checks in this file call this without a return behind it, so it must not come back to
    // them.
    throw Error(ErrorNumber::InvalidProcedureCall, kSource, std::move(description));
}

int ParseOptions() {
    // XML_PARSE_NONET keeps the parser from loading anything over the network. XML_PARSE_NODICT
    // gives each name storage of its own. Entity substitution is not asked for, so references stay
    // in the tree as nodes, which EntityText counts.
    return XML_PARSE_NONET | XML_PARSE_NODICT;
}

DocCore::DocCore() {
    InitLibraries();
    doc = xmlNewDoc(X("1.0"));
    if (doc == nullptr)
        throw std::bad_alloc();
}

DocCore::~DocCore() {
    // Detached trees go before the document, because freeing a node looks into the document it
    // belongs to. A tree is owned by `doc` or by `detached`, not by both, or it would be freed
    // twice here.
    for (xmlNodePtr n : detached)
        Tree::FreeSubtree(n);
    xmlFreeDoc(doc);
}

XmlNodePtr DocCore::Wrap(xmlNodePtr node) {
    // A namespace declaration is not laid out like a node, so it gets no wrapper and none of its
    // node fields may be read.
    if (node == nullptr || node->type == XML_NAMESPACE_DECL)
        return nullptr;
    if (node->type == XML_DOCUMENT_NODE)
        return Document();
    // A wrapper can be past its last reference and still be registered here. lock() then gives
    // null and a new wrapper takes over _private, which is why Release clears the field only when
    // it still points at the object being released.
    if (node->_private != nullptr)
        if (auto held = static_cast<XmlNode*>(node->_private)->weak_from_this().lock())
            return held;
    auto object = std::make_shared<XmlNode>(XmlNode::Key{}, shared_from_this(), node);
    node->_private = object.get();
    return object;
}

XmlDocumentPtr DocCore::Document() {
    // The core refers to its document object only weakly. That object is given the core, and
    // strong references in both directions would keep the two alive for good.
    auto held = wrapper.lock();
    if (!held) {
        held = std::make_shared<XmlDocument>(XmlNode::Key{}, shared_from_this());
        wrapper = held;
    }
    return held;
}

XmlNodePtr DocCore::Adopt(xmlNodePtr node) {
    // Null is taken as a failed allocation, so the result of a libxml2 constructor can be passed
    // straight in. The node must be the root of its tree, as `detached` holds roots.
    if (node == nullptr)
        throw std::bad_alloc();
    // Registered before it is wrapped, so the core still frees the node if making the wrapper
    // throws.
    detached.insert(node);
    return Wrap(node);
}

xmlNodePtr Tree::Root(xmlNodePtr node) {
    while (node->parent != nullptr)
        node = node->parent;
    return node;
}

void Tree::RequireWritable(const DocCore& core, xmlNodePtr node) {
    // The top of the tree decides: a node that was taken out of a read-only document, or not yet
    // put into it, has no document node above it and stays changeable.
    if (core.readOnly && Root(node)->type == XML_DOCUMENT_NODE)
        Fail("The node belongs to a read-only document and cannot be changed.");
}

bool Tree::Held(xmlNodePtr node) {
    // One wrapper anywhere below, even on the text of an attribute, is enough to keep a whole
    // tree. The children of an entity reference are not followed, as they are the shared
    // declaration of the entity and not part of this subtree.
    if (node->_private != nullptr)
        return true;
    if (node->type == XML_ELEMENT_NODE)
        for (xmlAttrPtr a = node->properties; a != nullptr; a = a->next)
            if (Held(reinterpret_cast<xmlNodePtr>(a)))
                return true;
    if (node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE)
        for (xmlNodePtr c = node->children; c != nullptr; c = c->next)
            if (Held(c))
                return true;
    return false;
}

void Tree::FreeSubtree(xmlNodePtr node) {
    // The node must be unlinked and without wrappers in its subtree, since nothing here clears a
    // wrapper's pointer to freed memory.
    if (node->type == XML_ATTRIBUTE_NODE)
        xmlFreeProp(reinterpret_cast<xmlAttrPtr>(node));
    else if (node->type == XML_DTD_NODE)
        xmlFreeDtd(reinterpret_cast<xmlDtdPtr>(node));
    else
        xmlFreeNode(node);
}

void Tree::Unlink(DocCore& core, xmlNodePtr node) {
    if (node->parent == nullptr)
        return;
    // Found before the node leaves, while the parent links still lead there.
    xmlNodePtr oldRoot = Root(node);
    // Copies prefixes and URIs from declarations on the ancestors, so it has to run before the old
    // tree may be freed below.
    MakeSelfContained(node, node->doc);
    xmlUnlinkNode(node);
    // When the only wrapper keeping a detached tree sat inside the part just removed, nothing
    // holds the rest and it is freed. The removed node has no owner on return: the caller has to
    // link it, free it or put it into `detached`.
    if (oldRoot->type != XML_DOCUMENT_NODE && !Held(oldRoot)) {
        core.detached.erase(oldRoot);
        FreeSubtree(oldRoot);
    }
}

void Tree::Discard(DocCore& core, xmlNodePtr node) {
    // Comes first because both FreeSubtree and the `detached` set need a node without a parent.
    Unlink(core, node);
    if (Held(node))
        core.detached.insert(node);
    else
        FreeSubtree(node);
}

void Tree::Insert(DocCore& core, xmlNodePtr parent, const XmlNodePtr& object, xmlNodePtr ref) {
    if (!object)
        Fail("The node to insert is not set.");
    const std::shared_ptr<DocCore> source = object->core_; // keeps the old document alive while moving
    xmlNodePtr node = object->node_;
    // The refusals from here on come before the first change, so an insert that fails leaves both
    // trees as they were.
    if (parent->type != XML_ELEMENT_NODE && parent->type != XML_DOCUMENT_NODE)
        Fail("This node cannot have children.");
    if (node->type == XML_ATTRIBUTE_NODE || node->type == XML_DOCUMENT_NODE || node->type == XML_DTD_NODE)
        Fail("This node cannot be inserted here.");
    if (ref != nullptr && ref->parent != parent)
        Fail("The reference node is not a child of this node.");
    RequireWritable(core, parent);
    RequireWritable(*source, node); // taking it out would change its tree
    // Inserting a node before itself changes nothing, and going on would unlink the very node that
    // marks the place.
    if (node == ref)
        return;
    // Meeting the node on the way up from the parent means that the insert would close the tree
    // into a ring, on which Root and the recursive walks would not end.
    for (xmlNodePtr p = parent; p != nullptr; p = p->parent)
        if (p == node)
            Fail("A node cannot be inserted under itself or one of its descendants.");
    if (parent->type == XML_DOCUMENT_NODE) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE || node->type == XML_ENTITY_REF_NODE)
            Fail("Text cannot be inserted at the top level of a document.");
        if (node->type == XML_ELEMENT_NODE) {
            // The present root element may pass this check, so it can be moved among the comments
            // and processing instructions beside it.
            xmlNodePtr root = xmlDocGetRootElement(core.doc);
            if (root != nullptr && root != node)
                Fail("Only one top level element is allowed in an XML document.");
        }
    }
    // A detached node leaves the set because its new tree owns it from now on; left in, it would
    // be freed a second time by the core's destructor.
    if (node->parent != nullptr)
        Unlink(*source, node);
    else
        source->detached.erase(node);
    if (source.get() != &core) {
        // Needed even after Unlink, which worked against the old document: this call switches
        // references of the xml prefix to the target's binding. Then the doc pointers and the
        // wrappers follow, so that no part of the subtree refers to the old document.
        MakeSelfContained(node, core.doc);
        xmlSetTreeDoc(node, core.doc);
        SetCore(node, core.shared_from_this());
    }
    LinkChild(parent, node, ref);
    if (parent->type == XML_ELEMENT_NODE) {
        // Both calls look prefixes up through the parents, so the node must be linked by now.
        ResolvePrefixes(node);
        DropRedundantNs(node);
    }
}

void Tree::RemoveAllChildren(DocCore& core, xmlNodePtr node) {
    xmlNodePtr c = node->children;
    while (c != nullptr) {
        // Read first, because Discard unlinks the child and may free it.
        xmlNodePtr next = c->next;
        Discard(core, c);
        c = next;
    }
}

void Tree::ReplaceChildrenByText(DocCore& core, xmlNodePtr node, std::string_view text) {
    // The text goes in as a single raw text node: markup characters in it stay characters and are
    // escaped when the tree is serialized. An empty text leaves no child at all rather than an
    // empty text node.
    RemoveAllChildren(core, node);
    if (text.empty())
        return;
    xmlNodePtr t = xmlNewDocTextLen(core.doc, X(text.data()), static_cast<int>(text.size()));
    if (t == nullptr)
        throw std::bad_alloc();
    LinkChild(node, t, nullptr);
}

void Tree::Release(XmlNode& object) {
    xmlNodePtr node = object.node_;
    if (node == nullptr || node->type == XML_DOCUMENT_NODE)
        return;
    if (node->_private == &object)
        node->_private = nullptr;
    // Nodes under a document stay until the core frees the document. A detached tree goes with its
    // last wrapper: with wrappers on an element and on its child, releasing the first leaves Held
    // true through the child, and releasing the second frees both nodes.
    xmlNodePtr root = Root(node);
    if (root->type != XML_DOCUMENT_NODE && !Held(root)) {
        object.core_->detached.erase(root);
        FreeSubtree(root);
    }
}

void Tree::Repoint(XmlNode& object, const std::shared_ptr<DocCore>& core) {
    object.core_ = core;
}

void Tree::LinkNew(xmlNodePtr parent, xmlNodePtr node) {
    // None of Insert's checks, namespace lookups or `detached` bookkeeping happens here, so the
    // node must have no parent and must not be in `detached`.
    LinkChild(parent, node, nullptr);
}

bool IsCleanText(std::string_view text) noexcept {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            // Below 0x20 XML 1.0 allows only tab, line feed and carriage return. The rules here
            // must match those in CleanText, which returns a text unchanged on this function's
            // word.
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                return false;
            ++i;
            continue;
        }
        std::size_t len = 0;
        const auto cp = utf8::DecodeAt(text, i, len);
        if (!cp || *cp == 0xFFFE || *cp == 0xFFFF)
            return false;
        i += len;
    }
    return true;
}

namespace {

// What each byte may be in a plain name: 1 a first character (a letter or '_'), 2 a later one (also a digit, '-' or
// '.'), 0 neither.
constexpr std::array<unsigned char, 256> kNameChars = [] {
    // Bytes from 0x80 up and the colon keep 0, so a name with a non-ASCII letter or a prefix is
    // not plain, even where XML would allow it.
    std::array<unsigned char, 256> chars{};
    for (int c = 0; c < 256; ++c) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')
            chars[c] = 1;
        else if ((c >= '0' && c <= '9') || c == '-' || c == '.')
            chars[c] = 2;
    }
    return chars;
}();

} // namespace

bool IsPlainName(std::string_view name) noexcept {
    // "a-1" passes with the classes 1, 2, 2, while "1a" fails on its first byte. An empty name is
    // refused before its first byte is read.
    if (name.empty() || kNameChars[static_cast<unsigned char>(name[0])] != 1)
        return false;
    for (std::size_t i = 1; i < name.size(); ++i)
        if (kNameChars[static_cast<unsigned char>(name[i])] == 0)
            return false;
    return true;
}

std::string CleanText(std::string_view text) {
    if (IsCleanText(text)) // most text: one copy rather than a byte-by-byte walk
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r')
                out += static_cast<char>(c);
            ++i;
            continue;
        }
        std::size_t len = 0;
        const auto cp = utf8::DecodeAt(text, i, len);
        if (!cp) {
            // The byte becomes U+FFFD and decoding resumes at the next one, so the bytes a, 0xFF,
            // b give a, U+FFFD, b. The replacement takes three bytes, so the result can outgrow
            // the space reserved.
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        // These two decode properly but are not XML characters, so they are dropped as control
        // characters are, not replaced.
        if (*cp != 0xFFFE && *cp != 0xFFFF)
            out.append(text.data() + i, len);
        i += len;
    }
    return out;
}

void AppendQualifiedName(std::string& out, xmlNodePtr node) {
    // The type is tested before `ns` is read, because other kinds, such as a DTD, keep a different
    // field at that place.
    if ((node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) && node->ns != nullptr &&
        node->ns->prefix != nullptr) {
        out += C(node->ns->prefix);
        out += ':';
    }
    if (node->name != nullptr)
        out += C(node->name);
}

std::string QualifiedName(xmlNodePtr node) {
    std::string name;
    if ((node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) && node->ns != nullptr &&
        node->ns->prefix != nullptr) {
        name = C(node->ns->prefix);
        name += ':';
    }
    if (node->name != nullptr)
        name += C(node->name);
    return name;
}

bool HasQualifiedName(xmlNodePtr node, std::string_view name) noexcept {
    std::string_view local = node->name != nullptr ? C(node->name) : "";
    if ((node->type == XML_ELEMENT_NODE || node->type == XML_ATTRIBUTE_NODE) && node->ns != nullptr &&
        node->ns->prefix != nullptr) {
        const std::string_view prefix = C(node->ns->prefix);
        // For the prefix xsl and the local name text the size must be 3 + 1 + 4 = 8. Testing it
        // first keeps the index of the colon in range and the two parts from overlapping, and no
        // string is built.
        return name.size() == prefix.size() + 1 + local.size() && name.starts_with(prefix) &&
               name[prefix.size()] == ':' && name.ends_with(local);
    }
    return name == local;
}

std::string Content(xmlNodePtr node) {
    if (node->type == XML_ATTRIBUTE_NODE) {
        // A value of one text node (as setAttribute leaves it), or none, is read in place.
        const xmlNodePtr value = node->children;
        if (value == nullptr)
            return {};
        if (value->type == XML_TEXT_NODE && value->next == nullptr)
            return value->content != nullptr ? C(value->content) : "";
    }
    if (node->type == XML_ATTRIBUTE_NODE || node->type == XML_ENTITY_REF_NODE) {
        // libxml2 expands entity references here and returns a buffer of its own, which has to be
        // freed.
        xmlChar* value = xmlNodeGetContent(node);
        std::string result = value != nullptr ? C(value) : "";
        xmlFree(value);
        return result;
    }
    // An element keeps no text in this field, so it gives an empty string; the text of its
    // descendants is not gathered.
    return node->content != nullptr ? C(node->content) : "";
}

void Serialize(std::string& out, xmlNodePtr node) {
    switch (node->type) {
    case XML_ELEMENT_NODE: {
        out += '<';
        AppendQualifiedName(out, node);
        for (xmlNsPtr d = node->nsDef; d != nullptr; d = d->next) {
            out += " xmlns";
            if (d->prefix != nullptr) {
                out += ':';
                out += C(d->prefix);
            }
            out += "=\"";
            EscapeAttribute(out, d->href != nullptr ? C(d->href) : "");
            out += '"';
        }
        for (xmlAttrPtr a = node->properties; a != nullptr; a = a->next) {
            out += ' ';
            AppendQualifiedName(out, reinterpret_cast<xmlNodePtr>(a));
            out += "=\"";
            // A value of one text node (as setAttribute leaves it) is read in place.
            const xmlNodePtr value = a->children;
            // A value of several nodes goes through Content, which expands entity references, so
            // they are written as text. References in element content are written back by name
            // instead. An attribute without children gets an empty value.
            if (value != nullptr && value->type == XML_TEXT_NODE && value->next == nullptr)
                EscapeAttribute(out, value->content != nullptr ? C(value->content) : "");
            else if (value != nullptr)
                EscapeAttribute(out, Content(reinterpret_cast<xmlNodePtr>(a)));
            out += '"';
        }
        if (node->children == nullptr) {
            out += "/>";
            return;
        }
        out += '>';
        for (xmlNodePtr c = node->children; c != nullptr; c = c->next)
            Serialize(out, c);
        out += "</";
        AppendQualifiedName(out, node);
        out += '>';
        return;
    }
    case XML_TEXT_NODE:
        // libxml2 marks text to be written without escaping by pointing its name at this constant,
        // so the comparison is by address.
        if (node->name == xmlStringTextNoenc)
            out += node->content != nullptr ? C(node->content) : "";
        else
            EscapeText(out, node->content);
        return;
    case XML_CDATA_SECTION_NODE: {
        // "]]>" cannot stand inside one section: it is split over two.
        std::string content = Content(node);
        out += "<![CDATA[";
        std::size_t start = 0;
        // For a]]>b the match is at 1: a]] is written, the section is closed and reopened, and the
        // rest, >b, starts at index 3. Neither section then holds the whole sequence.
        for (std::size_t at; (at = content.find("]]>", start)) != std::string::npos; start = at + 2) {
            out.append(content, start, at + 2 - start);
            out += "]]><![CDATA[";
        }
        out.append(content, start, std::string::npos);
        out += "]]>";
        return;
    }
    case XML_COMMENT_NODE:
        out += "<!--";
        out += Content(node);
        out += "-->";
        return;
    case XML_PI_NODE:
        out += "<?";
        out += C(node->name);
        if (node->content != nullptr && *node->content) {
            out += ' ';
            out += C(node->content);
        }
        out += "?>";
        return;
    case XML_ENTITY_REF_NODE:
        out += '&';
        out += C(node->name);
        out += ';';
        return;
    case XML_ATTRIBUTE_NODE:
        out += QualifiedName(node);
        out += "=\"";
        EscapeAttribute(out, Content(node));
        out += '"';
        return;
    case XML_DTD_NODE: {
        xmlBufferPtr buffer = xmlBufferCreate();
        xmlNodeDump(buffer, node->doc, node, 0, 0);
        out.append(C(xmlBufferContent(buffer)), static_cast<std::size_t>(xmlBufferLength(buffer)));
        xmlBufferFree(buffer);
        return;
    }
    case XML_DOCUMENT_NODE:
        for (xmlNodePtr c = node->children; c != nullptr; c = c->next)
            Serialize(out, c);
        return;
    default:
        return;
    }
}

std::string SerializeDocument(const DocCore& core) {
    std::string out;
    if (core.declaration) {
        out += "<?xml version=\"";
        // No encoding is named, and a reader then takes the bytes for UTF-8, which is how libxml2
        // holds its strings.
        out += core.doc->version != nullptr ? C(core.doc->version) : "1.0";
        out += core.standalone ? "\" standalone=\"yes\"?>\r\n" : "\"?>\r\n";
    }
    for (xmlNodePtr c = core.doc->children; c != nullptr; c = c->next) {
        Serialize(out, c);
        // Line ends are added only at the top level, where whitespace carries no meaning; within
        // the root element they would become part of its content.
        out += "\r\n";
    }
    return out;
}

void DropWhitespace(xmlNodePtr node, bool preserve) {
    xmlNodePtr c = node->children;
    while (c != nullptr) {
        xmlNodePtr next = c->next;
        if (c->type == XML_ELEMENT_NODE) {
            // `inner` holds for the content of `c`. Whitespace in xsl:text is output of the
            // stylesheet and is kept, but an xml:space on the element itself overrides both this
            // and what was inherited.
            bool inner = preserve || (c->ns != nullptr && xmlStrEqual(c->name, X("text")) &&
                                      xmlStrEqual(c->ns->href, X("http://www.w3.org/1999/XSL/Transform")));
            if (xmlChar* space = xmlGetNsProp(c, X("space"), XML_XML_NAMESPACE)) {
                if (xmlStrEqual(space, X("preserve")))
                    inner = true;
                else if (xmlStrEqual(space, X("default")))
                    inner = false;
                xmlFree(space);
            }
            DropWhitespace(c, inner);
        } else if (c->type == XML_TEXT_NODE && !preserve && IsWhitespace(c->content)) {
            // Freed without asking Held, so this must run before any of these text nodes has a
            // wrapper. A CDATA section of blanks is another node type and stays.
            xmlUnlinkNode(c);
            xmlFreeNode(c);
        }
        c = next;
    }
}

namespace {

struct ParseState {
    XmlParseError* error = nullptr;
    bool failed = false;
};

void CaptureParseError(void* data, xmlErrorPtr e) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(data);
    auto* state = static_cast<ParseState*>(ctxt->_private);
    // Only the first error is kept, as later ones are often its consequences. Warnings do not
    // count as a failure.
    if (state == nullptr || e == nullptr || e->level < XML_ERR_ERROR || state->failed)
        return;
    state->failed = true;
    // Must not become 0, which ParseText reads as nothing having been reported.
    state->error->errorCode = e->code != 0 ? e->code : 1;
    std::string reason = e->message != nullptr ? e->message : "The document is not well-formed.";
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' '))
        reason.pop_back();
    state->error->reason = reason;
    state->error->line = e->line;
    state->error->linepos = e->int2;
}

// Entities are kept as references, not substituted, so libxml2's own limits on their expansion never see a
// document that references one large entity many times: a document of 1 MB can stand for 1 GB of text, built the
// moment `text` or XPath reads it. Such a document is refused when parsed.
constexpr std::uint64_t kMaxEntityText = 10 * 1024 * 1024;

class EntityText {
public:
    explicit EntityText(xmlDocPtr doc) : doc_(doc) {}

    // The text the entity references in and below `node` stand for, capped just past the limit.
    std::uint64_t Below(xmlNodePtr node) {
        std::uint64_t total = 0;
        std::vector<xmlNodePtr> stack{node};
        // References add up although each entity is measured once: with an entity of 1000 bytes
        // the walk ends after 10486 references, when the total of 10486000 passes the limit of
        // 10485760.
        while (!stack.empty() && total <= kMaxEntityText) {
            xmlNodePtr n = stack.back();
            stack.pop_back();
            if (n->type == XML_ENTITY_REF_NODE) {
                total += Of(n->name);
                continue;
            }
            if (n->type == XML_ELEMENT_NODE)
                for (xmlAttrPtr a = n->properties; a != nullptr; a = a->next)
                    stack.push_back(reinterpret_cast<xmlNodePtr>(a));
            if (n->type == XML_ELEMENT_NODE || n->type == XML_ATTRIBUTE_NODE || n->type == XML_DOCUMENT_NODE)
                for (xmlNodePtr c = n->children; c != nullptr; c = c->next)
                    stack.push_back(c);
        }
        return total;
    }

private:
    // The length of one entity's replacement text, its own references expanded; each entity is counted once.
    std::uint64_t Of(const xmlChar* name) {
        xmlEntityPtr entity = xmlGetDocEntity(doc_, name);
        if (entity == nullptr)
            return 0;
        if (const auto known = sizes_.find(entity); known != sizes_.end())
            return known->second;
        // If the text of a refers to b and that of b back to a, the inner lookup of a finds this
        // provisional size, so the recursion ends and both come out over the limit.
        sizes_[entity] = kMaxEntityText + 1; // a reference loop counts as too much
        const std::uint64_t size = TextOf(entity->children);
        sizes_[entity] = size;
        return size;
    }

    // Plain text and expanded references of `first` and its following siblings, at any depth.
    std::uint64_t TextOf(xmlNodePtr first) {
        std::uint64_t size = 0;
        for (xmlNodePtr c = first; c != nullptr && size <= kMaxEntityText; c = c->next) {
            if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE)
                size += c->content != nullptr ? static_cast<std::uint64_t>(xmlStrlen(c->content)) : 0;
            else if (c->type == XML_ENTITY_REF_NODE)
                size += Of(c->name);
            else if (c->type == XML_ELEMENT_NODE)
                size += TextOf(c->children);
        }
        return size;
    }

    xmlDocPtr doc_;
    std::map<xmlEntityPtr, std::uint64_t> sizes_;
};

// Without entity substitution libxml2 keeps each "&" of an attribute value as "&#38;", to be decoded with the
// value; the name of a namespace is never decoded, so it is done here: xmlns:x="a&amp;b" names "a&b".
void DecodeNamespaceNames(xmlDocPtr doc) {
    static constexpr std::string_view kAmpersand = "&#38;";
    ForEachElement(xmlDocGetRootElement(doc), [](xmlNodePtr n) {
        for (xmlNsPtr d = n->nsDef; d != nullptr; d = d->next) {
            const std::string href = d->href != nullptr ? C(d->href) : "";
            if (href.find(kAmpersand) == std::string::npos) {
                continue;
            }
            std::string decoded;
            // In a&#38;b the a is copied, the five characters from index 1 become one ampersand
            // and the scan goes on at 6. The result is not scanned again, so &#38;#38; becomes
            // &#38; and no more.
            for (std::size_t at = 0; at < href.size();) {
                if (href.compare(at, kAmpersand.size(), kAmpersand) == 0) {
                    decoded += '&';
                    at += kAmpersand.size();
                } else {
                    decoded += href[at++];
                }
            }
            // The declaration owns its name, so the old string is freed and replaced by one that
            // libxml2 can free in turn.
            xmlFree(const_cast<xmlChar*>(d->href));
            d->href = xmlStrdup(X(decoded.c_str()));
        }
    });
}

} // namespace

xmlDocPtr ParseText(std::string_view text, int options, const char* url, XmlParseError& error) {
    InitLibraries();
    error = XmlParseError{};
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (ctxt == nullptr)
        throw std::bad_alloc();
    ParseState state{&error};
    // `state` lives on this stack frame and is reached through the context, which is freed before
    // the function returns.
    ctxt->_private = &state;
    // Only the structured handler is left in place, so messages end up in `error` and not on the
    // console.
    ctxt->sax->serror = CaptureParseError;
    ctxt->sax->error = nullptr;
    ctxt->sax->warning = nullptr;
    ctxt->vctxt.error = nullptr;
    ctxt->vctxt.warning = nullptr;
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, text.data(), static_cast<int>(text.size()), url, nullptr, options);
    // The context must be asked before it is freed, while the document outlives it. `failed` also
    // refuses errors that leave wellFormed set, such as the use of an undeclared prefix.
    bool ok = doc != nullptr && ctxt->wellFormed && !state.failed && xmlDocGetRootElement(doc) != nullptr;
    xmlFreeParserCtxt(ctxt);
    // Entities are declared in a DTD, so a document without one skips the walk.
    if (ok && doc->intSubset != nullptr && EntityText(doc).Below(reinterpret_cast<xmlNodePtr>(doc)) > kMaxEntityText) {
        ok = false;
        error.errorCode = XML_ERR_ENTITY_LOOP;
        error.reason =
            "The entities of the document stand for more than " + std::to_string(kMaxEntityText) + " bytes of text.";
    }
    if (!ok) {
        xmlFreeDoc(doc);
        // The parser can finish without reporting an error and still leave no usable document; the
        // caller then gets this reason with the null result.
        if (error.errorCode == 0) {
            error.errorCode = XML_ERR_DOCUMENT_EMPTY;
            error.reason = "The document has no top level element.";
        }
        return nullptr;
    }
    // Reached only for an accepted document, which the caller now owns and has to free.
    DecodeNamespaceNames(doc);
    return doc;
}

} // namespace wq::platform::xmldetail
