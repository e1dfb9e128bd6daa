#include "core/request/data/SecretMask.h"

#include "platform/automation/Ascii.h"

#include <cctype>

namespace wq {

namespace {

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

} // namespace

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

} // namespace wq
