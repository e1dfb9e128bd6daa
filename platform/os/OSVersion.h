#pragma once
// The facts about the server's operating system that the site and installation managers test: which Windows version
// and edition the system would run on, whether it is 64-bit, and the features that follow (a web server of version 7
// or later, several web servers, ODBC web logging).
//
// On Linux there is no Windows version to detect: the facts are configured. The Linux defaults enable every feature
// (the newest server version of the list, a server edition, every flag set) so no part of the system turns itself
// off; a configuration that names an older Windows version takes its flags from ForWindows.

#include <optional>
#include <string>
#include <string_view>

namespace wq::platform {

// OS codes.
namespace OsCode {
inline constexpr long Unknown = 0;
inline constexpr long Windows2000 = 7;
inline constexpr long WindowsXp = 8;
inline constexpr long Windows2003 = 9;
inline constexpr long WindowsVista = 10;
inline constexpr long Windows2008 = 11;
inline constexpr long Windows7 = 12;
inline constexpr long Windows2008R2 = 13;
} // namespace OsCode

// Edition codes.
namespace OsEdition {
inline constexpr long Unknown = 0;
inline constexpr long Starter = 1;
inline constexpr long Home = 2;
inline constexpr long MediaCenter = 3;
inline constexpr long HomeBasic = 4;
inline constexpr long HomePremium = 5;
inline constexpr long Professional = 6;
inline constexpr long Business = 7;
inline constexpr long Ultimate = 8;
inline constexpr long Server = 9;
inline constexpr long AdvancedServer = 10;
inline constexpr long EnterpriseServer = 11;
inline constexpr long HomeServer = 12;
} // namespace OsEdition

struct OSVersionFacts {
    long osCode = OsCode::Windows2008R2;
    long edition = OsEdition::Server;
    bool is64Bit = true; // the Linux default: whether the kernel is a 64-bit one (uname)
    bool iis7Up = true;  // a web server of version 7 or later
    bool multipleServers = true;
    bool odbcLogging = true;
    long aspMaxRequest = 200000; // the largest request body a page accepts, in bytes, as the summary shows it
};

class OSVersion {
public:
    // The configured facts (ConfigureFacts), else the Linux defaults with the 64-bit flag from the running kernel.
    OSVersion();
    explicit OSVersion(OSVersionFacts facts) : facts_(facts) {}

    // The facts of a Windows version and edition as Windows itself gives them: a web server of version 7 or later
    // from Vista on; several web servers on any version but XP; ODBC logging not on XP, on Vista only in the
    // Business, Ultimate and Enterprise editions, on Windows 7 only in Professional and Ultimate.
    static OSVersionFacts ForWindows(long osCode, long edition, bool is64Bit);

    // The facts every OSVersion made from now on by the default constructor has, in this process; none puts the Linux
    // defaults back. Tests use it to run the paths of other editions.
    static void ConfigureFacts(std::optional<OSVersionFacts> facts);

    long OsCode() const noexcept { return facts_.osCode; }
    long Edition() const noexcept { return facts_.edition; }
    bool Is64Bit() const noexcept { return facts_.is64Bit; }
    bool IsIis7Up() const noexcept { return facts_.iis7Up; }
    bool SupportsMultipleServers() const noexcept { return facts_.multipleServers; }
    bool SupportsOdbcLogging() const noexcept { return facts_.odbcLogging; }
    bool IsWindowsXp() const noexcept { return facts_.osCode == OsCode::WindowsXp; }
    // Editions Server to Home Server.
    bool IsServerEdition() const noexcept;
    // A server edition; else on XP the Professional edition, on Vista and 7 any edition but Starter and Home Basic.
    bool IsProfessionalOrServer() const noexcept;

    // "Windows 2008 R2 Server (Linux 6.1.0-13-amd64 x86_64); 64 bit: True; iis7up: True; multiple servers: True;
    // odbc logging: True; asp max request: 200000": the names of the codes, the system actually running in
    // parentheses, and each flag as VB writes a Boolean.
    std::string Summary() const;

    // The names of the codes ("Windows 7", "Home Premium"); "Unknown OS" and "Unknown OS Edition" for others.
    static std::string_view OsName(long osCode) noexcept;
    static std::string_view EditionName(long edition) noexcept;

private:
    OSVersionFacts facts_;
};

} // namespace wq::platform
