/*
 * Turns a tree of configuration objects into XML text and back, and decides which values such a
 * tree may hold. Values from a caller pass through Stored first, which brings them to a kind that
 * WriteValue can write; Set itself checks nothing, so Stored has to come before Set and
 * DocumentText. On the way back FromDocumentText parses the text, and ReadNode and ReadValue
 * rebuild the nodes through the same Set and AddChild, raising CorruptDocument at the first thing
 * they do not know.
 */
#include "platform/iis/MetabaseNode.h"

#include "platform/automation/Ascii.h"
#include "platform/automation/Utf8.h"
#include "platform/iis/AdsError.h"
#include "platform/iis/IPSecurity.h"
#include "platform/iis/MimeMap.h"
#include "platform/xml/XmlDocument.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

namespace wq::platform::iis {

namespace {

// Element, attribute and kind names of the document form.
constexpr std::string_view kObject = "Object";
constexpr std::string_view kProperty = "Property";
constexpr std::string_view kItem = "Item";
constexpr std::string_view kMimeEntry = "MimeMap";
constexpr std::string_view kGrant = "IPGrant";
constexpr std::string_view kDeny = "IPDeny";
// WriteValue writes these kind names and ReadValue compares them exactly, so a changed spelling
// makes documents already written unreadable.
constexpr std::string_view kText = "String";
constexpr std::string_view kWholeNumber = "Integer";
constexpr std::string_view kBoolean = "Boolean";
constexpr std::string_view kTextList = "List";
constexpr std::string_view kMimeList = "MimeMapList";
constexpr std::string_view kAddressRights = "IPSecurity";

// The test for an empty name is needed because all_of is true for an empty range; without it a
// nameless node would sort among the numbers.
bool IsWholeNumberName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Whether a text survives a document: in element content tab and line feed do, in an attribute neither does.
bool Keepable(std::string_view text, bool inAttribute) {
    // Validity comes first because the byte tests below rely on it: in valid UTF-8 the bytes of a
    // longer character are 0x80 or above and cannot be mistaken for control characters.
    if (!utf8::IsValid(text)) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // An XML parser turns a tab or line feed inside an attribute value into a blank, which is
        // why inAttribute refuses these two as well.
        if (c < 0x20 && (inAttribute || (c != '\t' && c != '\n'))) {
            return false;
        }
        // DEL lies above 0x20, so the test before this one lets it pass.
        if (c == 0x7F) {
            return false;
        }
        // U+FFFE and U+FFFF are not XML characters.
        if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
            // The mask drops the lowest bit, so a third byte of 0xBE (U+FFFE) and one of 0xBF
            // (U+FFFF) both match. In valid UTF-8 the byte 0xEF only starts a character, so the
            // match cannot begin in the middle of another one.
            return false;
        }
    }
    return true;
}

// `what` completes the sentence and brings its own article. Being noreturn, the call can end a
// branch of KeptText or Stored that has no value to return.
[[noreturn]] void Unconvertible(std::string what) {
    RaiseAds(AdsError::CannotConvertDataType, "The store cannot keep " + what + ".");
}

// The result refers into `value` and is good only while that Variant lives. Stored passes
// temporaries for the texts of MIME entries and addresses and drops the result: there the call is
// just a check.
const std::string& KeptText(const Variant& value, bool inAttribute) {
    if (!value.IsString()) {
        Unconvertible("a " + std::string(value.TypeName()) + " where a text belongs");
    }
    if (!Keepable(value.AsString(), inAttribute)) {
        Unconvertible(inAttribute ? "a text with control characters in a MIME entry"
                                  : "a text with control characters other than tab and line feed, or not UTF-8");
    }
    return value.AsString();
}

// Picks the type by size, so equal numbers get equal types whatever the caller used: 80 becomes a
// Long, 3000000000 exceeds 2147483647 and stays a LongLong.
Variant WholeNumber(std::int64_t n) {
    if (n >= std::numeric_limits<std::int32_t>::min() && n <= std::numeric_limits<std::int32_t>::max()) {
        return Variant(static_cast<int>(n));
    }
    return Variant(static_cast<long long>(n));
}

// Clones the two mutable object types the store keeps. An object of another type comes back as the
// same pointer, still shared; Stored refuses those, so a value that went through it holds none.
ObjectPtr CopyObject(const ObjectPtr& object) {
    if (const auto entry = std::dynamic_pointer_cast<MimeMap>(object)) {
        return std::make_shared<MimeMap>(*entry);
    }
    if (const auto rights = std::dynamic_pointer_cast<IPSecurity>(object)) {
        return std::make_shared<IPSecurity>(*rights);
    }
    return object;
}

// --- document form ---

[[noreturn]] void Corrupt(std::string_view file, std::string_view why) {
    RaiseAds(AdsError::CorruptDocument,
             "The configuration document " + std::string(file) + " cannot be read: " + std::string(why) + ".");
}

// Raises when the attribute is missing, so ReadValue and ReadNode use the result without a check
// of their own.
std::string Attribute(const XmlNodePtr& element, std::string_view name, std::string_view file) {
    auto value = element->getAttribute(name);
    if (!value) {
        Corrupt(file, "a " + element->nodeName() + " element without " + std::string(name));
    }
    return std::move(*value);
}

// The element children of a node; text between elements (a document laid out by hand) is passed over.
std::vector<XmlNodePtr> Elements(const XmlNodePtr& node) {
    std::vector<XmlNodePtr> elements;
    for (const auto& child : node->childNodes()) {
        if (child->nodeType() == NODE_ELEMENT) {
            elements.push_back(child);
        }
    }
    return elements;
}

// An element of another name raises instead of being skipped; otherwise a misspelt item would
// quietly shorten the list.
std::vector<std::string> Texts(const XmlNodePtr& node, std::string_view itemName, std::string_view file) {
    std::vector<std::string> texts;
    for (const auto& item : Elements(node)) {
        if (item->nodeName() != itemName) {
            Corrupt(file, "a " + item->nodeName() + " element in a list of " + std::string(itemName));
        }
        texts.push_back(item->text());
    }
    return texts;
}

// No texts give an empty array, which Stored and WriteValue also treat as a list of texts.
Variant TextArray(const std::vector<std::string>& texts) {
    VariantArray items;
    items.reserve(texts.size());
    for (const auto& text : texts) {
        items.emplace_back(text);
    }
    return Variant(std::move(items));
}

// The counterpart of WriteValue: a kind added there needs a branch here, or the document it is
// written to ends in the Corrupt call at the bottom.
Variant ReadValue(const XmlNodePtr& element, std::string_view file) {
    const std::string kind = Attribute(element, "Type", file);
    if (kind == kText) {
        return Variant(element->text());
    }
    if (kind == kWholeNumber) {
        const std::string text = element->text();
        std::int64_t n = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
        // from_chars stops at the first character it cannot use and reports overflow as an error.
        // "80x" parses as 80 but leaves `end` before the x, so it is refused like an empty text or
        // a number beyond 64 bits.
        if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
            Corrupt(file, "the whole number \"" + text + "\"");
        }
        // The same narrowing as in Stored, so a number has the same type after a reload as before
        // it.
        return WholeNumber(n);
    }
    if (kind == kBoolean) {
        const std::string text = element->text();
        if (text != "True" && text != "False") {
            Corrupt(file, "the Boolean \"" + text + "\"");
        }
        return Variant(text == "True");
    }
    if (kind == kTextList) {
        return TextArray(Texts(element, kItem, file));
    }
    if (kind == kMimeList) {
        VariantArray entries;
        for (const auto& item : Elements(element)) {
            if (item->nodeName() != kMimeEntry) {
                Corrupt(file, "a " + item->nodeName() + " element in a MIME map");
            }
            entries.emplace_back(ObjectPtr(
                std::make_shared<MimeMap>(Attribute(item, "Extension", file), Attribute(item, "MimeType", file))));
        }
        return Variant(std::move(entries));
    }
    if (kind == kAddressRights) {
        auto rights = std::make_shared<IPSecurity>();
        rights->GrantByDefault = Attribute(element, "GrantByDefault", file) == "True";
        // Grants and denies may be mixed in the document; each list keeps the order of its own
        // elements.
        for (const auto& item : Elements(element)) {
            if (item->nodeName() == kGrant) {
                rights->IPGrant.push_back(item->text());
            } else if (item->nodeName() == kDeny) {
                rights->IPDeny.push_back(item->text());
            } else {
                Corrupt(file, "a " + item->nodeName() + " element in address rights");
            }
        }
        return Variant(ObjectPtr(std::move(rights)));
    }
    Corrupt(file, "the value kind \"" + kind + "\"");
}

// Works down the tree by recursion; `file` is passed along only to name the document in errors.
MetabaseNode ReadNode(const XmlNodePtr& element, std::string_view file) {
    if (element->nodeName() != kObject) {
        Corrupt(file, "a " + element->nodeName() + " element where an object belongs");
    }
    MetabaseNode node(Attribute(element, "Class", file), Attribute(element, "Name", file));
    for (const auto& child : Elements(element)) {
        if (child->nodeName() == kProperty) {
            // A property that occurs twice, in whatever case, ends up once: Set keeps the first
            // spelling and the last value.
            node.Set(Attribute(child, "Name", file), ReadValue(child, file));
        } else {
            // Whatever is not a property must be an object, which the nested call checks first.
            // AddChild sorts the children, so their order in the document does not matter.
            node.AddChild(ReadNode(child, file));
        }
    }
    return node;
}

void AppendTexts(XmlDocument& doc, const XmlNodePtr& parent, std::string_view itemName,
                 const std::vector<std::string>& texts) {
    for (const auto& text : texts) {
        parent->appendChild(doc.createElement(itemName))->text(text);
    }
}

// Expects a value as Stored returns it. An Integer, for one, has no case of its own and would
// reach the default branch, which takes the value for address rights.
XmlNodePtr WriteValue(XmlDocument& doc, const std::string& name, const Variant& value) {
    auto element = doc.createElement(kProperty);
    element->setAttribute("Name", name);
    switch (value.Type()) {
    case VarType::String:
        element->setAttribute("Type", kText);
        element->text(value.AsString());
        break;
    case VarType::Long:
    case VarType::LongLong:
        // Both widths share one kind name; ReadValue finds the width again from the size of the
        // number.
        element->setAttribute("Type", kWholeNumber);
        element->text(value.Type() == VarType::Long ? std::to_string(value.AsLong())
                                                    : std::to_string(value.AsLongLong()));
        break;
    case VarType::Boolean:
        element->setAttribute("Type", kBoolean);
        element->text(value.AsBoolean() ? "True" : "False");
        break;
    case VarType::Array: {
        const auto& items = value.AsArray();
        // The first item decides for the whole array, which holds because Stored refuses mixed
        // lists. An empty array is written as a list of texts, and reads back as the same empty
        // array.
        const bool entries = !items.empty() && items.front().IsObject();
        element->setAttribute("Type", entries ? kMimeList : kTextList);
        for (const auto& item : items) {
            if (entries) {
                const auto entry = item.ObjectAs<MimeMap>();
                auto child = element->appendChild(doc.createElement(kMimeEntry));
                child->setAttribute("Extension", entry->Extension);
                child->setAttribute("MimeType", entry->MimeType);
            } else {
                element->appendChild(doc.createElement(kItem))->text(item.AsString());
            }
        }
        break;
    }
    default: {
        const auto rights = value.ObjectAs<IPSecurity>();
        element->setAttribute("Type", kAddressRights);
        element->setAttribute("GrantByDefault", rights->GrantByDefault ? "True" : "False");
        AppendTexts(doc, element, kGrant, rights->IPGrant);
        AppendTexts(doc, element, kDeny, rights->IPDeny);
        break;
    }
    }
    return element;
}

// Properties and children are written in the order the node holds them, so an unchanged tree gives
// the same element order each time.
XmlNodePtr WriteNode(XmlDocument& doc, const MetabaseNode& node) {
    auto element = doc.createElement(kObject);
    element->setAttribute("Class", node.className);
    element->setAttribute("Name", node.name);
    for (const auto& [name, value] : node.properties) {
        element->appendChild(WriteValue(doc, name, value));
    }
    for (const auto& child : node.children) {
        element->appendChild(WriteNode(doc, child));
    }
    return element;
}

// A template so that one search serves the const and the mutable Child, giving each the matching
// iterator. It goes through the children one by one, because ComesBefore sorts numbers by value
// and separates spellings that this comparison treats as equal.
template <class Nodes> auto FindChild(Nodes& children, std::string_view name) {
    return std::find_if(children.begin(), children.end(),
                        [&](const MetabaseNode& child) { return ascii::EqualsNoCase(child.name, name); });
}

} // namespace

// The pointer leads into `properties` and is good until a property is added or removed; a Set on
// the same property changes the value behind it.
const Variant* MetabaseNode::Find(std::string_view property) const {
    for (const auto& [name, value] : properties) {
        if (ascii::EqualsNoCase(name, property)) {
            return &value;
        }
    }
    return nullptr;
}

// Takes the value as it is. Values from outside must have gone through Stored, or DocumentText may
// meet a kind it cannot write.
void MetabaseNode::Set(std::string_view property, Variant value) {
    for (auto& [name, old] : properties) {
        if (ascii::EqualsNoCase(name, property)) {
            old = std::move(value);
            return;
        }
    }
    properties.emplace_back(std::string(property), std::move(value));
}

bool MetabaseNode::Remove(std::string_view property) {
    const auto found = std::find_if(properties.begin(), properties.end(),
                                    [&](const Property& p) { return ascii::EqualsNoCase(p.first, property); });
    if (found == properties.end()) {
        return false;
    }
    // Erasing moves up the properties behind it, so the rest keep their order and pointers from
    // Find to them no longer hold.
    properties.erase(found);
    return true;
}

const MetabaseNode* MetabaseNode::Child(std::string_view childName) const {
    const auto found = FindChild(children, childName);
    return found == children.end() ? nullptr : &*found;
}

// The pointer leads into `children`; adding or removing a sibling can move the nodes and leave it
// dangling.
MetabaseNode* MetabaseNode::Child(std::string_view childName) {
    const auto found = FindChild(children, childName);
    return found == children.end() ? nullptr : &*found;
}

// Does not look for a child of the same name. A second one would be inserted too, while Child and
// RemoveChild reach only the first, so a caller that needs unique names asks Child beforehand.
MetabaseNode& MetabaseNode::AddChild(MetabaseNode child) {
    const auto place =
        std::upper_bound(children.begin(), children.end(), child,
                         [](const MetabaseNode& a, const MetabaseNode& b) { return ComesBefore(a.name, b.name); });
    // `child` is moved only now, after the search has compared its name. The returned reference
    // holds until the next change to `children`.
    return *children.insert(place, std::move(child));
}

bool MetabaseNode::RemoveChild(std::string_view childName) {
    const auto found = FindChild(children, childName);
    if (found == children.end()) {
        return false;
    }
    children.erase(found);
    return true;
}

// A strict order for sorted insertion: "2" comes before "10", and "10" before "ROOT". Names that
// differ at all never tie, because the raw text decides last.
bool MetabaseNode::ComesBefore(std::string_view a, std::string_view b) {
    const bool numberA = IsWholeNumberName(a);
    const bool numberB = IsWholeNumberName(b);
    if (numberA != numberB) {
        // Just one of the two is a number here, and the number goes first.
        return numberA;
    }
    if (numberA) {
        // Leading zeros aside, a longer run of digits is the larger number.
        const auto strip = [](std::string_view s) {
            // Stops at one character, so "000" becomes "0" and not an empty text.
            while (s.size() > 1 && s.front() == '0') {
                s.remove_prefix(1);
            }
            return s;
        };
        const std::string_view da = strip(a);
        const std::string_view db = strip(b);
        if (da.size() != db.size()) {
            return da.size() < db.size();
        }
        if (da != db) {
            // With equal lengths, comparing digits as text is the same as comparing values. No
            // conversion takes place, so a name of any length works without overflow.
            return da < db;
        }
        // Equal values with different zeros, such as "07" and "7": the raw text puts "07" first.
        return a < b;
    }
    const std::string fa = ascii::Lower(a);
    const std::string fb = ascii::Lower(b);
    // "Admin" and "admin" fold to the same text, and the raw comparison then puts the capital
    // first.
    return fa != fb ? fa < fb : a < b;
}

// Returns a value that shares no object with the caller's, or raises before anything is stored;
// lists are built anew item by item.
Variant MetabaseNode::Stored(const Variant& value) {
    switch (value.Type()) {
    case VarType::String:
        KeptText(value, false);
        return value;
    case VarType::Boolean:
        return value;
    case VarType::Integer:
        return WholeNumber(value.AsInteger());
    case VarType::Long:
        return value;
    case VarType::LongLong:
        return WholeNumber(value.AsLongLong());
    case VarType::Array: {
        const auto& items = value.AsArray();
        // The first item tells which kind of list this is; the loop then holds the other items to
        // it. An empty array counts as a list of texts.
        const bool entries = !items.empty() && items.front().IsObject();
        VariantArray kept;
        kept.reserve(items.size());
        for (const auto& item : items) {
            if (!entries) {
                // An object or a number among texts raises in KeptText, since it is not a String.
                kept.emplace_back(KeptText(item, false));
                continue;
            }
            const auto entry = item.ObjectAs<MimeMap>();
            if (entry == nullptr) {
                Unconvertible("a list that mixes MIME entries with other values");
            }
            // MIME texts are checked as attributes because WriteValue writes them as attributes,
            // so a tab that a plain text may contain is refused here.
            KeptText(Variant(entry->Extension), true);
            KeptText(Variant(entry->MimeType), true);
            kept.emplace_back(ObjectPtr(std::make_shared<MimeMap>(*entry)));
        }
        return Variant(std::move(kept));
    }
    case VarType::Object:
        if (const auto rights = value.ObjectAs<IPSecurity>()) {
            // Addresses are checked only as texts that a document can hold, not for being
            // well-formed addresses.
            for (const auto* list : {&rights->IPGrant, &rights->IPDeny}) {
                for (const auto& address : *list) {
                    KeptText(Variant(address), false);
                }
            }
            return Variant(ObjectPtr(std::make_shared<IPSecurity>(*rights)));
        }
        Unconvertible("an object other than address rights");
    default:
        Unconvertible("a value of the kind " + std::string(value.TypeName()));
    }
}

// Objects are the only shared part of a value, so a plain value goes back as it is and an array is
// rebuilt with its objects cloned.
Variant MetabaseNode::Copy(const Variant& value) {
    if (value.IsObject()) {
        return Variant(CopyObject(value.AsObject()));
    }
    if (!value.IsArray()) {
        return value;
    }
    VariantArray items;
    items.reserve(value.AsArray().size());
    for (const auto& item : value.AsArray()) {
        items.push_back(item.IsObject() ? Variant(CopyObject(item.AsObject())) : item);
    }
    return Variant(std::move(items));
}

// Names and classes are written as attributes, hence the stricter of the two checks.
bool MetabaseNode::IsPlainText(std::string_view text) {
    return Keepable(text, true);
}

// Each call builds a fresh XML document from the tree; the node itself stays unchanged.
std::string MetabaseNode::DocumentText() const {
    const auto doc = XmlDocument::Create();
    auto root = WriteNode(*doc, *this);
    // Texts keep their blanks at either end.
    root->setAttribute("xml:space", "preserve");
    doc->appendChild(root);
    return doc->xml();
}

MetabaseNode MetabaseNode::FromDocumentText(std::string_view text, std::string_view file) {
    const auto doc = XmlDocument::Create();
    if (!doc->loadXML(text)) {
        // Text that is not well-formed ends here, with the parser's own reason in the message.
        Corrupt(file, doc->parseError().reason);
    }
    const auto root = doc->documentElement();
    if (root == nullptr) {
        Corrupt(file, "no object");
    }
    // The root's class and name are taken from the text and not compared with `file`; a caller
    // that relies on them matching must check.
    return ReadNode(root, file);
}

} // namespace wq::platform::iis
