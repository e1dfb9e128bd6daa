#pragma once
// A document built by code into contiguous memory instead of libxml2 nodes: elements of plain names, attributes and
// text, nothing else. It is what a builder writes when the tree may never be needed as a DOM: the key of a kept
// transform output is a walk of it (KeyBytes), and only when the DOM is needed is it made (ToDocument).
//
// The rules are those of the XmlNode builders it stands in for: AppendElement as appendElement (a plain name, else
// raises 5), AppendText as appendText (C0 controls other than tab, LF and CR dropped, bytes that are not UTF-8 as
// U+FFFD, an empty text a text node of its own), SetAttribute as setAttribute (the same cleaning, whole numbers in
// decimal, an attribute set again keeps its place). ToDocument makes exactly the tree those calls make on an
// XmlDocument.

#include "platform/xml/XmlDocument.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wq::platform {

class LightTree {
    // A string of the tree's bytes.
    struct Span {
        std::uint32_t offset = 0, length = 0;
    };

public:
    using Node = std::uint32_t;
    static constexpr Node kDocument = 0; // the document node: its one child is the root element

    // The storage of the tree made last on this thread is taken again (emptied), so that a tree of a page is neither
    // allocated nor freed anew each time.
    LightTree();
    ~LightTree();
    LightTree(const LightTree&) = delete;
    LightTree& operator=(const LightTree&) = delete;

    // The new last child element of the parent (the document or an element).
    Node AppendElement(Node parent, std::string_view name);
    // A text node as the element's new last child.
    void AppendText(Node element, std::string_view text);
    // AppendText of a text that the cleaning leaves as it is (no control character to drop, no byte to replace):
    // false, and nothing appended, for any other text.
    bool AppendCleanText(Node element, std::string_view text);
    void SetAttribute(Node element, std::string_view name, std::string_view value);
    void SetAttribute(Node element, std::string_view name, long value);

    // An element of a fixed name and fixed attributes, checked, cleaned and stored once and then appended whole to
    // many parents (the Field of one column on every record): AppendElement(parent, shape) makes what
    // AppendElement(parent, name) and the shape's SetAttribute calls, in their order, make. A shape serves only the
    // tree that made it (another tree raises 5).
    class Shape {
    public:
        Shape() = default;

    private:
        friend class LightTree;
        struct Pair {
            Span name, value;
        };
        std::uint64_t tree_ = 0; // the serial of the tree that made it
        Span name_;
        std::vector<Pair> attributes_;
    };
    // Raises 5 for a name AppendElement refuses.
    Shape MakeShape(std::string_view name);
    // As SetAttribute on each element the shape makes (a name set again keeps its place and takes the new value).
    void SetAttribute(Shape& shape, std::string_view name, std::string_view value);
    Node AppendElement(Node parent, const Shape& shape);

    // The attribute's value as stored (cleaned), or nothing when the element has none of the name.
    std::optional<std::string_view> GetAttribute(Node element, std::string_view name) const;

    // Appends the tree as bytes that no other tree gives.
    void KeyBytes(std::string& out) const;
    // Appends the tree's storage as it stands: its nodes, attributes and strings, each run behind its size. The
    // storage is the tree (a walk of it is all that ToDocument and KeyBytes read), so two trees give the same bytes
    // only when they are the same tree; the same calls in the same order give the same bytes (what StylesheetCache
    // keeps its outputs under: three copies instead of a walk).
    void StorageBytes(std::string& out) const;
    // A new document holding the tree.
    XmlDocumentPtr ToDocument() const;

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    // No padding in either, so that their bytes are their values (StorageBytes).
    struct Item {
        std::uint32_t element = 0; // 1: an element, 0: a text
        Span text;                 // an element's name, a text node's content
        std::uint32_t firstAttribute = kNone, lastAttribute = kNone;
        std::uint32_t firstChild = kNone, lastChild = kNone, next = kNone;
    };
    struct Attribute {
        Span name, value;
        std::uint32_t next = kNone;
    };
    struct Storage {
        std::vector<Item> items;
        std::vector<Attribute> attributes;
        std::string bytes;
    };
    // The storage a tree of this thread gave back, empty, for the next tree to take.
    static Storage& Spare();
    Span Store(std::string_view text);
    std::string_view View(Span span) const { return std::string_view(bytes_.data() + span.offset, span.length); }
    Node Append(Node parent, Item item);
    void CheckParent(Node parent) const;
    Span Clean(std::string_view value);
    std::uint64_t serial_; // tells this tree's shapes from another's
    std::vector<Item> items_;
    std::vector<Attribute> attributes_;
    std::string bytes_;
};

} // namespace wq::platform
