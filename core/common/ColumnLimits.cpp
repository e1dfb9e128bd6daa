// Column sizes from their definitions and the refusal of a value that would be cut.
#include "core/common/ColumnLimits.h"

#include <cctype>

namespace wq {

namespace {

bool StartsWithWord(std::string_view text, std::string_view upperWord) {
    if (text.size() < upperWord.size()) {
        return false;
    }
    for (std::size_t k = 0; k < upperWord.size(); ++k) {
        if (std::toupper(static_cast<unsigned char>(text[k])) != upperWord[k]) {
            return false;
        }
    }
    return true;
}

} // namespace

long TextColumnLimit(std::string_view definition) {
    std::size_t i = 0;
    if (StartsWithWord(definition, "VARCHAR(")) {
        i = 8;
    } else if (StartsWithWord(definition, "CHAR(")) {
        i = 5;
    } else {
        return 0;
    }
    long limit = 0;
    for (; i < definition.size() && std::isdigit(static_cast<unsigned char>(definition[i])); ++i) {
        limit = limit * 10 + (definition[i] - '0');
    }
    return i < definition.size() && definition[i] == ')' ? limit : 0;
}

std::string_view ColumnDefinition(std::string_view columns, std::string_view column) {
    std::size_t start = 0;
    while (start < columns.size()) {
        // One entry runs to the next comma outside brackets (a key's column list or a type's size has its own).
        std::size_t end = start;
        int depth = 0;
        for (; end < columns.size(); ++end) {
            const char c = columns[end];
            if (c == '(') {
                ++depth;
            } else if (c == ')') {
                --depth;
            } else if (c == ',' && depth == 0) {
                break;
            }
        }
        std::string_view entry = columns.substr(start, end - start);
        while (!entry.empty() && std::isspace(static_cast<unsigned char>(entry.front()))) {
            entry.remove_prefix(1);
        }
        // Entries of keys are no columns, whatever their first word.
        const bool key = StartsWithWord(entry, "PRIMARY ") || StartsWithWord(entry, "INDEX ") ||
                         StartsWithWord(entry, "KEY ") || StartsWithWord(entry, "UNIQUE ") ||
                         StartsWithWord(entry, "FULLTEXT ") || StartsWithWord(entry, "CONSTRAINT ");
        if (!key && entry.size() > column.size() && entry.substr(0, column.size()) == column &&
            std::isspace(static_cast<unsigned char>(entry[column.size()]))) {
            entry.remove_prefix(column.size());
            while (!entry.empty() && std::isspace(static_cast<unsigned char>(entry.front()))) {
                entry.remove_prefix(1);
            }
            return entry;
        }
        start = end + 1;
    }
    return {};
}

std::size_t CharacterCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
        std::size_t k = 1;
        while (k < length && i + k < text.size() && (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80) {
            ++k;
        }
        i += k == length ? length : 1;
    }
    return count;
}

void CheckFitsColumn(std::string_view source, std::string_view text, long limit, std::string_view fieldPrompt,
                     std::string_view column) {
    // Bytes bound characters from above: a text of no more bytes than the limit fits without counting.
    if (limit <= 0 || text.size() <= static_cast<std::size_t>(limit)) {
        return;
    }
    const std::size_t length = CharacterCount(text);
    if (length <= static_cast<std::size_t>(limit)) {
        return;
    }
    throw ValueTooLong(std::string(source), "The value of the field \"" + std::string(fieldPrompt) + "\" (" +
                                                std::string(column) + ") is " + std::to_string(length) +
                                                " characters long; the field holds at most " + std::to_string(limit) +
                                                " characters. Nothing was saved.");
}

} // namespace wq
