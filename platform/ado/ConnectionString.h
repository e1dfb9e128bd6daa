#pragma once
// An ODBC-style connection string: "key=value;" pairs with case-insensitive keys, where the
// last occurrence of a key wins (a site string is the base string with "Database=wq_<id>;"
// appended). The original text is kept as given, because callers match patterns against it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wq::platform {

class ConnectionString {
public:
    ConnectionString() = default;
    // Raises 3001 for an entry without "=" or a Port/Option that is not a whole number.
    explicit ConnectionString(std::string_view text);

    const std::string& Text() const noexcept { return text_; }
    // The text with the value of every Pwd/Password entry replaced by asterisks, for reports.
    std::string Masked() const;

    // The value of the last entry with this key (case-insensitive), if any.
    std::optional<std::string> Get(std::string_view key) const;

    std::string Server() const { return Get("Server").value_or(""); }
    std::optional<unsigned> Port() const { return port_; }
    std::string Socket() const { return Get("Socket").value_or(""); }
    std::string User() const { return LastOf("Uid", "User"); }
    std::string Password() const { return LastOf("Pwd", "Password"); }
    std::string Database() const { return Get("Database").value_or(""); }
    std::string Charset() const { return Get("Charset").value_or(""); }
    std::optional<long> Option() const { return option_; }

private:
    struct Entry {
        std::string key;
        std::string value;
        std::size_t valueBegin; // byte range of the value in text_, for masking
        std::size_t valueEnd;
    };
    std::string LastOf(std::string_view key1, std::string_view key2) const;

    std::string text_;
    std::vector<Entry> entries_;
    std::optional<unsigned> port_;
    std::optional<long> option_;
};

} // namespace wq::platform
