#pragma once
// The Fields collection of a record set: by 0-based position or by name (case-insensitive, the
// first field of a name wins). An unknown name or position raises 3265. On a closed record set
// built in memory, Append describes the fields the record set will have once opened.

#include "platform/ado/AdoEnums.h"
#include "platform/ado/Field.h"
#include "platform/automation/Variant.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wq::platform {

class Recordset;

class Fields {
public:
    explicit Fields(Recordset& owner) : owner_(&owner) {}
    Fields(const Fields&) = delete;
    Fields& operator=(const Fields&) = delete;

    long Count() const;
    Field& Item(std::size_t index);
    Field& Item(std::string_view name);
    // VB passes either a number (position) or a text (name).
    Field& Item(const Variant& indexOrName);
    Field& operator[](std::size_t index) { return Item(index); }
    // Plain integer positions (a literal 0 would otherwise also read as a null name); negative ones raise 3265.
    Field& operator[](int index) { return Item(Variant(index)); }
    Field& operator[](long index) { return Item(Variant(index)); }
    Field& operator[](std::string_view name) { return Item(name); }
    Field& operator[](const char* name) { return Item(std::string_view(name)); }

    // Whether the record set has a field of the name (case-insensitive), without raising.
    bool Exists(std::string_view name) const;
    // The field of the name (case-insensitive, the first of a name), nullptr when there is none: one look-up in
    // place of Exists and Item.
    Field* Find(std::string_view name);
    // The positions of a fixed list of names (npos where the record set has no field of a name), found on the first
    // call for these rows and shared by every clone of them: a reader of many columns, row after row and record set
    // after record set, looks each name up once. The list is known by its address, so it must be of static storage.
    // Item(npos) raises 3265 as an unknown name does. Clones may ask from several threads at once. A record set not
    // open yet finds them afresh from its appended fields, and they hold until its next call.
    const std::vector<std::size_t>& Positions(std::span<const std::string_view> names);

    // Raises 3705 when the record set is open.
    void Append(std::string name, DataTypeEnum type, long definedSize = 0);

    auto begin() { return Made().begin(); }
    auto end() { return Made().end(); }

private:
    friend class Recordset;
    // Called by the record set whenever its field descriptions change. The fields are made when first asked for:
    // many record sets (every hit of the query cache is a new one) are read by few of their fields, or none.
    void Reset(std::size_t count);
    std::vector<Field>& Made();

    Recordset* owner_;
    std::size_t count_ = 0;
    std::vector<Field> fields_;
    std::vector<std::size_t> unsharedPositions_; // Positions of a record set without rows of its own yet
};

} // namespace wq::platform
