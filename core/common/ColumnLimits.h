#pragma once
// How long a text value a column holds, read from the column's own definition, and the refusal of a value longer
// than that. A value is never cut to its column by the server: the session keeps the non-strict mode, which would cut
// it with only a warning, so the code that writes a value someone typed checks it first and refuses it whole.

#include "platform/automation/Error.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace wq {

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
// The definition of one column in a table's column and key list ("a INT, b VARCHAR(50) NOT NULL, PRIMARY KEY(a)"):
// what follows the column's name, up to the comma that ends it; "" when the list has no such column.
std::string_view ColumnDefinition(std::string_view columns, std::string_view column);
// The characters of a UTF-8 text as the server counts them for a utf8mb4 column (code points; an invalid byte
// counts as one character).
std::size_t CharacterCount(std::string_view text);
// Raises ValueTooLong (5) when the text is longer than `limit` characters (a limit of 0 or less is none): the field's
// prompt, its column and the limit named, so that the one who typed it can shorten it.
void CheckFitsColumn(std::string_view source, std::string_view text, long limit, std::string_view fieldPrompt,
                     std::string_view column);

} // namespace wq
