#pragma once
// One column of a record set, seen at the record set's current row. A Field belongs to its
// record set's Fields collection and stays valid while the record set is open.

#include "platform/ado/AdoEnums.h"
#include "platform/automation/Variant.h"

#include <cstddef>
#include <string>

namespace wq::platform {

class Recordset;

class Field {
public:
    const std::string& Name() const;
    DataTypeEnum Type() const;
    long DefinedSize() const;
    // Characters of a text value, bytes of a binary one, the defined size of other kinds, 0 for Null.
    long ActualSize() const;
    // The value at the current row; raises 3021 at BOF or EOF and 3704 when the record set is closed.
    const Variant& Value() const;
    // Only record sets built in memory take new values (else 3251).
    void Value(Variant value);

    std::size_t Index() const noexcept { return index_; }

private:
    friend class Fields;
    Field(Recordset& owner, std::size_t index) : owner_(&owner), index_(index) {}

    Recordset* owner_;
    std::size_t index_;
};

} // namespace wq::platform
