/*
 * Gives a libxml2 tree the DOM interface of MSXML: walking, editing, text, attributes, typed
 * values, XPath and XSLT. A node is a shared DocCore plus a raw libxml2 pointer; reads go straight
 * to the tree, while edits pass through Tree, which checks the write lock and keeps wrappers and
 * links in order. XmlNodeRef offers some of the same reads without a wrapper, so the logic both
 * need sits in free helpers such as TextOf and AttributeOf. A transformation compiles the
 * stylesheet from its text, runs it on the source document, then either serialises the result or
 * copies it into an output document. Error messages on the way are gathered in a per-thread sink,
 * and XPath runs on a context kept for each thread.
 */
#include "platform/xml/XmlNode.h"
#include "platform/xml/CompiledStylesheet.h"

#include "platform/automation/Ascii.h"
#include "platform/crypto/Base64.h"
#include "platform/xml/XmlCore.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNodeList.h"

#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace wq::platform {

using xmldetail::C;
using xmldetail::Fail;
using xmldetail::Tree;
using xmldetail::X;

namespace {

constexpr const char* kDataTypesNs = "urn:schemas-microsoft-com:datatypes";

// The kinds whose `children` are DOM children. libxml2 also uses that pointer elsewhere, for
// instance from an entity reference to the entity's declaration, and following it there would
// leave the node's own content.
bool IsContainer(xmlNodePtr n) {
    return n->type == XML_ELEMENT_NODE || n->type == XML_DOCUMENT_NODE || n->type == XML_ATTRIBUTE_NODE;
}

// Appends the text below `node` in document order, descending into elements; comments and
// processing instructions add nothing. `<a>x<b>y</b><!--c-->z</a>` gives "xyz". Nothing is trimmed
// here, that is TextOf's part.
void CollectText(xmlNodePtr node, std::string& out) {
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next) {
        switch (c->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
            if (c->content != nullptr)
                out += C(c->content);
            break;
        // The reference is asked for its text as a whole; its children belong to the entity and
        // are not walked.
        case XML_ENTITY_REF_NODE:
            out += xmldetail::Content(c);
            break;
        case XML_ELEMENT_NODE:
            CollectText(c, out);
            break;
        default:
            break;
        }
    }
}

// Compares the name as written, prefix included. Namespace declarations are not in this list
// (libxml2 keeps them in nsDef), which is why AttributeOf and setAttribute test for them before
// coming here.
xmlAttrPtr FindAttribute(xmlNodePtr element, std::string_view name) {
    for (xmlAttrPtr a = element->properties; a != nullptr; a = a->next)
        if (xmldetail::HasQualifiedName(reinterpret_cast<xmlNodePtr>(a), name))
            return a;
    return nullptr;
}

// "xmlns" / "xmlns:p": the prefix (nullptr for the default namespace), or false when not a declaration.
bool IsNamespaceDeclaration(std::string_view name, std::string& prefix) {
    // The default namespace is reported as an empty prefix, the form FindDeclaration expects.
    if (name == "xmlns") {
        prefix.clear();
        return true;
    }
    // substr stops at the end of a short name, so "id" simply compares unequal.
    if (name.substr(0, 6) == "xmlns:") {
        prefix = std::string(name.substr(6));
        return true;
    }
    return false;
}

// Looks at the declarations made on this element itself; one inherited from an ancestor is not
// found.
xmlNsPtr FindDeclaration(xmlNodePtr element, const std::string& prefix) {
    for (xmlNsPtr d = element->nsDef; d != nullptr; d = d->next)
        if (prefix.empty() ? d->prefix == nullptr : (d->prefix != nullptr && prefix == C(d->prefix)))
            return d;
    return nullptr;
}

// Matched by namespace URI and local name, so the attribute is found whatever prefix the document
// bound to that namespace.
xmlAttrPtr FindDataTypeAttribute(xmlNodePtr element) {
    for (xmlAttrPtr a = element->properties; a != nullptr; a = a->next)
        if (a->ns != nullptr && xmlStrEqual(a->ns->href, X(kDataTypesNs)) && xmlStrEqual(a->name, X("dt")))
            return a;
    return nullptr;
}

// Messages of libxslt's generic error channel go to the calling thread's sink.
thread_local std::string* errorSink = nullptr;

// The libraries may report one error in several calls, so the pieces are appended. A piece longer
// than 1023 characters is cut by vsnprintf, and without a sink on this thread the message is
// dropped.
void CollectError(void*, const char* format, ...) {
    if (errorSink == nullptr)
        return;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    *errorSink += buffer;
}

// Keeps the first message of an evaluation, since later ones tend to follow from it. The libxml2
// text ends in a line break, hence the trim.
void CollectXPathError(void* data, xmlErrorPtr e) {
    auto* message = static_cast<std::string*>(data);
    if (message->empty() && e != nullptr && e->message != nullptr)
        *message = ascii::Trim(e->message);
}

// For its lifetime, sends this thread's library messages to `sink`. The former sink and handler
// come back on destruction, also when an exception leaves the block, so scopes can be nested. The
// string must outlive the scope.
class SinkScope {
public:
    // libxml2's generic channel (XPath compile errors inside a stylesheet) is per thread.
    explicit SinkScope(std::string& sink)
        : previous_(errorSink), previousGeneric_(xmlGenericError), previousContext_(xmlGenericErrorContext) {
        errorSink = &sink;
        xmlSetGenericErrorFunc(nullptr, CollectError);
    }
    ~SinkScope() {
        errorSink = previous_;
        xmlSetGenericErrorFunc(previousContext_, previousGeneric_);
    }
    // A copy would restore the saved handlers a second time, at the wrong moment.
    SinkScope(const SinkScope&) = delete;
    SinkScope& operator=(const SinkScope&) = delete;

private:
    std::string* previous_;
    xmlGenericErrorFunc previousGeneric_;
    void* previousContext_;
};

// Every file or network access a stylesheet could make is refused: xsl:include and xsl:import are
// loaded while compiling, under the library's default preferences rather than a transformation's.
void ForbidAccess(xsltSecurityPrefsPtr prefs) {
    for (xsltSecurityOption option : {XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY, XSLT_SECPREF_READ_FILE,
                                      XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK})
        xsltSetSecurityPrefs(prefs, option, xsltSecurityForbid);
}

// Must run before a stylesheet is compiled. If the lambda throws, call_once does not count it as
// done and the next caller tries again.
void InitXslt() {
    static std::once_flag once;
    std::call_once(once, [] {
        // This handler is set for the whole process, but it writes through the thread-local
        // errorSink, so one registration keeps the messages of different threads apart.
        xsltSetGenericErrorFunc(nullptr, CollectError);
        xsltSecurityPrefsPtr defaults = xsltNewSecurityPrefs();
        if (defaults == nullptr)
            throw std::bad_alloc();
        ForbidAccess(defaults);
        xsltSetDefaultSecurityPrefs(defaults); // kept for the life of the process
    });
}

// With these handles a Fail halfway through still frees what libxslt and libxml2 allocated.
struct StylesheetDeleter {
    void operator()(xsltStylesheetPtr s) const { xsltFreeStylesheet(s); }
};
struct DocDeleter {
    void operator()(xmlDocPtr d) const { xmlFreeDoc(d); }
};
using StylesheetHandle = std::unique_ptr<xsltStylesheet, StylesheetDeleter>;
using DocHandle = std::unique_ptr<xmlDoc, DocDeleter>;

// libxslt numbers the source elements (in their `content` field) for sorting; that order is stale
// as soon as the tree changes, so it is cleared after every run.
void ClearDocumentOrder(xmlNodePtr node) {
    // Elements alone are cleared: in a text node the same field holds the text itself. For a
    // document source this walks the caller's own tree, not a copy, so a transformation writes to
    // its source for a while although transformNode is const.
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE) {
            c->content = nullptr;
            ClearDocumentOrder(c);
        }
}

// The stylesheet is compiled from a copy of its text: libxslt takes ownership of the document it compiles, and
// re-parsing also gives elements made by createElement("xsl:...") their namespace.
StylesheetHandle CompileStylesheetText(const std::string& text) {
    InitXslt();
    XmlParseError error;
    DocHandle copy(xmldetail::ParseText(text, XML_PARSE_NONET, nullptr, error));
    if (!copy)
        Fail("The stylesheet is not well-formed: " + error.reason);
    std::string messages;
    xsltStylesheetPtr style = nullptr;
    {
        // The block ends the redirection before `messages` is read and before a failure is raised.
        SinkScope scope(messages);
        style = xsltParseStylesheetDoc(copy.get());
    }
    // A null result means the library did not take the document over, so `copy` still owns it and
    // frees it on the way out.
    if (style == nullptr)
        Fail("The stylesheet cannot be compiled: " + std::string(ascii::Trim(messages)));
    // From here on, freeing the stylesheet frees the document too; without the release it would be
    // freed twice.
    copy.release(); // owned by the stylesheet now
    StylesheetHandle handle(style);
    // libxslt can return a stylesheet and still have counted errors in it. The handle already owns
    // it, so failing here frees stylesheet and document together.
    if (style->errors != 0)
        Fail("The stylesheet cannot be compiled: " + std::string(ascii::Trim(messages)));
    return handle;
}

// Going through the text leaves the tree of the stylesheet node untouched and in its owner's
// hands.
StylesheetHandle CompileStylesheet(const XmlNodePtr& stylesheet) {
    if (!stylesheet)
        Fail("The stylesheet is not set.");
    return CompileStylesheetText(stylesheet->xml());
}

// The document a transformation reads: for a document node its own document, for an element a copy of it in a
// document of its own, kept in `own`.
xmlDocPtr TransformSource(xmlNodePtr node, xmlDocPtr doc, DocHandle& own) {
    // The returned pointer is borrowed, from the node's document or from `own`, so the caller must
    // keep `own` until the run is over.
    if (node->type == XML_DOCUMENT_NODE)
        return doc;
    if (node->type != XML_ELEMENT_NODE)
        Fail("Only a document or an element can be transformed.");
    // In a document of its own the element is the root, so "/" in the stylesheet means this
    // element's document and not the larger one it was taken from.
    own.reset(xmlNewDoc(X("1.0")));
    Tree::LinkNew(reinterpret_cast<xmlNodePtr>(own.get()), xmlDocCopyNode(node, own.get(), 1));
    return own.get();
}

// Runs a compiled stylesheet and returns the result tree, raising with the collected messages on
// failure. The stylesheet is not changed here, which lets a CompiledStylesheet be shared; what
// belongs to one run lives in the context.
DocHandle RunStylesheet(xsltStylesheetPtr style, xmlDocPtr source) {
    std::string messages;
    xsltSecurityPrefsPtr prefs = xsltNewSecurityPrefs();
    if (prefs == nullptr)
        throw std::bad_alloc();
    ForbidAccess(prefs);
    xsltTransformContextPtr context = xsltNewTransformContext(style, source);
    if (context == nullptr) {
        xsltFreeSecurityPrefs(prefs);
        throw std::bad_alloc();
    }
    // The preferences are set on this context as well as process-wide, and the context refers to
    // them without owning them.
    xsltSetCtxtSecurityPrefs(prefs, context);
    xsltSetTransformErrorFunc(context, nullptr, CollectError);
    DocHandle result;
    bool failed = false;
    {
        SinkScope scope(messages);
        result.reset(xsltApplyStylesheetUser(style, source, nullptr, nullptr, nullptr, context));
        // A result tree alone does not prove success: a run ended by xsl:message with
        // terminate="yes" can leave a partial one, so the context's state is checked as well. It
        // has to be read before the context is freed.
        failed = !result || context->state == XSLT_STATE_ERROR || context->state == XSLT_STATE_STOPPED;
    }
    // Context and preferences are raw pointers, so they are freed before Fail can throw, the
    // context first because it refers to the preferences.
    xsltFreeTransformContext(context);
    xsltFreeSecurityPrefs(prefs);
    // Done after a failed run too, as the numbering may already have begun.
    ClearDocumentOrder(reinterpret_cast<xmlNodePtr>(source));
    if (failed)
        Fail("The transformation failed: " +
             (messages.empty() ? std::string("unknown error") : std::string(ascii::Trim(messages))));
    return result;
}

// Translates libxml2's node kinds to the DOM's numbers. Both XmlNode and XmlNodeRef report types
// through it.
long NodeTypeOf(xmlNodePtr node) {
    switch (node->type) {
    case XML_ELEMENT_NODE:
        return NODE_ELEMENT;
    case XML_ATTRIBUTE_NODE:
        return NODE_ATTRIBUTE;
    case XML_TEXT_NODE:
        return NODE_TEXT;
    case XML_CDATA_SECTION_NODE:
        return NODE_CDATA_SECTION;
    case XML_ENTITY_REF_NODE:
        return NODE_ENTITY_REFERENCE;
    case XML_PI_NODE:
        return NODE_PROCESSING_INSTRUCTION;
    case XML_COMMENT_NODE:
        return NODE_COMMENT;
    case XML_DOCUMENT_NODE:
        return NODE_DOCUMENT;
    case XML_DTD_NODE:
        return NODE_DOCUMENT_TYPE;
    // Kinds without a DOM number here, such as the declarations inside a document type, give 0,
    // the same value an empty XmlNodeRef reports.
    default:
        return 0;
    }
}

// nullopt means the attribute is missing, or the node is no element; an attribute that is present
// but empty gives "". The names "xmlns" and "xmlns:p" read the declarations on this element.
std::optional<std::string> AttributeOf(xmlNodePtr node, std::string_view name) {
    if (node->type != XML_ELEMENT_NODE)
        return std::nullopt;
    std::string prefix;
    if (IsNamespaceDeclaration(name, prefix)) {
        if (xmlNsPtr d = FindDeclaration(node, prefix))
            return std::string(d->href != nullptr ? C(d->href) : "");
        return std::nullopt;
    }
    if (xmlAttrPtr a = FindAttribute(node, name))
        return xmldetail::Content(reinterpret_cast<xmlNodePtr>(a));
    return std::nullopt;
}

} // namespace

// The shared core keeps the document's tree alive for as long as a wrapper exists; `node_` itself
// is a plain pointer into it.
XmlNode::XmlNode(Key, std::shared_ptr<xmldetail::DocCore> core, _xmlNode* node) : core_(std::move(core)), node_(node) {}

// The body runs before the members are destroyed, so the core is still there when Tree gives up
// the node.
XmlNode::~XmlNode() {
    Tree::Release(*this);
}

// The fixed names are the DOM's; elements, attributes and the remaining kinds answer with their
// name, prefix included.
std::string XmlNode::nodeName() const {
    switch (node_->type) {
    case XML_TEXT_NODE:
        return "#text";
    case XML_CDATA_SECTION_NODE:
        return "#cdata-section";
    case XML_COMMENT_NODE:
        return "#comment";
    case XML_DOCUMENT_NODE:
        return "#document";
    default:
        return xmldetail::QualifiedName(node_);
    }
}

long XmlNode::nodeType() const {
    return NodeTypeOf(node_);
}

// libxml2 links an attribute to its element as parent, but in the DOM an attribute has none.
XmlNodePtr XmlNode::parentNode() const {
    if (node_->type == XML_ATTRIBUTE_NODE)
        return nullptr;
    return core_->Wrap(node_->parent);
}

// The list is a snapshot: nodes added or removed afterwards do not change it, so a caller may edit
// the tree while going through it.
XmlNodeList XmlNode::childNodes() const {
    std::vector<XmlNodePtr> nodes;
    if (IsContainer(node_))
        for (xmlNodePtr c = node_->children; c != nullptr; c = c->next)
            if (auto wrapped = core_->Wrap(c))
                nodes.push_back(std::move(wrapped));
    return XmlNodeList(std::move(nodes));
}

XmlNodePtr XmlNode::firstChild() const {
    return IsContainer(node_) ? core_->Wrap(node_->children) : nullptr;
}
XmlNodePtr XmlNode::lastChild() const {
    return IsContainer(node_) ? core_->Wrap(node_->last) : nullptr;
}

// libxml2 chains the attributes of an element through `next` and `prev`. Without the test, a
// sibling step from one attribute would lead to another, which the DOM does not allow.
XmlNodePtr XmlNode::nextSibling() const {
    return node_->type == XML_ATTRIBUTE_NODE ? nullptr : core_->Wrap(node_->next);
}

XmlNodePtr XmlNode::previousSibling() const {
    return node_->type == XML_ATTRIBUTE_NODE ? nullptr : core_->Wrap(node_->prev);
}

bool XmlNode::hasChildNodes() const {
    return IsContainer(node_) && node_->children != nullptr;
}

// As in the DOM, a document has no owner, not even itself.
XmlDocumentPtr XmlNode::ownerDocument() const {
    return node_->type == XML_DOCUMENT_NODE ? nullptr : core_->Document();
}

XmlNodePtr XmlNode::appendChild(const XmlNodePtr& newChild) {
    return insertBefore(newChild, nullptr);
}

// Without a `refChild` the node goes to the end, which is how appendChild works. The caller gets
// back the same wrapper it passed in.
XmlNodePtr XmlNode::insertBefore(const XmlNodePtr& newChild, const XmlNodePtr& refChild) {
    Tree::Insert(*core_, node_, newChild, refChild ? refChild->node_ : nullptr);
    return newChild;
}

XmlNodePtr XmlNode::appendElement(std::string_view name) {
    // An element under an element, named without a prefix, needs none of the moves and namespace fixes of an insert.
    if (node_->type != XML_ELEMENT_NODE || !xmldetail::IsPlainName(name))
        return appendChild(core_->Document()->createElement(name));
    // This path does not go through Tree::Insert, so the lock is tested here, and before the node
    // is allocated, so that a refusal leaves nothing behind.
    Tree::RequireWritable(*core_, node_);
    // libxml2 reads names up to a terminating zero, which a string_view does not promise.
    const std::string qname(name);
    xmlNodePtr element = xmlNewDocNode(core_->doc, nullptr, X(qname.c_str()), nullptr);
    if (element == nullptr)
        throw std::bad_alloc();
    Tree::LinkNew(node_, element);
    return core_->Wrap(element);
}

// Returns nothing, so under an element the new text node needs no wrapper. Other parents take the
// general route through appendChild, with its checks.
void XmlNode::appendText(std::string_view text) {
    if (node_->type != XML_ELEMENT_NODE) {
        appendChild(core_->Document()->createTextNode(text));
        return;
    }
    Tree::RequireWritable(*core_, node_);
    // The length handed to libxml2 is that of the cleaned text, which may differ from the
    // caller's.
    const std::string clean = xmldetail::CleanText(text);
    xmlNodePtr node = xmlNewDocTextLen(core_->doc, X(clean.c_str()), static_cast<int>(clean.size()));
    if (node == nullptr)
        throw std::bad_alloc();
    Tree::LinkNew(node_, node);
}

// Takes the same two routes as appendText, with a CDATA node in place of the text node.
void XmlNode::appendCDATASection(std::string_view text) {
    if (node_->type != XML_ELEMENT_NODE) {
        appendChild(core_->Document()->createCDATASection(text));
        return;
    }
    Tree::RequireWritable(*core_, node_);
    const std::string clean = xmldetail::CleanText(text);
    xmlNodePtr node = xmlNewCDataBlock(core_->doc, X(clean.c_str()), static_cast<int>(clean.size()));
    if (node == nullptr)
        throw std::bad_alloc();
    Tree::LinkNew(node_, node);
}

XmlNodePtr XmlNode::removeChild(const XmlNodePtr& child) {
    // The attribute test is needed because libxml2 gives an attribute its element as parent, so
    // the parent comparison alone would accept it as a child.
    if (!child || child->node_->parent != node_ || child->node_->type == XML_ATTRIBUTE_NODE)
        Fail("The node to remove is not a child of this node.");
    Tree::RequireWritable(*core_, node_);
    Tree::Discard(*core_, child->node_);
    return child;
}

// Puts `newChild` where `oldChild` stands and returns the old node. Arguments are checked before
// the tree is touched.
XmlNodePtr XmlNode::replaceChild(const XmlNodePtr& newChild, const XmlNodePtr& oldChild) {
    if (!newChild)
        Fail("The node to insert is not set.");
    if (!oldChild || oldChild->node_->parent != node_ || oldChild->node_->type == XML_ATTRIBUTE_NODE)
        Fail("The node to replace is not a child of this node.");
    Tree::RequireWritable(*core_, node_);
    // The general path would insert the node before itself and then discard it, losing it from the
    // tree.
    if (newChild == oldChild)
        return oldChild;
    if (node_->type == XML_DOCUMENT_NODE && newChild->node_->type == XML_ELEMENT_NODE &&
        oldChild->node_->type == XML_ELEMENT_NODE) {
        // The one top-level element is swapped: take the old one out first.
        xmlNodePtr next = oldChild->node_->next;
        // The follower was noted beforehand because unlinking the old element clears its links. A
        // null follower means the new root goes to the end.
        Tree::Discard(*core_, oldChild->node_);
        Tree::Insert(*core_, node_, newChild, next);
        return oldChild;
    }
    // The old node marks the place until the new one is in: replacing b by x in a, b, c goes
    // through a, x, b, c to a, x, c. If the insert raises, the old node has not been removed.
    Tree::Insert(*core_, node_, newChild, oldChild->node_);
    Tree::Discard(*core_, oldChild->node_);
    return oldChild;
}

// A document is cloned into a new core; other nodes stay with this document's core but outside its
// tree until they are inserted somewhere.
XmlNodePtr XmlNode::cloneNode(bool deep) const {
    if (node_->type == XML_DOCUMENT_NODE) {
        XmlDocumentPtr copy = XmlDocument::Create();
        auto& target = Tree::CoreOf(*copy);
        // These settings are copied for a shallow clone too. `loaded` matters most for reading: it
        // decides whether TextOf trims, so without it the clone's `text` could differ from the
        // original's.
        target.loaded = core_->loaded;
        target.declaration = core_->declaration;
        target.standalone = core_->standalone;
        target.selectionNamespaces = core_->selectionNamespaces;
        if (deep)
            for (xmlNodePtr c = node_->children; c != nullptr; c = c->next)
                if (c->type != XML_DTD_NODE)
                    if (xmlNodePtr n = xmlDocCopyNode(c, target.doc, 1))
                        Tree::LinkNew(reinterpret_cast<xmlNodePtr>(target.doc), n);
        return copy;
    }
    // xmlCopyProp with a null element makes a copy that belongs to no element yet.
    if (node_->type == XML_ATTRIBUTE_NODE)
        return core_->Adopt(reinterpret_cast<xmlNodePtr>(xmlCopyProp(nullptr, reinterpret_cast<xmlAttrPtr>(node_))));
    if (node_->type == XML_DTD_NODE)
        Fail("A document type node cannot be cloned.");
    // For xmlDocCopyNode 1 copies the whole subtree and 2 the node with its attributes and
    // namespaces but no children. A 0 would drop the attributes, which a shallow DOM clone keeps.
    return core_->Adopt(xmlDocCopyNode(node_, core_->doc, deep ? 1 : 2));
}

// nullopt stands for kinds that have no value in the DOM, such as elements and documents; an empty
// attribute or comment still has one.
std::optional<std::string> XmlNode::nodeValue() const {
    switch (node_->type) {
    case XML_ATTRIBUTE_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        return xmldetail::Content(node_);
    default:
        return std::nullopt;
    }
}

namespace {

// The `text` of a node of the document (see XmlNode.h for the trimming of loaded documents).
std::string TextOf(const xmldetail::DocCore& core, xmlNodePtr node) {
    // `scope` is the element whose xml:space setting decides about trimming: the element itself,
    // the root for a document, the parent for a text node. Attribute values return early and are
    // not trimmed.
    std::string result;
    xmlNodePtr scope = node;
    switch (node->type) {
    case XML_ATTRIBUTE_NODE:
        return xmldetail::Content(node);
    case XML_ELEMENT_NODE:
        CollectText(node, result);
        break;
    case XML_DOCUMENT_NODE:
        scope = xmlDocGetRootElement(core.doc);
        if (scope == nullptr)
            return "";
        CollectText(scope, result);
        break;
    default:
        result = xmldetail::Content(node);
        scope = node->parent;
        break;
    }
    // Documents built in code return their text exactly as it was set.
    if (!core.loaded)
        return result;
    // xmlNodeGetSpacePreserve looks up through the ancestors and gives 1 for "preserve". In a
    // loaded document `<a> x </a>` reads as "x", but with xml:space="preserve" on a or above it as
    // " x ". Blanks inside the text stay in both cases.
    if (scope != nullptr && scope->type == XML_ELEMENT_NODE && xmlNodeGetSpacePreserve(scope) == 1)
        return result;
    return std::string(ascii::Trim(result));
}

} // namespace

std::string XmlNode::text() const {
    return TextOf(*core_, node_);
}

void XmlNode::text(std::string_view value) {
    Tree::RequireWritable(*core_, node_);
    const std::string clean = xmldetail::CleanText(value);
    switch (node_->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
        // Replaces the whole content, so child elements go as well.
        Tree::ReplaceChildrenByText(*core_, node_, clean);
        return;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        // For these kinds libxml2 stores the string as it is. For an element it would read "&" as
        // the start of an entity reference, so elements and attributes take the branch above.
        xmlNodeSetContent(node_, X(clean.c_str()));
        return;
    default:
        Fail("The text of this node cannot be set.");
    }
}

std::string XmlNode::xml() const {
    if (node_->type == XML_DOCUMENT_NODE)
        return xmldetail::SerializeDocument(*core_);
    std::string out;
    xmldetail::Serialize(out, node_);
    return out;
}

// Lets a caller gather several nodes in one string; for nodes other than a document no
// intermediate string is made.
void XmlNode::AppendXml(std::string& out) const {
    if (node_->type == XML_DOCUMENT_NODE)
        out += xmldetail::SerializeDocument(*core_);
    else
        xmldetail::Serialize(out, node_);
}

// The result borrows both pointers and keeps nothing alive: some XmlNode of the document must
// outlive it, and the node must not be freed meanwhile.
XmlNodeRef XmlNode::Ref() const {
    return XmlNodeRef(core_.get(), node_);
}

// ---- XmlNodeRef: the XmlNode members above, on the libxml2 node alone

XmlNodeRef XmlNodeRef::firstChild() const {
    // An empty reference answers with another empty one, so a loop over firstChild and nextSibling
    // ends by itself and chained calls need no checks between them.
    return XmlNodeRef(core_, node_ != nullptr && IsContainer(node_) ? node_->children : nullptr);
}

XmlNodeRef XmlNodeRef::nextSibling() const {
    return XmlNodeRef(core_, node_ != nullptr && node_->type != XML_ATTRIBUTE_NODE ? node_->next : nullptr);
}

long XmlNodeRef::nodeType() const {
    return node_ != nullptr ? NodeTypeOf(node_) : 0;
}

bool XmlNodeRef::IsElement(std::string_view name) const {
    return node_ != nullptr && node_->type == XML_ELEMENT_NODE && xmldetail::HasQualifiedName(node_, name);
}

std::string XmlNodeRef::text() const {
    return node_ != nullptr ? TextOf(*core_, node_) : std::string();
}

std::optional<std::string> XmlNodeRef::getAttribute(std::string_view name) const {
    return node_ != nullptr ? AttributeOf(node_, name) : std::nullopt;
}

// Compares without copying the value in the usual case. A missing attribute equals nothing, not
// even "": with `a=""` present the answer for "" is true, without it false.
bool XmlNodeRef::AttributeIs(std::string_view name, std::string_view value) const {
    if (node_ == nullptr || node_->type != XML_ELEMENT_NODE)
        return false;
    std::string prefix;
    // Declarations are not in the attribute list, so they take the route through getAttribute; its
    // nullopt for a missing one compares unequal to a string.
    if (IsNamespaceDeclaration(name, prefix))
        return getAttribute(name) == value;
    const xmlAttrPtr a = FindAttribute(node_, name);
    if (a == nullptr)
        return false;
    const xmlNodePtr text = a->children;
    // An attribute without a child node has an empty value; setAttribute makes empty attributes in
    // this form.
    if (text == nullptr)
        return value.empty();
    if (text->type == XML_TEXT_NODE && text->next == nullptr)
        return std::string_view(text->content != nullptr ? C(text->content) : "") == value;
    // A value made of several nodes, for instance text around an entity reference, has to be put
    // together before it can be compared.
    return xmldetail::Content(reinterpret_cast<xmlNodePtr>(a)) == value;
}

void XmlNodeRef::AppendXml(std::string& out) const {
    if (node_ == nullptr)
        return;
    if (node_->type == XML_DOCUMENT_NODE)
        out += xmldetail::SerializeDocument(*core_);
    else
        xmldetail::Serialize(out, node_);
}

// The way back from a borrowed reference to a wrapper that can be kept and used for changes.
XmlNodePtr XmlNodeRef::Node() const {
    return node_ != nullptr ? core_->Wrap(node_) : nullptr;
}

// Lists the matching descendants in document order, not the node itself. The explicit stack keeps
// deep trees from using up the call stack.
XmlNodeList XmlNode::getElementsByTagName(std::string_view name) const {
    std::vector<XmlNodePtr> nodes;
    if (node_->type == XML_ELEMENT_NODE || node_->type == XML_DOCUMENT_NODE) {
        std::vector<xmlNodePtr> stack;
        // Children are pushed last to first so that the first is popped first. For
        // `<r><a><b/></a><c/></r>` the stack holds c, a; a is taken and b pushed, giving a, b, c.
        for (xmlNodePtr c = node_->last; c != nullptr; c = c->prev)
            stack.push_back(c);
        while (!stack.empty()) {
            xmlNodePtr n = stack.back();
            stack.pop_back();
            if (n->type != XML_ELEMENT_NODE)
                continue;
            if (name == "*" || xmldetail::HasQualifiedName(n, name))
                nodes.push_back(core_->Wrap(n));
            for (xmlNodePtr c = n->last; c != nullptr; c = c->prev)
                stack.push_back(c);
        }
    }
    return XmlNodeList(std::move(nodes));
}

namespace {

// The XPath context of this thread, set up for a new evaluation on the document: one is kept a thread, as making
// one registers every XPath function in a table of its own, which cost more than most expressions themselves.
xmlXPathContextPtr ThreadXPathContext(xmlDocPtr doc) {
    // Frees the context when the thread ends.
    struct Kept {
        xmlXPathContextPtr context = nullptr;
        ~Kept() {
            if (context != nullptr)
                xmlXPathFreeContext(context);
        }
    };
    thread_local Kept kept;
    if (kept.context == nullptr) {
        kept.context = xmlXPathNewContext(doc);
        if (kept.context == nullptr)
            throw std::bad_alloc();
    }
    xmlXPathContextPtr context = kept.context;
    // Prefixes bound for the previous document must not be visible in this one, so SelectNodeSet
    // registers its own after this call.
    xmlXPathRegisteredNsCleanup(context);
    // The kept pointers may refer to a document freed since the last evaluation, so the context
    // must not be used before they are set again.
    context->doc = doc;
    context->node = nullptr;
    context->namespaces = nullptr;
    context->nsNr = 0;
    // -1 is what a new context holds: no position and size until the evaluation sets them.
    context->contextSize = -1;
    context->proximityPosition = -1;
    // Both counters would otherwise carry over from earlier evaluations, the first adding up over
    // the thread's life.
    context->opCount = 0;
    context->depth = 0;
    context->error = nullptr;
    context->userData = nullptr;
    return context;
}

} // namespace

// Evaluates with this node as the context node, so relative paths start here while "/" starts at
// the document. Raises unless the outcome is a node set, possibly an empty one; the caller owns
// the returned object.
std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObjectPtr)> XmlNode::SelectNodeSet(std::string_view xpath) const {
    xmlXPathContextPtr context = ThreadXPathContext(core_->doc);
    context->node = node_;
    for (const auto& [prefix, uri] : core_->selectionNamespaces)
        xmlXPathRegisterNs(context, X(prefix.c_str()), X(uri.c_str()));
    std::string message;
    context->error = CollectXPathError;
    context->userData = &message;
    const std::string expression(xpath);
    std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObjectPtr)> result(
        xmlXPathEvalExpression(X(expression.c_str()), context), xmlXPathFreeObject);
    // `message` is a local and the context outlives this call, so the pointer to it must not stay
    // behind.
    context->userData = nullptr;
    if (!result)
        Fail("Invalid XPath expression \"" + expression + "\": " + (message.empty() ? "syntax error" : message));
    // A valid expression can still yield a number, string or boolean: "count(item)" ends here.
    if (result->type != XPATH_NODESET)
        Fail("The XPath expression \"" + expression + "\" does not select nodes.");
    return result;
}

// A node set without a table counts as empty, and entries that Wrap returns nothing for are left
// out of the list.
XmlNodeList XmlNode::selectNodes(std::string_view xpath) const {
    const auto result = SelectNodeSet(xpath);
    std::vector<XmlNodePtr> nodes;
    if (xmlNodeSetPtr set = result->nodesetval)
        for (int i = 0; i < set->nodeNr; ++i)
            if (auto wrapped = core_->Wrap(set->nodeTab[i]))
                nodes.push_back(std::move(wrapped));
    return XmlNodeList(std::move(nodes));
}

// The expression is evaluated in full; what is saved against selectNodes is the wrapping of the
// further nodes.
XmlNodePtr XmlNode::selectSingleNode(std::string_view xpath) const {
    const auto result = SelectNodeSet(xpath);
    if (xmlNodeSetPtr set = result->nodesetval)
        for (int i = 0; i < set->nodeNr; ++i)
            if (auto wrapped = core_->Wrap(set->nodeTab[i]))
                return wrapped;
    return nullptr;
}

std::optional<std::string> XmlNode::getAttribute(std::string_view name) const {
    return AttributeOf(node_, name);
}

// Adds the attribute or changes the one of that name. There are four routes: a namespace
// declaration, an existing attribute, a plain new name, and a new name that needs checking or a
// prefix lookup.
void XmlNode::setAttribute(std::string_view name, std::string_view value) {
    if (node_->type != XML_ELEMENT_NODE)
        Fail("Only elements have attributes.");
    Tree::RequireWritable(*core_, node_);
    // `clean` views either the caller's value or `cleaned`, which must therefore live until the
    // end of the method. Text that needs no cleaning is not copied here.
    std::string cleaned;
    std::string_view clean = value;
    if (!xmldetail::IsCleanText(value)) {
        cleaned = xmldetail::CleanText(value);
        clean = cleaned;
    }
    std::string prefix;
    if (IsNamespaceDeclaration(name, prefix)) {
        const std::string href(clean);
        if (xmlNsPtr d = FindDeclaration(node_, prefix)) {
            // The declaration object stays and its URI alone is exchanged, so nodes that point to
            // it move to the new namespace with it.
            xmlFree(const_cast<xmlChar*>(d->href));
            d->href = xmlStrdup(X(href.c_str()));
        } else if (xmlNewNs(node_, X(href.c_str()), prefix.empty() ? nullptr : X(prefix.c_str())) == nullptr) {
            Fail("Invalid namespace declaration " + std::string(name) + ".");
        }
        return;
    }
    // The attribute node is kept and its content exchanged, so its place among the attributes does
    // not change.
    if (xmlAttrPtr a = FindAttribute(node_, name)) {
        Tree::ReplaceChildrenByText(*core_, reinterpret_cast<xmlNodePtr>(a), clean);
        return;
    }
    const bool plain = xmldetail::IsPlainName(name);
    if (plain && core_->doc->intSubset == nullptr && core_->doc->extSubset == nullptr) {
        // Without a document type no attribute of a plain name is an ID, so the library's own constructor has
        // nothing to add to the attribute and its text made here, without copies of name and value.
        xmlAttrPtr created =
            xmlNewNsPropEatName(node_, nullptr, xmlStrndup(X(name.data()), static_cast<int>(name.size())), nullptr);
        // The duplicated name was handed over to the new attribute, so it is not freed here.
        if (created == nullptr)
            throw std::bad_alloc();
        if (!clean.empty()) {
            xmlNodePtr text = xmlNewDocTextLen(core_->doc, X(clean.data()), static_cast<int>(clean.size()));
            if (text == nullptr)
                throw std::bad_alloc();
            Tree::LinkNew(reinterpret_cast<xmlNodePtr>(created), text);
        }
        return;
    }
    const std::string qname(name);
    // xmlValidateQName returns 0 for a valid name. Plain names have passed IsPlainName and skip
    // this.
    if (!plain && xmlValidateQName(X(qname.c_str()), 0) != 0)
        Fail("\"" + qname + "\" is not a valid attribute name.");
    const std::string terminated(clean);
    // A null value gives an attribute without a text child, the same form the shorter path above
    // makes for an empty value.
    const xmlChar* text = clean.empty() ? nullptr : X(terminated.c_str());
    xmlAttrPtr created = nullptr;
    // "p:name" with p bound in scope becomes attribute "name" in that namespace: for "xlink:href"
    // the colon is at 5 and the local name starts at 6. If p is not bound, the code below stores
    // the whole "p:name" as a name without a namespace.
    if (const auto colon = plain ? std::string::npos : qname.find(':'); colon != std::string::npos) {
        const std::string p = qname.substr(0, colon);
        if (xmlNsPtr ns = xmlSearchNs(core_->doc, node_, X(p.c_str())))
            created = xmlNewNsProp(node_, ns, X(qname.c_str() + colon + 1), text);
    }
    if (created == nullptr)
        created = xmlNewNsProp(node_, nullptr, X(qname.c_str()), text);
    if (created == nullptr)
        throw std::bad_alloc();
}

// Needed beside the string_view form: for a string literal C++ prefers the built-in conversion
// from pointer to bool over the one to string_view, so without this overload the bool one would be
// chosen. Null is stored as an empty value.
void XmlNode::setAttribute(std::string_view name, const char* value) {
    setAttribute(name, std::string_view(value != nullptr ? value : ""));
}
// Written with a capital letter, not as XML Schema's "true" and "false"; code that reads the value
// back has to expect this form.
void XmlNode::setAttribute(std::string_view name, bool value) {
    setAttribute(name, value ? "True" : "False");
}
void XmlNode::setAttribute(std::string_view name, int value) {
    setAttribute(name, std::to_string(value));
}
void XmlNode::setAttribute(std::string_view name, long value) {
    setAttribute(name, std::to_string(value));
}
void XmlNode::setAttribute(std::string_view name, long long value) {
    setAttribute(name, std::to_string(value));
}

// Unlike setAttribute, a node that is no element is passed over quietly, as is a name that is not
// there. On a locked tree the call raises even when the attribute does not exist.
void XmlNode::removeAttribute(std::string_view name) {
    if (node_->type != XML_ELEMENT_NODE)
        return;
    Tree::RequireWritable(*core_, node_);
    if (xmlAttrPtr a = FindAttribute(node_, name))
        Tree::Discard(*core_, reinterpret_cast<xmlNodePtr>(a));
}

// Namespace declarations are not included; NamespaceDeclarations lists those.
XmlNodeList XmlNode::attributes() const {
    std::vector<XmlNodePtr> nodes;
    if (node_->type == XML_ELEMENT_NODE)
        for (xmlAttrPtr a = node_->properties; a != nullptr; a = a->next)
            nodes.push_back(core_->Wrap(reinterpret_cast<xmlNodePtr>(a)));
    return XmlNodeList(std::move(nodes));
}

// Pairs of name and URI for the declarations on this element, named the way getAttribute and
// setAttribute take them: "xmlns" for the default one, "xmlns:p" for prefix p.
std::vector<std::pair<std::string, std::string>> XmlNode::NamespaceDeclarations() const {
    std::vector<std::pair<std::string, std::string>> declarations;
    if (node_->type == XML_ELEMENT_NODE)
        for (xmlNsPtr d = node_->nsDef; d != nullptr; d = d->next) {
            const char* prefix = reinterpret_cast<const char*>(d->prefix);
            const char* href = reinterpret_cast<const char*>(d->href);
            declarations.emplace_back(prefix == nullptr ? std::string("xmlns") : "xmlns:" + std::string(prefix),
                                      href == nullptr ? std::string() : std::string(href));
        }
    return declarations;
}

std::optional<std::string> XmlNode::dataType() const {
    if (node_->type != XML_ELEMENT_NODE)
        return std::nullopt;
    if (xmlAttrPtr a = FindDataTypeAttribute(node_))
        return xmldetail::Content(reinterpret_cast<xmlNodePtr>(a));
    return std::nullopt;
}

// Marks the element so that nodeTypedValue treats its text as encoded bytes. The content already
// there is not converted.
void XmlNode::dataType(std::string_view type) {
    if (node_->type != XML_ELEMENT_NODE)
        Fail("Only elements have a data type.");
    Tree::RequireWritable(*core_, node_);
    if (type != "bin.base64")
        Fail("The data type \"" + std::string(type) + "\" is not supported.");
    if (xmlAttrPtr a = FindDataTypeAttribute(node_)) {
        Tree::ReplaceChildrenByText(*core_, reinterpret_cast<xmlNodePtr>(a), type);
        return;
    }
    // A prefix already in scope for the namespace is reused; otherwise "dt" is declared on this
    // element. xmlNewNs gives null when the element already binds "dt" to another URI, which ends
    // in the error below.
    xmlNsPtr ns = xmlSearchNsByHref(core_->doc, node_, X(kDataTypesNs));
    if (ns == nullptr)
        ns = xmlNewNs(node_, X(kDataTypesNs), X("dt"));
    if (ns == nullptr || xmlNewNsProp(node_, ns, X("dt"), X("bin.base64")) == nullptr)
        Fail("The data type cannot be set.");
}

// Decodes from the raw collected text, without the trimming `text` applies; nodes without the data
// type return their `text`.
Variant XmlNode::nodeTypedValue() const {
    if (dataType() == "bin.base64") {
        std::string raw;
        CollectText(node_, raw);
        return Variant(Base64::Decode(raw));
    }
    return Variant(text());
}

// Bytes are encoded if the node is marked bin.base64, so dataType has to be set first. A string is
// stored as it is, also on a marked node, where it should already be base64.
void XmlNode::nodeTypedValue(const Variant& value) {
    const bool base64 = dataType() == "bin.base64";
    if (value.Type() == VarType::Bytes && base64) {
        text(Base64::Encode(std::span<const std::uint8_t>(value.AsBytes())));
        return;
    }
    if (value.IsString()) {
        text(value.AsString());
        return;
    }
    throw Error(ErrorNumber::TypeMismatch, xmldetail::kSource,
                base64 ? "A bin.base64 node takes a byte array." : "This node takes a text value.");
}

namespace {

// Serialises by the stylesheet's xsl:output settings (method, indentation, declaration). An empty
// result may come back without a buffer and gives "".
std::string SaveResult(xmlDocPtr result, xsltStylesheetPtr style) {
    xmlChar* buffer = nullptr;
    int length = 0;
    if (xsltSaveResultToString(&buffer, &length, result, style) != 0)
        Fail("The transformation result cannot be written.");
    std::string out = buffer != nullptr ? std::string(C(buffer), static_cast<std::size_t>(length)) : "";
    xmlFree(buffer);
    return out;
}

// The text is returned as UTF-8 whatever encoding the stylesheet's xsl:output names.
void OutputUtf8(xsltStylesheetPtr style) {
    // The stylesheet frees this string when it is freed itself, so the new one must come from
    // libxml2's allocator.
    xmlFree(const_cast<xmlChar*>(style->encoding));
    style->encoding = xmlStrdup(X("UTF-8"));
}

// Only once the transform succeeded is the output emptied: it may be the source document itself.
void ReplaceContent(const XmlDocumentPtr& output, xmlDocPtr result) {
    // The lock is tested before anything is removed, so a refused call leaves the output as it
    // was. The nodes are copied because the result tree still belongs to the caller's handle and
    // is freed by it.
    auto& target = Tree::CoreOf(*output);
    Tree::RequireWritable(target, reinterpret_cast<xmlNodePtr>(target.doc));
    Tree::RemoveAllChildren(target, reinterpret_cast<xmlNodePtr>(target.doc));
    for (xmlNodePtr c = result->children; c != nullptr; c = c->next)
        if (c->type != XML_DTD_NODE)
            if (xmlNodePtr copy = xmlDocCopyNode(c, target.doc, 1))
                Tree::LinkNew(reinterpret_cast<xmlNodePtr>(target.doc), copy);
}

} // namespace

// Compiles the stylesheet anew on each call; for repeated use the overload taking a
// CompiledStylesheet saves that step.
std::string XmlNode::transformNode(const XmlNodePtr& stylesheet) const {
    StylesheetHandle style = CompileStylesheet(stylesheet);
    DocHandle own;
    const xmlDocPtr source = TransformSource(node_, core_->doc, own);
    DocHandle result = RunStylesheet(style.get(), source);
    // Allowed here because this stylesheet belongs to the call alone.
    OutputUtf8(style.get());
    return SaveResult(result.get(), style.get());
}

// `output` may be the document being read: the result is complete before ReplaceContent empties
// it.
void XmlNode::transformNodeToObject(const XmlNodePtr& stylesheet, const XmlDocumentPtr& output) const {
    if (!output)
        Fail("The output document is not set.");
    StylesheetHandle style = CompileStylesheet(stylesheet);
    DocHandle own;
    const xmlDocPtr source = TransformSource(node_, core_->doc, own);
    DocHandle result = RunStylesheet(style.get(), source);
    ReplaceContent(output, result.get());
}

// The stylesheet may be in use by other threads, so it is not written to; Compile has already set
// its encoding.
std::string XmlNode::transformNode(const CompiledStylesheet& stylesheet) const {
    DocHandle own;
    const xmlDocPtr source = TransformSource(node_, core_->doc, own);
    DocHandle result = RunStylesheet(stylesheet.style_, source);
    return SaveResult(result.get(), stylesheet.style_);
}

void XmlNode::transformNodeToObject(const CompiledStylesheet& stylesheet, const XmlDocumentPtr& output) const {
    if (!output)
        Fail("The output document is not set.");
    DocHandle own;
    const xmlDocPtr source = TransformSource(node_, core_->doc, own);
    DocHandle result = RunStylesheet(stylesheet.style_, source);
    ReplaceContent(output, result.get());
}

namespace {

// Whether a stylesheet's text declares no namespace but XSLT's and names no generate-id (see Deterministic).
bool DeterministicText(std::string_view text) {
    // A plain search of the text, so the word counts even inside a comment. Such a hit yields
    // false, the cautious answer.
    if (text.find("generate-id") != std::string_view::npos)
        return false;
    static constexpr std::string_view kXslNs = "http://www.w3.org/1999/XSL/Transform";
    // Takes the first quote after each "xmlns" as the start of the URI; stepping on by 5 passes
    // the word just found. A text without declarations gives true.
    for (std::size_t at = text.find("xmlns"); at != std::string_view::npos; at = text.find("xmlns", at + 5)) {
        const std::size_t quote = text.find_first_of("\"'", at);
        // The closing quote must follow at once and match the opening one, so a longer URI that
        // merely begins like XSLT's is refused. The length test comes before the index that
        // depends on it.
        if (quote == std::string_view::npos || text.compare(quote + 1, kXslNs.size(), kXslNs) != 0 ||
            quote + 1 + kXslNs.size() >= text.size() || text[quote + 1 + kXslNs.size()] != text[quote])
            return false;
    }
    return true;
}

// Atomic, so stylesheets compiled at the same time on different threads get different serials; the
// first gets 1.
std::atomic<std::uint64_t> lastSerial{0};

} // namespace

// Takes over the stylesheet, which the destructor frees.
CompiledStylesheet::CompiledStylesheet(_xsltStylesheet* style, bool deterministic)
    : style_(style), serial_(++lastSerial), deterministic_(deterministic) {}

std::shared_ptr<const CompiledStylesheet> CompiledStylesheet::Compile(const XmlNodePtr& stylesheet) {
    if (!stylesheet)
        Fail("The stylesheet is not set.");
    return Compile(stylesheet->xml());
}

// The result is shared and const, so one compiled stylesheet can serve many transformations; it is
// freed with its last holder.
std::shared_ptr<const CompiledStylesheet> CompiledStylesheet::Compile(const std::string& text) {
    StylesheetHandle style = CompileStylesheetText(text);
    OutputUtf8(style.get()); // set once here: transforms share the stylesheet and must not write to it
    const bool deterministic = DeterministicText(text);
    return std::shared_ptr<const CompiledStylesheet>(new CompiledStylesheet(style.release(), deterministic));
}

CompiledStylesheet::~CompiledStylesheet() {
    xsltFreeStylesheet(style_);
}

} // namespace wq::platform
