#pragma once
// The rows of one record set, fully materialised: the field descriptions, the case-insensitive
// name index and the values row by row, in blocks of BlockRows rows (row r, field f is in block
// r / BlockRows at (r % BlockRows) * fieldCount + f). Blocks keep each allocation moderate, so
// that a large result neither moves its values while it grows nor maps fresh pages every time.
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
    static constexpr std::size_t BlockRows = 1024;
    std::vector<std::vector<Variant>> blocks;
    std::size_t rowCount = 0;

    void BuildIndex() {
        std::vector<std::string> names;
        names.reserve(fields.size());
        for (const auto& f : fields)
            names.push_back(f.name);
        index = FieldNameIndex(names);
    }
    const Variant& Cell(std::size_t row, std::size_t field) const {
        return blocks[row / BlockRows][(row % BlockRows) * fields.size() + field];
    }
    Variant& Cell(std::size_t row, std::size_t field) {
        return blocks[row / BlockRows][(row % BlockRows) * fields.size() + field];
    }
    // Where the values of the next row go: the caller appends exactly fields.size() values,
    // then counts the row.
    std::vector<Variant>& BlockForNextRow() {
        if (rowCount % BlockRows == 0) {
            blocks.emplace_back();
            blocks.back().reserve(BlockRows * fields.size());
        }
        return blocks.back();
    }
};

} // namespace wq::platform
