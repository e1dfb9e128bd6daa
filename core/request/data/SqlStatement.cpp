#include "core/request/data/SqlStatement.h"

#include "platform/automation/Ascii.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <mutex>

namespace wq {

namespace {

// A token of the statement: its text a view into the statement's own (a quoted name without its backticks, a
// literal none), so that reading a statement copies none of its words. Words compare with the keywords without
// regard to the case of ASCII letters (Is, StartsWith, EndsWith), as the server reads them.
struct Token {
    enum class Type : unsigned char { Word, Literal, Punct };
    Type type;
    bool quoted = false; // a name in backticks: never a keyword
    std::string_view text;
};

constexpr char UpperOf(char c) noexcept {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether the text is the keyword `upper` (written in upper case) in any case of its ASCII letters.
bool Is(std::string_view text, std::string_view upper) noexcept {
    if (text.size() != upper.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (UpperOf(text[i]) != upper[i]) {
            return false;
        }
    }
    return true;
}
bool StartsWith(std::string_view text, std::string_view upper) noexcept {
    return text.size() >= upper.size() && Is(text.substr(0, upper.size()), upper);
}
bool EndsWith(std::string_view text, std::string_view upper) noexcept {
    return text.size() >= upper.size() && Is(text.substr(text.size() - upper.size()), upper);
}
bool Contains(std::string_view text, std::string_view upper) noexcept {
    for (std::size_t i = 0; i + upper.size() <= text.size(); ++i) {
        if (UpperOf(text[i]) == upper[0] && Is(text.substr(i, upper.size()), upper)) {
            return true;
        }
    }
    return false;
}
bool IsAnyOf(std::string_view text, std::initializer_list<std::string_view> words) noexcept {
    return std::any_of(words.begin(), words.end(), [text](std::string_view word) { return Is(text, word); });
}

// The characters of the text by what they start: white space, a word, or anything else (quotes, comments and
// punctuation, told apart where they are met).
enum class CharClass : unsigned char { Other, Space, Word };
constexpr std::array<CharClass, 256> kClasses = [] {
    std::array<CharClass, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        const char ch = static_cast<char>(c);
        if (platform::ascii::IsSpace(ch)) {
            classes[c] = CharClass::Space;
        } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
                   c >= 0x80) {
            classes[c] = CharClass::Word;
        }
    }
    return classes;
}();
CharClass ClassOf(char c) noexcept {
    return kClasses[static_cast<unsigned char>(c)];
}

// The tokens of the text into `tokens` (emptied first); `comment` tells whether it held a comment (whose content
// may be executable) or ended inside a quoted literal or name: either way the tokens are not the whole statement.
void Tokens(std::string_view sql, std::vector<Token>& tokens, bool& comment) {
    tokens.clear();
    comment = false;
    const std::size_t size = sql.size();
    std::size_t i = 0;
    while (i < size) {
        const char c = sql[i];
        const CharClass kind = ClassOf(c);
        if (kind == CharClass::Space) {
            ++i;
        } else if (kind == CharClass::Word) {
            std::size_t j = i + 1;
            while (j < size && ClassOf(sql[j]) == CharClass::Word) {
                ++j;
            }
            tokens.push_back({Token::Type::Word, false, sql.substr(i, j - i)});
            i = j;
        } else if (c == '#' || (c == '-' && i + 1 < size && sql[i + 1] == '-') ||
                   (c == '/' && i + 1 < size && sql[i + 1] == '*')) {
            comment = true;
            return;
        } else if (c == '\'' || c == '"') {
            std::size_t j = i + 1;
            while (j < size) {
                const char d = sql[j];
                if (d == '\\') {
                    j += 2;
                } else if (d == c) {
                    if (j + 1 < size && sql[j + 1] == c) {
                        j += 2;
                    } else {
                        break;
                    }
                } else {
                    ++j;
                }
            }
            if (j >= size) {
                comment = true; // an unterminated literal
            }
            tokens.push_back({Token::Type::Literal, false, {}});
            i = j + 1;
        } else if (c == '`') {
            const std::size_t end = sql.find('`', i + 1);
            const std::size_t stop = end == std::string_view::npos ? size : end;
            if (end == std::string_view::npos) {
                comment = true; // an unterminated name
            }
            tokens.push_back({Token::Type::Word, true, sql.substr(i + 1, stop - i - 1)});
            i = stop + 1;
        } else {
            tokens.push_back({Token::Type::Punct, false, sql.substr(i, 1)});
            ++i;
        }
    }
}

bool IsWord(const std::vector<Token>& tokens, std::size_t i, std::string_view word) {
    return i < tokens.size() && tokens[i].type == Token::Type::Word && Is(tokens[i].text, word);
}
bool IsPunct(const std::vector<Token>& tokens, std::size_t i, char c) {
    return i < tokens.size() && tokens[i].type == Token::Type::Punct && tokens[i].text[0] == c;
}

bool IsLogTable(std::string_view name) {
    return StartsWith(name, "PAGEHIT") || StartsWith(name, "PAGELOG") || Is(name, "SEARCHLOG") ||
           Is(name, "UNIQUENUMBER") || Is(name, "HTMLCACHE");
}

// A function whose answer changes between two calls with the same arguments, or that acts on the connection.
bool IsVolatileCall(std::string_view name) {
    static constexpr std::array<std::string_view, 11> kCalls = {
        "NOW",       "SYSDATE",       "UNIX_TIMESTAMP", "RAND",  "LAST_INSERT_ID", "FOUND_ROWS",
        "ROW_COUNT", "CONNECTION_ID", "DATABASE",       "SLEEP", "SCHEMA"};
    return std::any_of(kCalls.begin(), kCalls.end(), [name](std::string_view call) { return Is(name, call); }) ||
           StartsWith(name, "CUR") || StartsWith(name, "UTC_") || StartsWith(name, "UUID") ||
           StartsWith(name, "LOCALTIME") || EndsWith(name, "LOCK") || EndsWith(name, "LOCKS") || EndsWith(name, "USER");
}

// The same functions written without parentheses.
bool IsVolatileKeyword(std::string_view name) {
    static constexpr std::array<std::string_view, 10> kKeywords = {
        "LOCALTIME",    "CURRENT_DATE", "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER",
        "CURRENT_ROLE", "UTC_DATE",     "UTC_TIME",     "UTC_TIMESTAMP",     "LOCALTIMESTAMP"};
    return std::any_of(kKeywords.begin(), kKeywords.end(), [name](std::string_view word) { return Is(name, word); });
}

SqlStatementFacts::Kind KindOf(std::string_view first) {
    static constexpr std::array<std::string_view, 12> kReads = {
        "SELECT", "SHOW", "DESCRIBE", "DESC", "EXPLAIN", "SET", "USE", "DO", "START", "BEGIN", "SAVEPOINT", "HELP"};
    if (Is(first, "COMMIT") || Is(first, "ROLLBACK")) {
        return SqlStatementFacts::Kind::EndTransaction;
    }
    return std::any_of(kReads.begin(), kReads.end(), [first](std::string_view read) { return Is(first, read); })
               ? SqlStatementFacts::Kind::Read
               : SqlStatementFacts::Kind::Write;
}

bool IsKeyword(const Token& token, std::string_view word) {
    return token.type == Token::Type::Word && !token.quoted && Is(token.text, word);
}

bool IsOneOf(const Token& token, std::initializer_list<std::string_view> words) {
    return token.type == Token::Type::Word && !token.quoted && IsAnyOf(token.text, words);
}

// Reserved words that end a list of tables (none can be a column's or alias's name unquoted).
bool EndsTableList(const std::vector<Token>& tokens, std::size_t i) {
    if (IsKeyword(tokens[i], "ON")) {
        return IsWord(tokens, i + 1, "DUPLICATE");
    }
    return IsOneOf(tokens[i], {"WHERE", "GROUP", "HAVING", "ORDER", "LIMIT", "UNION", "EXCEPT", "INTERSECT", "INTO",
                               "FOR", "LOCK", "SET", "SELECT", "VALUES", "PROCEDURE", "RETURNING", "FETCH", "WINDOW"});
}

// Reserved words that cannot stand where a table is named: the statement is not one this scan understands.
bool CannotBeATable(const Token& token) {
    if (token.type != Token::Type::Word) {
        return true;
    }
    if (token.quoted) {
        return false;
    }
    return (token.text[0] >= '0' && token.text[0] <= '9') ||
           IsOneOf(token, {"SELECT", "WITH",   "LATERAL", "JSON_TABLE", "VALUES",        "TABLE",     "WHERE",
                           "SET",    "ON",     "USING",   "JOIN",       "STRAIGHT_JOIN", "GROUP",     "ORDER",
                           "LIMIT",  "HAVING", "UNION",   "FROM",       "EXCEPT",        "INTERSECT", "INTO",
                           "LEFT",   "RIGHT",  "INNER",   "CROSS",      "NATURAL",       "OUTER"});
}

std::string Lower(std::string_view name) {
    return platform::ascii::Lower(name);
}

// Names the tables of a statement from its tokens (see the header). Anything it does not understand makes it
// `uncertain`: the statement then reads and writes every table of its databases.
class TableScan {
public:
    explicit TableScan(const std::vector<Token>& tokens) : tokens_(tokens) {}

    bool uncertain = false;
    std::vector<SqlTable> reads;
    std::vector<SqlTable> writes;
    std::vector<std::string> databases; // every database the text names for sure (lower case)

    void Run() {
        if (tokens_.empty() || tokens_[0].type != Token::Type::Word || tokens_[0].quoted) {
            uncertain = true;
            return;
        }
        const std::string_view first = tokens_[0].text;
        i_ = 1;
        if (Is(first, "SELECT") || Is(first, "SET") || Is(first, "DO")) {
            Scan(Frame{});
        } else if (IsAnyOf(first, {"START", "BEGIN", "SAVEPOINT", "COMMIT", "ROLLBACK", "RELEASE"})) {
            // no table
        } else if (Is(first, "INSERT") || Is(first, "REPLACE")) {
            Skip({"LOW_PRIORITY", "DELAYED", "HIGH_PRIORITY", "IGNORE", "INTO"});
            if (Name(true)) {
                Scan(Frame{});
            }
        } else if (Is(first, "UPDATE")) {
            Skip({"LOW_PRIORITY", "IGNORE"});
            Frame frame;
            frame.inTables = frame.expect = frame.writes = true;
            Scan(frame);
        } else if (Is(first, "DELETE")) {
            Skip({"LOW_PRIORITY", "QUICK", "IGNORE"});
            Frame frame;
            frame.deleteLists = true;
            if (IsWord(tokens_, i_, "FROM")) {
                ++i_;
            }
            // the targets before FROM (DELETE t1, t2 FROM ...) or the table after it
            frame.inTables = frame.expect = frame.writes = true;
            Scan(frame);
        } else if (Is(first, "TRUNCATE")) {
            Skip({"TABLE"});
            if (Name(true)) {
                End();
            }
        } else if (IsAnyOf(first, {"CREATE", "DROP", "ALTER"})) {
            Definition(first);
        } else if (Is(first, "RENAME") && IsWord(tokens_, 1, "TABLE")) {
            i_ = 2;
            while (Name(true) && IsWord(tokens_, i_, "TO")) {
                ++i_;
                if (!Name(true)) {
                    return;
                }
                if (!IsPunct(tokens_, i_, ',')) {
                    End();
                    return;
                }
                ++i_;
            }
            uncertain = true;
        } else {
            uncertain = true; // SHOW, DESCRIBE, WITH, LOCK, LOAD, CALL, ...: not told table by table
        }
    }

private:
    struct Frame {
        enum class Kind { Query, Expression, Tables } kind = Kind::Query;
        bool inTables = false;    // in a list of tables
        bool expect = false;      // a table (or a parenthesis in its place) comes next
        bool writes = false;      // the list's tables are written
        bool deleteLists = false; // the statement level of a DELETE: its FROM and USING lists are written
        std::string_view opener;  // an expression's function name
    };

    void Skip(std::initializer_list<std::string_view> words) {
        while (i_ < tokens_.size() && IsOneOf(tokens_[i_], words)) {
            ++i_;
        }
    }

    static void Add(std::vector<SqlTable>& tables, SqlTable table) {
        if (std::find(tables.begin(), tables.end(), table) == tables.end()) {
            tables.push_back(std::move(table));
        }
    }
    void AddDatabase(const std::string& database) {
        if (std::find(databases.begin(), databases.end(), database) == databases.end()) {
            databases.push_back(database);
        }
    }

    // A table name at i_ ("t", "db.t", "t.*"), read and (`write`) written; false (uncertain) when there is none.
    bool Name(bool write) {
        if (i_ >= tokens_.size() || CannotBeATable(tokens_[i_])) {
            uncertain = true;
            return false;
        }
        SqlTable table{"", Lower(tokens_[i_].text)};
        ++i_;
        if (IsPunct(tokens_, i_, '.')) {
            if (IsPunct(tokens_, i_ + 1, '*')) {
                i_ += 2; // DELETE t.* FROM ...
            } else if (i_ + 1 < tokens_.size() && tokens_[i_ + 1].type == Token::Type::Word) {
                table.database = std::move(table.table);
                table.table = Lower(tokens_[i_ + 1].text);
                i_ += 2;
                AddDatabase(table.database);
            } else {
                uncertain = true;
                return false;
            }
        }
        if (IsPunct(tokens_, i_, '(') && !write) {
            uncertain = true; // a table function
            return false;
        }
        if (write) {
            Add(writes, table);
        }
        Add(reads, std::move(table));
        return true;
    }

    // A whole database, named at i_.
    void Database() {
        Skip({"IF", "NOT", "EXISTS"});
        if (i_ >= tokens_.size() || tokens_[i_].type != Token::Type::Word) {
            uncertain = true;
            return;
        }
        const std::string name = Lower(tokens_[i_].text);
        AddDatabase(name);
        Add(writes, SqlTable{name, ""});
        Add(reads, SqlTable{name, ""});
        ++i_;
        End();
    }

    // The statement ends here (";" at most).
    void End() {
        if (i_ < tokens_.size() && !(IsPunct(tokens_, i_, ';') && i_ + 1 == tokens_.size())) {
            Scan(Frame{}); // what follows may still read (CREATE TABLE ... SELECT), and must be understood
        }
    }

    void Definition(std::string_view first) {
        Skip({"OR", "REPLACE", "TEMPORARY", "ONLINE", "IGNORE"});
        if (IsWord(tokens_, i_, "DATABASE") || IsWord(tokens_, i_, "SCHEMA")) {
            ++i_;
            Database();
            return;
        }
        if (IsWord(tokens_, i_, "TABLE")) {
            ++i_;
            Skip({"IF", "NOT", "EXISTS"});
            if (!Name(true)) {
                return;
            }
            if (Is(first, "DROP")) {
                while (IsPunct(tokens_, i_, ',')) {
                    ++i_;
                    if (!Name(true)) {
                        return;
                    }
                }
                Skip({"RESTRICT", "CASCADE"});
                End();
                return;
            }
            if (Is(first, "ALTER")) {
                // a new name: RENAME [TO | AS] t (not RENAME COLUMN, INDEX or KEY)
                for (std::size_t j = i_; j < tokens_.size(); ++j) {
                    if (IsKeyword(tokens_[j], "RENAME") && j + 1 < tokens_.size() &&
                        !IsOneOf(tokens_[j + 1], {"COLUMN", "INDEX", "KEY"})) {
                        const std::size_t at = i_;
                        i_ = j + 1;
                        Skip({"TO", "AS"});
                        if (!Name(true)) {
                            return;
                        }
                        i_ = at;
                    }
                }
            }
            End();
            return;
        }
        if (!Is(first, "ALTER")) {
            Skip({"UNIQUE", "FULLTEXT", "SPATIAL"});
            if (IsWord(tokens_, i_, "INDEX")) {
                ++i_;
                Skip({"IF", "NOT", "EXISTS"});
                if (i_ < tokens_.size() && tokens_[i_].type == Token::Type::Word && IsWord(tokens_, i_ + 1, "ON")) {
                    i_ += 2;
                    if (Name(true)) {
                        End();
                    }
                    return;
                }
            }
        }
        uncertain = true; // views, triggers, routines, events, users, ...
    }

    // Scans from i_ to the end of the statement, `base` the statement level.
    void Scan(Frame base) {
        std::vector<Frame> frames;
        frames.reserve(8);
        frames.push_back(base);
        for (; i_ < tokens_.size() && !uncertain; ++i_) {
            const Token& token = tokens_[i_];
            Frame& frame = frames.back();
            if (token.type == Token::Type::Punct) {
                const char c = token.text[0];
                if (c == '(') {
                    Frame inner;
                    if (IsWord(tokens_, i_ + 1, "SELECT") || IsWord(tokens_, i_ + 1, "WITH")) {
                        inner.kind = Frame::Kind::Query;
                    } else if (frame.inTables && frame.expect) {
                        inner.kind = Frame::Kind::Tables;
                        inner.inTables = inner.expect = true;
                        inner.writes = frame.writes;
                    } else {
                        inner.kind = Frame::Kind::Expression;
                        if (i_ > 0 && tokens_[i_ - 1].type == Token::Type::Word) {
                            inner.opener = tokens_[i_ - 1].text;
                        }
                    }
                    if (frame.inTables && frame.expect) {
                        frame.expect = false; // the parenthesis stands where a table does
                    }
                    frames.push_back(std::move(inner));
                } else if (c == ')') {
                    if (frame.expect || frames.size() == 1) {
                        uncertain = true;
                        return;
                    }
                    frames.pop_back();
                } else if (c == ',') {
                    if (frame.inTables) {
                        if (frame.expect) {
                            uncertain = true;
                            return;
                        }
                        frame.expect = true;
                    }
                } else if (c == ';') {
                    break; // the statement's end: several statements were told apart before
                } else if (frame.inTables && frame.expect) {
                    uncertain = true;
                    return;
                }
                continue;
            }
            if (token.type == Token::Type::Literal) {
                if (frame.inTables && frame.expect) {
                    uncertain = true;
                    return;
                }
                continue;
            }
            // a word
            const bool qualified = i_ > 0 && IsPunct(tokens_, i_ - 1, '.'); // a column of a table, not a keyword
            if (frame.inTables && frame.expect) {
                if (!Name(frame.writes)) {
                    return;
                }
                --i_; // the loop steps past the name's last token
                frame.expect = false;
                continue;
            }
            if (token.quoted || qualified) {
                continue;
            }
            if (frame.inTables) {
                if (IsOneOf(token, {"JOIN", "STRAIGHT_JOIN"})) {
                    frame.expect = true;
                } else if (frame.kind == Frame::Kind::Query && (Is(token.text, "FROM") || Is(token.text, "USING")) &&
                           frame.deleteLists) {
                    frame.expect = true; // DELETE t1 FROM t1 JOIN t2 / DELETE FROM t1 USING t1 JOIN t2
                } else if (EndsTableList(tokens_, i_)) {
                    if (frame.kind == Frame::Kind::Tables) {
                        uncertain = true;
                        return;
                    }
                    frame.inTables = false;
                    frame.writes = false;
                    frame.deleteLists = false;
                }
                continue;
            }
            if (Is(token.text, "FROM")) {
                if (frame.kind == Frame::Kind::Query) {
                    frame.inTables = frame.expect = true;
                } else if (!IsAnyOf(frame.opener, {"EXTRACT", "TRIM", "SUBSTRING", "SUBSTR", "MID"})) {
                    uncertain = true; // FROM in an expression not known to take it
                    return;
                }
            } else if (Is(token.text, "JOIN") || Is(token.text, "STRAIGHT_JOIN")) {
                if (frame.kind != Frame::Kind::Query) {
                    uncertain = true;
                    return;
                }
                frame.inTables = frame.expect = true;
            } else if (Is(token.text, "SELECT") && frame.kind == Frame::Kind::Expression) {
                uncertain = true; // a query this scan did not see open
                return;
            }
        }
        if (!uncertain && (frames.size() != 1 || frames.back().expect)) {
            uncertain = true; // unbalanced, or a list that ended where a table should come
        }
    }

    const std::vector<Token>& tokens_;
    std::size_t i_ = 0;
};

// The facts of the statement read afresh; `keep` tells whether they may be kept for the text (see KeptStatements).
SqlStatementFacts Read(std::string_view sql, bool& keep) {
    // The tokens of the thread's statements go into one vector of its own, which keeps its room between calls
    // unless a long text made it large.
    constexpr std::size_t kTokensKept = 4096;
    thread_local std::vector<Token> buffer;
    struct Release {
        std::vector<Token>& tokens;
        ~Release() {
            if (tokens.capacity() > kTokensKept) {
                std::vector<Token>().swap(tokens);
            }
        }
    } release{buffer};
    std::vector<Token>& tokens = buffer;
    keep = false;
    SqlStatementFacts facts;
    bool comment = false;
    Tokens(sql, tokens, comment);
    if (tokens.empty() || tokens[0].type != Token::Type::Word) {
        // nothing to tell by: a write to every table of the default database, not kept
        facts.reads = facts.writes = {SqlTable{"", ""}};
        return facts;
    }
    facts.kind = KindOf(tokens[0].text);
    const bool select = Is(tokens[0].text, "SELECT");
    bool cacheable = !comment && select;
    bool logTable = false;
    bool several = false;
    bool secret = false;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        if (token.type == Token::Type::Punct) {
            // one statement (a closing ";" at most), no user or system variables
            const char c = token.text[0];
            if (c == ';' && i + 1 != tokens.size()) {
                // several statements: what the later ones do is not told by the first word
                cacheable = false;
                several = true;
                facts.kind = SqlStatementFacts::Kind::Write;
            } else if (c == '@') {
                cacheable = false;
            }
            continue;
        }
        if (token.type != Token::Type::Word) {
            continue;
        }
        const std::string_view word = token.text;
        if (word.empty()) {
            continue; // an empty quoted name: none of what follows
        }
        // the words below by their first letter, so that most words are told apart by one compare
        switch (UpperOf(word[0])) {
        case 'W':
            if (StartsWith(word, "WQ_") && IsPunct(tokens, i + 1, '.')) {
                std::string name = platform::ascii::Lower(word);
                if (std::find(facts.databases.begin(), facts.databases.end(), name) == facts.databases.end()) {
                    facts.databases.push_back(std::move(name));
                }
            }
            logTable = logTable || Is(word, "WQ_LOGS");
            break;
        case 'P':
        case 'S':
        case 'U':
        case 'H':
            logTable = logTable || IsLogTable(word);
            cacheable = cacheable && !Is(word, "SQL_CALC_FOUND_ROWS") && !Is(word, "PERFORMANCE_SCHEMA");
            break;
        case 'I':
            cacheable = cacheable && !Is(word, "INTO") && !Is(word, "INFORMATION_SCHEMA");
            break;
        case 'F':
            cacheable = cacheable && !(Is(word, "FOR") && IsWord(tokens, i + 1, "UPDATE"));
            break;
        case 'L':
            cacheable = cacheable && !(Is(word, "LOCK") && IsWord(tokens, i + 1, "IN"));
            break;
        default:
            break;
        }
        if (cacheable && (IsVolatileKeyword(word) || (IsPunct(tokens, i + 1, '(') && IsVolatileCall(word)))) {
            cacheable = false;
        }
        if (select && !secret && (Contains(word, "PASSWORD") || Contains(word, "HASH"))) {
            secret = true;
        }
    }
    keep = select && !secret;
    facts.cacheable = cacheable && !logTable;
    if (facts.kind == SqlStatementFacts::Kind::EndTransaction) {
        return facts;
    }
    TableScan scan(tokens);
    if (!comment && !several) {
        scan.Run();
    }
    if (comment || several || scan.uncertain) {
        // every table of the default database and of each database the text names
        facts.reads = {SqlTable{"", ""}};
        for (const std::vector<std::string>* names : {&facts.databases, &scan.databases}) {
            for (const std::string& name : *names) {
                if (std::find(facts.reads.begin(), facts.reads.end(), SqlTable{name, ""}) == facts.reads.end()) {
                    facts.reads.push_back(SqlTable{name, ""});
                }
            }
        }
        if (facts.kind == SqlStatementFacts::Kind::Write) {
            facts.writes = facts.reads;
        }
        return facts;
    }
    facts.reads = std::move(scan.reads);
    if (facts.kind == SqlStatementFacts::Kind::Write) {
        facts.writes = std::move(scan.writes);
        facts.logWrite = !facts.writes.empty() && std::all_of(facts.writes.begin(), facts.writes.end(),
                                                              [](const SqlTable& t) { return IsLogOrCounterTable(t); });
    }
    return facts;
}

// The facts of the SELECT texts the process read, by text: a page's reads are the same texts request after
// request, and what a text says of itself (kind, tables, whether it may be cached) depends on nothing but the
// text, so a kept answer holds for any database, site or time. Kept are only SELECTs: the texts that write carry
// what visitors typed and seldom come again; and no text that names a password or hash column, whose literal may
// be a secret that is not to linger in memory. Bounded: sets of a few ways chosen by the text's hash, each under a
// lock of its own, the oldest way of a full set giving room; texts over 4 KiB are read each time. At most
// kSets * kWays texts of 4 KiB: a few MiB however many texts come.
class KeptStatements {
public:
    static constexpr std::size_t kLongestKept = 4096;

    static KeptStatements& Instance() {
        static KeptStatements* const kept = new KeptStatements; // never destroyed: threads may read to the end
        return *kept;
    }

    // Whether the text may have been kept: a SELECT by its first word. Tells at once of most writes that they are
    // not, before their whole text is hashed.
    static bool MayBeKept(std::string_view sql) noexcept {
        if (sql.size() > kLongestKept) {
            return false;
        }
        std::size_t i = 0;
        while (i < sql.size() && platform::ascii::IsSpace(sql[i])) {
            ++i;
        }
        return StartsWith(sql.substr(i), "SELECT");
    }

    std::shared_ptr<const SqlStatementFacts> Of(std::string_view sql) {
        if (!MayBeKept(sql)) {
            bool keep = false;
            return std::make_shared<const SqlStatementFacts>(Read(sql, keep));
        }
        const std::size_t hash = std::hash<std::string_view>{}(sql);
        Set& set = sets_[hash % kSets];
        {
            const std::lock_guard lock(set.mutex);
            for (const Way& way : set.ways) {
                if (way.facts && way.hash == hash && way.text == sql) {
                    return way.facts;
                }
            }
        }
        bool keep = false;
        auto facts = std::make_shared<const SqlStatementFacts>(Read(sql, keep));
        if (keep) {
            std::string text(sql); // allocated before the lock is taken
            const std::lock_guard lock(set.mutex);
            Way& way = set.ways[set.next];
            set.next = (set.next + 1) % kWays;
            way.hash = hash;
            way.text.swap(text);
            way.facts = facts;
        }
        return facts;
    }

private:
    static constexpr std::size_t kSets = 256;
    static constexpr std::size_t kWays = 4;
    struct Way {
        std::size_t hash = 0;
        std::string text;
        std::shared_ptr<const SqlStatementFacts> facts; // nullptr: empty
    };
    struct Set {
        std::mutex mutex;
        std::array<Way, kWays> ways;
        std::size_t next = 0;
    };
    std::array<Set, kSets> sets_;
};

} // namespace

SqlStatementFacts ReadStatement(std::string_view sql) {
    bool keep = false;
    return Read(sql, keep);
}

SqlStatementFacts ExamineStatement(std::string_view sql) {
    if (!KeptStatements::MayBeKept(sql)) {
        return ReadStatement(sql);
    }
    return *KeptStatements::Instance().Of(sql);
}

std::shared_ptr<const SqlStatementFacts> ExamineKeptStatement(std::string_view sql) {
    return KeptStatements::Instance().Of(sql);
}

bool IsLogOrCounterTable(const SqlTable& table) {
    return table.database == "wq_logs" || (!table.table.empty() && IsLogTable(table.table));
}

namespace {

// The texts a thread examined last with their facts. The statements a thread sends again and again (a page hit's
// inserts: the same text, other values bound to its markers) are found here without a lock; the others go to the
// process's kept answers.
class RecentStatements {
public:
    const SqlStatementFacts& Of(std::string_view sql) {
        if (sql.size() > kLongestKept) {
            last_ = ExamineKeptStatement(sql);
            return *last_;
        }
        for (const Slot& slot : slots_) {
            if (slot.facts && slot.text == sql) {
                return *slot.facts;
            }
        }
        Slot& slot = slots_[next_];
        next_ = (next_ + 1) % kSlots;
        slot.facts.reset(); // a failing examination leaves no half-filled slot
        auto facts = ExamineKeptStatement(sql);
        slot.text.assign(sql);
        slot.facts = std::move(facts);
        return *slot.facts;
    }

private:
    static constexpr std::size_t kSlots = 4;
    static constexpr std::size_t kLongestKept = 4096;
    struct Slot {
        std::string text;
        std::shared_ptr<const SqlStatementFacts> facts; // nullptr: empty
    };
    std::array<Slot, kSlots> slots_;
    std::size_t next_ = 0;
    std::shared_ptr<const SqlStatementFacts> last_;
};

} // namespace

const SqlStatementFacts& ExamineRepeatedStatement(std::string_view sql) {
    thread_local RecentStatements recent;
    return recent.Of(sql);
}

} // namespace wq
