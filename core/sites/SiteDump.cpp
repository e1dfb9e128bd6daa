/*
 * Dumps a site database into a folder of text files and reads such a folder back under strict
 * checks. Write streams the definition and rows of each base table to disk; on the way in, Check
 * parses the definitions through Tokens and StatementChecker and matches the header lines to the
 * parsed columns. Load takes the resulting tables: their columns, binary flags and header
 * positions decide how LoadRows builds its INSERT statements. Check must therefore run before
 * Load, which executes the statements as it gets them. Row lines are read only during the load, so
 * a bad one can stop it after tables and earlier batches have reached the server.
 */
#include "core/sites/SiteDump.h"

#include "platform/ado/Connection.h"
#include "platform/automation/Strings.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace wq {

namespace {

namespace fs = std::filesystem;

constexpr const char* kSource = "SiteDump";
// A statement of the schemas is a few kilobytes; a header a few hundred bytes.
constexpr std::uintmax_t kMaxStatementBytes = 1 << 20;
constexpr std::size_t kMaxHeaderBytes = 1 << 20;
// The text of one INSERT of the load, well below the server's max_allowed_packet.
constexpr std::size_t kBatchBytes = 1 << 20;

// The size test must come first, because std::equal takes its length from a and would read past a
// shorter b. The casts are needed because std::tolower is undefined for negative char values.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Adds the backticks and escapes nothing, so the name must not hold a backtick itself. Names that
// passed IsDumpName hold none.
std::string Quoted(std::string_view name) {
    return "`" + std::string(name) + "`";
}

// ---------------------------------------------------------------- the statement checker

enum class TokenKind { Identifier, Word, Number, String, BitLiteral, Punct };

// The kind keeps quoted names apart from keywords: a column written as `key` is an Identifier, so
// the parser does not take it for the start of a KEY definition.
struct Token {
    TokenKind kind;
    std::string text; // an identifier without its quotes; a word, number, string or punctuation as written
};

bool IsWordStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Splits the statement into tokens; anything the allowed forms never hold (a comment, ";", ".", a double quote, an
// operator) refuses the statement here.
std::vector<Token> Tokens(std::string_view text, const std::string& where) {
    // Throws on every call, so the code after a refuse in the loop below can rely on the tested
    // condition being false.
    const auto refuse = [&](const std::string& why) { throw SiteDumpRefused(where + ": " + why); };
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            ++i;
        } else if (c == '`') {
            const std::size_t end = text.find('`', i + 1);
            if (end == std::string_view::npos) {
                refuse("an unfinished quoted name");
            }
            const std::string_view name = text.substr(i + 1, end - i - 1);
            // Checked for every quoted name, so each Identifier token already fits the name rule
            // and can later go into SQL through Quoted. A doubled backtick cannot carry one into a
            // name: `a``b` reads as two names side by side, which no form of the parser accepts.
            if (!SiteDump::IsDumpName(name)) {
                refuse("the name `" + std::string(name) + "` is not allowed");
            }
            tokens.push_back({TokenKind::Identifier, std::string(name)});
            i = end + 1;
        } else if (c == '\'') {
            // As the server reads it (backslash escapes on): a quote is doubled or escaped.
            std::size_t j = i + 1;
            // Finds the closing quote. In 'it''s' the quotes stand at offsets 0, 3, 4 and 6: at 3
            // the next character is a quote too, so j skips to 4 and goes on, and at 6 no quote
            // follows, so the loop ends there with a token of 7 characters.
            for (;; ++j) {
                if (j >= text.size()) {
                    refuse("an unfinished string");
                }
                if (text[j] == '\\') {
                    // Steps over the escaped character, so \' does not end the string. A backslash
                    // at the very end pushes j past the text, and the next round refuses it as
                    // unfinished.
                    ++j;
                } else if (text[j] == '\'') {
                    if (j + 1 < text.size() && text[j + 1] == '\'') {
                        ++j;
                    } else {
                        break;
                    }
                }
            }
            tokens.push_back({TokenKind::String, std::string(text.substr(i, j + 1 - i))});
            i = j + 1;
        } else if ((c == 'b' || c == 'B') && i + 1 < text.size() && text[i + 1] == '\'') {
            // This branch has to come before the one for words, or b'101' would be split into the
            // word b and the string '101'. A word such as bigint has no quote after its b and
            // falls through to the word branch.
            std::size_t j = i + 2;
            while (j < text.size() && (text[j] == '0' || text[j] == '1')) {
                ++j;
            }
            if (j >= text.size() || text[j] != '\'') {
                refuse("a bad bit literal");
            }
            tokens.push_back({TokenKind::BitLiteral, std::string(text.substr(i, j + 1 - i))});
            i = j + 1;
        } else if (IsDigit(c) || (c == '-' && i + 1 < text.size() && IsDigit(text[i + 1]))) {
            std::size_t j = i + 1;
            while (j < text.size() && IsDigit(text[j])) {
                ++j;
            }
            // A fraction needs a digit after the point. For "1." j stays on the point, the token
            // is "1", and the next round refuses the point as a character that is not allowed.
            if (j + 1 < text.size() && text[j] == '.' && IsDigit(text[j + 1])) {
                for (++j; j < text.size() && IsDigit(text[j]); ++j) {
                }
            }
            if (j < text.size() && (text[j] == 'e' || text[j] == 'E')) {
                // k looks ahead and j follows only when a digit is found, so 1e5 and 1e-5 are read
                // whole. For "1e" or "1e+" j stays on the e, which the test below refuses as a bad
                // number.
                std::size_t k = j + 1;
                if (k < text.size() && (text[k] == '-' || text[k] == '+')) {
                    ++k;
                }
                if (k < text.size() && IsDigit(text[k])) {
                    for (j = k; j < text.size() && IsDigit(text[j]); ++j) {
                    }
                }
            }
            // Without this test "10abc" would pass as the number 10 followed by the word abc.
            if (j < text.size() && IsWordChar(text[j])) {
                refuse("a bad number");
            }
            tokens.push_back({TokenKind::Number, std::string(text.substr(i, j - i))});
            i = j;
        } else if (IsWordStart(c)) {
            std::size_t j = i + 1;
            while (j < text.size() && IsWordChar(text[j])) {
                ++j;
            }
            tokens.push_back({TokenKind::Word, std::string(text.substr(i, j - i))});
            i = j;
        } else if (c == '(' || c == ')' || c == ',' || c == '=') {
            tokens.push_back({TokenKind::Punct, std::string(1, c)});
            ++i;
        } else {
            refuse(std::string("the character '") + c + "' is not allowed");
        }
    }
    return tokens;
}

// A recursive descent parser over the token list, in which each method reads one part of the
// statement. at_ only moves forward and a refusal throws, so nothing is ever read twice. What no
// branch accepts is refused, so a new form needs a branch of its own. An instance serves one Run,
// since at_ and the collected columns are not reset.
class StatementChecker {
public:
    // Members are initialised in the order of their declaration, so where_ must stay declared
    // before tokens_, which uses it for its messages. The tokens and the table name are copies, so
    // neither view has to outlive the constructor.
    StatementChecker(std::string_view statement, std::string_view table)
        : where_(std::string(table) + ".sql"), table_(table), tokens_(Tokens(statement, where_)) {}

    std::vector<SiteDumpColumn> Run() {
        ExpectWord("CREATE");
        ExpectWord("TABLE");
        const std::string name = ExpectIdentifier();
        // Compared with case, unlike the column names: a statement for `Users` in users.sql is
        // refused.
        if (name != table_) {
            Refuse("the statement creates `" + name + "`, not its file's table");
        }
        Expect("(");
        do {
            Item();
        } while (Accept(","));
        Expect(")");
        // Options reads up to the last token, so when it returns nothing is left over after the
        // closing parenthesis.
        Options();
        if (columns_.empty()) {
            Refuse("no column");
        }
        // Key columns are compared only now, because a key may be written before the columns it
        // covers.
        for (const std::string& keyColumn : keyColumns_) {
            if (!HasColumn(keyColumn)) {
                Refuse("a key over `" + keyColumn + "`, which is no column of the table");
            }
        }
        return columns_;
    }

private:
    // Marked noreturn so that callers such as Next can use a pointer after the failed case without
    // a further test.
    [[noreturn]] void Refuse(const std::string& why) const { throw SiteDumpRefused(where_ + ": " + why); }

    const Token* Peek() const { return at_ < tokens_.size() ? &tokens_[at_] : nullptr; }
    bool PeekWord(std::string_view word) const {
        const Token* t = Peek();
        return t && t->kind == TokenKind::Word && EqualsNoCase(t->text, word);
    }
    // The Accept methods move on when the token matches and leave at_ alone otherwise, so several
    // can be tried in turn. The Expect methods refuse instead, naming the token they stopped at.
    bool AcceptWord(std::string_view word) {
        if (PeekWord(word)) {
            ++at_;
            return true;
        }
        return false;
    }
    void ExpectWord(std::string_view word) {
        if (!AcceptWord(word)) {
            Refuse("expected " + std::string(word) + Near());
        }
    }
    bool Accept(std::string_view punct) {
        const Token* t = Peek();
        if (t && t->kind == TokenKind::Punct && t->text == punct) {
            ++at_;
            return true;
        }
        return false;
    }
    void Expect(std::string_view punct) {
        if (!Accept(punct)) {
            Refuse("expected '" + std::string(punct) + "'" + Near());
        }
    }
    // The reference points into tokens_, which does not change after construction, so it stays
    // valid while the parser moves on.
    const Token& Next(TokenKind kind, const char* what) {
        const Token* t = Peek();
        if (!t || t->kind != kind) {
            Refuse(std::string("expected ") + what + Near());
        }
        ++at_;
        return *t;
    }
    std::string ExpectIdentifier() { return Next(TokenKind::Identifier, "a quoted name").text; }
    std::string ExpectWordToken() { return Next(TokenKind::Word, "a word").text; }
    long ExpectWholeNumber() {
        const std::string& text = Next(TokenKind::Number, "a number").text;
        // The tokenizer also gives "-1", "1.5" and "1e3" the kind Number; the digit test refuses
        // them here, where a length or a counter is wanted.
        if (text.size() > 18 || !std::all_of(text.begin(), text.end(), IsDigit)) {
            Refuse("expected a whole number, found " + text);
        }
        return std::stol(text);
    }
    std::string Near() const {
        const Token* t = Peek();
        return t ? " near '" + t->text + "'" : " at the end";
    }
    // Case is ignored because the server treats column names that way: `Id` and `id` would be the
    // same column.
    bool HasColumn(std::string_view name) const {
        return std::any_of(columns_.begin(), columns_.end(),
                           [&](const SiteDumpColumn& c) { return EqualsNoCase(c.name, name); });
    }

    // Definitions that start with a keyword are tried first. What is left must be a column, which
    // starts with a quoted name, so another bare word such as CONSTRAINT is refused in Column.
    void Item() {
        if (AcceptWord("PRIMARY")) {
            ExpectWord("KEY");
            KeyColumns();
        } else if (AcceptWord("UNIQUE") || AcceptWord("FULLTEXT")) {
            ExpectWord("KEY");
            ExpectIdentifier();
            KeyColumns();
        } else if (AcceptWord("KEY")) {
            ExpectIdentifier();
            KeyColumns();
        } else {
            Column();
        }
    }

    void KeyColumns() {
        Expect("(");
        do {
            keyColumns_.push_back(ExpectIdentifier());
            // An optional prefix length, as in `title`(20). Its number is checked for form and
            // then dropped, since the statement itself is what the server gets.
            if (Accept("(")) {
                ExpectWholeNumber();
                Expect(")");
            }
        } while (Accept(","));
        Expect(")");
    }

    // An optional "(n)" or "(n,m)".
    void Length(bool allowScale) {
        if (!Accept("(")) {
            return;
        }
        ExpectWholeNumber();
        if (allowScale && Accept(",")) {
            ExpectWholeNumber();
        }
        Expect(")");
    }

    void Column() {
        // The binary flag starts as false, and Type and Attributes only ever set it to true, so
        // neither can undo what the other found.
        SiteDumpColumn column{ExpectIdentifier(), false};
        if (HasColumn(column.name)) {
            Refuse("the column `" + column.name + "` twice");
        }
        Type(column);
        Attributes(column);
        // Added only after its whole definition was read, so the test for a repeated name above
        // does not meet the column itself.
        columns_.push_back(std::move(column));
    }

    void Type(SiteDumpColumn& column) {
        // These names are in lower case because the type word is lowered before the lookup; an
        // entry with a capital would never match.
        static const std::set<std::string> integers = {"tinyint", "smallint", "mediumint", "int", "integer", "bigint"};
        static const std::set<std::string> texts = {"tinytext", "text", "mediumtext", "longtext"};
        static const std::set<std::string> blobs = {"tinyblob", "blob", "mediumblob", "longblob"};
        const std::string type = platform::LCase(ExpectWordToken());
        if (integers.contains(type)) {
            Length(false);
            // The word is optional, so the result is ignored. Any other modifier is left for
            // Attributes to judge.
            AcceptWord("UNSIGNED");
        } else if (type == "decimal") {
            Expect("(");
            ExpectWholeNumber();
            if (Accept(",")) {
                ExpectWholeNumber();
            }
            Expect(")");
        } else if (type == "float" || type == "double") {
            Length(true);
        } else if (type == "char" || type == "varchar") {
            Expect("(");
            ExpectWholeNumber();
            // These types take no length, so the branch reads nothing. A "(" after them reaches
            // Attributes, which refuses it.
            Expect(")");
        } else if (texts.contains(type) || type == "date") {
        } else if (blobs.contains(type)) {
            column.binary = true;
        } else if (type == "time" || type == "datetime" || type == "timestamp") {
            Length(false);
        } else if (type == "bit") {
            Length(false);
            column.binary = true;
        } else {
            Refuse("the type " + type + " of `" + column.name + "` is not allowed");
        }
    }

    void CurrentTimestamp() {
        // Takes current_timestamp, current_timestamp() and a form with a precision such as
        // current_timestamp(6).
        if (!AcceptWord("current_timestamp")) {
            Refuse("expected current_timestamp()" + Near());
        }
        if (Accept("(")) {
            if (!Accept(")")) {
                ExpectWholeNumber();
                Expect(")");
            }
        }
    }

    void Attributes(SiteDumpColumn& column) {
        for (;;) {
            const Token* t = Peek();
            // The comma or parenthesis is left in place for Run, which uses it to tell whether
            // another item follows. At the end of the tokens Run then refuses for want of the
            // closing parenthesis.
            if (!t || (t->kind == TokenKind::Punct && (t->text == "," || t->text == ")"))) {
                return;
            }
            if (AcceptWord("CHARACTER")) {
                ExpectWord("SET");
                if (EqualsNoCase(ExpectWordToken(), "binary")) {
                    // A char or text type becomes binary through this attribute, so LoadRows
                    // writes its values as hexadecimal as it does for a blob.
                    column.binary = true;
                }
            } else if (AcceptWord("COLLATE")) {
                ExpectWordToken();
            } else if (AcceptWord("NULL") || AcceptWord("AUTO_INCREMENT")) {
            } else if (AcceptWord("NOT")) {
                ExpectWord("NULL");
            } else if (AcceptWord("DEFAULT")) {
                const Token* value = Peek();
                // Only a single literal, NULL or the current timestamp may be a default. Anything
                // else, such as a function call or an expression in parentheses, ends in the
                // refusal of CurrentTimestamp.
                if (value && (value->kind == TokenKind::String || value->kind == TokenKind::Number ||
                              value->kind == TokenKind::BitLiteral)) {
                    ++at_;
                } else if (!AcceptWord("NULL")) {
                    CurrentTimestamp();
                }
            } else if (AcceptWord("ON")) {
                ExpectWord("UPDATE");
                CurrentTimestamp();
            } else if (AcceptWord("COMMENT")) {
                Next(TokenKind::String, "a comment text");
            } else {
                Refuse("`" + column.name + "` has a definition that is not allowed" + Near());
            }
        }
    }

    void Options() {
        static const std::set<std::string> engines = {"innodb", "myisam", "aria"};
        // Options may come in any order but with no commas between them. Each branch takes at
        // least one token or refuses, so the loop ends.
        while (Peek()) {
            if (AcceptWord("ENGINE")) {
                Expect("=");
                const std::string engine = ExpectWordToken();
                if (!engines.contains(platform::LCase(engine))) {
                    Refuse("the engine " + engine + " is not allowed");
                }
            } else if (AcceptWord("AUTO_INCREMENT")) {
                Expect("=");
                ExpectWholeNumber();
            } else if (AcceptWord("DEFAULT")) {
                ExpectWord("CHARSET");
                Expect("=");
                ExpectWordToken();
            } else if (AcceptWord("CHARSET") || AcceptWord("COLLATE") || AcceptWord("ROW_FORMAT")) {
                Expect("=");
                ExpectWordToken();
            } else if (AcceptWord("COMMENT")) {
                Expect("=");
                Next(TokenKind::String, "a comment text");
            } else {
                Refuse("a table option that is not allowed" + Near());
            }
        }
    }

    std::string where_;
    std::string table_;
    std::vector<Token> tokens_;
    std::size_t at_ = 0;
    std::vector<SiteDumpColumn> columns_;
    std::vector<std::string> keyColumns_;
};

// ---------------------------------------------------------------- files

std::string ReadWhole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file is not an error here: its text is empty, and the checker then refuses it
    // because CREATE is expected.
    if (!in && !in.eof()) {
        throw SiteDumpRefused(file.filename().string() + ": not readable");
    }
    return text.str();
}

// The first line of the rows file, without its line feed.
std::string ReadHeader(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    char c = 0;
    // Reads character by character with a limit, so a huge rows file without a line feed is not
    // drawn into memory.
    while (in.get(c) && c != '\n') {
        if (line.size() >= kMaxHeaderBytes) {
            throw SiteDumpRefused(file.filename().string() + ": the header line is too long");
        }
        line += c;
    }
    // Only a file that gave nothing at all is refused here. A header that ends at the end of the
    // file without a line feed is accepted, as for a table without rows.
    if (!in && line.empty()) {
        throw SiteDumpRefused(file.filename().string() + ": no header line");
    }
    return line;
}

// A line with n tabs gives n + 1 parts, empty ones included: "a", TAB, TAB, "b" gives "a", "" and
// "b", and an empty line gives one empty part. Splitting on the raw TAB is enough because a TAB
// within a value is written as an escape.
std::vector<std::string> SplitTabs(std::string_view line) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        parts.emplace_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) {
            return parts;
        }
        start = tab + 1;
    }
}

// Where in the table's columns each header name stands; each column once.
std::vector<std::size_t> FieldColumns(const std::vector<SiteDumpColumn>& columns, const std::string& header,
                                      const std::string& where) {
    // For columns id, name and a header of name, id this becomes {1, 0}: the first field of each
    // row belongs to column 1, the second to column 0.
    std::vector<std::size_t> positions;
    std::vector<bool> seen(columns.size(), false);
    for (const std::string& name : SplitTabs(header)) {
        const auto it = std::find_if(columns.begin(), columns.end(),
                                     [&](const SiteDumpColumn& c) { return EqualsNoCase(c.name, name); });
        if (it == columns.end()) {
            throw SiteDumpRefused(where + ": the header names '" + name + "', which is no column of the table");
        }
        const auto position = static_cast<std::size_t>(it - columns.begin());
        if (seen[position]) {
            throw SiteDumpRefused(where + ": the header names '" + name + "' twice");
        }
        seen[position] = true;
        positions.push_back(position);
    }
    // No name is unknown or repeated at this point, so equal counts mean that every column is
    // named exactly once.
    if (positions.size() != columns.size()) {
        throw SiteDumpRefused(where + ": the header leaves out columns of the table");
    }
    return positions;
}

std::string HexLiteral(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "X'";
    text.reserve(bytes.size() * 2 + 3);
    for (const char c : bytes) {
        // A char can be negative, and shifting it would give an index outside kDigits. As
        // unsigned, the byte 31 gives 31 >> 4 = 1 and 31 & 15 = 15, so "1F".
        const auto b = static_cast<unsigned char>(c);
        text += kDigits[b >> 4];
        text += kDigits[b & 0xF];
    }
    return text + "'";
}

// Switches the connection's default database for the load and adds NO_AUTO_VALUE_ON_ZERO to the session, so that
// a row whose AUTO_INCREMENT column holds 0 keeps it; both are undone when it goes.
class LoadSession {
public:
    LoadSession(platform::Connection& connection, std::string_view database)
        : connection_(connection), previous_(connection.DefaultDatabase()) {
        // The old mode is kept in a user variable, which belongs to the server session. Saving
        // must come before the change, and a second LoadSession on the same connection would
        // overwrite the saved value.
        connection_.Execute("SET @wq_dump_sql_mode = @@SESSION.sql_mode");
        connection_.Execute("SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_AUTO_VALUE_ON_ZERO')");
        connection_.DefaultDatabase(database);
    }
    ~LoadSession() {
        // The destructor also runs while a refusal from LoadRows is on its way up, and an
        // exception leaving it then would end the program.
        try {
            connection_.Execute("SET SESSION sql_mode = @wq_dump_sql_mode");
            if (!previous_.empty()) {
                connection_.DefaultDatabase(previous_);
            }
        } catch (...) {
            // A connection that failed is not handed back to the pool; nothing else to undo.
        }
    }
    LoadSession(const LoadSession&) = delete;
    LoadSession& operator=(const LoadSession&) = delete;

private:
    platform::Connection& connection_;
    std::string previous_;
};

void LoadRows(platform::Connection& connection, std::string_view database, const SiteDumpTable& table) {
    // Names the columns in the order of the header, not of the table, so the values of a row can
    // follow in the order of its fields.
    std::string head = "INSERT INTO " + Quoted(database) + "." + Quoted(table.name) + " (";
    for (std::size_t i = 0; i < table.fieldColumns.size(); ++i) {
        head += (i ? "," : "") + Quoted(table.columns[table.fieldColumns[i]].name);
    }
    head += ") VALUES ";
    std::string statement;
    const auto flush = [&] {
        // An empty statement means that no row is waiting. The same test below decides whether a
        // row starts a new INSERT with the head or continues one with a comma.
        if (!statement.empty()) {
            connection.Execute(statement);
            statement.clear();
        }
    };

    std::ifstream in(table.rowsFile, std::ios::binary);
    std::string line;
    std::getline(in, line); // the header, checked already
    const std::string where = table.rowsFile.filename().string();
    for (long number = 2; std::getline(in, line); ++number) {
        std::vector<std::optional<std::string>> fields;
        try {
            // SplitLine knows neither file nor line, so its refusal is caught and raised again
            // with both in front.
            fields = SiteDump::SplitLine(line);
        } catch (const SiteDumpRefused& e) {
            throw SiteDumpRefused(where + " line " + std::to_string(number) + ": " + e.Description());
        }
        // An empty line counts as one empty field, so it is a valid row for a table with a single
        // column and is refused for a wider one.
        if (fields.size() != table.fieldColumns.size()) {
            throw SiteDumpRefused(where + " line " + std::to_string(number) + ": " + std::to_string(fields.size()) +
                                  " fields for " + std::to_string(table.fieldColumns.size()) + " columns");
        }
        std::string values = statement.empty() ? head + "(" : ",(";
        for (std::size_t i = 0; i < fields.size(); ++i) {
            values += i ? "," : "";
            if (!fields[i]) {
                values += "NULL";
            } else if (table.columns[table.fieldColumns[i]].binary) {
                values += HexLiteral(*fields[i]);
            } else {
                values += "'" + connection.EscapeString(*fields[i]) + "'";
            }
        }
        statement += values + ")";
        // The size is tested after the row was added, so a batch may pass the limit by up to one
        // row. With rows of 300,000 bytes, three stay below 1,048,576 and the fourth triggers the
        // flush.
        if (statement.size() >= kBatchBytes) {
            flush();
        }
    }
    if (in.bad()) {
        throw Error(ErrorNumber::InvalidProcedureCall, kSource, where + ": not readable");
    }
    // Sends the last batch, which as a rule is below the limit and was not flushed in the loop.
    flush();
}

} // namespace

SiteDumpRefused::SiteDumpRefused(const std::string& description)
    : Error(ErrorNumber::InvalidProcedureCall, kSource, description) {}

bool SiteDump::IsDumpName(std::string_view name) {
    // A name that passes has no backtick, point or path separator, so it can be put in backticks
    // without escaping and used as a file name that leads to no other folder. 64 is also the
    // server's limit for table and column names.
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), IsWordChar);
}

std::string SiteDump::EscapeField(const std::optional<std::string_view>& value) {
    if (!value) {
        return "\\N";
    }
    std::string text;
    text.reserve(value->size());
    for (const char c : *value) {
        switch (c) {
        case '\\':
            // Doubling the backslash also keeps text apart from NULL: a value of the two
            // characters \N is written as \\N, which SplitLine reads back as text.
            text += "\\\\";
            break;
        case '\t':
            text += "\\t";
            break;
        case '\n':
            text += "\\n";
            break;
        case '\r':
            text += "\\r";
            break;
        case '\0':
            text += "\\0";
            break;
        default:
            text += c;
        }
    }
    return text;
}

std::vector<std::optional<std::string>> SiteDump::SplitLine(std::string_view line) {
    std::vector<std::optional<std::string>> fields;
    for (const std::string& raw : SplitTabs(line)) {
        // Compared before the escapes are resolved, since only the raw field tells NULL from a
        // value that reads \N. An \N inside a longer field reaches the switch below and is refused
        // as unknown.
        if (raw == "\\N") {
            fields.emplace_back(std::nullopt);
            continue;
        }
        std::string value;
        value.reserve(raw.size());
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '\\') {
                value += raw[i];
                continue;
            }
            // Moves to the character after the backslash, so escapes are read in pairs from the
            // left: the raw text \\t gives a backslash and the letter t, not a TAB.
            if (++i == raw.size()) {
                throw SiteDumpRefused("a field ends in a lone backslash");
            }
            switch (raw[i]) {
            case '\\':
                value += '\\';
                break;
            case 't':
                value += '\t';
                break;
            case 'n':
                value += '\n';
                break;
            case 'r':
                value += '\r';
                break;
            case '0':
                value += '\0';
                break;
            default:
                throw SiteDumpRefused(std::string("the unknown escape \\") + raw[i]);
            }
        }
        fields.emplace_back(std::move(value));
    }
    return fields;
}

std::vector<SiteDumpColumn> SiteDump::CheckCreateTable(std::string_view statement, std::string_view table) {
    return StatementChecker(statement, table).Run();
}

void SiteDump::Write(platform::Connection& connection, std::string_view database, const fs::path& folder) {
    if (!IsDumpName(database)) {
        throw Error(ErrorNumber::InvalidProcedureCall, kSource, "the database name is not one a dump allows");
    }
    // The names are gathered first, so the statements for each table run after this listing is
    // finished and not from within its callback.
    std::vector<std::string> tables;
    connection.StreamTextRows(
        "SHOW FULL TABLES FROM " + Quoted(database), [](const std::vector<std::string>&) {},
        [&](const platform::Connection::TextRow& row) {
            // The second column gives the kind of table; views are passed over, since they hold no
            // rows of their own.
            if (row.size() >= 2 && row[0] && row[1] && *row[1] == "BASE TABLE") {
                tables.emplace_back(*row[0]);
            }
        });
    for (const std::string& table : tables) {
        // Found by exact name. Such a table still goes through the whole loop, so it gets both of
        // its files, as Check demands.
        const bool withoutRows =
            std::find(kTablesLeftOutOfDumps.begin(), kTablesLeftOutOfDumps.end(), table) != kTablesLeftOutOfDumps.end();
        if (!IsDumpName(table)) {
            throw Error(ErrorNumber::InvalidProcedureCall, kSource, "the table name '" + table + "' cannot be dumped");
        }
        const std::string qualified = Quoted(database) + "." + Quoted(table);
        std::string statement;
        connection.StreamTextRows(
            "SHOW CREATE TABLE " + qualified, [](const std::vector<std::string>&) {},
            [&](const platform::Connection::TextRow& row) {
                if (row.size() >= 2 && row[1]) {
                    statement = std::string(*row[1]);
                }
            });
        const auto writeFailed = [&](const fs::path& file) {
            return Error(ErrorNumber::InvalidProcedureCall, kSource, "could not write " + file.string());
        };
        const fs::path sqlFile = folder / (table + ".sql");
        {
            std::ofstream out(sqlFile, std::ios::binary | std::ios::trunc);
            out << statement;
            // Buffered text may fail to reach the disk only at this point, so the stream is closed
            // before its state is tested.
            out.close();
            if (!out) {
                throw writeFailed(sqlFile);
            }
        }
        const fs::path rowsFile = folder / (table + ".tsv");
        std::ofstream out(rowsFile, std::ios::binary | std::ios::trunc);
        std::string line;
        // With LIMIT 0 the callback for the column names must still be called, because the header
        // it writes is the only line of the file and Check refuses a rows file without one.
        connection.StreamTextRows(
            "SELECT * FROM " + qualified + (withoutRows ? " LIMIT 0" : ""),
            [&](const std::vector<std::string>& names) {
                for (std::size_t i = 0; i < names.size(); ++i) {
                    if (!IsDumpName(names[i])) {
                        throw Error(ErrorNumber::InvalidProcedureCall, kSource,
                                    "the column name '" + names[i] + "' of " + table + " cannot be dumped");
                    }
                    out << (i ? "\t" : "") << names[i];
                }
                out << '\n';
            },
            [&](const platform::Connection::TextRow& row) {
                line.clear();
                for (std::size_t i = 0; i < row.size(); ++i) {
                    if (i) {
                        line += '\t';
                    }
                    line += EscapeField(row[i]);
                }
                line += '\n';
                out << line;
                // Tested after each row so that a full disk stops the dump early instead of after
                // the whole table has been streamed.
                if (!out) {
                    throw writeFailed(rowsFile);
                }
            });
        out.close();
        if (!out) {
            throw writeFailed(rowsFile);
        }
    }
}

std::vector<SiteDumpTable> SiteDump::Check(const fs::path& folder) {
    std::map<std::string, std::pair<bool, bool>> files; // table: has .sql, has .tsv
    std::error_code error;
    // With the error code the iterator does not throw when the folder cannot be opened or read
    // further; the loop ends and the test after it refuses.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // A name needs more than the four characters of its extension: "a.sql" gives "a" and
        // ".sql", while a file called just ".sql" gives an empty stem, which IsDumpName rejects.
        const std::string stem = name.size() > 4 ? name.substr(0, name.size() - 4) : "";
        const std::string extension = name.size() > 4 ? name.substr(name.size() - 4) : "";
        // is_regular_file follows links, so a link to a regular file would pass without the
        // separate is_symlink test. A subfolder or one foreign file refuses the whole dump.
        if (!it->is_regular_file() || it->is_symlink() || !IsDumpName(stem) ||
            (extension != ".sql" && extension != ".tsv")) {
            throw SiteDumpRefused(name + ": not a file of the dump");
        }
        // The first file of a table creates its entry with both marks false, and the second finds
        // it again. The map is ordered, so the tables come out sorted by name.
        auto& [hasSql, hasRows] = files[stem];
        (extension == ".sql" ? hasSql : hasRows) = true;
    }
    if (error) {
        throw SiteDumpRefused("the data folder cannot be read: " + error.message());
    }
    std::vector<SiteDumpTable> tables;
    for (const auto& [name, present] : files) {
        // An entry exists only because one of the two files was seen, so at most one is missing:
        // with the .sql present, the message names the .tsv.
        if (!present.first || !present.second) {
            throw SiteDumpRefused(name + (present.first ? ".tsv" : ".sql") + ": missing");
        }
        const fs::path sqlFile = folder / (name + ".sql");
        // Tested before ReadWhole takes the file into memory. On failure file_size returns the
        // largest possible value and sets error, so a file whose size cannot be read is refused
        // too.
        if (fs::file_size(sqlFile, error) > kMaxStatementBytes || error) {
            throw SiteDumpRefused(name + ".sql: too large");
        }
        SiteDumpTable table;
        table.name = name;
        table.createStatement = ReadWhole(sqlFile);
        table.columns = CheckCreateTable(table.createStatement, name);
        table.rowsFile = folder / (name + ".tsv");
        table.fieldColumns = FieldColumns(table.columns, ReadHeader(table.rowsFile), name + ".tsv");
        tables.push_back(std::move(table));
    }
    return tables;
}

void SiteDump::Load(platform::Connection& connection, std::string_view database,
                    const std::vector<SiteDumpTable>& tables) {
    // Needs a name to live until the end of the function. The checked statements carry no database
    // name, so they create their tables in the default database that this object sets.
    const LoadSession session(connection, database);
    // All tables are created before the first row goes in, so a definition the server rejects
    // stops the load before any data is sent.
    for (const SiteDumpTable& table : tables) {
        connection.Execute(table.createStatement);
    }
    for (const SiteDumpTable& table : tables) {
        LoadRows(connection, database, table);
    }
}

} // namespace wq
