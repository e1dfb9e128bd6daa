#pragma once
// One object of the configuration store as its document keeps it: class, name, properties and the objects below it;
// and the document text that holds such a tree.
//
// A value is kept in one of the store's kinds, and Stored() turns what a caller puts into one of them:
// - text (String); whole number (Integer, Long or LongLong, kept as a Long, a LongLong only beyond 32 bits);
//   Boolean;
// - list of texts (an array of Strings; an empty array is an empty list); list of MIME entries (an array of MimeMap
//   objects); address rights (an IPSecurity object).
// Texts must be UTF-8 without control characters other than tab and line feed (a document cannot give back a carriage
// return or the others), and the texts of MIME entries, names and classes none at all: what the store could not give
// back exactly is refused, never changed.
//
// Names of properties and children compare without regard to ASCII case; a property keeps the spelling it was first
// stored with.

#include "platform/automation/Variant.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wq::platform::iis {

using Property = std::pair<std::string, Variant>;

struct MetabaseNode {
    MetabaseNode() = default;
    MetabaseNode(std::string className, std::string name) : className(std::move(className)), name(std::move(name)) {}

    std::string className;
    std::string name;
    std::vector<Property> properties;   // in the order they were first stored
    std::vector<MetabaseNode> children; // in the child order (ComesBefore)

    // The value of a property; nullptr when the node has none.
    const Variant* Find(std::string_view property) const;
    // Replaces the value in place, or appends the property.
    void Set(std::string_view property, Variant value);
    // False when there was no such property.
    bool Remove(std::string_view property);

    const MetabaseNode* Child(std::string_view childName) const;
    MetabaseNode* Child(std::string_view childName);
    // Inserts at the child's place in the child order; returns the inserted node.
    MetabaseNode& AddChild(MetabaseNode child);
    // False when there was no such child.
    bool RemoveChild(std::string_view childName);

    // The order of the children of every container: whole-number names ascending by value, then the other names by
    // their ASCII-folded text.
    static bool ComesBefore(std::string_view a, std::string_view b);

    // The value in the store's kind; raises CannotConvertDataType for any other value and for texts the store cannot
    // give back. Objects in the value are copied.
    static Variant Stored(const Variant& value);
    // A copy that shares no object with `value`, so a caller's change to an object it got reaches the store only
    // through Put.
    static Variant Copy(const Variant& value);
    // Whether a text can be a name, a class or a text of a MIME entry: UTF-8 without any control character.
    static bool IsPlainText(std::string_view text);

    // The document text of this tree, and the tree of a document text; `file` names the document in the error that a
    // text which is not such a document raises (CorruptDocument).
    std::string DocumentText() const;
    static MetabaseNode FromDocumentText(std::string_view text, std::string_view file);
};

} // namespace wq::platform::iis
