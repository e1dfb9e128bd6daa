/*
 * Recognises a browser by trying patterns on the user-agent text in a fixed order, the first match
 * giving name and version. Those two are read only while no name is known; the platform is read
 * again at each Configure. IsIe and IsIeBelow9 answer from this stored state after noting the
 * dependency on the page, if there is one.
 */
#include "page/BrowserClass.h"

#include "core/common/Patterns.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Conversions.h"
#include "platform/regexp/MatchCollection.h"

#include <cstdlib>

namespace wq::page {

namespace {

// The version texts the patterns give are digits with at most one point.
double VersionNumber(const std::string& text) {
    return text.empty() ? 0 : std::strtod(text.c_str(), nullptr);
}

// The matches of the pattern in the text, or nullopt when it does not match.
std::optional<platform::MatchCollection> Find(std::string_view pattern, std::string_view text) {
    auto matches = patterns::MakeRegExp(pattern).Execute(text);
    if (matches.Count() == 0) {
        return std::nullopt;
    }
    return matches;
}

// The index counts the pattern's groups from 0. There must be a first match, which Find ensures by
// giving nullopt for none.
std::string Group(const platform::MatchCollection& matches, long index) {
    return platform::CStr(matches.Item(0).SubMatches(index));
}

} // namespace

void BrowserClass::Configure(WqClass* page, std::string_view userAgent) {
    page_ = page;
    if (name_.empty()) {
        std::string versionText;
        // Opera comes before MSIE because its user agents can carry an MSIE part as well and would
        // otherwise be taken for IE.
        if (const auto opera = Find("Opera[ /](\\d+[.]?(?:\\d+)?)", userAgent)) {
            name_ = "Opera";
            versionText = Group(*opera, 0);
        } else if (const auto ie = Find("MSIE (\\d+[.]?(?:\\d+)?)", userAgent)) {
            name_ = "IE";
            versionText = Group(*ie, 0);
        } else if (const auto safari = Find("Safari/(\\d+\\.\\d+)", userAgent)) {
            name_ = "Safari";
            versionText = Group(*safari, 0);
            // The number after "Safari/" is a build, turned into a release here: 419.3 gives 2 and
            // 312.6 gives 1.3, while 85.8 is kept as it is.
            const double build = VersionNumber(versionText);
            if (build > 412) {
                versionText = "2";
            } else if (build > 312) {
                versionText = "1.3";
            }
        } else if (const auto firefox = Find("Firefox/(\\d+\\.\\d+)", userAgent)) {
            name_ = "Firefox";
            versionText = Group(*firefox, 0);
        } else if (const auto netscape = Find("Netscape(\\d+)(?:/(\\d+[.]?(?:\\d+)?))", userAgent)) {
            name_ = "NS";
            versionText = Group(*netscape, 1).empty() ? Group(*netscape, 0) : Group(*netscape, 1);
        } else if (userAgent.find("Gecko") != std::string_view::npos) {
            // Firefox and Safari texts contain "Gecko" too, so this test has to follow theirs.
            // Without an "rv:" part the version is 0.
            name_ = "Mozilla";
            if (const auto rv = Find("rv:(\\d+[.]?(?:\\d+)?)", userAgent)) {
                versionText = Group(*rv, 0);
            }
        }
        version_ = VersionNumber(versionText);
    }
    if (userAgent.find("Windows") != std::string_view::npos) {
        platform_ = "Windows";
    } else if (userAgent.find("Mac") != std::string_view::npos) {
        platform_ = "Mac";
    } else {
        platform_.clear();
    }
    // The fallback also fills the name, so a later Configure does not try the patterns again.
    if (name_.empty()) {
        name_ = "NS";
        version_ = 4;
    }
}

bool BrowserClass::IsIe() {
    // Recorded whatever the answer is, because a block built for another browser depends on the
    // test just as much.
    if (page_) {
        page_->AddCacheRequirement(5);
    }
    return TestIsIe();
}

bool BrowserClass::IsIeBelow9() {
    if (page_) {
        page_->AddCacheRequirement(6);
    }
    return TestIsIeBelow9();
}

} // namespace wq::page
