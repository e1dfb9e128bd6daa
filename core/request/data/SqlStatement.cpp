#include "core/request/data/SqlStatement.h"

#include "platform/automation/Ascii.h"

#include <algorithm>
#include <array>

namespace wq {

namespace {

struct Token {
    enum class Type { Word, Literal, Punct };
    Type type;
    std::string text; // words in upper case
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

// The tokens of the text; `comment` tells whether it held a comment (whose content may be executable).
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
            tokens.push_back({Token::Type::Literal, {}});
            i = j + 1;
        } else if (c == '`') {
            const std::size_t end = sql.find('`', i + 1);
            const std::size_t stop = end == std::string_view::npos ? sql.size() : end;
            tokens.push_back({Token::Type::Word, Upper(sql.substr(i + 1, stop - i - 1))});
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

// The table a write goes to, as database and table (upper case; the database "" when not named).
void WriteTarget(const std::vector<Token>& tokens, std::string& database, std::string& table) {
    std::size_t i = 1;
    const std::string& first = tokens[0].text;
    const auto skip = [&](std::initializer_list<std::string_view> words) {
        while (i < tokens.size() && tokens[i].type == Token::Type::Word &&
               std::find(words.begin(), words.end(), tokens[i].text) != words.end()) {
            ++i;
        }
    };
    if (first == "INSERT" || first == "REPLACE") {
        skip({"LOW_PRIORITY", "DELAYED", "HIGH_PRIORITY", "IGNORE", "INTO"});
    } else if (first == "UPDATE") {
        skip({"LOW_PRIORITY", "IGNORE"});
    } else if (first == "DELETE") {
        skip({"LOW_PRIORITY", "QUICK", "IGNORE"});
        if (!IsWord(tokens, i, "FROM")) {
            return;
        }
        ++i;
    } else if (first == "TRUNCATE") {
        skip({"TABLE"});
    } else if (first == "CREATE" || first == "DROP" || first == "ALTER") {
        skip({"OR", "REPLACE", "TEMPORARY", "IGNORE", "ONLINE"});
        if (!IsWord(tokens, i, "TABLE")) {
            return;
        }
        ++i;
        skip({"IF", "NOT", "EXISTS"});
    } else {
        return;
    }
    if (i >= tokens.size() || tokens[i].type != Token::Type::Word) {
        return;
    }
    table = tokens[i].text;
    if (IsPunct(tokens, i + 1, '.') && i + 2 < tokens.size() && tokens[i + 2].type == Token::Type::Word) {
        database = table;
        table = tokens[i + 2].text;
    }
}

} // namespace

SqlStatementFacts ExamineStatement(std::string_view sql) {
    SqlStatementFacts facts;
    bool comment = false;
    const std::vector<Token> tokens = Tokens(sql, comment);
    if (tokens.empty() || tokens[0].type != Token::Type::Word) {
        return facts; // nothing to tell by: a write, not kept
    }
    facts.kind = KindOf(tokens[0].text);
    bool cacheable = !comment && tokens[0].text == "SELECT";
    bool logTable = false;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        if (token.type == Token::Type::Punct) {
            // one statement (a closing ";" at most), no user or system variables
            if (token.text == ";" && i + 1 != tokens.size()) {
                // several statements: what the later ones do is not told by the first word
                cacheable = false;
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
    if (facts.kind == SqlStatementFacts::Kind::Write && KindOf(tokens[0].text) == SqlStatementFacts::Kind::Write) {
        std::string database;
        std::string table;
        WriteTarget(tokens, database, table);
        facts.logWrite = database == "WQ_LOGS" || (!table.empty() && IsLogTable(table));
    }
    return facts;
}

} // namespace wq

namespace wq {

namespace {

// The texts a thread examined last with their facts. The statements a thread sends again and again (a page hit's
// inserts: the same text, other values bound to its markers) are read once; a longer text is read each time.
class RecentStatements {
public:
    const SqlStatementFacts& Of(std::string_view sql) {
        if (sql.size() > kLongestKept) {
            last_ = ExamineStatement(sql);
            return last_;
        }
        for (const Slot& slot : slots_) {
            if (slot.filled && slot.text == sql) {
                return slot.facts;
            }
        }
        Slot& slot = slots_[next_];
        next_ = (next_ + 1) % kSlots;
        slot.filled = false; // a failing examination leaves no half-filled slot
        slot.facts = ExamineStatement(sql);
        slot.text.assign(sql);
        slot.filled = true;
        return slot.facts;
    }

private:
    static constexpr std::size_t kSlots = 4;
    static constexpr std::size_t kLongestKept = 4096;
    struct Slot {
        bool filled = false;
        std::string text;
        SqlStatementFacts facts;
    };
    std::array<Slot, kSlots> slots_;
    std::size_t next_ = 0;
    SqlStatementFacts last_;
};

} // namespace

const SqlStatementFacts& ExamineRepeatedStatement(std::string_view sql) {
    thread_local RecentStatements recent;
    return recent.Of(sql);
}

} // namespace wq
