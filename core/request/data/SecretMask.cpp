/*
 * Hides passwords and hashes in connection strings, SQL statements and error texts before they are
 * shown. Connection strings are searched for password keys; SQL is cut into tokens by Scan, and
 * Classify then works out which column each literal or marker belongs to. The SQL functions share
 * these two steps and differ in what they make of the result: a masked statement, flags for the
 * markers, or the secret texts themselves. Those texts can be given to MaskSecretTexts, which
 * removes them from any other text.
 */
#include "core/request/data/SecretMask.h"

#include "platform/ado/ConnectionString.h"
#include "platform/automation/Ascii.h"

#include <algorithm>
#include <cctype>

namespace wq {

namespace {

// The key must be given in lower case, as only the text is lowered. Only the left edge is checked
// here: in "xpwd=1" the "pwd" is refused because of the "x", while the "=" after the key is left
// to the caller.
bool KeyAt(std::string_view text, std::size_t pos, std::string_view key) {
    if (pos + key.size() > text.size()) {
        return false;
    }
    for (std::size_t i = 0; i < key.size(); ++i) {
        if (platform::ascii::Lower(text[pos + i]) != key[i]) {
            return false;
        }
    }
    // The key must start the text or follow a separator of a connection string.
    return pos == 0 || text[pos - 1] == ';' || std::isspace(static_cast<unsigned char>(text[pos - 1])) ||
           text[pos - 1] == '=' || text[pos - 1] == '"' || text[pos - 1] == '\'';
}

// ---- a small SQL scanner, enough to tell which column a literal or marker belongs to

struct Token {
    enum Kind { Ident, Literal, Marker, Punct, Number } kind;
    // Half-open byte range in the scanned statement; a literal's range includes its quotes, so
    // masking replaces them too.
    std::size_t begin;
    std::size_t end;
    std::string text; // identifiers lower-cased without backticks; punctuation as written
};

// Bytes from 0x80 up count as letters, which keeps a UTF-8 name in one token. The unsigned
// parameter matters, as std::isalpha is undefined for negative values other than EOF.
bool IsIdentStart(unsigned char c) {
    return std::isalpha(c) || c == '_' || c == '$' || c >= 0x80;
}
bool IsIdentChar(unsigned char c) {
    return IsIdentStart(c) || std::isdigit(c);
}

// Spaces and comments give no token, so the rules of Classify see neighbouring words even with a
// comment between them. An unclosed quote, backtick or block comment runs to the end of the text
// instead of failing.
std::vector<Token> Scan(std::string_view sql) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    const std::size_t n = sql.size();
    while (i < n) {
        const unsigned char c = sql[i];
        if (std::isspace(c)) {
            ++i;
        } else if (c == '\'' || c == '"') {
            const std::size_t begin = i++;
            while (i < n) {
                // A backslash takes the next character with it, so the inner quote of 'a\'b' does
                // not end the literal.
                if (sql[i] == '\\' && i + 1 < n) {
                    i += 2;
                } else if (sql[i] == static_cast<char>(c)) {
                    if (i + 1 < n && sql[i + 1] == static_cast<char>(c)) {
                        i += 2; // doubled quote
                    } else {
                        ++i;
                        break;
                    }
                } else {
                    ++i;
                }
            }
            tokens.push_back({Token::Literal, begin, i, {}});
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            while (i < n && sql[i] != '\n') {
                ++i;
            }
        } else if (c == '#') {
            while (i < n && sql[i] != '\n') {
                ++i;
            }
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const auto close = sql.find("*/", i + 2);
            i = close == std::string_view::npos ? n : close + 2;
        } else if (c == '`' || IsIdentStart(c)) {
            // An identifier, possibly qualified (db.table.column, with or without backticks).
            const std::size_t begin = i;
            std::string name;
            for (;;) {
                if (i < n && sql[i] == '`') {
                    const auto close = sql.find('`', i + 1);
                    const std::size_t stop = close == std::string_view::npos ? n : close;
                    name += sql.substr(i + 1, stop - i - 1);
                    i = stop == n ? n : stop + 1;
                } else {
                    while (i < n && IsIdentChar(static_cast<unsigned char>(sql[i]))) {
                        name += sql[i++];
                    }
                }
                // The dot joins the name only when another part follows: `db`.Users.Password
                // becomes the one identifier db.users.password, while in t.* the dot stays
                // punctuation.
                if (i + 1 < n && sql[i] == '.' && (sql[i + 1] == '`' || IsIdentStart(sql[i + 1]))) {
                    name += '.';
                    ++i;
                    continue;
                }
                break;
            }
            tokens.push_back({Token::Ident, begin, i, platform::ascii::Lower(name)});
        } else if (std::isdigit(c)) {
            const std::size_t begin = i;
            while (i < n && (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '.')) {
                ++i;
            }
            tokens.push_back({Token::Number, begin, i, {}});
        } else if (c == '?') {
            tokens.push_back({Token::Marker, i, i + 1, "?"});
            ++i;
        } else {
            std::size_t len = 1;
            if (i + 1 < n) {
                const std::string_view two = sql.substr(i, 2);
                if (two == "<>" || two == "!=" || two == "<=" || two == ">=") {
                    len = 2;
                }
            }
            tokens.push_back({Token::Punct, i, i + len, std::string(sql.substr(i, len))});
            i += len;
        }
    }
    return tokens;
}

bool IsComparison(const Token& t) {
    if (t.kind == Token::Punct) {
        return t.text == "=" || t.text == "<>" || t.text == "!=" || t.text == "<" || t.text == ">" || t.text == "<=" ||
               t.text == ">=";
    }
    // The scanner gives LIKE as an identifier, so it is recognised by its text.
    return t.kind == Token::Ident && t.text == "like";
}

// These words end the reach of a compared column. In "case when hash = 'x' then 'y'" the "then"
// forgets hash, so 'y' is not taken for a secret.
bool IsClauseKeyword(std::string_view word) {
    static constexpr std::string_view kWords[] = {"and",  "or",   "where",  "set",    "on",   "when",
                                                  "then", "else", "having", "select", "from", "update"};
    return std::find(std::begin(kWords), std::end(kWords), word) != std::end(kWords);
}

// The last part of a qualified name (db.table.column → column).
std::string LastPart(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

// For every literal and marker token: whether it belongs to a secret column.
std::vector<std::pair<const Token*, bool>> Classify(const std::vector<Token>& tokens) {
    // One frame per open parenthesis over a Top frame for the statement. Columns is the list after
    // INTO and a table name, Tuple is one row of VALUES, and Nested is any other parenthesis, such
    // as a function call. A frame's index counts its commas, which gives the position in a row.
    enum class Kind { Top, Columns, Tuple, Nested };
    struct Frame {
        Kind kind;
        std::size_t index = 0;
        std::string column;
    };
    std::vector<std::pair<const Token*, bool>> out;
    std::vector<Frame> frames{Frame{Kind::Top, 0, {}}};
    std::vector<std::string> insertColumns;
    bool afterValues = false;

    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        const Token* prev = i > 0 ? &tokens[i - 1] : nullptr;
        if (t.kind == Token::Punct) {
            if (t.text == "(") {
                Kind kind = Kind::Nested;
                if (prev && prev->kind == Token::Ident && (prev->text == "values" || prev->text == "value")) {
                    kind = Kind::Tuple;
                } else if (frames.size() == 1 && afterValues && prev && prev->kind == Token::Punct &&
                           prev->text == ",") {
                    kind = Kind::Tuple; // the next row of a multi-row VALUES
                } else if (prev && prev->kind == Token::Ident && i >= 2 && tokens[i - 2].kind == Token::Ident &&
                           tokens[i - 2].text == "into") {
                    kind = Kind::Columns;
                    insertColumns.clear();
                }
                frames.push_back(Frame{kind, 0, {}});
            } else if (t.text == ")") {
                if (frames.size() > 1) {
                    frames.pop_back();
                }
            } else if (t.text == ",") {
                // A comma moves on to the next column of a row and ends an assignment: after "set
                // password = ?, " the next value is no longer the password's.
                ++frames.back().index;
                frames.back().column.clear();
            } else if (t.text == ";") {
                // A new statement starts clean, even when the one before left parentheses open.
                frames.assign(1, Frame{Kind::Top, 0, {}});
                insertColumns.clear();
                afterValues = false;
            }
            continue;
        }
        if (t.kind == Token::Ident) {
            if (frames.back().kind == Kind::Columns) {
                insertColumns.push_back(LastPart(t.text));
            } else if (IsClauseKeyword(t.text)) {
                frames.back().column.clear();
            } else if ((t.text == "values" || t.text == "value") && frames.size() == 1) {
                afterValues = true;
            } else if (i + 1 < tokens.size() && IsComparison(tokens[i + 1]) && t.text != "like") {
                frames.back().column = LastPart(t.text);
            }
            continue;
        }
        if (t.kind != Token::Literal && t.kind != Token::Marker) {
            continue;
        }
        std::string column;
        // Searches from the innermost parenthesis outwards and looks through nested ones that name
        // no column. For "(name, password) values (?, sha2(?, 256))" the second marker skips the
        // call's frame, reaches the row at index 1 and gets password. A row ends the search, as
        // does any frame with a column of its own.
        for (auto f = frames.rbegin(); f != frames.rend(); ++f) {
            if (f->kind == Kind::Tuple) {
                if (f->column.empty() && f->index < insertColumns.size()) {
                    column = insertColumns[f->index];
                } else {
                    column = f->column;
                }
                break;
            }
            if (!f->column.empty() || f->kind != Kind::Nested) {
                column = f->column;
                break;
            }
        }
        // The pointer leads into the caller's token vector, which must therefore outlive the
        // result and stay unchanged.
        out.emplace_back(&t, IsSecretColumn(column));
    }
    return out;
}

} // namespace

// Copies the text and puts four stars for each password value: "Server=a;Pwd = abc;Port=1" becomes
// "Server=a;Pwd =****;Port=1". The length of the value does not show, and an empty value stays
// empty.
std::string MaskConnectionSecrets(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t keyLength = 0;
        if (KeyAt(text, i, "password")) {
            keyLength = 8;
        } else if (KeyAt(text, i, "pwd")) {
            keyLength = 3;
        }
        std::size_t j = i + keyLength;
        while (keyLength && j < text.size() && text[j] == ' ') {
            ++j;
        }
        // A key word without "=" after it is ordinary text and is copied on, character by
        // character.
        if (keyLength && j < text.size() && text[j] == '=') {
            out.append(text.substr(i, j + 1 - i));
            std::size_t end = j + 1;
            while (end < text.size() && text[end] == ' ') {
                ++end;
            }
            if (end < text.size() && text[end] == '{') {
                // A braced value runs to its closing "}" and may hold ";" ("}}" is one "}").
                ++end;
                while (end < text.size()) {
                    if (text[end] == '}' && (end + 1 >= text.size() || text[end + 1] != '}')) {
                        ++end;
                        break;
                    }
                    end += text[end] == '}' ? 2 : 1;
                }
            }
            // Also hides what follows a closing brace, up to the next separator or line end.
            while (end < text.size() && text[end] != ';' && text[end] != '\r' && text[end] != '\n') {
                ++end;
            }
            if (end > j + 1) {
                out += "****";
            }
            i = end;
            continue;
        }
        out += text[i++];
    }
    return out;
}

std::string MaskConnectionString(std::string_view connectionString) {
    try {
        return platform::ConnectionString(connectionString).Masked();
    } catch (...) {
        // Not parseable as a whole: mask every password key the text holds.
        return MaskConnectionSecrets(connectionString);
    }
}

// Matches a part of the name in any letter case, so PasswordHash and hash_salt both count, and so
// does hashtag. An empty name, given for a value without a known column, does not.
bool IsSecretColumn(std::string_view column) {
    const std::string name = platform::ascii::Lower(column);
    return name.find("password") != std::string::npos || name.find("hash") != std::string::npos;
}

std::string MaskSqlSecrets(std::string_view sql) {
    const auto tokens = Scan(sql);
    std::string out;
    std::size_t copied = 0;
    // The tokens come in the order of the statement, so `copied` only moves forward and the
    // stretches between secrets are copied unchanged. Markers stay as they are, since they show no
    // value.
    for (const auto& [token, secret] : Classify(tokens)) {
        if (!secret || token->kind != Token::Literal) {
            continue;
        }
        out.append(sql.substr(copied, token->begin - copied));
        out += "'***'";
        copied = token->end;
    }
    out.append(sql.substr(copied));
    return out;
}

// Gives one flag per marker in statement order: "where name = ? and password = ?" yields false,
// true. A question mark inside a literal or comment is no marker and gets no flag, so the flags
// line up with the parameters.
std::vector<bool> SqlSecretMarkers(std::string_view sql) {
    const auto tokens = Scan(sql);
    std::vector<bool> out;
    for (const auto& [token, secret] : Classify(tokens)) {
        if (token->kind == Token::Marker) {
            out.push_back(secret);
        }
    }
    return out;
}

// Returns each secret literal as written and, where it differs, with its escapes resolved, since
// another text may quote either form: 'a\'b' gives both a\'b and a'b.
std::vector<std::string> SqlSecretTexts(std::string_view sql) {
    const auto tokens = Scan(sql);
    std::vector<std::string> out;
    for (const auto& [token, secret] : Classify(tokens)) {
        // A lone quote at the end of the statement is a literal of length 1, for which the
        // subtraction of 2 below would wrap.
        if (!secret || token->kind != Token::Literal || token->end - token->begin < 2) {
            continue;
        }
        const char quote = sql[token->begin];
        const std::string_view written = sql.substr(token->begin + 1, token->end - token->begin - 2);
        out.emplace_back(written);
        std::string value;
        for (std::size_t i = 0; i < written.size(); ++i) {
            const char c = written[i];
            if (c == '\\' && i + 1 < written.size()) {
                const char next = written[++i];
                switch (next) {
                case '0':
                    value += '\0';
                    break;
                case 'n':
                    value += '\n';
                    break;
                case 'r':
                    value += '\r';
                    break;
                case 't':
                    value += '\t';
                    break;
                case 'Z':
                    value += '\x1a';
                    break;
                // Any other escaped character stands for itself, so the backslash is dropped.
                default:
                    value += next;
                    break;
                }
            } else if (c == quote && i + 1 < written.size() && written[i + 1] == quote) {
                value += c; // a doubled quote
                ++i;
            } else {
                value += c;
            }
        }
        if (value != written) {
            out.push_back(std::move(value));
        }
    }
    return out;
}

// Turns a plain value into the form it has inside a quoted literal: o'k becomes o\'k. Both quote
// characters are escaped, so the result does not depend on which one encloses it.
std::string SqlEscapedForm(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        switch (c) {
        case '\0':
            out += "\\0";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\x1a':
            out += "\\Z";
            break;
        case '\\':
        case '\'':
        case '"':
            out += '\\';
            out += c;
            break;
        default:
            out += c;
            break;
        }
    }
    return out;
}

std::string MaskSecretTexts(std::string_view text, const std::vector<std::string>& secrets) {
    std::string out = MaskConnectionSecrets(text);
    std::vector<std::string> ordered;
    for (const auto& secret : secrets) {
        // An empty secret would match at every position, and its size minus 1 would wrap in the
        // search for cut secrets below.
        if (!secret.empty()) {
            ordered.push_back(secret);
        }
    }
    // Longest first, so that a secret holding another is hidden whole.
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    for (const auto& secret : ordered) {
        // The search goes on behind the three stars, so a secret that is itself a star cannot
        // match its own replacement forever.
        for (auto pos = out.find(secret); pos != std::string::npos; pos = out.find(secret, pos + 3)) {
            out.replace(pos, secret.size(), "***");
        }
    }
    // The server cuts the statement it quotes after a fixed length and writes "..." there; what
    // stands before the cut may be the start of a secret. It is hidden when it begins a literal
    // (right after a quote) or is long enough not to be a chance match.
    constexpr std::size_t kChanceLength = 6;
    for (auto cut = out.find("..."); cut != std::string::npos; cut = out.find("...", cut + 3)) {
        for (const auto& secret : ordered) {
            std::size_t hidden = 0;
            // Tries the longest proper beginning first; whole secrets are already gone. With the
            // secret "hunter2" the text "near 'hunt..." becomes "near '***...", because a quote
            // stands before the 4 characters; without the quote it would take 6. Limiting k to
            // `cut` keeps the start inside the text.
            for (std::size_t k = std::min(secret.size() - 1, cut); k >= 1; --k) {
                const std::size_t start = cut - k;
                if (out.compare(start, k, secret, 0, k) == 0 &&
                    (k >= kChanceLength || (start > 0 && (out[start - 1] == '\'' || out[start - 1] == '"')))) {
                    hidden = k;
                    break;
                }
            }
            if (hidden > 0) {
                out.replace(cut - hidden, hidden, "***");
                // Points at the same "..." again after the replacement changed the length, so the
                // outer loop continues behind it.
                cut = cut - hidden + 3;
                break;
            }
        }
    }
    return out;
}

} // namespace wq
