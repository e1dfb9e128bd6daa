#pragma once
// The tree control of the page component: a tree given as node XML drawn as a tree view. A page that runs scripts
// gets an empty div that the client script (../v/js/TreeV3.js) fills from the node XML on load; a page in no-script
// mode gets the whole tree as plain HTML, every node with children drawn open and every remote node's expander a
// link to the server open handler. Widgets make one control per tree: Config, the properties, DrawTree once.
//
// Node XML: the document element is the top Node, or an element whose first child is. A Node carries the attributes
// nodeid (appended to the server open handler), open ("1"), icon (a file below the image folder; with sprite icons a
// sprite cell "x,y" of 16 x 22 pixel cells, any other icon a CSS class), url (the link of its text, none when
// empty), remote ("1": its children come on demand) and class (of its text; absent: DefaultLinkClass), a child
// element Text and its child Nodes in order.
//
// What the records give is encoded where it is written: the node text HTML-encoded in the link and attribute-encoded
// in its title, url, class, icon and node id attribute-encoded, the remote node's address (the server open handler
// and the node id, built as text) attribute-encoded whole; the script tree's node XML is a script string.

#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include <string>
#include <string_view>

namespace wq::page {

class WqClass;

class wQTree3 {
public:
    // The page object, the tree's number, the URL prefix of its images (ending in "/") and the style ("wq", "win"
    // or another); the fourth argument is not used.
    void Config(WqClass& page, std::string_view treeNumber, std::string_view imageFolder, std::string_view spare,
                std::string_view style);

    void SuppressContext(bool value) { suppressContext_ = value; }
    void ServerOpenHandler(std::string_view value) { serverOpenHandler_ = value; }
    // A client script expression the script tree calls to open a remote node.
    void RemoteOpenHandler(std::string_view value) { remoteOpenHandler_ = value; }
    void DefaultLinkClass(std::string_view value) { defaultLinkClass_ = value; }
    void SpriteIcons(bool value) { spriteIcons_ = value; }
    void SpriteImage(std::string_view value) { spriteImage_ = value; }
    void HideRoot(bool value) { hideRoot_ = value; }
    // The node XML already escaped as a script string (a kept tree's, Common::JsEscape of the document's `xml`),
    // which the script tree writes in place of the document's; it must outlive DrawTree. Empty: the document's.
    void ScriptNodeXml(std::string_view escaped) { scriptNodeXml_ = escaped; }

    // "<div id="TreeDiv<n>" style="<style>" class="<cssClass>">" + the tree + "</div>", with the tree's style sheet
    // linked ("../v/css/TreeV3Wq.css" for "wq", "../v/css/TreeV3Win.css" for "win", an empty link otherwise). In
    // no-script mode the tree is the plain HTML; otherwise it is empty, the script tree is registered and the page
    // checks for browsers without scripts.
    std::string DrawTree(const platform::XmlDocumentPtr& dom, std::string_view cssClass, std::string_view style);

    // Drops the page object.
    void ShutDown() { page_ = nullptr; }

    // ---- the two trees (wQTree3ScriptTree.cpp and wQTree3NoScriptTree.cpp)
    // Registers the node XML and the build call of the client tree on load and links its scripts; "".
    std::string GetScriptTreeHtml(const platform::XmlDocumentPtr& dom);
    // The tree as plain HTML; "" without a top Node.
    std::string GetNoScriptTreeHtml(const platform::XmlDocumentPtr& dom);

private:
    void InitStyle();
    std::string GetNodeHtml(bool isRoot, const std::string& prefix, const platform::XmlNode& node, bool isLast);
    std::string GetExpanderHtml(const platform::XmlNode& node, bool isLast);
    std::string GetNodeIconHtml(const platform::XmlNode& node, bool hasChildren, bool isOpen);
    std::string GetNodeTextHtml(const platform::XmlNode& node);
    std::string Encode(std::string_view text) const;
    WqClass& Page() const;

    WqClass* page_ = nullptr; // not owned
    std::string treeNumber_;
    std::string imageFolder_;
    std::string style_;
    bool suppressContext_ = false;
    std::string serverOpenHandler_;
    std::string remoteOpenHandler_;
    std::string defaultLinkClass_;
    bool spriteIcons_ = false;
    std::string spriteImage_;
    bool hideRoot_ = false;
    std::string_view scriptNodeXml_;
    // the no-script style
    bool rootExpander_ = false;
    bool iconCells_ = false;
    std::string folderIcon_;
    std::string expanderIcon_;
};

} // namespace wq::page
