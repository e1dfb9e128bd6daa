// The central page object's link texts: the navigation route of a page, the request's parameters as a filtered
// query string and the date-time ranges posted by the page's date inputs.

#include "core/common/Common.h"
#include "core/common/Patterns.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/features/Navigation.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/users/User.h"
#include "page/PageCommon.h"
#include "page/consumer/IWqPageConsumer.h"
#include "page/consumer/IWqScriptingContext.h"
#include "page/wqclass/WqClass.h"
#include "platform/ado/Recordset.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Date.h"

#include <cstdio>
#include <utility>

namespace wq::page {

namespace {

// Pages of this component keep their posted form fields out of the filtered query string.
constexpr long kForumComponent = 800;

// Null and empty fields count as false and are tested before the conversion.
bool FieldTrue(platform::Recordset& rs, std::string_view name) {
    const platform::Variant& value = rs.Fields().Item(name).Value();
    return !value.IsNull() && !value.IsEmpty() && platform::CBool(value);
}

std::string FieldText(platform::Recordset& rs, std::string_view name) {
    const platform::Variant& value = rs.Fields().Item(name).Value();
    return value.IsNull() ? std::string() : platform::CStr(value);
}

// The last `width` characters of the zero-padded number, as the sort keys and date texts of the date inputs take
// them.
std::string LastDigits(long value, std::size_t width) {
    // Padding with width - 1 zeros guarantees at least width characters, so width must be 1 or
    // more. With width 4, 7 gives "0007" and 12345 gives "2345"; with width 2, -1 stays "-1",
    // which the date keys rely on.
    const std::string text = std::string(width - 1, '0') + std::to_string(value);
    return text.substr(text.size() - width);
}

// Limits the value to the range from low to high: for 0 to 23, -1 becomes 0 and 99 becomes 23.
long Held(long value, long low, long high) {
    return static_cast<long>(wq::Common::MinDouble(wq::Common::MaxDouble(value, low), high));
}

} // namespace

std::string WqClass::GetNavRoute(std::string_view ancestors, std::string_view divider) {
    return GetNavRoute2(ancestors, divider, "", "");
}

// Writes the ancestors as a row of links separated by the divider, leaving out hidden ones. A
// given last link text replaces the text of the final row, and a given target replaces its address
// as well. Returns an empty text without navigation or ancestors.
std::string WqClass::GetNavRoute2(std::string_view ancestors, std::string_view divider, std::string_view lastLinkText,
                                  std::string_view lastLinkTarget) {
    const auto navigation = visit_ ? visit_->Navigation() : nullptr;
    if (!navigation) {
        return {};
    }
    const auto rs = navigation->GetAncestorsRs(ancestors);
    if (!rs) {
        return {};
    }
    std::string route;
    bool first = true;
    while (!rs->Eof()) {
        if (FieldTrue(*rs, "hidden")) {
            rs->MoveNext();
            continue;
        }
        std::string text = FieldText(*rs, "featurename");
        std::string address;
        // A dead link keeps an empty address and is written below as plain text. Other rows use
        // their direct address or, failing that, their id: feature 12 gives "../12/".
        if (!FieldTrue(*rs, "deadlink")) {
            const std::string directUrl = FieldText(*rs, "directurl");
            address = "../" + (directUrl.empty() ? FieldText(*rs, "featureid") + "/" : directUrl);
        }
        // Tracks the first row actually written rather than the first row read, so a hidden row at
        // the start leaves no stray divider.
        if (!first) {
            route += divider;
        }
        first = false;
        // Moves on before the end test, since only then does Eof tell that the row just read was
        // the last. Its text and address must therefore be read before this step.
        rs->MoveNext();
        if (rs->Eof() && !lastLinkText.empty()) {
            text = lastLinkText;
            if (!lastLinkTarget.empty()) {
                address = lastLinkTarget;
            }
        }
        route += address.empty() ? text : "<a href=\"" + platform::asp::HTMLEncode(address) + "\">" + text + "</a>";
    }
    rs->Close();
    return route;
}

std::string WqClass::GetLinkQueryString2(const platform::RegExp& ignore, bool includeForm) {
    return GetFilteredQueryString(ignore, includeForm);
}

// Joins form fields and query parameters into one encoded query string, without the names that
// match the ignore pattern. The query string is added second, so its value wins, while the name
// keeps its first position: form a=1, b=2 and query a=3 give "a=3&b=2".
std::string WqClass::GetFilteredQueryString(const platform::RegExp& ignore, bool includeForm) {
    // names compared exactly, in the order of their first insertion
    std::vector<std::pair<std::string, std::string>> entries;
    const auto set = [&entries](const std::string& name, std::string value) {
        for (auto& entry : entries) {
            if (entry.first == name) {
                entry.second = std::move(value);
                return;
            }
        }
        entries.emplace_back(name, std::move(value));
    };
    const auto feature = visit_ ? visit_->CurrentFeature() : nullptr;
    // The form is touched only after RequestFormOk has agreed, so keep that test in front of
    // RequestForm.
    if (includeForm && RequestFormOk() && !(feature && feature->ComponentId() == kForumComponent)) {
        const auto& form = RequestForm();
        for (const std::string& name : form.Names()) {
            if (!ignore.Test(name)) {
                set(name, platform::CStr(form.Item(name)));
            }
        }
    }
    const auto query = GetQueryStringDict();
    for (const platform::Variant& key : query->Keys()) {
        // the query string's names stand as the request wrote them: decoded here, encoded once below
        const std::string name = Common::UrlDecode(platform::CStr(key));
        if (!ignore.Test(name)) {
            set(name, platform::CStr(query->Item(key)));
        }
    }
    std::string result;
    for (const auto& [name, value] : entries) {
        result += (result.empty() ? "" : "&") + UrlEncode(name) + "=" + UrlEncode(value);
    }
    return result;
}

// Uses the encoder of the scripting context if there is one and the platform's own otherwise, so
// links can also be built without a context.
std::string WqClass::UrlEncode(std::string_view text) const {
    return scriptingContext_ ? scriptingContext_->UrlEncode(text) : platform::asp::URLEncode(text);
}

std::string WqClass::HtmlEncode(std::string_view text) const {
    return scriptingContext_ ? scriptingContext_->HTMLEncode(text) : platform::asp::HTMLEncode(text);
}

// Returns the start and end of a posted date range, in the right order even if the visitor entered
// them the other way round. Both texts stay empty for consumers other than a web page.
std::array<std::string, 2> WqClass::GetRequestDateTime(std::string_view startName, std::string_view endName) {
    std::array<std::string, 2> range;
    if (consumerType_ != WqPageConsumerWebPage) {
        return range;
    }
    const auto key = [this](std::string_view name, long year, long month, long day, long hour, long minute) {
        const std::string n(name);
        // Every part has a fixed width, so comparing the 12-character keys as text compares them
        // by time. A start of March 2024 without a day gives "202403-10000", which becomes
        // "202403000000" below.
        std::string text = LastDigits(Common::ToLong(platform::Variant(wqRequest(n + "_Year_ID")), year), 4) +
                           LastDigits(Common::ToLong(platform::Variant(wqRequest(n + "_Month_ID")), month), 2) +
                           LastDigits(Common::ToLong(platform::Variant(wqRequest(n + "_Day_ID")), day), 2) +
                           LastDigits(Common::ToLong(platform::Variant(wqRequest(n + "_Hour_ID")), hour), 2) +
                           LastDigits(Common::ToLong(platform::Variant(wqRequest(n + "_Minute_ID")), minute), 2);
        // A part that was not given appears as "-1" and is turned into "00", which has the same
        // length and sorts before any real month or day.
        for (auto at = text.find("-1"); at != std::string::npos; at = text.find("-1", at)) {
            text.replace(at, 2, "00");
        }
        return text;
    };
    const long thisYear = platform::Year(platform::Now());
    const std::string startKey = key(startName, thisYear, -1, -1, 0, 0);
    // The defaults lie above every real month, day, hour and minute, so an end left open sorts
    // last and does not cause a swap.
    const std::string endKey = key(endName, 9999, 13, 32, 99, 99);
    // The input names are swapped, not the finished texts, because each bound fills its missing
    // parts differently. Swapped texts would leave a range that starts at 23:59:59 and ends at
    // 00:00:00.
    if (startKey > endKey) {
        range[0] = GetRequestDateBound(endName, false);
        range[1] = GetRequestDateBound(startName, true);
    } else {
        range[0] = GetRequestDateBound(startName, false);
        range[1] = GetRequestDateBound(endName, true);
    }
    return range;
}

// Reads one date input and completes it to a full date and time, towards the beginning of the
// period for a start and towards its finish for an end.
std::string WqClass::GetRequestDateBound(std::string_view name, bool isEnd) {
    if (consumerType_ != WqPageConsumerWebPage) {
        return {};
    }
    const std::string n(name);
    const auto field = [this, &n](std::string_view suffix, long defaultValue) {
        return Common::ToLong(platform::Variant(wqRequest(n + std::string(suffix))), defaultValue);
    };
    long year = field("_Year_ID", -1);
    long month = field("_Month_ID", -1);
    long day = field("_Day_ID", -1);
    // With no year, month or day there is no bound at all. A month or day without a year refers to
    // the current year.
    if (year < 0) {
        if (month < 0 && day < 0) {
            return {};
        }
        year = platform::Year(platform::Now());
    }
    long hour = 0;
    long minute = 0;
    long second = 0;
    if (isEnd) {
        // Day 32 exists in no month, so a missing day of an end leads to the last day of the month
        // further down. Year 2024 and month 2 alone give 2024-02-29 23:59:59.
        month = month == -1 ? 12 : month;
        day = day == -1 ? 32 : day;
        hour = Held(field("_Hour_ID", 23), 0, 23);
        minute = Held(field("_Minute_ID", 59), 0, 59);
        second = 59;
    } else {
        month = month == -1 ? 1 : month;
        day = day == -1 ? 1 : day;
        // A missing hour or minute arrives as -1 and is raised to 0, the beginning of the day or
        // hour.
        hour = Held(field("_Hour_ID", -1), 0, 23);
        minute = Held(field("_Minute_ID", -1), 0, 59);
    }
    // the year as the date text writes it: its last four digits
    const int shownYear = std::stoi(LastDigits(year, 4));
    platform::Date date;
    // The month is checked before DaysInMonth is asked about it. In the other branch, December
    // leads to month 13, which DateSerial carries into January of the next year; one day back is
    // then December 31.
    if (month >= 1 && month <= 12 && day >= 1 && day <= platform::DaysInMonth(shownYear, static_cast<int>(month))) {
        date = platform::DateSerial(shownYear, static_cast<int>(month), static_cast<int>(day));
    } else {
        // not a calendar date: the last day of the month given
        date = platform::DateAdd("d", -1, platform::DateSerial(shownYear, static_cast<int>(month) + 1, 1));
    }
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02ld:%02ld:%02ld", platform::Year(date), platform::Month(date),
                  platform::Day(date), hour, minute, second);
    return text;
}

} // namespace wq::page

namespace wq::page {

namespace {

// The tree images of a tree widget, in the order they are registered for preloading.
const std::vector<std::string> kTreeImages = {
    "../v/images/TreeNode2.gif",
    "../v/images/TreeNodeBottom.gif",
    "../v/images/TreeVert.gif",
    "../v/images/TreeVert_Top.gif",
    "../v/images/TreeVert_Bottom.gif",
    "../v/images/TreeNode3WinExp_Minus.gif",
    "../v/images/TreeNode3WinExp_Plus.gif",
    "../v/images/TreeNode3WinExp.gif",
    "../v/images/TreeIcon.gif",
    "../v/images/TreeIcon_Bottom.gif",
    "../v/images/Page.gif",
    "../v/images/TreeFolder.gif",
};

} // namespace

// Turns a stored link into an address and a display text, in that order. It knows embed codes for
// pages relative to the current one and links with a feature id such as "../12/"; both get the
// base address in front. Anything else is returned unchanged as address and text.
std::array<std::string, 2> WqClass::ExpandLink(std::string_view link) {
    std::array<std::string, 2> result;
    bool expanded = true;
    // The number in the code selects the page: "_#Embed.29.3#" has kind 3, the current page.
    const platform::RegExp pageLink = patterns::MakeRegExp("^_#Embed\\.29\\.(\\d+)#_?$");
    const platform::RegExp featureLink = patterns::MakeRegExp("\\.\\./(\\d+)/");
    const auto feature = visit_ ? visit_->CurrentFeature() : nullptr;
    const auto user = visit_ ? visit_->CurrentUser() : nullptr;
    if (const auto matches = pageLink.Execute(link); matches.Count() > 0) {
        const long kind = Common::ToLong(matches.Item(0).SubMatches(0), 4);
        const auto navigation = visit_ ? visit_->Navigation() : nullptr;
        const std::string featureId = std::to_string(feature ? feature->FeatureId() : 0);
        switch (kind) {
        case 0:
            // Without navigation or a current feature the id falls back to 0, so the address is
            // still well formed.
            result = {
                "../" +
                    std::to_string(navigation && feature ? navigation->GetPreviousFeatureId(*feature, user.get()) : 0) +
                    "/",
                "Previous Page in Site"};
            break;
        case 1:
            result = {
                "../" + std::to_string(navigation && feature ? navigation->GetNextFeatureId(*feature, user.get()) : 0) +
                    "/",
                "Next Page in Site"};
            break;
        case 2:
            result = {"../" + featureId + "/?6=" + std::to_string(user ? user->UserId() : 0),
                      "Current Page - Associate Link"};
            break;
        case 3:
            result = {"../" + featureId + "/", "Current Page"};
            break;
        default:
            break;
        }
    } else if (const auto found = featureLink.Execute(link); found.Count() > 0) {
        // The id serves only to find the display text; the address keeps the whole link, including
        // anything after the id.
        const long id = Common::ToLong(found.Item(0).SubMatches(0), 0);
        result[0] = std::string(link);
        const auto site = visit_ ? visit_->Site() : nullptr;
        // The site's own feature takes its text from the site object, which avoids loading the
        // feature.
        if (id > 0 && site && id == site->SiteFeatureId()) {
            result[1] = site->SiteName();
        } else if (id > 0) {
            if (const auto features = visit_ ? visit_->Features() : nullptr) {
                if (const auto target = features->GetFeature(id)) {
                    result[1] = target->FeatureName();
                    target->ShutDown();
                }
            }
        }
    } else {
        result = {std::string(link), std::string(link)};
        expanded = false;
    }
    if (expanded) {
        result[0] = GetBaseHref() + result[0];
    }
    return result;
}

// Registers the tree images for preloading with the first tree only, so several trees on a page do
// not repeat them, and returns an id for the tree.
std::string WqClass::GetTreeNum() {
    if (!treeImages_) {
        AppendQuotedItems(kTreeImages);
        treeImages_ = true;
    }
    return GetUniqueId(false);
}

void WqClass::AppendQuotedItems(const std::vector<std::string>& items) {
    for (const std::string& item : items) {
        // Each item brings its own leading comma, so the collected text is meant to continue an
        // argument list that already has an entry.
        preloadImages_ += ", \"" + item + "\"";
    }
}

} // namespace wq::page
