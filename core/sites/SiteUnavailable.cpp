// Site: what a web page of the site shows instead of itself while the site is unavailable.

#include "core/common/Common.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/ReadsMemo.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "platform/asp/ScriptingContext.h"
#include "platform/automation/Conversions.h"
#include "platform/regexp/RegExp.h"

#include <optional>
#include <string>
#include <tuple>

namespace wq {

namespace {

constexpr const char* kUnavailable = "<p>This page is unavailable - please contact the site administrator.</p>";
constexpr const char* kBlank = "&nbsp;";
constexpr const char* kCustom404Handler = "/gs/Custom404ErrorHandler.wq";

} // namespace

// The checks run in order and the first that holds decides, so a deleted site that is also
// auto-suspended gets the unavailable text, not the suspended one. Outside a web request none of
// them runs and the result is the blank.
std::string Site::CheckForOverrideHtml() {
    std::string result;
    bool shown = false;
    if (IsWebRequest()) {
        Load();
        Visit* visit = Utility()->GetVisit();
        if (row_.deleted || row_.suspended || row_.expiryDate < platform::Now() || row_.transaction) {
            result = kUnavailable;
        } else if (row_.upstreamAutoSuspended) {
            result = GetUpstreamSuspendedText();
        } else if (row_.autoSuspended) {
            result = GetSuspendedText();
        } else if (IsPlaceholderDomain(visit->ServerVariable("SERVER_NAME"), visit->ServerVariable("LOCAL_ADDR"),
                                       platform::CLng(platform::Variant(visit->ServerVariable("SERVER_PORT"))))) {
            result = LayoutText();
        } else if (row_.isTemplate && !IsSitesPathRequest()) {
            result = LayoutText();
        } else {
            // The only way to an empty result, which means that nothing replaces the page.
            shown = true;
        }
    }
    // A suspended or layout text that comes back empty turns into the blank here, so it cannot be
    // mistaken for a page that may be shown.
    if (result.empty() && !shown) {
        result = kBlank;
    }
    return result;
}

std::string Site::LayoutText() {
    return SiteText(siteId_, row_.layoutFeatureId, 1);
}

bool Site::IsPlaceholderDomain(std::string_view serverName, std::string_view localAddress, long port) {
    if (Stopped()) {
        return false;
    }
    // A cached page's try asks this of every visit: the answer for the same address is kept while its read stands.
    using Address = std::tuple<std::string, std::string, long>;
    // One memo per thread, shared by every Site object used on it, so the key must hold all that
    // the query depends on.
    thread_local ReadsMemo<Address, bool> answers;
    const auto placeholder = answers.Get(
        [&] {
            // The key owns copies of the texts, because the memo outlives the views passed in.
            return Address{std::string(serverName), std::string(localAddress), port};
        },
        [&]() -> std::optional<bool> {
            auto db = Stopped() ? nullptr : Utility()->SiteDB();
            auto databases = Stopped() ? nullptr : Utility()->DataBases();
            if (!db || !databases) {
                // No value means the question could not be asked, which is kept apart from a found
                // false; the caller gets false for both.
                return std::nullopt;
            }
            const bool found = databases->GetBoolFromQuery(
                "SELECT placeholder FROM wq_wendquill.domain WHERE domainname = '" +
                    Common::SqlEscape(platform::Variant(std::string(serverName))) + "' AND ipaddress = '" +
                    Common::SqlEscape(platform::Variant(std::string(localAddress))) +
                    "' AND tcpport = " + std::to_string(port) + ";",
                "placeholder", db.get(), false);
            // If the query ended the visit, found may be just the default passed to it, so it is
            // not given as an answer.
            return Stopped() ? std::nullopt : std::optional<bool>(found);
        });
    return placeholder.value_or(false);
}

bool Site::IsSitesPathRequest() {
    if (!IsWebRequest()) {
        return false;
    }
    Visit* visit = Utility()->GetVisit();
    const std::string scriptName = visit->ServerVariable("SCRIPT_NAME");
    if (scriptName.starts_with("/sites/")) {
        return true;
    }
    // For any other script the path in SCRIPT_NAME has already decided; the error handler finds
    // the requested address in its query string.
    if (scriptName != kCustom404Handler) {
        return false;
    }
    const std::string query = visit->ServerVariable("QUERY_STRING");
    platform::RegExp handlerQuery;
    handlerQuery.Pattern("^.*40[34];(.*)$");
    if (!handlerQuery.Test(query)) {
        return false;
    }
    platform::RegExp schemeAndHost;
    schemeAndHost.Pattern("^[^/]*//[^/]*");
    const std::string path = schemeAndHost.Replace(handlerQuery.Replace(query, "$1"), "");
    return path.starts_with("/sites/");
}

} // namespace wq
