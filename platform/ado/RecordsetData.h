#pragma once
// The rows of one record set, fully materialised: the field descriptions, the case-insensitive
// name index and the values row by row in one flat array (row r, field f at r * fieldCount + f).
// Clones of a record set share one RecordsetData; only record sets built in memory change it.

#include "platform/ado/AdoEnums.h"
#include "platform/ado/FieldNameIndex.h"
#include "platform/automation/Variant.h"

#include <cstddef>
#include <string>
#include <vector>

namespace wq::platform {

struct FieldInfo {
    std::string name;
    DataTypeEnum type = adVarChar;
    long definedSize = 0;
};

struct RecordsetData {
    std::vector<FieldInfo> fields;
    FieldNameIndex index;
    std::vector<Variant> cells;
    std::size_t rowCount = 0;

    void BuildIndex() {
        std::vector<std::string> names;
        names.reserve(fields.size());
        for (const auto& f : fields)
            names.push_back(f.name);
        index = FieldNameIndex(names);
    }
    const Variant& Cell(std::size_t row, std::size_t field) const { return cells[row * fields.size() + field]; }
    Variant& Cell(std::size_t row, std::size_t field) { return cells[row * fields.size() + field]; }
};

} // namespace wq::platform
