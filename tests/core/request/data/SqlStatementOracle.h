#pragma once
// The statement reader as it was before its tokens became views into the text (SqlStatementOracle.cpp).

#include "core/request/data/SqlStatement.h"

#include <string_view>

namespace wq::test {

SqlStatementFacts OldExamineStatement(std::string_view sql);

} // namespace wq::test
