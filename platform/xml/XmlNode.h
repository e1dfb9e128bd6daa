#pragma once
// The MSXML 4 DOM node on libxml2: elements, attributes, text, CDATA sections, comments and the
// document itself (XmlDocument derives from XmlNode).
//
// Rules this layer keeps, as MSXML does with preserveWhiteSpace false:
// - Loading (XmlDocument::load, loadXML) drops text nodes that hold only whitespace (space, tab,
//   CR, LF), unless an element in scope carries xml:space="preserve"; the content of an XSLT xsl:text
//   element is kept too, so a stylesheet loaded into a document still writes its blanks.
// - `text` (get) concatenates the text and CDATA content of the node and all its descendants (comments
//   and processing instructions are left out). For a document that was filled by load or loadXML,
//   leading and trailing whitespace of that result is trimmed, unless the node lies inside an
//   xml:space="preserve" scope; this is why writers mark prefixes, suffixes, patterns and editor values
//   with xml:space="preserve" before the text goes through a file or a posted document. Documents built
//   only by code return their text exactly as set. Attribute values are never trimmed.
// - `text` (set) replaces all children by one text node (none for an empty text). Text setters
//   (text, setAttribute, createTextNode, createCDATASection) drop C0 control characters other than tab,
//   LF and CR and replace bytes that are not UTF-8 by U+FFFD, so a document always re-parses.
// - setAttribute writes whole numbers in decimal and Booleans as "True" / "False" (VB's CStr form, which
//   the readers compare against). Attributes keep the order of the calls that first set them; setting an
//   existing attribute keeps its place.
// - `xml` writes <name/> for an empty element, double-quoted attributes, &amp; &lt; &gt; &#13; in text and
//   &amp; &lt; &quot; &#13; &#10; &#9; in attribute values (so CR, LF and tab survive a parser's
//   normalisation); namespace declarations come before the attributes. The `xml`
//   of a document ends every top-level node with CR LF and starts with <?xml version="1.0"?> only when
//   the loaded text had a declaration (the declaration is not a node of its own).
// - Node lists (childNodes, selectNodes, getElementsByTagName, attributes) are snapshots: removing or
//   moving nodes never changes a list already handed out, so it can be walked either way while removing.
// - A node taken from another document is moved into this one when it is inserted (the same node
//   object then belongs to the new document).
//
// Ownership: every node object shares the document, so a node stays valid as long as anyone holds it,
// also after it was removed from its tree; a removed subtree is freed when nobody holds any node of it
// any more, and everything else when the last node of the document is released.

#include "platform/automation/Variant.h"
#include "platform/xml/XmlNodeList.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct _xmlNode;
struct _xmlXPathObject;

namespace wq::platform {

class CompiledStylesheet;
class XmlDocument;
class XmlNode;
class XmlNodeRef;
using XmlNodePtr = std::shared_ptr<XmlNode>;
using XmlDocumentPtr = std::shared_ptr<XmlDocument>;

namespace xmldetail {
struct DocCore;
struct Tree;
} // namespace xmldetail

// MSXML's DOMNodeType values.
enum XmlNodeType : long {
    NODE_ELEMENT = 1,
    NODE_ATTRIBUTE = 2,
    NODE_TEXT = 3,
    NODE_CDATA_SECTION = 4,
    NODE_ENTITY_REFERENCE = 5,
    NODE_PROCESSING_INSTRUCTION = 7,
    NODE_COMMENT = 8,
    NODE_DOCUMENT = 9,
    NODE_DOCUMENT_TYPE = 10,
};

class XmlNode : public Object, public std::enable_shared_from_this<XmlNode> {
public:
    // Nodes are made only by the layer itself (XmlDocument::Create and the create* members).
    class Key {
        Key() = default;
        friend struct xmldetail::DocCore;
        friend struct xmldetail::Tree;
        friend class XmlDocument;
    };
    XmlNode(Key, std::shared_ptr<xmldetail::DocCore> core, _xmlNode* node);
    ~XmlNode() override;
    XmlNode(const XmlNode&) = delete;
    XmlNode& operator=(const XmlNode&) = delete;

    std::string nodeName() const;
    long nodeType() const;
    XmlNodePtr parentNode() const; // nullptr for a document, a removed node or an attribute
    XmlNodeList childNodes() const;
    XmlNodePtr firstChild() const;
    XmlNodePtr lastChild() const;
    XmlNodePtr nextSibling() const;
    XmlNodePtr previousSibling() const;
    bool hasChildNodes() const;
    XmlDocumentPtr ownerDocument() const; // nullptr for the document itself
    // This node for a walk that only reads (XmlNodeRef).
    XmlNodeRef Ref() const;

    // Each returns the inserted (or removed) node; errors raise wq::Error.
    XmlNodePtr appendChild(const XmlNodePtr& newChild);
    XmlNodePtr insertBefore(const XmlNodePtr& newChild, const XmlNodePtr& refChild); // null ref appends
    XmlNodePtr removeChild(const XmlNodePtr& child);
    XmlNodePtr replaceChild(const XmlNodePtr& newChild, const XmlNodePtr& oldChild);
    XmlNodePtr cloneNode(bool deep) const;
    // For builders: appendChild(ownerDocument()->createElement(name)) and appendChild(createTextNode(text)) in one
    // step, the same tree, names checked and text cleaned as those calls do; the text node is handed to nobody.
    XmlNodePtr appendElement(std::string_view name);
    void appendText(std::string_view text);
    // appendChild(ownerDocument()->createCDATASection(text)) in one step, as appendText.
    void appendCDATASection(std::string_view text);

    std::string text() const;
    void text(std::string_view value);
    // The node's own value, never trimmed: the data of a text, CDATA, comment or processing
    // instruction, the value of an attribute; std::nullopt for elements and documents (MSXML: Null).
    std::optional<std::string> nodeValue() const;
    std::string xml() const;
    // Appends `xml` to the text (for a document, its `xml` too).
    void AppendXml(std::string& out) const;

    XmlNodeList getElementsByTagName(std::string_view name) const; // "*" for every element
    // XPath 1.0 with the document's SelectionNamespaces prefixes; a bad expression raises.
    XmlNodePtr selectSingleNode(std::string_view xpath) const;
    XmlNodeList selectNodes(std::string_view xpath) const;

    // Attributes of an element, by qualified name ("xml:space", "xmlns:p" included).
    std::optional<std::string> getAttribute(std::string_view name) const; // std::nullopt when absent
    void setAttribute(std::string_view name, std::string_view value);
    void setAttribute(std::string_view name, const char* value);
    void setAttribute(std::string_view name, bool value);
    void setAttribute(std::string_view name, int value);
    void setAttribute(std::string_view name, long value);
    void setAttribute(std::string_view name, long long value);
    void removeAttribute(std::string_view name);
    XmlNodeList attributes() const; // attribute nodes in order (namespace declarations not included)
    // The namespace declarations of an element, in order, as (qualified name, URI): ("xmlns", uri) for a default
    // namespace, ("xmlns:p", uri) for a prefix. Empty for another node.
    std::vector<std::pair<std::string, std::string>> NamespaceDeclarations() const;

    // Typed values: only "bin.base64" is known. It is written as the attribute dt:dt of the
    // "urn:schemas-microsoft-com:datatypes" namespace, as MSXML writes it.
    std::optional<std::string> dataType() const;
    void dataType(std::string_view type);
    // Bytes for a bin.base64 node (its text decoded, whitespace ignored), else the text.
    Variant nodeTypedValue() const;
    // Bytes become the base64 text (no line breaks) of a bin.base64 node; a String sets the text.
    void nodeTypedValue(const Variant& value);

    // XSLT 1.0 (libxslt with EXSLT). The stylesheet is a document or a node holding one. Stylesheet
    // compile and run errors raise. File writes, network access and document() are forbidden.
    // A node other than a document is transformed as a document of its own copy.
    std::string transformNode(const XmlNodePtr& stylesheet) const;
    // The output document's content is replaced by the result; it may be this very document.
    void transformNodeToObject(const XmlNodePtr& stylesheet, const XmlDocumentPtr& output) const;
    // The same with a stylesheet compiled before (CompiledStylesheet.h), which the call only reads.
    std::string transformNode(const CompiledStylesheet& stylesheet) const;
    void transformNodeToObject(const CompiledStylesheet& stylesheet, const XmlDocumentPtr& output) const;

protected:
    friend struct xmldetail::DocCore;
    friend struct xmldetail::Tree;
    std::shared_ptr<xmldetail::DocCore> core_;
    _xmlNode* node_;

private:
    // The node set the expression selects from this node; a bad expression or one selecting no node set raises.
    std::unique_ptr<_xmlXPathObject, void (*)(_xmlXPathObject*)> SelectNodeSet(std::string_view xpath) const;
};

// A node reached by a walk that only reads, without a node object of its own (no allocation, nothing counted): the
// walk of a tree that nobody changes meanwhile, such as a locked document (XmlDocument::LockTree). It holds nothing:
// it is valid while someone holds the document (or a node of it) and the tree is not changed. An empty ref (no such
// node) is false. Its members read as the XmlNode members of the same name do.
class XmlNodeRef {
public:
    XmlNodeRef() = default;
    explicit operator bool() const { return node_ != nullptr; }
    XmlNodeRef firstChild() const;
    XmlNodeRef nextSibling() const;
    long nodeType() const;
    // Whether it is an element of the (qualified) name.
    bool IsElement(std::string_view name) const;
    std::string text() const;
    std::optional<std::string> getAttribute(std::string_view name) const;
    // Whether it is an element with the attribute holding exactly the value; read in place.
    bool AttributeIs(std::string_view name, std::string_view value) const;
    // Appends the node's `xml`.
    void AppendXml(std::string& out) const;
    // The node object of the node (the one that exists, else a new one); nullptr for an empty ref.
    XmlNodePtr Node() const;

private:
    friend class XmlNode;
    XmlNodeRef(xmldetail::DocCore* core, _xmlNode* node) : core_(core), node_(node) {}
    xmldetail::DocCore* core_ = nullptr;
    _xmlNode* node_ = nullptr;
};

} // namespace wq::platform
