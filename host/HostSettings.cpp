/*
 * Builds the host's settings from text values in the registry. The settings object starts with its
 * defaults, and a value replaces one when its text parses, so a missing or malformed entry changes
 * nothing. Sizes, times and ports share one strict number parser; a few values get a correction
 * afterwards.
 */
#include "host/HostSettings.h"

#include "core/request/installation/Registry.h"
#include "platform/automation/Ascii.h"
#include "platform/registry/Registry.h"

#include <charconv>
#include <optional>

namespace wq::host {

namespace {

// The whole trimmed text must be a number of zero or more: " 30 " gives 30, while "", "30s", "-1",
// "+5" and a number too large for 64 bits give nothing, and the caller keeps its default.
std::optional<std::int64_t> WholeNumber(const std::string& text) {
    const std::string_view trimmed = platform::ascii::Trim(text);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    if (trimmed.empty() || ec != std::errc{} || end != trimmed.data() + trimmed.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

// A port number, 1 to 65535.
std::optional<std::uint16_t> Port(const std::string& text) {
    const auto number = WholeNumber(text);
    // The range is checked before the cast, which would turn 65536 into port 0.
    if (!number || *number < 1 || *number > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(*number);
}

class Values {
public:
    explicit Values(const platform::Registry& registry) : registry_(registry) {}
    std::string Text(std::string_view name) const { return registry_.GetStringKeyValue(kInstallationKey, name); }
    template <class T> void Number(std::string_view name, T& value) const {
        if (const auto number = WholeNumber(Text(name))) {
            value = static_cast<T>(*number);
        }
    }
    void Seconds(std::string_view name, std::chrono::seconds& value) const {
        if (const auto number = WholeNumber(Text(name))) {
            value = std::chrono::seconds(*number);
        }
    }

private:
    const platform::Registry& registry_;
};

} // namespace

HostSettings HostSettings::FromRegistry(const platform::Registry& registry) {
    HostSettings settings;
    const Values values(registry);
    values.Number("HOST_IO_THREADS", settings.ioThreads);
    values.Number("HOST_PAGE_WORKERS", settings.pageWorkers);
    values.Number("HOST_MAX_CONNECTIONS", settings.maxConnections);
    values.Number("HOST_MAX_HEADER_BYTES", settings.maxHeaderBytes);
    values.Seconds("HOST_HEADER_TIMEOUT_SECONDS", settings.headerTimeout);
    values.Seconds("HOST_KEEP_ALIVE_SECONDS", settings.keepAliveTimeout);
    values.Number("HOST_BODY_PRELOAD_BYTES", settings.bodyPreloadBytes);
    values.Number("HOST_BODY_MIN_RATE_BYTES", settings.bodyMinRateBytes);
    values.Seconds("HOST_BODY_RATE_SECONDS", settings.bodyRateWindow);
    std::uint64_t bodyMemoryMb = 0; // 0 or missing: the default
    values.Number("HOST_BODY_MEMORY_MB", bodyMemoryMb);
    // Zero cannot switch this limit off, unlike the cache sizes below. Megabytes become bytes by
    // the shift: 256 gives 268435456.
    if (bodyMemoryMb > 0) {
        settings.bodyMemoryBytes = bodyMemoryMb << 20;
    }
    values.Seconds("BACKGROUND_PASS_SECONDS", settings.backgroundPassInterval);
    values.Number("DB_POOL_SIZE", settings.connectionPoolSize);
    values.Number("QUERY_CACHE_MB", settings.queryCacheMb);
    values.Seconds("QUERY_CACHE_SECONDS", settings.queryCacheLife);
    values.Number("PAGE_CACHE_MB", settings.pageCacheMb);
    settings.tlsCertFile = values.Text("TLS_CERT_FILE");
    settings.tlsKeyFile = values.Text("TLS_KEY_FILE");
    if (const std::string ports = values.Text("TLS_PORTS"); !ports.empty()) {
        // A value that is present replaces the default list instead of adding to it. Items that
        // are no port are skipped, so "443, x, 8443" gives 443 and 8443, and a list without one
        // valid port leaves no TLS port.
        settings.tlsPorts.clear();
        for (const std::string& item : platform::ListItems(ports)) {
            if (const auto port = Port(item)) {
                settings.tlsPorts.push_back(*port);
            }
        }
    }
    settings.trustedProxies = platform::ListItems(values.Text("TRUSTED_PROXIES"));
    if (const std::string name = values.Text("LOCAL_HOSTNAME"); !name.empty()) {
        settings.localHostName = name;
    }
    settings.rootBindingPort = Port(values.Text("ROOT_BINDING_PORT")).value_or(settings.rootBindingPort);
    // Zero parses as a valid number, but with no thread no connection or page would ever be
    // served, so one is the least.
    if (settings.ioThreads == 0) {
        settings.ioThreads = 1;
    }
    if (settings.pageWorkers == 0) {
        settings.pageWorkers = 1;
    }
    return settings;
}

Binding HostSettings::RootBinding() const {
    return {"127.0.0.1", rootBindingPort, Binding::NormaliseHost(localHostName)};
}

} // namespace wq::host
