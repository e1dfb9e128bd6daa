// The host's settings come from the installation's registry key, each with its default when missing or not a
// number.

#include "host/HostSettings.h"

#include "core/request/installation/Registry.h"
#include "platform/registry/Registry.h"
#include "tests/support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::host {
namespace {

using ::testing::ElementsAre;

// Reads the settings twice from one temporary registry file: first while it is empty, which shows
// the defaults, then after ten values are written. The values mix good input with zero, words and
// ports out of range, so the second reading shows what is taken, corrected or replaced by the
// default.
TEST(HostSettingsTest, RegistryValuesReplaceTheDefaults) {
    const test::TempFolder folder;
    const platform::Registry registry(folder.At("registry.conf"));
    const HostSettings defaults = HostSettings::FromRegistry(registry);
    EXPECT_EQ(defaults.backgroundPassInterval, std::chrono::seconds(60));
    EXPECT_EQ(defaults.connectionPoolSize, 32u);
    EXPECT_THAT(defaults.tlsPorts, ElementsAre(443));
    EXPECT_TRUE(defaults.trustedProxies.empty());
    EXPECT_EQ(defaults.maxHeaderBytes, 16u * 1024);
    EXPECT_EQ(defaults.bodyMemoryBytes, 256u << 20);
    // Joins a binding as address:port:host, so one comparison covers all three.
    const auto text = [](const Binding& b) { return b.address + ":" + std::to_string(b.port) + ":" + b.host; };
    EXPECT_EQ(text(defaults.RootBinding()), "127.0.0.1:8080:localhost");

    // Everything is written as text, numbers too; FromRegistry does the parsing.
    for (const auto& [name, value] : {std::pair<const char*, const char*>{"BACKGROUND_PASS_SECONDS", "0"},
                                      {"DB_POOL_SIZE", "5"},
                                      {"TLS_PORTS", "443, 8443 x 70000"},
                                      {"TRUSTED_PROXIES", "10.0.0.1,10.0.0.2"},
                                      {"TLS_CERT_FILE", "/etc/wq/cert.pem"},
                                      {"HOST_MAX_HEADER_BYTES", "lots"},
                                      {"HOST_IO_THREADS", "0"},
                                      {"LOCAL_HOSTNAME", "WQ.Example."},
                                      {"ROOT_BINDING_PORT", "8081"},
                                      {"HOST_BODY_MEMORY_MB", "64"}}) {
        registry.SetStringKeyValue(kInstallationKey, name, value);
    }
    // A new reading is needed: defaults is an object of its own, filled before the writes.
    const HostSettings settings = HostSettings::FromRegistry(registry);
    // Zero is a valid interval and is kept, unlike the zero for the I/O threads below, which is
    // raised to one.
    EXPECT_EQ(settings.backgroundPassInterval, std::chrono::seconds(0));
    EXPECT_EQ(settings.connectionPoolSize, 5u);
    // From "443, 8443 x 70000" the x is no number and 70000 is above 65535, the highest port.
    EXPECT_THAT(settings.tlsPorts, ElementsAre(443, 8443)); // what is not a port is left out
    EXPECT_THAT(settings.trustedProxies, ElementsAre("10.0.0.1", "10.0.0.2"));
    EXPECT_EQ(settings.tlsCertFile, "/etc/wq/cert.pem");
    EXPECT_EQ(settings.maxHeaderBytes, 16u * 1024); // not a number: the default
    EXPECT_EQ(settings.ioThreads, 1u);              // at least one
    // The registry value counts megabytes: 64 << 20 is 67108864 bytes.
    EXPECT_EQ(settings.bodyMemoryBytes, 64u << 20);
    // "WQ.Example." loses its capitals and its final dot.
    EXPECT_EQ(text(settings.RootBinding()), "127.0.0.1:8081:wq.example"); // as bindings compare host names
}

} // namespace
} // namespace wq::host
