#pragma once
// A content block of the page: opened before a nested part of the page renders and closed after it, it collects
// the part's scripts while it is on top of the page's block stack and hands them to the block below when closed.

#include <string>
#include <string_view>

namespace wq::page {

class IContentBlock {
public:
    virtual ~IContentBlock() = default;
    // The script that stands for this block in the block below.
    virtual std::string GetAjaxListenerJs() const = 0;
    // Adds the script of a listener closed inside this block (nothing for an empty one).
    virtual void AddAjaxListenerJs(std::string_view js) = 0;
    virtual void AddOnload(std::string_view js) = 0;
    virtual void AddCleanUps(std::string_view js) = 0;
};

// A file the page head links (css, js, vbs). The id is set once; the reload flag only ever turns on.
class FileLink {
public:
    FileLink(std::string id, std::string url, bool forceReload)
        : id_(std::move(id)), url_(std::move(url)), forceReload_(forceReload) {}
    const std::string& Id() const noexcept { return id_; }
    void SetId(std::string id) {
        if (id_.empty()) {
            id_ = std::move(id);
        }
    }
    bool ForceReload() const noexcept { return forceReload_; }
    void SetForceReload(bool forceReload) noexcept { forceReload_ = forceReload_ || forceReload; }
    const std::string& Url() const noexcept { return url_; }

private:
    std::string id_;
    std::string url_;
    bool forceReload_;
};

// Text inside a double-quoted script string of an Ajax listener: quotes as "&wqAjaxQuot;", backslashes doubled,
// line breaks removed.
std::string EscapeAjaxText(std::string_view text);

} // namespace wq::page
