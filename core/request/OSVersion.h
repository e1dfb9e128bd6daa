#pragma once
// Which operating system and edition the server runs and the capability flags the site and
// installation managers test. On Linux the facts come from the platform layer's configured
// version facts, whose defaults enable every feature.

#include <string>

namespace wq {

class OSVersion {
public:
    OSVersion();

    long OsCode() const noexcept { return os_; }
    long EditionCode() const noexcept { return edition_; }
    bool IsIis7Up() const noexcept { return iis7Up_; }
    bool Is64Bit() const noexcept { return is64Bit_; }
    bool SupportsOdbcLogging() const;
    bool SupportsMultipleServers() const { return os_ != 8; }
    bool IsServerEdition() const { return edition_ >= 9 && edition_ <= 12; }
    bool IsWindowsXp() const { return os_ == 8; }
    bool IsProfessionalOrServer() const;
    std::string Summary() const;

    static std::string OsName(long code);
    static std::string EditionName(long code);

private:
    long os_ = 0;
    long edition_ = 0;
    bool is64Bit_ = false;
    bool iis7Up_ = false;
};

} // namespace wq
