/*
 * Turns XML text or files into the content of a DOM document that keeps its identity, makes new
 * nodes for it and writes it back to disk. Both loaders parse into a temporary libxml2 document
 * and pass the result, good or bad, to Fill, which empties the tree held by the shared core and
 * moves the new nodes in. Created nodes belong to the core but stay outside the tree until
 * inserted. Once the tree is locked, loading, replacing content and changing the selection
 * namespaces are refused, while creating nodes and saving still work.
 */
#include "platform/xml/XmlDocument.h"

#include "platform/scripting/TemporarySibling.h"
#include "platform/xml/XmlCore.h"

#include <libxml/parser.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <unistd.h>

namespace wq::platform {

using xmldetail::Fail;
using xmldetail::Tree;
using xmldetail::X;

namespace {

constexpr long kObjectNotFound = -2146697210; // 0x800C0006, as MSXML reports a file it cannot read

std::string SlashPath(std::string_view path) {
    std::string p(path);
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

bool StartsWithDeclaration(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    // The blank after the fifth character matters: "<?xml-stylesheet" has '-' at index 5, so it
    // does not count as a declaration.
    return text.size() > 5 && text.substr(0, 5) == "<?xml" &&
           (text[5] == ' ' || text[5] == '\t' || text[5] == '\r' || text[5] == '\n');
}

// Moves the parsed document's content into the document of `core`, which keeps its identity (and
// every node object of its old content stays valid, outside the tree).
void Fill(xmldetail::DocCore& core, xmlDocPtr parsed, const XmlParseError& error, bool declaration) {
    // Runs for a failed parse too, so a failed load leaves an empty document with the error
    // recorded, not the old content.
    Tree::RemoveAllChildren(core, reinterpret_cast<xmlNodePtr>(core.doc));
    core.parseError = error;
    core.loaded = parsed != nullptr;
    core.declaration = parsed != nullptr && declaration;
    // libxml2 stores 1 only for standalone="yes"; "no" is 0 and a missing attribute or declaration
    // is negative.
    core.standalone = parsed != nullptr && parsed->standalone == 1;
    if (parsed == nullptr)
        return;
    xmldetail::DropWhitespace(reinterpret_cast<xmlNodePtr>(parsed), false);
    xmlNodePtr c = parsed->children;
    while (c != nullptr) {
        // Read before unlinking, which clears c->next.
        xmlNodePtr next = c->next;
        xmlNodePtr moved = nullptr;
        // Without a dictionary each node owns its strings and can simply change documents. With
        // one, names may live in the dictionary that goes away with `parsed`, so the nodes are
        // deep-copied instead and the DTD is left behind.
        if (parsed->dict == nullptr) {
            xmlUnlinkNode(c); // also clears parsed->intSubset for the DTD
            if (c->type == XML_ELEMENT_NODE) {
                // References to the parsed document's "xml" binding (xml:space) must follow.
                xmldetail::ForEachElement(c, [&](xmlNodePtr n) {
                    // The "xml" namespace record belongs to the document, not to an element, so
                    // xmlFreeDoc(parsed) would leave this pointer dangling. Searching with
                    // core.doc gives the target's own record.
                    if (n->ns != nullptr && n->ns == parsed->oldNs)
                        n->ns = xmlSearchNs(core.doc, n, X("xml"));
                    for (xmlAttrPtr a = n->properties; a != nullptr; a = a->next)
                        if (a->ns != nullptr && a->ns == parsed->oldNs)
                            a->ns = xmlSearchNs(core.doc, n, X("xml"));
                });
            }
            xmlSetTreeDoc(c, core.doc);
            moved = c;
        } else if (c->type != XML_DTD_NODE) {
            moved = xmlDocCopyNode(c, core.doc, 1);
        }
        if (moved != nullptr) {
            Tree::LinkNew(reinterpret_cast<xmlNodePtr>(core.doc), moved);
            // libxml2 finds the internal subset through this field as well as through the child
            // list, so both must name the same node.
            if (moved->type == XML_DTD_NODE)
                core.doc->intSubset = reinterpret_cast<xmlDtdPtr>(moved);
        }
        c = next;
    }
    xmlFreeDoc(parsed);
}

} // namespace

XmlDocumentPtr XmlDocument::Create() {
    return std::make_shared<xmldetail::DocCore>()->Document();
}

// `core` is copied, not moved: the order in which arguments are evaluated is unspecified, and a
// move could empty it before core->doc is read.
XmlDocument::XmlDocument(Key key, std::shared_ptr<xmldetail::DocCore> core)
    : XmlNode(key, core, reinterpret_cast<xmlNodePtr>(core->doc)) {}

bool XmlDocument::loadXML(std::string_view text) {
    Tree::RequireWritable(*core_, node_);
    XmlParseError error;
    // The text is already decoded, so an encoding named in its declaration must not make the
    // parser convert it again. load omits this flag because a file's bytes do depend on that
    // declaration.
    xmlDocPtr parsed = xmldetail::ParseText(text, xmldetail::ParseOptions() | XML_PARSE_IGNORE_ENC, nullptr, error);
    Fill(*core_, parsed, error, StartsWithDeclaration(text));
    return parsed != nullptr;
}

bool XmlDocument::load(std::string_view path) {
    Tree::RequireWritable(*core_, node_);
    const std::string file = SlashPath(path);
    std::error_code ec;
    std::string bytes;
    // With an error code this does not throw: a missing path or a directory gives false and ends
    // in the error branch below.
    bool read = std::filesystem::is_regular_file(file, ec);
    if (read) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream buffer;
        buffer << in.rdbuf();
        // A file that fails to open has failbit set and counts as unread. An empty file sets
        // failbit on `buffer`, not on `in`, so it goes on to the parser.
        read = in.good() || in.eof();
        bytes = buffer.str();
    }
    if (!read) {
        XmlParseError error;
        error.errorCode = kObjectNotFound;
        error.reason = "The system cannot locate the object specified.";
        error.url = file;
        Fill(*core_, nullptr, error, false);
        return false;
    }
    XmlParseError error;
    xmlDocPtr parsed = xmldetail::ParseText(bytes, xmldetail::ParseOptions(), file.c_str(), error);
    error.url = file;
    Fill(*core_, parsed, error, StartsWithDeclaration(bytes));
    return parsed != nullptr;
}

const XmlParseError& XmlDocument::parseError() const {
    return core_->parseError;
}

XmlNodePtr XmlDocument::documentElement() const {
    return core_->Wrap(xmlDocGetRootElement(core_->doc));
}

XmlNodePtr XmlDocument::createElement(std::string_view name) {
    const std::string qname(name);
    // Returns 0 for a valid name; the second argument 0 forbids blanks around it. A name such as
    // "a:b" then stays whole in the node, with no namespace bound, unlike in createNode.
    if (xmlValidateQName(X(qname.c_str()), 0) != 0)
        Fail("\"" + qname + "\" is not a valid element name.");
    return core_->Adopt(xmlNewDocNode(core_->doc, nullptr, X(qname.c_str()), nullptr));
}

XmlNodePtr XmlDocument::createTextNode(std::string_view text) {
    const std::string clean = xmldetail::CleanText(text);
    return core_->Adopt(xmlNewDocTextLen(core_->doc, X(clean.c_str()), static_cast<int>(clean.size())));
}

XmlNodePtr XmlDocument::createCDATASection(std::string_view text) {
    const std::string clean = xmldetail::CleanText(text);
    return core_->Adopt(xmlNewCDataBlock(core_->doc, X(clean.c_str()), static_cast<int>(clean.size())));
}

XmlNodePtr XmlDocument::createNode(long type, std::string_view name, std::string_view namespaceUri) {
    if (type != NODE_ELEMENT)
        Fail("createNode makes elements (type 1) only.");
    if (namespaceUri.empty())
        return createElement(name);
    const std::string qname(name);
    if (xmlValidateQName(X(qname.c_str()), 0) != 0)
        Fail("\"" + qname + "\" is not a valid element name.");
    const std::string uri(namespaceUri);
    // Validation has left at most one colon with text on both sides: "xsl:template" gives prefix
    // "xsl" and local name "template".
    const auto colon = qname.find(':');
    const std::string prefix = colon == std::string::npos ? "" : qname.substr(0, colon);
    const std::string local = colon == std::string::npos ? qname : qname.substr(colon + 1);
    // Adopted before the namespace is made, so `element` already owns the node if Fail throws
    // below.
    XmlNodePtr element = core_->Adopt(xmlNewDocNode(core_->doc, nullptr, X(local.c_str()), nullptr));
    xmlNodePtr node = Tree::NodeOf(*element);
    // Declares the namespace on the element itself; a null prefix makes it the default namespace.
    xmlNsPtr ns = xmlNewNs(node, X(uri.c_str()), prefix.empty() ? nullptr : X(prefix.c_str()));
    if (ns == nullptr)
        Fail("Invalid namespace for \"" + qname + "\".");
    xmlSetNs(node, ns);
    return element;
}

void XmlDocument::setProperty(std::string_view name, std::string_view value) {
    if (name == "SelectionLanguage") {
        if (value != "XPath")
            Fail("Only XPath is supported as the selection language.");
        return;
    }
    if (name != "SelectionNamespaces")
        Fail("Unknown document property \"" + std::string(name) + "\".");
    Tree::RequireWritable(*core_, node_); // the bindings are read by every reader's XPath
    // Collected locally and stored only after the whole value has parsed, so a bad value leaves
    // the old bindings in place. A blank value clears them.
    std::vector<std::pair<std::string, std::string>> bindings;
    std::size_t i = 0;
    const auto skipSpace = [&] {
        while (i < value.size() && (value[i] == ' ' || value[i] == '\t' || value[i] == '\r' || value[i] == '\n'))
            ++i;
    };
    const auto bad = [&] { Fail("Invalid SelectionNamespaces value: " + std::string(value)); };
    // Each pass reads one declaration. For xmlns:x='urn:a' the prefix is the character at 6, the
    // opening quote is at 8, the URI runs from 9 up to the closing quote at 14, and i ends at 15.
    for (skipSpace(); i < value.size(); skipSpace()) {
        if (value.substr(i, 5) != "xmlns")
            bad();
        i += 5;
        std::string prefix;
        if (i < value.size() && value[i] == ':') {
            const std::size_t start = ++i;
            while (i < value.size() && value[i] != '=' && value[i] != ' ')
                ++i;
            prefix = std::string(value.substr(start, i - start));
            if (prefix.empty())
                bad();
        }
        skipSpace();
        if (i >= value.size() || value[i] != '=')
            bad();
        ++i;
        skipSpace();
        if (i >= value.size() || (value[i] != '\'' && value[i] != '"'))
            bad();
        // Only the same kind of quote closes the value, so the other kind may appear inside it.
        const char quote = value[i++];
        const std::size_t end = value.find(quote, i);
        if (end == std::string_view::npos)
            bad();
        if (!prefix.empty()) // XPath 1.0 has no default namespace for names
            bindings.emplace_back(prefix, std::string(value.substr(i, end - i)));
        i = end + 1;
    }
    core_->selectionNamespaces = std::move(bindings);
}

void XmlDocument::save(std::string_view path) const {
    const std::string file = SlashPath(path);
    const std::string text = xml();
    // Written beside the target and renamed, so a failed save leaves the old file whole.
    const auto fail = [&] { Fail("Cannot write the file " + file + "."); };
    // Optional, so that the object can be built inside the try block yet outlive it; a creation
    // error is reported with the target's name.
    std::optional<TemporarySibling> temp;
    try {
        temp.emplace(file, TemporarySibling::Kind::File, "XmlDocument");
    } catch (const Error&) {
        fail();
    }
    // write may take only part of the data, so `done` advances by what was accepted. An
    // interrupted call is retried, and a result of 0 is a failure because retrying it could loop
    // forever.
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(temp->Fd(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            fail();
        }
        done += static_cast<std::size_t>(n);
    }
    // The order matters, and || stops at the first failure: the target is replaced only after the
    // data has been flushed and the descriptor closed without error.
    if (::fsync(temp->Fd()) != 0 || temp->Close() != 0 || !temp->RenameTo(file)) {
        fail();
    }
}

void XmlDocument::ReplaceContent(const XmlDocument& other) {
    auto& target = Tree::CoreOf(*this);
    const auto& from = Tree::CoreOf(other);
    // Replacing a document by itself must stop here, since emptying the target would also empty
    // the source.
    if (&target == &from)
        return;
    Tree::RequireWritable(target, reinterpret_cast<xmlNodePtr>(target.doc));
    Tree::RemoveAllChildren(target, reinterpret_cast<xmlNodePtr>(target.doc));
    // Deep copies appended in order leave `other` unchanged, so only the target needs to be
    // writable.
    for (xmlNodePtr c = from.doc->children; c != nullptr; c = c->next)
        if (c->type != XML_DTD_NODE)
            if (xmlNodePtr copy = xmlDocCopyNode(c, target.doc, 1))
                Tree::LinkNew(reinterpret_cast<xmlNodePtr>(target.doc), copy);
}

// The flag sits in the shared core, so it holds for every node object of this document, not just
// for this one.
void XmlDocument::LockTree() {
    core_->readOnly = true;
}

bool XmlDocument::TreeLocked() const {
    return core_->readOnly;
}

} // namespace wq::platform
