#pragma once
// Reads the fields of a fixed list of names at a record set's current row by their place in the list: the names are
// looked up once for the rows and shared by their clones (Fields::Positions), not once per read, which is what a
// reader of many columns of a kept read wants. FieldPlace gives a name's place in the list at compile time, so a
// name missing from the list does not compile. Reading a name the record set lacks raises 3265, as by name.

#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace wq::platform {

template <std::size_t N> consteval std::size_t FieldPlace(const std::string_view (&names)[N], std::string_view name) {
    for (std::size_t i = 0; i < N; ++i) {
        if (names[i] == name) {
            return i;
        }
    }
    throw "the name is not in the list";
}

class FieldReader {
public:
    // `names` must be of static storage (its address is the key of the positions).
    FieldReader(Recordset& rs, std::span<const std::string_view> names)
        : fields_(rs.Fields()), at_(fields_.Positions(names)) {}
    Field& operator[](std::size_t place) { return fields_[at_[place]]; }

private:
    Fields& fields_;
    const std::vector<std::size_t>& at_;
};

} // namespace wq::platform
