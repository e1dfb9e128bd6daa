/*
 * Reads the settings file, parses it once and tests chosen values by their text, collecting the
 * problems instead of stopping at the first wrong value. Two failures do end it early, a file that
 * cannot be opened and one that does not parse, because no value can then be looked up. In
 * CheckSettingsFile the value lambda fetches a setting as text, small predicates judge it, and the
 * problem lambda adds the message with its line. Settings the file lacks are passed over, and
 * nothing is written.
 */
#include "setup/SettingsCheck.h"

#include "core/request/installation/Registry.h"
#include "platform/ado/ConnectionString.h"
#include "platform/automation/Ascii.h"
#include "platform/automation/Error.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryFile.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

namespace wq::setup {

namespace {

// Tests the form, not the size: "-5" and "1.5" fail at the first character that is not a digit,
// while a number of any length passes.
bool IsWholeNumber(const std::string& text) {
    const std::string_view trimmed = platform::ascii::Trim(text);
    return !trimmed.empty() && trimmed.find_first_not_of("0123456789") == std::string_view::npos;
}

// Looks at length and characters alone, not at how the dots divide the name. The explicit ranges
// keep the answer independent of the locale.
bool IsHostName(const std::string& text) {
    if (text.empty() || text.size() > 253) {
        return false;
    }
    for (const char c : text) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
              c == '.')) {
            return false;
        }
    }
    return true;
}

bool IsAddress(const std::string& text) {
    in6_addr v6{};
    in_addr v4{};
    return ::inet_pton(AF_INET, text.c_str(), &v4) == 1 || ::inet_pton(AF_INET6, text.c_str(), &v6) == 1;
}

// The whole-number settings of the host and the background pass; a text there would be passed over for the default.
constexpr std::string_view kWholeNumbers[] = {
    "BACKGROUND_PASS_SECONDS",
    "SERVICE_TICK_SECONDS",
    "DB_POOL_SIZE",
    "QUERY_CACHE_MB",
    "QUERY_CACHE_SECONDS",
    "PAGE_CACHE_MB",
    "HOST_IO_THREADS",
    "HOST_PAGE_WORKERS",
    "HOST_MAX_CONNECTIONS",
    "HOST_MAX_HEADER_BYTES",
    "HOST_HEADER_TIMEOUT_SECONDS",
    "HOST_KEEP_ALIVE_SECONDS",
    "HOST_BODY_PRELOAD_BYTES",
    "HOST_BODY_MIN_RATE_BYTES",
    "HOST_BODY_RATE_SECONDS",
    "HOST_BODY_MEMORY_MB",
};

} // namespace

std::optional<unsigned> PortNumber(const std::string& text) {
    const std::string_view trimmed = platform::ascii::Trim(text);
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    // from_chars stops at the first character it cannot use, so "8080x" yields 8080 with the end
    // short of the text and is refused here. "65536" parses but is out of range, and "000080"
    // fails on its length although its value is 80.
    if (trimmed.empty() || trimmed.size() > 5 || ec != std::errc{} || end != trimmed.data() + trimmed.size() ||
        value < 1 || value > 65535) {
        return std::nullopt;
    }
    return value;
}

std::vector<std::string> CheckSettingsFile(const std::string& file) {
    // A missing file is no problem: a first set-up has none yet and writes it later.
    if (!std::filesystem::exists(file)) {
        return {};
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return {file + ": the settings file cannot be read"};
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Optional because the file is parsed inside the try block but used after it; past the catch
    // it always holds a value.
    std::optional<platform::RegistryFile> parsed;
    try {
        parsed = platform::RegistryFile::Parse(text, file);
    } catch (const Error& e) {
        return {e.Description()};
    }

    std::vector<std::string> problems;
    // The value's text as the file holds it (a number in decimal), nullopt when the file does not hold it.
    const auto value = [&](std::string_view name) -> std::optional<std::string> {
        const auto found = parsed->Find(kInstallationKey, name);
        if (!found) {
            return std::nullopt;
        }
        // Numbers and texts go through the same tests this way: a stored 8080 and "8080" both
        // reach PortNumber as the same characters, and a negative number fails on its sign.
        return found->IsString() ? found->AsString() : std::to_string(found->AsLong());
    };
    const auto problem = [&](std::string_view name, const std::string& shown, const std::string& why) {
        const auto line = parsed->LineOf(kInstallationKey, name);
        problems.push_back(file + " line " + (line ? std::to_string(*line) : std::string("?")) + ": " +
                           std::string(name) + "=" + shown + " " + why);
    };

    // A setting present but empty is a problem here, since PortNumber refuses an empty text; the
    // host name, the connection string and the whole numbers below may be empty.
    if (const auto port = value("ROOT_BINDING_PORT"); port && !PortNumber(*port)) {
        problem("ROOT_BINDING_PORT", "\"" + *port + "\"", "is not a port (a whole number from 1 to 65535)");
    }
    if (const auto ports = value("TLS_PORTS")) {
        for (const std::string& item : platform::ListItems(*ports)) {
            if (!PortNumber(item)) {
                problem("TLS_PORTS", "\"" + *ports + "\"", "holds \"" + item + "\", which is not a port (1 to 65535)");
                // One message per setting is enough, as it shows the whole list beside the first
                // wrong item.
                break;
            }
        }
    }
    // The empty test comes first because IsHostName itself refuses an empty text.
    if (const auto name = value("LOCAL_HOSTNAME"); name && !name->empty() && !IsHostName(*name)) {
        problem("LOCAL_HOSTNAME", "\"" + *name + "\"",
                "is not a host name (letters, digits, \"-\", \"_\" and \".\", as \"localhost\")");
    }
    if (const auto proxies = value("TRUSTED_PROXIES")) {
        for (const std::string& item : platform::ListItems(*proxies)) {
            if (!IsAddress(item)) {
                problem("TRUSTED_PROXIES", "\"" + *proxies + "\"",
                        "holds \"" + item + "\", which is not an IP address (as 127.0.0.1)");
                break;
            }
        }
    }
    // An empty connection string passes because the set-up treats it as missing and fills it in
    // from its argument or the environment.
    if (const auto connection = value("CONN_STR"); connection && !connection->empty()) {
        try {
            // The constructor raises Error for a malformed text, which the catch below turns into
            // a problem, so the remaining settings are still checked.
            const platform::ConnectionString parsedConnection(*connection);
            // Either one is enough: a local database may be named by its socket alone.
            if (parsedConnection.Server().empty() && parsedConnection.Socket().empty()) {
                problem("CONN_STR", "\"" + parsedConnection.Masked() + "\"",
                        "names no database server (Server=… or Socket=…)");
            }
        } catch (const Error& e) {
            // The text may hold a password that the parser could not find to mask: only the reason is shown.
            problem("CONN_STR", "…", "is not a connection string: " + e.Description());
        }
    }
    for (const std::string_view name : kWholeNumbers) {
        // An empty value is accepted; only a text that is not all digits is reported.
        if (const auto number = value(name); number && !number->empty() && !IsWholeNumber(*number)) {
            problem(name, "\"" + *number + "\"", "is not a whole number");
        }
    }
    return problems;
}

} // namespace wq::setup
