#pragma once
// The rows of a record set as text, for assertions on what a read returned.

#include "core/common/Common.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace wq::test {

// The remaining rows of the record set, the fields named joined by "|" (Null as "").
inline std::vector<std::string> RowsOf(const std::shared_ptr<platform::Recordset>& rs,
                                       std::initializer_list<const char*> fields) {
    std::vector<std::string> rows;
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        std::string row;
        for (const char* field : fields) {
            row += (row.empty() ? "" : "|") + Common::GetFieldStr(rs->Fields()[field]);
        }
        rows.push_back(row);
    }
    return rows;
}

} // namespace wq::test
