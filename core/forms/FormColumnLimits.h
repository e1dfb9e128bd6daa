#pragma once
// How long a text value a record table's column holds, from the definitions the forms service makes its columns
// with, and the refusal of a value longer than that. A value is never cut to its column by the server: the session
// keeps the non-strict mode, which would cut it with only a warning, so the code that writes a value the user gave
// checks it first and refuses it whole.

#include "platform/automation/Error.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace wq::forms {

// The refusal of a value longer than its column: error 5, told apart from other failures by its type so that a
// caller which can set the value aside (the mail loading: a bad message) knows nothing was written.
class ValueTooLong : public Error {
public:
    ValueTooLong(std::string source, std::string description)
        : Error(ErrorNumber::InvalidProcedureCall, std::move(source), std::move(description)) {}
};

// The characters a column of the definition holds: n for "VARCHAR(n) ..." or "CHAR(n) ..."; 0 for a definition
// without such a limit (numbers, dates, LONGTEXT).
long TextColumnLimit(std::string_view definition);
// The characters a field type's main column holds (TextColumnLimit of wqForms::GetColumnDefinition); 0: no limit.
long FieldColumnLimit(std::string_view fieldType);
// The characters of a UTF-8 text as the server counts them for a utf8mb4 column (code points; an invalid byte
// counts as one character).
std::size_t CharacterCount(std::string_view text);
// Raises ValueTooLong (5) when the text is longer than `limit` characters (a limit of 0 or less is none): the field's
// prompt, its column and the limit named, so that the one who typed it can shorten it.
void CheckFitsColumn(std::string_view source, std::string_view text, long limit, std::string_view fieldPrompt,
                     std::string_view column);

} // namespace wq::forms
