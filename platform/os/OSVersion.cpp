#include "platform/os/OSVersion.h"

#include <sys/utsname.h>

#include <mutex>
#include <string>

namespace wq::platform {

namespace {

std::mutex& FactsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<OSVersionFacts>& ConfiguredFacts() {
    static std::optional<OSVersionFacts> facts;
    return facts;
}

bool KernelIs64Bit() {
    struct utsname name {};
    if (::uname(&name) != 0)
        return sizeof(void*) == 8;
    const std::string_view machine(name.machine);
    return machine.find("64") != std::string_view::npos || machine == "s390x";
}

std::string RunningSystem() {
    struct utsname name {};
    if (::uname(&name) != 0)
        return "unknown";
    return std::string(name.sysname) + " " + name.release + " " + name.machine;
}

const char* BooleanText(bool value) {
    return value ? "True" : "False";
}

} // namespace

OSVersion::OSVersion() {
    {
        const std::lock_guard lock(FactsMutex());
        if (const auto& configured = ConfiguredFacts()) {
            facts_ = *configured;
            return;
        }
    }
    facts_.is64Bit = KernelIs64Bit();
}

void OSVersion::ConfigureFacts(std::optional<OSVersionFacts> facts) {
    const std::lock_guard lock(FactsMutex());
    ConfiguredFacts() = facts;
}

OSVersionFacts OSVersion::ForWindows(long osCode, long edition, bool is64Bit) {
    OSVersionFacts facts;
    facts.osCode = osCode;
    facts.edition = edition;
    facts.is64Bit = is64Bit;
    facts.iis7Up = osCode >= OsCode::WindowsVista && osCode <= OsCode::Windows2008R2;
    facts.multipleServers = osCode != OsCode::WindowsXp;
    switch (osCode) {
    case OsCode::WindowsXp:
        facts.odbcLogging = false;
        break;
    case OsCode::WindowsVista:
        facts.odbcLogging =
            edition == OsEdition::Business || edition == OsEdition::Ultimate || edition == OsEdition::EnterpriseServer;
        break;
    case OsCode::Windows7:
        facts.odbcLogging = edition == OsEdition::Professional || edition == OsEdition::Ultimate;
        break;
    default:
        facts.odbcLogging = true;
    }
    return facts;
}

bool OSVersion::IsServerEdition() const noexcept {
    return facts_.edition >= OsEdition::Server && facts_.edition <= OsEdition::HomeServer;
}

bool OSVersion::IsProfessionalOrServer() const noexcept {
    if (IsServerEdition())
        return true;
    switch (facts_.osCode) {
    case OsCode::WindowsXp:
        return facts_.edition == OsEdition::Professional;
    case OsCode::WindowsVista:
    case OsCode::Windows7:
        return facts_.edition != OsEdition::Starter && facts_.edition != OsEdition::HomeBasic;
    default:
        return false;
    }
}

std::string OSVersion::Summary() const {
    std::string summary(OsName(facts_.osCode));
    summary += ' ';
    summary += EditionName(facts_.edition);
    summary += " (" + RunningSystem() + ")";
    summary += "; 64 bit: ";
    summary += BooleanText(facts_.is64Bit);
    summary += "; iis7up: ";
    summary += BooleanText(facts_.iis7Up);
    summary += "; multiple servers: ";
    summary += BooleanText(facts_.multipleServers);
    summary += "; odbc logging: ";
    summary += BooleanText(facts_.odbcLogging);
    summary += "; asp max request: " + std::to_string(facts_.aspMaxRequest);
    return summary;
}

std::string_view OSVersion::OsName(long osCode) noexcept {
    switch (osCode) {
    case OsCode::Windows2000:
        return "Windows 2000";
    case OsCode::WindowsXp:
        return "Windows XP";
    case OsCode::Windows2003:
        return "Windows 2003";
    case OsCode::WindowsVista:
        return "Windows Vista";
    case OsCode::Windows2008:
        return "Windows 2008";
    case OsCode::Windows7:
        return "Windows 7";
    case OsCode::Windows2008R2:
        return "Windows 2008 R2";
    default:
        return "Unknown OS";
    }
}

std::string_view OSVersion::EditionName(long edition) noexcept {
    static constexpr std::string_view names[] = {
        "Unknown OS Edition", "Starter",           "Home",       "Media Center", "Home Basic",
        "Home Premium",       "Professional",      "Business",   "Ultimate",     "Server",
        "Advanced Server",    "Enterprise Server", "Home Server"};
    if (edition < 0 || edition >= static_cast<long>(std::size(names)))
        return names[0];
    return names[edition];
}

} // namespace wq::platform
