#pragma once
// Error reports, mails and logs never carry a secret: the password values of connection strings
// and the text literals of password and hash columns in SQL are replaced before a text is written.

#include <string>
#include <string_view>
#include <vector>

namespace wq {

// The text with every Pwd/Password value of a connection string in it replaced by asterisks.
std::string MaskConnectionSecrets(std::string_view text);
// A connection string with every Pwd/Password value replaced by asterisks; a string that does not
// parse as a whole is masked as text (MaskConnectionSecrets).
std::string MaskConnectionString(std::string_view connectionString);

// Whether a column keeps a secret: its name holds "password" or "hash" in any case.
bool IsSecretColumn(std::string_view column);
// The statement with the text literals of secret columns replaced by '***'. A literal belongs to a
// column when it follows "column =" (or another comparison, also inside a function call such as
// MD5(...)) or stands at that column's position in the VALUES rows of an
// "INSERT INTO table (columns)".
std::string MaskSqlSecrets(std::string_view sql);
// For each "?" marker of the statement, in order: whether it stands for a secret column by the
// same rule.
std::vector<bool> SqlSecretMarkers(std::string_view sql);

// The texts a server message may quote for the secret literals of a statement: for each literal
// MaskSqlSecrets hides, the text between its quotes as written and its value with the escapes read.
std::vector<std::string> SqlSecretTexts(std::string_view sql);
// A value as the connection escapes it inside a quoted literal (backslash before quotes, the
// backslash, NUL, line breaks and ^Z), the form in which a bound value reaches the server.
std::string SqlEscapedForm(std::string_view value);
// The text (a server's error message) with every occurrence of each given secret replaced by ***,
// and with the start of a secret that the server cut off before "..." hidden as well. Connection-string
// passwords in the text are masked too.
std::string MaskSecretTexts(std::string_view text, const std::vector<std::string>& secrets);

} // namespace wq
