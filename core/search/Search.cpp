/*
 * Searches the features of a site by words and builds the script that shows a feature's search box
 * on another page. Both public searches go through RunSearch, which has the words parsed into an
 * SQL condition, adds the limits on subtree, visibility and permission, and hands two queries to a
 * PagingInfo. It also keeps the parser's phrase, so SearchString answers for the latest search on
 * this object. GetSatelliteSearchLink shares none of that: it turns a feature's settings into a
 * script file below the site's folder and returns the tag that loads it. Both paths need the
 * utility object and throw once it is gone.
 */
#include "core/search/Search.h"

#include "core/common/Common.h"
#include "core/common/WholeFile.h"
#include "core/features/Cache.h"
#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/request/data/Databases.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/search/SearchString.h"
#include "core/sites/Site.h"
#include "core/styles/style.h"
#include "core/users/User.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/scripting/Paths.h"

namespace wq {
namespace {

constexpr long kPathFileAccessError = 75;

std::string Id(long value) {
    return std::to_string(value);
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, since an empty one is found at every
// position and the loop would not end.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Tests the form and not the range. Eleven characters leave room for "-2147483648", but
// "99999999999" passes as well; that is enough here, because the text is written out and not
// converted. Empty text and a lone "-" are refused.
bool IsWholeNumber(std::string_view text) {
    std::size_t start = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() == start || text.size() > 11) {
        return false;
    }
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

// Removes spaces only: " 12 " gives "12", while a tab stays and makes IsWholeNumber refuse the
// item.
std::string Trimmed(std::string_view text) {
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(start, text.find_last_not_of(' ') - start + 1));
}

} // namespace

// Text that CBool cannot convert turns the option off instead of passing the error to the caller.
void Search::ShowRestrictedChildren(std::string_view value) {
    const platform::Variant flag{std::string(value)};
    try {
        showRestrictedChildren_ = platform::CBool(flag);
    } catch (const Error&) {
        showRestrictedChildren_ = false;
    }
}

std::string Search::SearchString() {
    return searchString_;
}

std::shared_ptr<PagingInfo> Search::GetSearchResults(long rootFeatureId, std::string_view userGroups, long pageSize,
                                                     long startPoint, std::string_view searchString,
                                                     bool returnDetails, bool orderBySequence, long excludeFeatureId,
                                                     bool ignoreFragments, bool returnHidden, bool returnDeadLinks) {
    // The four empty strings are the word parts of the advanced search; with false before them
    // RunSearch does not pass them to the parser.
    return RunSearch(rootFeatureId, userGroups, pageSize, startPoint, searchString, false, "", "", "", "",
                     returnDetails, orderBySequence, excludeFeatureId, ignoreFragments, returnHidden, returnDeadLinks);
}

std::shared_ptr<PagingInfo> Search::GetSearchResultsByParts(long rootFeatureId, std::string_view userGroups,
                                                            long pageSize, long startPoint, std::string_view allWords,
                                                            std::string_view exactPhrase, std::string_view anyWords,
                                                            std::string_view withoutWords, bool returnDetails,
                                                            bool orderBySequence, long excludeFeatureId,
                                                            bool ignoreFragments, bool returnHidden,
                                                            bool returnDeadLinks) {
    return RunSearch(rootFeatureId, userGroups, pageSize, startPoint, "", true, allWords, exactPhrase, anyWords,
                     withoutWords, returnDetails, orderBySequence, excludeFeatureId, ignoreFragments, returnHidden,
                     returnDeadLinks);
}

// Builds two queries. The first selects the ids of all matching features, the second reads the
// columns to show for the ids put in place of @INLIST. Filters therefore belong in the first
// query, while the sort order must be the same in both.
std::shared_ptr<PagingInfo> Search::RunSearch(long rootFeatureId, std::string_view userGroups, long pageSize,
                                              long startPoint, std::string_view searchString, bool advanced,
                                              std::string_view allWords, std::string_view exactPhrase,
                                              std::string_view anyWords, std::string_view withoutWords,
                                              bool returnDetails, bool orderBySequence, long excludeFeatureId,
                                              bool ignoreFragments, bool returnHidden, bool returnDeadLinks) {
    auto utility = Utility();
    if (!utility) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "Search", "The search is shut down");
    }
    // The root's navigation id: the permission sets missing below it are built first, and the search is limited to
    // its subtree.
    long rootNavigationId = 0;
    // Without a root the navigation id stays 0, and the search is not limited to a subtree.
    if (rootFeatureId > 0) {
        auto feature = utility->Features()->GetFeature(rootFeatureId);
        rootNavigationId = feature->NavigationId();
        feature->ShutDown();
    }
    // This must come before the search: the permission check below uses inner joins on the cached
    // grants, so a page whose cache is still missing would drop out of the results.
    utility->Cache()->CreateMissingCaches(rootNavigationId, 100, 30, SettingType::Permissions);

    const std::string order = orderBySequence ? "n.level, n.sequence" : "f.featurename";
    auto parser = utility->DataBases()->GetSearchString();
    // The column names use the aliases f and t of the first query. In the second one t is a
    // different text, so the parsed condition fits only the first.
    parser->AddField("title", "f.featurename", false, 0, "");
    parser->AddField("text", "t.text", false, 0, "");
    parser->AddField("keyword", "f.keywords", false, 0, "");
    parser->IgnoreWordFragments(ignoreFragments);
    if (advanced) {
        parser->Advanced(true);
        // The parts have to be set before Parse, and the phrase is read after it.
        parser->AllWords(allWords);
        parser->ExactPhrase(exactPhrase);
        parser->AnyWords(anyWords);
        parser->WithoutWords(withoutWords);
    }
    parser->SetSearchString(searchString);
    const std::string condition = parser->Parse();
    searchString_ = parser->Phrase();

    // DISTINCT is needed because the joins can repeat a feature, for example when two of the
    // user's groups both hold a grant for it.
    std::string select = "SELECT DISTINCT f.featureid FROM feature f INNER JOIN text t ON f.featureid = t.featureid ";
    std::string conditions;
    // The navigation table is joined only when the sort order or the subtree limit uses its alias
    // n.
    if (orderBySequence || rootNavigationId >= 1) {
        select += "INNER JOIN navigation n ON f.featureid = n.featureid ";
    }
    if (rootNavigationId > 0) {
        // The commas around the id keep 12 from matching 112 or 121 in the list of ancestors.
        conditions += "AND n.ancestors LIKE '%," + Id(rootNavigationId) + ",%' ";
    }
    if (!returnDeadLinks) {
        conditions += "AND f.deadlink = 0 ";
    }
    if (!returnHidden) {
        conditions += "AND f.hidden = 0 ";
    }
    auto user = utility->GetVisit() ? utility->GetVisit()->CurrentUser() : nullptr;
    // A visit without a user is treated like an ordinary user, so the permission check is left out
    // only for a known webmaster.
    if (!user || !user->IsWebmaster()) {
        // A grant made over a group is no grant of the page itself, as the users' own permission check counts it.
        select += "INNER JOIN cachegrantpermission cgp ON f.permissioncacheid = cgp.cacheid "
                  "INNER JOIN grantpermission gp ON cgp.grantpermissionid = gp.grantpermissionid "
                  "INNER JOIN permission p ON gp.permissionid = p.permissionid ";
        conditions += "AND gp.groupid IN(" + Common::CleanIdList(userGroups, "0") +
                      ") AND gp.deny = 0 AND gp.overgroupid = 0 AND p.permissionname = 'View Page' ";
    }
    conditions += "AND f.layoutcomponent = 0 AND t.subfeatureid = 0 ";
    // Words that give no condition, such as an empty search, must find nothing. Without this
    // substitute the query would return all features that pass the other limits.
    conditions += condition.empty() ? "AND f.featureid = 0 " : "AND " + condition + " ";
    if (excludeFeatureId > 0) {
        conditions += "AND f.featureid <> " + Id(excludeFeatureId) + " ";
    }
    // Each condition starts with "AND ", and substr(4) drops the first of these after WHERE. Two
    // conditions are always present, so the text is long enough; a new condition must start with
    // the same four characters.
    const std::string totalQuery = select + "WHERE " + conditions.substr(4) + " ORDER BY " + order + ";";

    std::string resultsQuery = "SELECT f.featureid, f.featurename, f.componentfile ";
    // Here t is the abstract and t1 the feature's own text. The left join keeps features that have
    // no abstract.
    if (returnDetails) {
        resultsQuery += ", t.text AS abstract, t1.text, f.keywords, n.navigationid, n.ancestors "
                        "FROM navigation n INNER JOIN feature f ON n.featureid = f.featureid "
                        "INNER JOIN text t1 ON f.featureid = t1.featureid "
                        "LEFT JOIN text t ON f.abstracttextid = t.textid "
                        "WHERE t1.subfeatureid = 0 AND n.featureid IN (@INLIST) ";
    } else if (orderBySequence) {
        // The navigation join is there for the sort order, which names n.level and n.sequence.
        resultsQuery += "FROM feature f INNER JOIN navigation n ON f.featureid = n.featureid WHERE f.featureid IN "
                        "(@INLIST) ";
    } else {
        resultsQuery += "FROM feature f WHERE f.featureid IN(@INLIST) ";
    }
    resultsQuery += "ORDER BY " + order + ";";

    auto paging = std::make_shared<PagingInfo>();
    paging->Configure(utility.get(), totalQuery, resultsQuery, "featureid", pageSize, startPoint, 0);
    paging->SetSearchString(parser);
    return paging;
}

// Each call for a search feature writes its script file again, so the file follows the current
// settings. Feature 57 of site 3 gets the file satellitesearch3_57.js.
std::string Search::GetSatelliteSearchLink(long featureId) {
    auto utility = Utility();
    Visit* visit = utility ? utility->GetVisit() : nullptr;
    if (!visit) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "Search", "The search is shut down");
    }
    const std::string fileName =
        "satellitesearch" + Id(visit->Site()->SiteId()) + "_" + Id(featureId) + ".js";
    std::string baseUrl;
    auto feature = utility->Features()->GetFeature(featureId);
    if (featureId > 0 && feature->ComponentId() == SearchComponent) {
        const std::string styleText = visit->Style()->GetStyleSheetCss(featureId, SearchComponent, ".sat-%", false);
        const std::string url = visit->FullCurrentUrl();
        // An address ending in "/site/v/12/admin.wq" is cut after the slash before "v", and
        // feature 57 gives "/site/57", which ends like the folder the file is written to. Without
        // "/v/" the last part is dropped: "/site/57/admin.wq" gives "/site/57".
        const std::size_t v = url.find("/v/");
        if (v != std::string::npos) {
            baseUrl = url.substr(0, v + 1) + Id(featureId);
        } else {
            const std::size_t slash = url.rfind('/');
            baseUrl = slash == std::string::npos ? std::string() : url.substr(0, slash);
        }
        // A setting that is not set comes back as Null or Empty and is read as empty text, so CStr
        // is not given a Null, which it cannot convert.
        const auto setting = [&](std::string_view name) {
            const platform::Variant value = feature->GetSetting(name);
            return value.IsNull() || value.IsEmpty() ? std::string() : platform::CStr(value);
        };
        std::string box = "<table border=0 cellpadding=0 cellspacing=0 class=sat-searchbox width=" +
                          setting("SatSearchWidth") + " height=" + setting("SatSearchHeight") + ">";
        box += "<form name=\"satsearch\" action=\"" + baseUrl + "/search.wq\" method=\"post\" ";
        // An unset target also opens a new window, as only the exact text "Current Window" avoids
        // it.
        if (setting("SatSearchTarget") != "Current Window") {
            box += "target=\"_blank\" ";
        }
        box += "><input type=\"hidden\" name=\"action\" value=\"search\">";
        const std::string instances = setting("TargetInstanceIds");
        std::size_t start = 0;
        // The comparison includes the end, so the item after a last comma is looked at too; it is
        // empty and IsWholeNumber refuses it. After the last item start is one past the size,
        // which ends the loop. "12, x,7" gives fields for 12 and 7.
        while (start <= instances.size()) {
            std::size_t comma = instances.find(',', start);
            if (comma == std::string::npos) {
                comma = instances.size();
            }
            const std::string item = Trimmed(std::string_view(instances).substr(start, comma - start));
            // Only whole numbers name instances: anything else would be markup of the settings' author's choosing.
            if (IsWholeNumber(item)) {
                box += "<input type=\"hidden\" name=\"SearchInstance" + item + "\" value=\"1\">";
            }
            start = comma + 1;
        }
        const std::string topRow = setting("SatTopRowContent");
        if (!topRow.empty()) {
            box += "<tr><td colspan=3 class=sat-searchtoprow>" + topRow + "</td></tr>";
        }
        box += "<tr><td class=sat-searchinputprompt>" + setting("SatSearchPrompt") + "</td>";
        std::string defaultInput = setting("SatDefaultInput");
        // The value attribute stands between single quotes, so a quote in the text would end it
        // early; "it's" becomes "it&#39;s".
        ReplaceAll(defaultInput, "'", "&#39;");
        box += "<td><input class=sat-searchinputfield type=text maxlength=50 name=searchstring value='" + defaultInput +
               "' onfocus='this.value=\"\";'></td>";
        box += "<td class=sat-searchbutton><a href='javascript:document.forms[\"satsearch\"].submit();'>" +
               setting("SatSearchButtonText") + "</a></td></tr>";
        const std::string bottomRow = setting("SatBottomRowContent");
        if (!bottomRow.empty()) {
            box += "<tr><td colspan=3 class=sat-searchbottomrow>" + bottomRow + "</td></tr>";
        }
        box += "</form></table>";
        // Both strings stand between double quotes of the script: every quote, backslash, line break and "</" of
        // the markup is escaped, so no setting can end the string or the script element.
        const std::string script =
            "document.write(\"" + styleText + "\");document.write(\"" + Common::JsQuoteEscape(box) + "\");";

        const std::string sitePath = visit->SitePath();
        const std::string path = sitePath + "\\" + Id(featureId) + "\\" + fileName;
        // The path is tested before anything is written. The feature is shut down here by hand,
        // because the throw skips the ShutDown at the end of the method.
        if (!platform::Paths::IsInside(sitePath, path)) {
            feature->ShutDown();
            throw Error(kPathFileAccessError, "Search", "Path/File access error: " + path);
        }
        WriteWholeFile(platform::Paths::Local(path), script, "Search");
    }
    feature->ShutDown();
    return "<script type=\"text/javascript\" src=\"" + baseUrl + "/" + fileName + "\"> </script>";
}

} // namespace wq
