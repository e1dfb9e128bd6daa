/*
 * Holds a settings file as a list of lines in file order, so that Text can write it back with its
 * comments and blank lines in place. Parse makes each line a verbatim, section or value line, and
 * a value belongs to the nearest section line above it. Lookups scan for the section by its folded
 * key, then through its lines up to the next section. Set follows the same rule to change a value
 * in place or insert a line, so there is no separate index to keep in step.
 */
#include "platform/registry/RegistryFile.h"

#include "platform/automation/Ascii.h"
#include "platform/scripting/Paths.h"

#include <charconv>
#include <limits>

namespace wq::platform {

namespace {

constexpr std::string_view kSource = "Registry";

[[noreturn]] void Raise(std::string description) {
    throw Error(ErrorNumber::InvalidProcedureCall, std::string(kSource), std::move(description));
}

// The key path with "\" runs collapsed and no separator at either end.
std::string NormalKey(std::string_view keyPath) {
    std::string key;
    for (const char c : keyPath) {
        if (c == '\\' && (key.empty() || key.back() == '\\')) {
            continue;
        }
        key += c;
    }
    if (!key.empty() && key.back() == '\\') {
        key.pop_back();
    }
    return key;
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Line breaks must be escaped, because Parse splits the text at line feeds before it looks at
// quotes.
std::string Quote(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        switch (c) {
        case '\\':
            quoted += "\\\\";
            break;
        case '"':
            quoted += "\\\"";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        case '\t':
            quoted += "\\t";
            break;
        default:
            quoted += c;
        }
    }
    quoted += '"';
    return quoted;
}

// Reads a quoted text starting at text[pos] == '"'; pos ends after the closing quote. nullopt when unterminated.
std::optional<std::string> Unquote(std::string_view text, std::size_t& pos) {
    std::string value;
    for (++pos; pos < text.size(); ++pos) {
        char c = text[pos];
        if (c == '"') {
            ++pos;
            return value;
        }
        // The backslash and the character after it are taken together, so an escaped quote does
        // not end the text. A backslash that is the last character stands for itself, and the text
        // then counts as unterminated.
        if (c == '\\' && pos + 1 < text.size()) {
            c = text[++pos];
            switch (c) {
            case 'n':
                c = '\n';
                break;
            case 'r':
                c = '\r';
                break;
            case 't':
                c = '\t';
                break;
            default:
                break; // \\ and \" and anything else stand for the character itself
            }
        }
        value += c;
    }
    return std::nullopt;
}

std::optional<std::int32_t> WholeNumber(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    // Wider than the result, so that 3000000000 is read in full and then turned away by the range
    // check; Parse keeps such a value as a text. The comparison with to_string also turns away
    // "-0".
    long long number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Only the form a number is written in, so a hand-written text such as "007" stays a text.
    if (error != std::errc() || end != text.data() + text.size() || std::to_string(number) != text) {
        return std::nullopt;
    }
    if (number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(number);
}

} // namespace

RegistryFile RegistryFile::Parse(std::string_view text, std::string_view fileName) {
    RegistryFile file;
    bool inSection = false;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        auto end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        // Without a line feed, end is npos and end + 1 would wrap to 0: nothing would be removed
        // and the loop would not end.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Text ends lines with a line feed alone, so a file with CRLF line ends loses the carriage
        // returns when it is rewritten.
        if (raw.ends_with('\r')) {
            raw.remove_suffix(1);
        }
        const std::string_view line = ascii::Trim(raw, ascii::kBlanks);
        // Always throws, through Raise, so the code after each check may rely on what was checked.
        auto fail = [&](std::string_view why) {
            Raise(std::string(fileName) + " line " + std::to_string(lineNumber) + ": " + std::string(why));
        };

        Line parsed;
        parsed.number = lineNumber;
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            // Keeps the untrimmed line, so the indentation of a comment survives a rewrite.
            parsed.text = std::string(raw);
        } else if (line.front() == '[') {
            // A lone "[" fails here too, so the size() - 2 below cannot wrap.
            if (line.back() != ']') {
                fail("a section without its closing ]");
            }
            parsed.kind = Line::Kind::Section;
            parsed.text = NormalKey(ascii::Trim(line.substr(1, line.size() - 2), ascii::kBlanks));
            parsed.folded = Paths::FoldName(parsed.text);
            inSection = true;
        } else {
            if (!inSection) {
                // The name only: a value may be a password.
                const std::string_view name = ascii::Trim(line.substr(0, line.find('=')), ascii::kBlanks);
                fail("the value " + std::string(name.substr(0, 60)) +
                     " stands before the first [section] line, which names its key");
            }
            parsed.kind = Line::Kind::Value;
            std::size_t pos = 0;
            if (line.front() == '"') {
                // Leaves pos just after the closing quote, so a quoted name may itself contain =:
                // "a=b"=1 sets the value a=b.
                auto name = Unquote(line, pos);
                if (!name) {
                    fail("an unterminated quoted name");
                }
                parsed.text = std::move(*name);
            } else if (line.front() == '@' && ascii::Trim(line.substr(1), ascii::kBlanks).starts_with('=')) {
                pos = 1; // the key's default value, whose name is empty
            } else {
                // An unquoted name ends at the first =, so Dsn=a=b gives the name Dsn and the text
                // a=b. A name that merely begins with @, as in @home=1, is also read here.
                pos = line.find('=');
                if (pos == std::string_view::npos) {
                    fail("a line that is no name=value");
                }
                parsed.text = std::string(ascii::Trim(line.substr(0, pos), ascii::kBlanks));
            }
            const std::string_view rest = ascii::Trim(line.substr(pos), ascii::kBlanks);
            if (!rest.starts_with('=')) {
                fail("a value name without =");
            }
            const std::string_view value = ascii::Trim(rest.substr(1), ascii::kBlanks);
            if (value.starts_with('"')) {
                std::size_t valuePos = 0;
                auto unquoted = Unquote(value, valuePos);
                // Only blanks may follow the closing quote; a comment after a quoted text raises.
                if (!unquoted || !ascii::Trim(value.substr(valuePos), ascii::kBlanks).empty()) {
                    fail("a badly quoted text");
                }
                parsed.value = Variant(std::move(*unquoted));
            } else if (const auto number = WholeNumber(value)) {
                parsed.value = Variant(static_cast<int>(*number));
            } else {
                // An unquoted text is taken as it stands: backslashes are no escapes, and a ;
                // after it is part of the value.
                parsed.value = Variant(std::string(value));
            }
            // Folded once here, so lookups need only compare strings.
            parsed.folded = Paths::FoldName(parsed.text);
        }
        file.lines_.push_back(std::move(parsed));
    }
    return file;
}

// When two section lines fold to the same key, the first one answers. Find, LineOf and Set all
// come through here and so agree on the section.
std::optional<std::size_t> RegistryFile::FindSection(std::string_view foldedKey) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == Line::Kind::Section && lines_[i].folded == foldedKey) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> RegistryFile::FindValue(std::string_view keyPath, std::string_view name) const {
    const auto section = FindSection(Paths::FoldName(NormalKey(keyPath)));
    if (!section) {
        return std::nullopt;
    }
    const std::string foldedName = Paths::FoldName(name);
    for (std::size_t i = *section + 1; i < lines_.size() && lines_[i].kind != Line::Kind::Section; ++i) {
        if (lines_[i].kind == Line::Kind::Value && lines_[i].folded == foldedName) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<Variant> RegistryFile::Find(std::string_view keyPath, std::string_view name) const {
    const auto index = FindValue(keyPath, name);
    return index ? std::optional<Variant>(lines_[*index].value) : std::nullopt;
}

std::optional<std::size_t> RegistryFile::LineOf(std::string_view keyPath, std::string_view name) const {
    const auto index = FindValue(keyPath, name);
    // A value that Set changed in place keeps its line number; only an inserted line has 0.
    if (!index || lines_[*index].number == 0) {
        return std::nullopt;
    }
    return lines_[*index].number;
}

void RegistryFile::Set(std::string_view keyPath, std::string_view name, const Variant& value) {
    const std::string key = NormalKey(keyPath);
    // Section lines are written without escapes, so a line break in a key would split the line in
    // two. Value names need no such check, as Quote escapes them.
    if (HasLineBreak(key) || key.find(']') != std::string::npos) {
        Raise("A key path cannot hold a line break or ]: " + key);
    }
    // The number is left out and stays 0, which LineOf takes as the mark of an added line.
    Line valueLine{Line::Kind::Value, std::string(name), Paths::FoldName(name), value};

    const auto section = FindSection(Paths::FoldName(key));
    if (!section) {
        // Puts a blank line before the new section, unless the file is empty or already ends with
        // one.
        if (!lines_.empty() &&
            (lines_.back().kind != Line::Kind::Verbatim || !ascii::Trim(lines_.back().text, ascii::kBlanks).empty())) {
            lines_.push_back(Line{});
        }
        lines_.push_back(Line{Line::Kind::Section, key, Paths::FoldName(key), Variant()});
        lines_.push_back(std::move(valueLine));
        return;
    }
    // Moves past each value found, so a new value goes after the section's last value and before
    // any comments or blank lines that follow. With the section at 0, values at 1 and 2 and a
    // blank line at 3, it goes in at 3.
    std::size_t insertAt = *section + 1;
    for (std::size_t i = *section + 1; i < lines_.size() && lines_[i].kind != Line::Kind::Section; ++i) {
        if (lines_[i].kind != Line::Kind::Value) {
            continue;
        }
        if (lines_[i].folded == valueLine.folded) {
            lines_[i].value = value; // the name keeps its first spelling
            return;
        }
        insertAt = i + 1;
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(valueLine));
}

std::string RegistryFile::Text() const {
    std::string text;
    for (const auto& line : lines_) {
        switch (line.kind) {
        case Line::Kind::Verbatim:
            text += line.text;
            break;
        case Line::Kind::Section:
            text += "[" + line.text + "]";
            break;
        case Line::Kind::Value:
            // An empty name is the key's default value, which Parse reads back from @.
            text += line.text.empty() ? std::string("@") : Quote(line.text);
            text += '=';
            // The quotes keep the kinds apart: the text "3" is read back as a text, a bare 3 as a
            // number. Whatever is not a String is written through AsLong, so callers of Set must
            // pass no other type; Registry::SetValue converts or raises beforehand.
            text += line.value.IsString() ? Quote(line.value.AsString()) : std::to_string(line.value.AsLong());
            break;
        }
        // The last line gets its line feed too, even if the parsed text ended without one.
        text += '\n';
    }
    return text;
}

} // namespace wq::platform
