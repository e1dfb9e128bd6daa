// The tags that describe the page's place in the site or list other features of it: the navigation route, the
// names and abstracts of the page and its ancestors, and the internal search lists.
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/request/visit/Visit.h"
#include "core/search/Search.h"
#include "core/sites/Site.h"
#include "core/texts/Text.h"
#include "core/users/User.h"
#include "page/PageCommon.h"
#include "page/consumer/IWqScriptingContext.h"
#include "page/text/ShutDownGuard.h"
#include "page/text/StandardTextFormatter.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/regexp/RegExp.h"

#include "core/common/Patterns.h"

#include <cstdlib>

namespace wq::page {

namespace {

// How deep an abstract may stand inside itself before it gives nothing (as a panel text nested in itself).
constexpr long kTextStackDepth = 5;

// Text that is no number falls back to 0, the offset that GetTitle and GetAncestorAbstract read as
// the feature itself.
long OffsetOf(std::string_view options) {
    return Common::ToLong(platform::Variant(std::string(options)), 0);
}

} // namespace

// An offset of 0 or more counts back from the end of the list, and a negative one counts on from
// its start. In "1,5,9," offset 0 gives 9, 1 gives 5 and 2 gives 1, while -1 gives 5 and -2 gives
// 9. An offset beyond the list, such as 3, gives -1. The pattern relies on the comma after the
// last entry.
long StandardTextFormatter::GetAncestorNavId(std::string_view ancestors, long offset) {
    const std::string n = std::to_string(std::labs(offset));
    const std::string pattern = offset >= 0 ? R"((\d+),(?:\d+,){)" + n + "}$" : R"(^(?:\d+,){)" + n + R"(}(\d+),)";
    const platform::MatchCollection matches = patterns::MakeRegExp(pattern).Execute(ancestors);
    if (matches.Count() == 0) {
        return -1;
    }
    return Common::ToLong(platform::Variant(matches.Item(0).SubMatchText(0)), -1);
}

// Minor 0 gives the first abstract, 1 the name, 2 the route and 3 the second abstract. The range
// test comes first so that the default branch below stands for 3 alone.
std::string StandardTextFormatter::GetCurrentFeatureHtml(long minor, std::string_view options, EmbedParam& paramObj) {
    if (minor < 0 || minor > 3) {
        return {};
    }
    const auto feature = Page().Visit()->CurrentFeature();
    switch (minor) {
    case 0:
        return GetAncestorAbstract(*feature, options, paramObj, 1);
    case 1:
        // A feature name is plain text: written into the page it is encoded, as the title and heading are.
        return Page().ScriptingContext()->HTMLEncode(GetTitle(*feature, options));
    case 2:
        return GetNavRoute(*feature, options);
    default:
        return GetAncestorAbstract(*feature, options, paramObj, 2);
    }
}

// The offset selects the entry at which the route ends. With ancestors "1,5,9,12," and offset 1
// the id is 9 and the page builds the route from "1,5,9,". Offset 0 means the last entry of the
// list here.
std::string StandardTextFormatter::GetNavRoute(Feature& contextFeature, std::string_view options) {
    const long offset = OffsetOf(options);
    const std::string divider = platform::CStr(contextFeature.GetSetting("NavRouteDivider"));
    const std::string ancestors = contextFeature.Ancestors();
    const long id = GetAncestorNavId(ancestors, offset);
    if (id == -1) {
        return {};
    }
    // The list up to and including the comma behind the selected entry.
    const std::string entry = "," + std::to_string(id) + ",";
    // The commas on both sides keep an id from matching inside a longer one, such as 5 in 15. An
    // entry that is not found this way gives an empty cut.
    const auto at = ancestors.find(entry);
    const std::string cut = at == std::string::npos ? std::string() : ancestors.substr(0, at + entry.size());
    const std::string route = Page().GetNavRoute(cut, divider);
    // An empty route gives no paragraph, so no blank line shows in the page.
    return route.empty() ? std::string() : "<p class=\"navroute\">" + route + "</p>";
}

// Returns the name as plain text. A caller that writes it into HTML has to encode it, as
// GetCurrentFeatureHtml does.
std::string StandardTextFormatter::GetTitle(Feature& contextFeature, std::string_view offsetText) {
    const long offset = OffsetOf(offsetText);
    if (offset == 0) {
        return contextFeature.FeatureName();
    }
    const long navId = GetAncestorNavId(contextFeature.Ancestors(), offset);
    // Covers both the -1 for an offset beyond the list and an entry of 0, neither of which is
    // looked up.
    if (navId <= 0) {
        return {};
    }
    const auto visit = Page().Visit();
    const auto feature = visit->Features()->GetFeatureByNavigationId(visit->Site()->SiteId(), navId);
    // The name to return is built before the guard leaves the scope, so it is read while the
    // feature is still open.
    const ShutDownGuard<Feature> guard(*feature);
    return feature->FeatureName();
}

// Finds the abstract of the feature itself or of an ancestor, then formats it with its id on the
// page's text stack. An offset that leads to no ancestor leaves the text null and gives "".
std::string StandardTextFormatter::GetAncestorAbstract(Feature& contextFeature, std::string_view offsetText,
                                                       EmbedParam& paramObj, long abstractNumber) {
    const long offset = OffsetOf(offsetText);
    std::shared_ptr<Text> text;
    if (offset == 0) {
        text = contextFeature.GetOrCreateAbstractText(abstractNumber);
    } else {
        const long navId = GetAncestorNavId(contextFeature.Ancestors(), offset);
        if (navId > 0) {
            const auto visit = Page().Visit();
            const auto feature = visit->Features()->GetFeatureByNavigationId(visit->Site()->SiteId(), navId);
            text = feature->GetOrCreateAbstractText(abstractNumber);
            // The text has a shared pointer of its own and is still read below, after the feature
            // has been shut down.
            feature->ShutDown();
        }
    }
    if (!text) {
        return {};
    }
    // An abstract that embeds itself (directly or through others) stops at a fixed depth instead of recursing
    // without end.
    WqClass& page = Page();
    const std::string key = WqClass::GetTextStackKey(std::to_string(text->textId()));
    // The check comes before the push, so the outermost call finds no entry of its own. Five
    // nested calls go through, and the sixth finds five entries and returns "".
    if (page.TextStack().OccursAtLeast(key, kTextStackDepth)) {
        return {};
    }
    page.TextStack().Push(key);
    std::string html =
        page.TextFormatterObject().FormatWithStandardFormatter(text->textId(), text->PublishedText(), paramObj);
    // Nested abstracts have removed their own keys by now, so the top entry is the one pushed
    // above. A return placed between Push and Pop would leave the key behind and use up depth for
    // later uses of the same text.
    page.TextStack().Pop();
    return html;
}

std::string StandardTextFormatter::GetInternalSearchHtml(const platform::Match& match) {
    static const platform::RegExp kOptions = patterns::MakeRegExp(R"(^(\d+)\.(\d)\.(\d)\.(\d+(?:,\d+)*)\.(.*)$)");
    const std::string& options = match.SubMatchText(2);
    if (options.empty()) {
        return {};
    }
    const platform::MatchCollection matches = kOptions.Execute(options);
    if (matches.Count() == 0) {
        return {};
    }
    const platform::Match& parts = matches.Item(0);
    const long rootFeatureId = Common::ToLong(platform::Variant(parts.SubMatchText(0)), 0);
    const bool oneLinkPerLine = parts.SubMatchText(1) == "0";
    const bool orderBySequence = parts.SubMatchText(2) == "1";
    const std::string& extraGroups = parts.SubMatchText(3);
    const std::string searchText = ExpandOptionString(parts.SubMatchText(4));

    WqClass& page = Page();
    const auto visit = page.Visit();
    // The search runs with the user's own groups and those named in the tag, as one
    // comma-separated list.
    std::string groups = visit->CurrentUser()->AllUserGroups();
    if (!extraGroups.empty()) {
        groups += "," + extraGroups;
    }
    const auto results =
        visit->Features()->Search()->GetSearchResults(rootFeatureId, groups, 100, 0, searchText, false, orderBySequence,
                                                      visit->CurrentFeature()->FeatureId(), false, false, false);
    if (!results || results->TotalResults() <= 0) {
        return {};
    }
    const auto rs = results->GetResultsRs();
    std::string html;
    IWqScriptingContext& context = *page.ScriptingContext();
    while (rs && !rs->Eof()) {
        html += "<a href=\"../" + platform::CStr(rs->Fields()["featureid"].Value()) + "/\">" +
                context.HTMLEncode(platform::CStr(rs->Fields()["featurename"].Value())) + "</a>";
        // The step to the next row comes before the end test below, which can then tell whether
        // the link just written was the last. Three results give "A, B, C. ". In line mode a break
        // follows the last link as well.
        rs->MoveNext();
        if (oneLinkPerLine) {
            html += "<br />";
        } else {
            html += rs->Eof() ? ". " : ", ";
        }
    }
    if (rs) {
        rs->Close();
    }
    return html;
}

} // namespace wq::page
