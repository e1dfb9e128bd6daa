#pragma once
// How long a text value a record table's column holds, from the definitions the forms service makes its columns
// with. The refusal of a longer value is the common one (core/common/ColumnLimits.h).

#include "core/common/ColumnLimits.h"

#include <string_view>

namespace wq::forms {

using wq::CharacterCount;
using wq::CheckFitsColumn;
using wq::TextColumnLimit;
using wq::ValueTooLong;

// The characters a field type's main column holds (TextColumnLimit of wqForms::GetColumnDefinition); 0: no limit.
long FieldColumnLimit(std::string_view fieldType);

} // namespace wq::forms
