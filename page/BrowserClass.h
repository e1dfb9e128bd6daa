#pragma once
// The visitor's browser family, version and platform, read once from the user-agent text. The members that
// answer for a part of the page (IsIe, IsIeBelow9) record on the page that the output varies by browser, so a
// cached block is keyed by it; the Test members record nothing.

#include <string>
#include <string_view>

namespace wq::page {

class WqClass;

class BrowserClass {
public:
    // Keeps the page (nullptr: none, nothing is recorded) and reads the user agent while no name is known yet.
    void Configure(WqClass* page, std::string_view userAgent);
    void ShutDown() { page_ = nullptr; }

    // "Opera", "IE", "Safari", "Firefox", "NS" or "Mozilla"; NS version 4 when nothing is recognised.
    const std::string& Name() const noexcept { return name_; }
    double Version() const noexcept { return version_; }
    // "Windows", "Mac" or "".
    const std::string& Platform() const noexcept { return platform_; }

    bool IsIe();
    bool IsIeBelow9();
    bool TestIsIe() const { return name_ == "IE"; }
    bool TestIsIeBelow9() const { return TestIsIe() && version_ < 9; }
    bool IsBrowser(std::string_view name, double minimumVersion) const {
        return name_ == name && version_ >= minimumVersion;
    }

private:
    WqClass* page_ = nullptr;
    std::string name_;
    double version_ = 0;
    std::string platform_;
};

} // namespace wq::page
