#include "host/PageFile.h"

#include "platform/asp/PageRunner.h"

#include "platform/automation/Ascii.h"

#include <charconv>

namespace wq::host {

namespace {

constexpr std::string_view kKey = "PageType=";

std::optional<long> Decimal(std::string_view text) {
    long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<long> PageFile::ParseFirstLine(std::string_view line) {
    line = platform::ascii::Trim(line);
    if (line.size() <= kKey.size() || !platform::ascii::EqualsNoCase(line.substr(0, kKey.size()), kKey)) {
        return std::nullopt;
    }
    const std::string_view kind = platform::ascii::Trim(line.substr(kKey.size()));
    if (platform::ascii::EqualsNoCase(kind, "notfound")) {
        return platform::asp::kPageKindNotFound;
    }
    if (kind.size() > 7 && platform::ascii::EqualsNoCase(kind.substr(0, 7), "status ")) {
        const auto code = Decimal(platform::ascii::Trim(kind.substr(7)));
        if (code && platform::asp::IsStatusKind(platform::asp::kPageKindStatus + *code)) {
            return platform::asp::kPageKindStatus + *code;
        }
        return std::nullopt;
    }
    const auto type = Decimal(kind);
    if (type && *type >= platform::asp::kPageKindNotFound) {
        return std::nullopt; // the numbers of the kinds above are not written as numbers
    }
    return type;
}

void PageFile::Locate(std::string_view path, std::string_view sitesFolder, long& siteId, long& featureId) {
    siteId = 0;
    featureId = 0;
    if (path.size() <= sitesFolder.size() + 1 || path.compare(0, sitesFolder.size(), sitesFolder) != 0 ||
        path[sitesFolder.size()] != '/') {
        return;
    }
    const std::string_view rest = path.substr(sitesFolder.size() + 1); // "<site id>/…/page.wq"
    const std::size_t firstSlash = rest.find('/');
    if (firstSlash == std::string_view::npos) {
        return; // a page directly in wwwroot/sites
    }
    const auto site = Decimal(rest.substr(0, firstSlash));
    if (!site) {
        return;
    }
    siteId = *site;
    const std::size_t lastSlash = rest.rfind('/');
    if (lastSlash == firstSlash) {
        return; // in the site folder itself
    }
    const std::size_t folderStart = rest.rfind('/', lastSlash - 1) + 1;
    featureId = Decimal(rest.substr(folderStart, lastSlash - folderStart)).value_or(0);
}

} // namespace wq::host
