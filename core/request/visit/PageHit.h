#pragma once
// The visitor statistic of one web request: at the end of the request it hands the page, the
// visitor and the referrer to the statistics manager, once, unless the request failed.

#include "core/common/Manager.h"

#include <string>

namespace wq {

class PageHit : public Manager {
public:
    ~PageHit() override;

    long IntegerValue() const noexcept { return integerValue_; }
    void IntegerValue(long value) { integerValue_ = value; }
    const std::string& MemoValue() const noexcept { return memoValue_; }
    void MemoValue(std::string value) { memoValue_ = std::move(value); }
    bool LogReferer() const noexcept { return logReferer_; }
    void LogReferer(bool value) { logReferer_ = value; }
    const std::string& LinkText() const noexcept { return linkText_; }
    void LinkText(std::string value) { linkText_ = std::move(value); }
    const std::string& LinkQueryString() const noexcept { return linkQueryString_; }
    void LinkQueryString(std::string value) { linkQueryString_ = std::move(value); }
    void LogTemplateDetails() {}

    // Keeps the service locator and reads the session value "redirect".
    void Configure(IUtility* utility) override;
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    // Records the hit once (when enabled and the page counts), then drops the service locator.
    void Write();

    // Whether a hit on this page file (the last segment of PATH_TRANSLATED) is recorded.
    static bool IsCountedPage(std::string_view pathTranslated, bool hasRedirect);

private:
    long integerValue_ = 0;
    std::string memoValue_;
    bool logReferer_ = false;
    std::string linkText_;
    std::string linkQueryString_;
    std::string redirect_;
    bool written_ = false;
    bool enabled_ = true;
};

} // namespace wq
