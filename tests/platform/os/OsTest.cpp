/*
 * Checks the facts reported about the operating system, the two text forms of a GUID, the random
 * number source and the computer's name. The facts are shared state: ConfigureFacts changes what
 * later default-made OSVersion objects report, so a test that sets them has to clear them again or
 * the tests of the defaults would fail. The random tests work on many draws and accept bounds
 * rather than exact values.
 */
#include "platform/os/Computer.h"
#include "platform/os/Guid.h"
#include "platform/os/OSVersion.h"
#include "platform/os/SecureRandom.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <climits>
#include <cstdint>
#include <regex>
#include <set>
#include <vector>

using namespace wq::platform;

TEST(OSVersion, LinuxDefaultsEnableEveryFeature) {
    const OSVersion os;
    EXPECT_EQ(os.OsCode(), OsCode::Windows2008R2);
    EXPECT_EQ(os.Edition(), OsEdition::Server);
    EXPECT_TRUE(os.IsIis7Up());
    EXPECT_TRUE(os.SupportsMultipleServers());
    EXPECT_TRUE(os.SupportsOdbcLogging());
    EXPECT_TRUE(os.IsServerEdition());
    EXPECT_TRUE(os.IsProfessionalOrServer());
    EXPECT_FALSE(os.IsWindowsXp());
    // A 32-bit program may run on either kind of kernel, so nothing is expected of it here.
    if (sizeof(void*) == 8) {
        EXPECT_TRUE(os.Is64Bit()); // a 64-bit program runs on a 64-bit kernel
    }
    const std::string summary = os.Summary();
    // Only the two ends of the summary are compared, and the text between them is left free.
    EXPECT_TRUE(summary.starts_with("Windows 2008 R2 Server (")) << summary;
    EXPECT_TRUE(
        summary.ends_with("; iis7up: True; multiple servers: True; odbc logging: True; asp max request: 200000"))
        << summary;
}

// Each row gives an OS and edition and the five flags expected of them. In these rows IIS 7 comes
// with Vista and later, only XP lacks multiple servers, and ODBC logging is missing from XP and
// from the home and starter editions. An unknown system still gets multiple servers and ODBC
// logging, but not IIS 7.
TEST(OSVersion, WindowsVersionsGiveTheirFlags) {
    struct Case {
        long os, edition;
        bool iis7, multiple, odbc, server, professionalOrServer;
    } cases[] = {
        {OsCode::WindowsXp, OsEdition::Home, false, false, false, false, false},
        {OsCode::WindowsXp, OsEdition::Professional, false, false, false, false, true},
        {OsCode::Windows2003, OsEdition::Server, false, true, true, true, true},
        {OsCode::WindowsVista, OsEdition::HomeBasic, true, true, false, false, false},
        {OsCode::WindowsVista, OsEdition::HomePremium, true, true, false, false, true},
        {OsCode::WindowsVista, OsEdition::Business, true, true, true, false, true},
        {OsCode::WindowsVista, OsEdition::EnterpriseServer, true, true, true, true, true},
        {OsCode::Windows7, OsEdition::Starter, true, true, false, false, false},
        {OsCode::Windows7, OsEdition::Professional, true, true, true, false, true},
        {OsCode::Windows7, OsEdition::Ultimate, true, true, true, false, true},
        {OsCode::Windows2008, OsEdition::Server, true, true, true, true, true},
        {OsCode::Unknown, OsEdition::Unknown, false, true, true, false, false},
    };
    for (const auto& c : cases) {
        const OSVersion os(OSVersion::ForWindows(c.os, c.edition, false));
        const std::string which =
            std::string(OSVersion::OsName(c.os)) + " " + std::string(OSVersion::EditionName(c.edition));
        EXPECT_EQ(os.IsIis7Up(), c.iis7) << which;
        EXPECT_EQ(os.SupportsMultipleServers(), c.multiple) << which;
        EXPECT_EQ(os.SupportsOdbcLogging(), c.odbc) << which;
        EXPECT_EQ(os.IsServerEdition(), c.server) << which;
        EXPECT_EQ(os.IsProfessionalOrServer(), c.professionalOrServer) << which;
        EXPECT_EQ(os.IsWindowsXp(), c.os == OsCode::WindowsXp) << which;
    }
    // Codes with no name give a fixed text instead of an error, negative ones included.
    EXPECT_EQ(OSVersion::OsName(42), "Unknown OS");
    EXPECT_EQ(OSVersion::EditionName(-1), "Unknown OS Edition");
    EXPECT_EQ(OSVersion::EditionName(OsEdition::HomeServer), "Home Server");
}

TEST(OSVersion, ConfiguredFactsHoldForNewObjectsUntilCleared) {
    OSVersion::ConfigureFacts(OSVersion::ForWindows(OsCode::WindowsXp, OsEdition::Home, false));
    // Made while the XP facts are set, this object must keep them after the next line clears them,
    // so the facts are settled at construction and not looked up on each question.
    const OSVersion xp;
    OSVersion::ConfigureFacts(std::nullopt);
    const OSVersion defaults;
    EXPECT_TRUE(xp.IsWindowsXp());
    EXPECT_FALSE(xp.SupportsMultipleServers());
    EXPECT_FALSE(xp.Is64Bit());
    EXPECT_EQ(defaults.OsCode(), OsCode::Windows2008R2);
    EXPECT_TRUE(defaults.SupportsMultipleServers());
}

TEST(Guid, FormsAreUpperCaseVersion4) {
    // Without dashes there are 32 digits, 12 + 1 + 3 + 1 + 15: the 13th is the version, 4, and the
    // 17th holds the variant bits, which leave only 8, 9, A or B.
    const std::regex compact("[0-9A-F]{12}4[0-9A-F]{3}[89AB][0-9A-F]{15}");
    const std::regex text("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const Guid guid = Guid::New();
        const std::string c = guid.Compact();
        const std::string t = guid.Text();
        ASSERT_TRUE(std::regex_match(c, compact)) << c;
        ASSERT_TRUE(std::regex_match(t, text)) << t;
        std::string undashed = t;
        std::erase(undashed, '-');
        EXPECT_EQ(undashed, c);
        seen.insert(c);
    }
    // The set drops duplicates, so a size of 1000 means no GUID came twice.
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(SecureRandom, DrawsCoverTheRangeEvenly) {
    // An empty range gives 0 and does not raise, so a caller can't tell it from a range of one.
    EXPECT_EQ(SecureRandom::Below(0), 0u);
    EXPECT_EQ(SecureRandom::Below(1), 0u);
    // 24 is no power of two: a plain remainder of a byte would favour the low values.
    std::vector<int> counts(24);
    for (int i = 0; i < 24000; ++i) {
        const std::uint32_t draw = SecureRandom::Below(24);
        // This has to stop the test, because the draw is used as an index on the next line.
        ASSERT_LT(draw, 24u);
        ++counts[draw];
    }
    // 24000 draws over 24 values give about 1000 each, with a standard deviation near 31, so a
    // fair source practically never strays 200 from that.
    for (std::size_t value = 0; value < counts.size(); ++value) {
        EXPECT_GT(counts[value], 800) << value;
        EXPECT_LT(counts[value], 1200) << value;
    }
    std::array<unsigned char, 64> a{}, b{};
    SecureRandom::Fill(a.data(), a.size());
    SecureRandom::Fill(b.data(), b.size());
    // Both arrays start as zeros, so a Fill that wrote nothing would leave them equal and fail
    // here.
    EXPECT_NE(a, b);
}

TEST(Computer, NameIsTheHostName) {
    char expected[HOST_NAME_MAX + 1] = {};
    // The length passed leaves out the last byte, which stays zero, so the name is terminated even
    // if gethostname fills all it was given.
    ASSERT_EQ(::gethostname(expected, sizeof expected - 1), 0);
    EXPECT_EQ(Computer::Name(), expected);
    EXPECT_FALSE(Computer::Name().empty());
}
