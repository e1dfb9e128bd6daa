#include "platform/xml/LightTree.h"

#include "platform/xml/XmlCore.h"

#include <atomic>
#include <cstring>
#include <new>
#include <type_traits>

namespace wq::platform {

using xmldetail::Tree;
using xmldetail::X;

namespace {

// A string behind its length (in groups of 7 bits, lowest first, the high bit set while more follow), so that strings
// in a row never run together. Written at `p`, which has room for the string and 5 bytes more; gives the end.
char* PutString(char* p, std::string_view text) {
    std::size_t length = text.size();
    while (length >= 0x80) {
        *p++ = static_cast<char>((length & 0x7F) | 0x80);
        length >>= 7;
    }
    *p++ = static_cast<char>(length);
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

// IsCleanText, with the common case (printable ASCII) read 8 bytes at a time: a word holding a byte below 0x20 or
// from 0x80 up (and a few others, as the subtraction borrows) is left to IsCleanText.
bool IsClean(std::string_view text) noexcept {
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL, kSpace = 0x2020202020202020ULL;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        if (((word | (word - kSpace)) & kHigh) != 0)
            return xmldetail::IsCleanText(text);
    }
    for (; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c >= 0x80)
            return xmldetail::IsCleanText(text);
    }
    return true;
}

} // namespace

LightTree::Storage& LightTree::Spare() {
    thread_local Storage spare;
    return spare;
}

LightTree::LightTree() {
    static std::atomic<std::uint64_t> serials{0};
    serial_ = ++serials;
    Storage& spare = Spare();
    items_.swap(spare.items);
    attributes_.swap(spare.attributes);
    bytes_.swap(spare.bytes);
    // Room for a page of a few dozen records without growing.
    items_.reserve(512);
    attributes_.reserve(2048);
    bytes_.reserve(32768);
    items_.push_back(Item{}); // the document
}

LightTree::~LightTree() {
    // Kept for the next tree unless a large document took much room (or a tree made meanwhile gave its back).
    constexpr std::size_t kKeptBytes = std::size_t{4} << 20;
    Storage& spare = Spare();
    const std::size_t room =
        items_.capacity() * sizeof(Item) + attributes_.capacity() * sizeof(Attribute) + bytes_.capacity();
    if (room > kKeptBytes || spare.items.capacity() != 0)
        return;
    items_.clear();
    attributes_.clear();
    bytes_.clear();
    spare.items.swap(items_);
    spare.attributes.swap(attributes_);
    spare.bytes.swap(bytes_);
}

LightTree::Span LightTree::Store(std::string_view text) {
    Span span{static_cast<std::uint32_t>(bytes_.size()), static_cast<std::uint32_t>(text.size())};
    bytes_.append(text);
    return span;
}

LightTree::Span LightTree::Clean(std::string_view value) {
    return IsClean(value) ? Store(value) : Store(xmldetail::CleanText(value));
}

LightTree::Node LightTree::Append(Node parent, Item item) {
    const auto node = static_cast<Node>(items_.size());
    items_.push_back(item);
    Item& p = items_[parent];
    if (p.lastChild == kNone)
        p.firstChild = node;
    else
        items_[p.lastChild].next = node;
    p.lastChild = node;
    return node;
}

void LightTree::CheckParent(Node parent) const {
    if (parent >= items_.size() || (parent != kDocument && !items_[parent].element))
        xmldetail::Fail("This node cannot have children.");
    if (parent == kDocument && items_[kDocument].firstChild != kNone)
        xmldetail::Fail("Only one top level element is allowed in an XML document.");
}

LightTree::Node LightTree::AppendElement(Node parent, std::string_view name) {
    if (!xmldetail::IsPlainName(name))
        xmldetail::Fail("\"" + std::string(name) + "\" is not a valid element name.");
    CheckParent(parent);
    Item item;
    item.element = 1;
    item.text = Store(name);
    return Append(parent, item);
}

LightTree::Shape LightTree::MakeShape(std::string_view name) {
    if (!xmldetail::IsPlainName(name))
        xmldetail::Fail("\"" + std::string(name) + "\" is not a valid element name.");
    Shape shape;
    shape.tree_ = serial_;
    shape.name_ = Store(name);
    return shape;
}

void LightTree::SetAttribute(Shape& shape, std::string_view name, std::string_view value) {
    if (shape.tree_ != serial_)
        xmldetail::Fail("The shape is of another tree.");
    const Span clean = Clean(value);
    for (Shape::Pair& pair : shape.attributes_) {
        if (View(pair.name) == name) {
            pair.value = clean; // keeps its place
            return;
        }
    }
    if (!xmldetail::IsPlainName(name))
        xmldetail::Fail("\"" + std::string(name) + "\" is not a valid attribute name.");
    shape.attributes_.push_back(Shape::Pair{Store(name), clean});
}

LightTree::Node LightTree::AppendElement(Node parent, const Shape& shape) {
    if (shape.tree_ != serial_)
        xmldetail::Fail("The shape is of another tree.");
    CheckParent(parent);
    Item item;
    item.element = 1;
    item.text = shape.name_;
    if (!shape.attributes_.empty()) {
        // The attributes follow each other in the order the shape holds them.
        auto a = static_cast<std::uint32_t>(attributes_.size());
        item.firstAttribute = a;
        for (const Shape::Pair& pair : shape.attributes_)
            attributes_.push_back(Attribute{pair.name, pair.value, ++a});
        attributes_.back().next = kNone;
        item.lastAttribute = a - 1;
    }
    return Append(parent, item);
}

void LightTree::AppendText(Node element, std::string_view text) {
    if (element == kDocument || element >= items_.size() || !items_[element].element)
        xmldetail::Fail("Text can only be appended to an element.");
    Item item;
    item.text = Clean(text);
    Append(element, item);
}

bool LightTree::AppendCleanText(Node element, std::string_view text) {
    if (!IsClean(text))
        return false;
    if (element == kDocument || element >= items_.size() || !items_[element].element)
        xmldetail::Fail("Text can only be appended to an element.");
    Item item;
    item.text = Store(text);
    Append(element, item);
    return true;
}

void LightTree::SetAttribute(Node element, std::string_view name, std::string_view value) {
    if (element == kDocument || element >= items_.size() || !items_[element].element)
        xmldetail::Fail("Only elements have attributes.");
    const Span clean = Clean(value);
    Item& item = items_[element];
    for (std::uint32_t a = item.firstAttribute; a != kNone; a = attributes_[a].next) {
        if (View(attributes_[a].name) == name) {
            attributes_[a].value = clean; // keeps its place
            return;
        }
    }
    if (!xmldetail::IsPlainName(name))
        xmldetail::Fail("\"" + std::string(name) + "\" is not a valid attribute name.");
    const auto added = static_cast<std::uint32_t>(attributes_.size());
    attributes_.push_back(Attribute{Store(name), clean, kNone});
    if (item.lastAttribute == kNone)
        item.firstAttribute = added;
    else
        attributes_[item.lastAttribute].next = added;
    item.lastAttribute = added;
}

void LightTree::SetAttribute(Node element, std::string_view name, long value) {
    SetAttribute(element, name, std::string_view(std::to_string(value)));
}

std::optional<std::string_view> LightTree::GetAttribute(Node element, std::string_view name) const {
    if (element >= items_.size())
        return std::nullopt;
    for (std::uint32_t a = items_[element].firstAttribute; a != kNone; a = attributes_[a].next)
        if (View(attributes_[a].name) == name)
            return View(attributes_[a].value);
    return std::nullopt;
}

void LightTree::KeyBytes(std::string& out) const {
    // Document order with a stack of the elements left open: an element as '<', its name and its attributes ('a',
    // name, value), closed by '>' after its children; a text as 't' and its content. Every string has its length
    // first, so the bytes read back into one tree only: two trees give the same bytes only when they are the same.
    // Written in place into room for the most they can take: the bytes of every string as the nodes and attributes
    // view them (a shape's once for each element made of it), counted here and not while the tree is built, and a
    // mark, a length of up to 5 bytes and a close per node, a mark and two lengths per attribute.
    std::size_t viewed = 0;
    for (const Item& item : items_)
        viewed += item.text.length;
    for (const Attribute& attribute : attributes_)
        viewed += attribute.name.length + attribute.value.length;
    const std::size_t start = out.size();
    out.resize(start + viewed + 7 * items_.size() + 11 * attributes_.size());
    char* const begin = out.data();
    char* p = begin + start;
    std::vector<std::uint32_t> open;
    std::uint32_t n = items_[kDocument].firstChild;
    while (n != kNone) {
        const Item& item = items_[n];
        if (item.element) {
            *p++ = '<';
            p = PutString(p, View(item.text));
            for (std::uint32_t a = item.firstAttribute; a != kNone; a = attributes_[a].next) {
                *p++ = 'a';
                p = PutString(p, View(attributes_[a].name));
                p = PutString(p, View(attributes_[a].value));
            }
            if (item.firstChild != kNone) {
                open.push_back(n);
                n = item.firstChild;
                continue;
            }
            *p++ = '>';
        } else {
            *p++ = 't';
            p = PutString(p, View(item.text));
        }
        n = item.next;
        while (n == kNone && !open.empty()) {
            n = items_[open.back()].next;
            open.pop_back();
            *p++ = '>';
        }
    }
    out.resize(static_cast<std::size_t>(p - begin));
}

void LightTree::StorageBytes(std::string& out) const {
    static_assert(std::has_unique_object_representations_v<Item> &&
                  std::has_unique_object_representations_v<Attribute>);
    const auto put = [&out](const void* data, std::size_t size) {
        const auto length = static_cast<std::uint64_t>(size);
        out.append(reinterpret_cast<const char*>(&length), sizeof length);
        out.append(static_cast<const char*>(data), size);
    };
    out.reserve(out.size() + 24 + items_.size() * sizeof(Item) + attributes_.size() * sizeof(Attribute) +
                bytes_.size());
    put(items_.data(), items_.size() * sizeof(Item));
    put(attributes_.data(), attributes_.size() * sizeof(Attribute));
    put(bytes_.data(), bytes_.size());
}

XmlDocumentPtr LightTree::ToDocument() const {
    XmlDocumentPtr document = XmlDocument::Create();
    xmldetail::DocCore& core = Tree::CoreOf(*document);
    const xmlDocPtr doc = core.doc;
    // The libxml2 node made for each item, by index (the document node for the document).
    std::vector<xmlNodePtr> made(items_.size(), nullptr);
    made[kDocument] = reinterpret_cast<xmlNodePtr>(doc);
    std::vector<std::uint32_t> stack{kDocument};
    while (!stack.empty()) {
        const std::uint32_t parent = stack.back();
        stack.pop_back();
        for (std::uint32_t c = items_[parent].firstChild; c != kNone; c = items_[c].next) {
            const Item& item = items_[c];
            const std::string_view text = View(item.text);
            xmlNodePtr node = item.element ? xmlNewDocNode(doc, nullptr, X(std::string(text).c_str()), nullptr)
                                           : xmlNewDocTextLen(doc, X(text.data()), static_cast<int>(text.size()));
            if (node == nullptr)
                throw std::bad_alloc();
            Tree::LinkNew(made[parent], node);
            made[c] = node;
            if (!item.element)
                continue;
            // As XmlNode::setAttribute makes a new attribute of a plain name without a document type.
            for (std::uint32_t a = item.firstAttribute; a != kNone; a = attributes_[a].next) {
                const std::string_view name = View(attributes_[a].name);
                xmlAttrPtr attribute = xmlNewNsPropEatName(
                    node, nullptr, xmlStrndup(X(name.data()), static_cast<int>(name.size())), nullptr);
                if (attribute == nullptr)
                    throw std::bad_alloc();
                const std::string_view value = View(attributes_[a].value);
                if (value.empty())
                    continue;
                xmlNodePtr t = xmlNewDocTextLen(doc, X(value.data()), static_cast<int>(value.size()));
                if (t == nullptr)
                    throw std::bad_alloc();
                Tree::LinkNew(reinterpret_cast<xmlNodePtr>(attribute), t);
            }
            if (item.firstChild != kNone)
                stack.push_back(c);
        }
    }
    return document;
}

} // namespace wq::platform
