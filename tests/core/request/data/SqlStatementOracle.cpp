// The statement reader as it was before its tokens became views into the text: every word copied and upper-cased.
// Kept unchanged as the oracle the reader of today must agree with, fact for fact.

#include "tests/core/request/data/SqlStatementOracle.h"

#include "platform/automation/Ascii.h"

#include <algorithm>
#include <array>

namespace wq::test {

bool OldIsLogOrCounterTable(const SqlTable& table);

namespace {

struct Token {
    enum class Type { Word, Literal, Punct };
    Type type;
    std::string text;    // words in upper case
    bool quoted = false; // a name in backticks: never a keyword
};

bool IsWordChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

// The tokens of the text; `comment` tells whether it held a comment (whose content may be executable) or ended
// inside a quoted literal or name: either way the tokens are not the whole statement.
std::vector<Token> Tokens(std::string_view sql, bool& comment) {
    std::vector<Token> tokens;
    comment = false;
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        if (platform::ascii::IsSpace(c)) {
            ++i;
        } else if (c == '#' || (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') ||
                   (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*')) {
            comment = true;
            return tokens;
        } else if (c == '\'' || c == '"') {
            std::size_t j = i + 1;
            while (j < sql.size()) {
                if (sql[j] == '\\') {
                    j += 2;
                } else if (sql[j] == c) {
                    if (j + 1 < sql.size() && sql[j + 1] == c) {
                        j += 2;
                    } else {
                        break;
                    }
                } else {
                    ++j;
                }
            }
            if (j >= sql.size()) {
                comment = true; // an unterminated literal
            }
            tokens.push_back({Token::Type::Literal, {}});
            i = j + 1;
        } else if (c == '`') {
            const std::size_t end = sql.find('`', i + 1);
            const std::size_t stop = end == std::string_view::npos ? sql.size() : end;
            if (end == std::string_view::npos) {
                comment = true; // an unterminated name
            }
            tokens.push_back({Token::Type::Word, Upper(sql.substr(i + 1, stop - i - 1)), true});
            i = stop + 1;
        } else if (IsWordChar(c)) {
            std::size_t j = i;
            while (j < sql.size() && IsWordChar(sql[j])) {
                ++j;
            }
            tokens.push_back({Token::Type::Word, Upper(sql.substr(i, j - i))});
            i = j;
        } else {
            tokens.push_back({Token::Type::Punct, std::string(1, c)});
            ++i;
        }
    }
    return tokens;
}

bool IsWord(const std::vector<Token>& tokens, std::size_t i, std::string_view word) {
    return i < tokens.size() && tokens[i].type == Token::Type::Word && tokens[i].text == word;
}
bool IsPunct(const std::vector<Token>& tokens, std::size_t i, char c) {
    return i < tokens.size() && tokens[i].type == Token::Type::Punct && tokens[i].text[0] == c;
}

bool IsLogTable(std::string_view upper) {
    return upper.starts_with("PAGEHIT") || upper.starts_with("PAGELOG") || upper == "SEARCHLOG" ||
           upper == "UNIQUENUMBER" || upper == "HTMLCACHE";
}

// A function whose answer changes between two calls with the same arguments, or that acts on the connection.
bool IsVolatileCall(std::string_view upper) {
    static constexpr std::array<std::string_view, 11> kCalls = {
        "NOW",       "SYSDATE",       "UNIX_TIMESTAMP", "RAND",  "LAST_INSERT_ID", "FOUND_ROWS",
        "ROW_COUNT", "CONNECTION_ID", "DATABASE",       "SLEEP", "SCHEMA"};
    return std::find(kCalls.begin(), kCalls.end(), upper) != kCalls.end() || upper.starts_with("CUR") ||
           upper.starts_with("UTC_") || upper.starts_with("UUID") || upper.starts_with("LOCALTIME") ||
           upper.ends_with("LOCK") || upper.ends_with("LOCKS") || upper.ends_with("USER");
}

// The same functions written without parentheses.
bool IsVolatileKeyword(std::string_view upper) {
    static constexpr std::array<std::string_view, 9> kKeywords = {"CURRENT_DATE", "CURRENT_TIME",  "CURRENT_TIMESTAMP",
                                                                  "CURRENT_USER", "CURRENT_ROLE",  "UTC_DATE",
                                                                  "UTC_TIME",     "UTC_TIMESTAMP", "LOCALTIMESTAMP"};
    return upper == "LOCALTIME" || std::find(kKeywords.begin(), kKeywords.end(), upper) != kKeywords.end();
}

SqlStatementFacts::Kind KindOf(std::string_view first) {
    static constexpr std::array<std::string_view, 12> kReads = {
        "SELECT", "SHOW", "DESCRIBE", "DESC", "EXPLAIN", "SET", "USE", "DO", "START", "BEGIN", "SAVEPOINT", "HELP"};
    if (first == "COMMIT" || first == "ROLLBACK") {
        return SqlStatementFacts::Kind::EndTransaction;
    }
    return std::find(kReads.begin(), kReads.end(), first) != kReads.end() ? SqlStatementFacts::Kind::Read
                                                                          : SqlStatementFacts::Kind::Write;
}

bool IsKeyword(const Token& token, std::string_view word) {
    return token.type == Token::Type::Word && !token.quoted && token.text == word;
}

bool IsOneOf(const Token& token, std::initializer_list<std::string_view> words) {
    return token.type == Token::Type::Word && !token.quoted &&
           std::find(words.begin(), words.end(), token.text) != words.end();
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

std::string Lower(std::string_view upper) {
    return platform::ascii::Lower(upper);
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
        const std::string& first = tokens_[0].text;
        i_ = 1;
        if (first == "SELECT" || first == "SET" || first == "DO") {
            Scan(Frame{});
        } else if (first == "START" || first == "BEGIN" || first == "SAVEPOINT" || first == "COMMIT" ||
                   first == "ROLLBACK" || first == "RELEASE") {
            // no table
        } else if (first == "INSERT" || first == "REPLACE") {
            Skip({"LOW_PRIORITY", "DELAYED", "HIGH_PRIORITY", "IGNORE", "INTO"});
            if (Name(true)) {
                Scan(Frame{});
            }
        } else if (first == "UPDATE") {
            Skip({"LOW_PRIORITY", "IGNORE"});
            Frame frame;
            frame.inTables = frame.expect = frame.writes = true;
            Scan(frame);
        } else if (first == "DELETE") {
            Skip({"LOW_PRIORITY", "QUICK", "IGNORE"});
            Frame frame;
            frame.deleteLists = true;
            if (IsWord(tokens_, i_, "FROM")) {
                ++i_;
            }
            // the targets before FROM (DELETE t1, t2 FROM ...) or the table after it
            frame.inTables = frame.expect = frame.writes = true;
            Scan(frame);
        } else if (first == "TRUNCATE") {
            Skip({"TABLE"});
            if (Name(true)) {
                End();
            }
        } else if (first == "CREATE" || first == "DROP" || first == "ALTER") {
            Definition(first);
        } else if (first == "RENAME" && IsWord(tokens_, 1, "TABLE")) {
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
        std::string opener;       // an expression's function name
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

    void Definition(const std::string& first) {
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
            if (first == "DROP") {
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
            if (first == "ALTER") {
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
        if (first != "ALTER") {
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
        std::vector<Frame> frames{std::move(base)};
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
                } else if (frame.kind == Frame::Kind::Query && (token.text == "FROM" || token.text == "USING") &&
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
            if (token.text == "FROM") {
                if (frame.kind == Frame::Kind::Query) {
                    frame.inTables = frame.expect = true;
                } else if (!IsOneOf(Token{Token::Type::Word, frame.opener},
                                    {"EXTRACT", "TRIM", "SUBSTRING", "SUBSTR", "MID"})) {
                    uncertain = true; // FROM in an expression not known to take it
                    return;
                }
            } else if (token.text == "JOIN" || token.text == "STRAIGHT_JOIN") {
                if (frame.kind != Frame::Kind::Query) {
                    uncertain = true;
                    return;
                }
                frame.inTables = frame.expect = true;
            } else if (token.text == "SELECT" && frame.kind == Frame::Kind::Expression) {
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
} // namespace

SqlStatementFacts OldExamineStatement(std::string_view sql) {
    SqlStatementFacts facts;
    bool comment = false;
    const std::vector<Token> tokens = Tokens(sql, comment);
    if (tokens.empty() || tokens[0].type != Token::Type::Word) {
        // nothing to tell by: a write to every table of the default database, not kept
        facts.reads = facts.writes = {SqlTable{"", ""}};
        return facts;
    }
    facts.kind = KindOf(tokens[0].text);
    bool cacheable = !comment && tokens[0].text == "SELECT";
    bool logTable = false;
    bool several = false;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        if (token.type == Token::Type::Punct) {
            // one statement (a closing ";" at most), no user or system variables
            if (token.text == ";" && i + 1 != tokens.size()) {
                // several statements: what the later ones do is not told by the first word
                cacheable = false;
                several = true;
                facts.kind = SqlStatementFacts::Kind::Write;
            } else if (token.text == "@") {
                cacheable = false;
            }
            continue;
        }
        if (token.type != Token::Type::Word) {
            continue;
        }
        const std::string& word = token.text;
        if (word.starts_with("WQ_") && IsPunct(tokens, i + 1, '.')) {
            std::string name = platform::ascii::Lower(word);
            if (std::find(facts.databases.begin(), facts.databases.end(), name) == facts.databases.end()) {
                facts.databases.push_back(std::move(name));
            }
        }
        if (IsLogTable(word) || word == "WQ_LOGS") {
            logTable = true;
        }
        if (word == "INTO" || word == "SQL_CALC_FOUND_ROWS" || word == "INFORMATION_SCHEMA" ||
            word == "PERFORMANCE_SCHEMA" || IsVolatileKeyword(word) ||
            (word == "FOR" && IsWord(tokens, i + 1, "UPDATE")) || (word == "LOCK" && IsWord(tokens, i + 1, "IN")) ||
            (IsVolatileCall(word) && IsPunct(tokens, i + 1, '('))) {
            cacheable = false;
        }
    }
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
                                                              [](const SqlTable& t) { return OldIsLogOrCounterTable(t); });
    }
    return facts;
}

bool OldIsLogOrCounterTable(const SqlTable& table) {
    return table.database == "wq_logs" || (!table.table.empty() && IsLogTable(Upper(table.table)));
}

} // namespace wq::test
