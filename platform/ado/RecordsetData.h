#pragma once
// The rows of one record set, fully materialised: the field descriptions, the case-insensitive
// name index and the values row by row, in blocks of a power-of-two number of rows (row r,
// field f is in block r >> blockShift at (r & blockMask) * fieldCount + f). A block holds a few
// thousand values, so a large result neither moves its values while it grows nor maps fresh
// memory pages for one huge array every time.
// Clones of a record set share one RecordsetData; only record sets built in memory change it.

#include "platform/ado/AdoEnums.h"
#include "platform/ado/FieldNameIndex.h"
#include "platform/automation/Variant.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace wq::platform {

struct FieldInfo {
    std::string name;
    DataTypeEnum type = adVarChar;
    long definedSize = 0;
};

struct RecordsetData {
    static constexpr std::size_t ValuesPerBlock = 2048;

    std::vector<FieldInfo> fields;
    FieldNameIndex index;
    std::vector<std::vector<Variant>> blocks;
    std::size_t rowCount = 0;
    unsigned blockShift = 0;
    std::size_t blockMask = 0;

    // The positions of the name lists readers asked for (Fields::Positions), by the list's address. The fields of a
    // row set never change once it has rows, so an entry stays right for its life; clones read them at once.
    std::mutex positionsMutex;
    std::vector<std::pair<const void*, std::unique_ptr<const std::vector<std::size_t>>>> positions;
    // The values derived from these loaded rows (Recordset::Derived), by their tag; under positionsMutex. Only rows
    // loaded from a statement keep them: they never change, so a value derived once holds as long as they live.
    std::vector<std::pair<const void*, std::shared_ptr<const void>>> derived;

    // Call once the fields are known, before the first row.
    void BuildIndex() {
        std::vector<std::string> names;
        names.reserve(fields.size());
        for (const auto& f : fields)
            names.push_back(f.name);
        index = FieldNameIndex(names);
        blockShift = 0;
        while ((std::size_t{2} << blockShift) * std::max<std::size_t>(fields.size(), 1) <= ValuesPerBlock)
            ++blockShift;
        blockMask = (std::size_t{1} << blockShift) - 1;
    }
    const Variant& Cell(std::size_t row, std::size_t field) const {
        return blocks[row >> blockShift][(row & blockMask) * fields.size() + field];
    }
    Variant& Cell(std::size_t row, std::size_t field) {
        return blocks[row >> blockShift][(row & blockMask) * fields.size() + field];
    }
    // Where the values of the next row of a result being loaded from the server go, as BlockForNextRow gives them,
    // but the first block starts with room for a few rows and grows (doubling) as rows come, up to a whole block:
    // most results are a few rows, and a block reserved whole holds a thousand values or more. Only for rows
    // being loaded, which nothing reads while they come: the first block's values move as it grows.
    std::vector<Variant>& BlockForNextLoadedRow() {
        if (rowCount == 0) {
            blocks.emplace_back();
            blocks.back().reserve(std::min<std::size_t>(FirstLoadedRows, blockMask + 1) * fields.size());
            return blocks.back();
        }
        return BlockForNextRow();
    }
    static constexpr std::size_t FirstLoadedRows = 4;

    // Where the values of the next row go: the caller appends exactly fields.size() values,
    // then counts the row.
    std::vector<Variant>& BlockForNextRow() {
        if ((rowCount & blockMask) == 0) {
            blocks.emplace_back();
            blocks.back().reserve((blockMask + 1) * fields.size());
        }
        return blocks.back();
    }
};

} // namespace wq::platform
