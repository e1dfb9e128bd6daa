#pragma once
// The MSXML 4 DOMDocument on libxml2 (synchronous loading, preserveWhiteSpace false, XPath as the
// selection language). See XmlNode.h for the whitespace, text and serialisation rules.

#include "platform/xml/XmlNode.h"

#include <string>
#include <string_view>

namespace wq::platform {

// The parseError object: errorCode 0 after a successful load.
struct XmlParseError {
    long errorCode = 0; // libxml2's error number; -2146697210 when the file cannot be found or read
    std::string reason;
    long line = 0;
    long linepos = 0;
    std::string url; // the path given to load
};

class XmlDocument : public XmlNode {
public:
    static XmlDocumentPtr Create();
    XmlDocument(Key key, std::shared_ptr<xmldetail::DocCore> core);

    // Parse text as UTF-8 (a declared encoding is ignored); no DTD or outside entity is ever loaded and
    // no network is used. On failure the document is empty, parseError says why and the result is false.
    bool loadXML(std::string_view text);
    // Parse a file (its declared encoding is honoured); "\" in the path is taken as "/".
    bool load(std::string_view path);
    const XmlParseError& parseError() const;

    XmlNodePtr documentElement() const;
    XmlNodePtr createElement(std::string_view name);
    XmlNodePtr createTextNode(std::string_view text);
    XmlNodePtr createCDATASection(std::string_view text);
    // Type 1 (element) only: "prefix:name" in the given namespace.
    XmlNodePtr createNode(long type, std::string_view name, std::string_view namespaceUri);

    // "SelectionNamespaces" ("xmlns:p='uri' xmlns:q='uri2'") binds prefixes for every XPath on this
    // document; "SelectionLanguage" accepts "XPath". Other names raise.
    void setProperty(std::string_view name, std::string_view value);

    // Writes `xml` as UTF-8; "\" in the path is taken as "/". The text goes to a temporary file beside the
    // target that is then renamed over it (TemporarySibling), so a failed or killed save leaves the old file
    // whole. A failed write raises.
    void save(std::string_view path) const;

    // Replaces the document's children by copies of those of `other`, which is only read (a transform's
    // output kept for reuse, copied out by several threads at once).
    void ReplaceContent(const XmlDocument& other);

    // From now on the document's tree refuses every change: each member that would change a node of it, load into
    // it, rebind its SelectionNamespaces or move a node out of it raises 5 (what a document handed to readers that
    // must not change it is). Reading, XPath, `xml`, copies (cloneNode, a transform's output elsewhere) and nodes
    // made from it that are not in its tree (createElement, a cloned node) are not affected. There is no unlock.
    void LockTree();
    bool TreeLocked() const;
};

} // namespace wq::platform
