// Links generated below a page's link from the records of the views its text places, the include
// path that names them, and the small helpers the document builder uses beside them.
#include "core/features/Navigation.h"

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/common/Utilities.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/queries/QueryOutputPage.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/templates/FormTemplateInstance.h"
#include "core/templates/FormTemplates.h"
#include "core/templates/formTemplate.h"
#include "core/texts/DirectURLs.h"
#include "core/users/User.h"
#include "platform/ado/Recordset.h"
#include "platform/asp/ScriptingContext.h"
#include "platform/automation/Conversions.h"
#include "platform/regexp/RegExp.h"
#include "platform/xml/XmlDocument.h"

#include <set>
#include <string>

namespace wq {

namespace {

// Reads one step of a link id: a number, optionally followed by o and a second number. In 12_12o3
// the first match gives 12 alone, the second gives 12 and 3.
constexpr const char* kIncludePathPattern = R"((?:^|_)(\d+)(?:o(\d+))?)";
// Accepts the tag with plain or encoded angle brackets and captures the number before the colon. A
// raw hash sign ends the tag body, so one inside it must be written as its numeric entity.
constexpr const char* kEmbedPattern = R"((?:&lt;|<)#Embed\.12\.(\d+):([^#]|&#35;)*#(?:&gt;|>))";
// Recognises a relative target that already starts with a number, such as ../12/name.
constexpr const char* kFeatureTargetPattern = R"(^\.\./\d+/)";
// Splits such a target so that the part between the number and the question mark can be dropped:
// ../12/name?x=1 becomes ../12/?x=1 when the two groups are joined.
constexpr const char* kFeatureTargetHeadPattern = R"((^\.\./\d+/)[^?]*(.*))";
// Captures the form number and the key word, from which MergeLinkParams builds the pattern that
// removes the same key elsewhere.
constexpr const char* kLinkParamKeyPattern = R"(form_(\d+).(replyids|userid)=(,?\d+(?:,\d+)*,?))";
// Captures the whole key name, and only where a value follows it, so keys with nothing after the
// equals sign are passed over.
constexpr const char* kReplyIdsKeyPattern = R"((?:^|&)(form_\d+.replyids)=(?:[^&]+))";

std::string Number(long value) {
    return std::to_string(value);
}

// With global set, Execute returns every match and Replace changes every match; without it both
// stop at the first.
platform::RegExp Pattern(std::string_view pattern, bool global) {
    platform::RegExp re;
    re.Pattern(pattern);
    re.Global(global);
    return re;
}

// A captured group as a whole number (digits only), the default when absent or out of range.
long SubMatchLong(const platform::Match& match, long index, long defaultValue) {
    return Common::ToLong(match.SubMatches(index), defaultValue);
}

// A group that took no part in the match reads as empty text.
std::string SubMatchText(const platform::Match& match, long index) {
    const platform::Variant value = match.SubMatches(index);
    return value.IsEmpty() ? std::string() : platform::CStr(value);
}

// Drops empty items, so ",3,,4," gives 3 and 4. Items are not trimmed.
std::vector<std::string> SplitNonEmpty(std::string_view list) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        if (comma > start) {
            items.emplace_back(list.substr(start, comma - start));
        }
        start = comma + 1;
    }
    return items;
}

} // namespace

// Turns a link id, or failing that a feature id, into the list of nodes to open. A link id that is
// not empty takes precedence even if it yields nothing; the feature id is then not tried.
std::vector<Nav_IncludeLevel> Navigation::GetIncludeLevels(long topNavigationId, long includeFeatureId,
                                                           std::string_view includeLinkId) {
    std::vector<Nav_IncludeLevel> levels;
    auto utility = Utility();
    auto features = utility ? utility->Features() : nullptr;
    if (!features) {
        return levels;
    }
    // Adds the page's ancestor list only if the page lies below the top node and is not that node
    // itself. The list is not cut off at the top node.
    const auto addAncestors = [&](Feature& feature) {
        if (!feature.IsDescendantOf(topNavigationId) || feature.NavigationId() == topNavigationId) {
            return;
        }
        for (const auto& entry : SplitNonEmpty(feature.Ancestors())) {
            const long id = Common::ToLong(platform::Variant(entry), 0);
            if (id > 0) {
                Nav_IncludeLevel level;
                level.NavId(id);
                levels.push_back(level);
            }
        }
    };
    if (includeLinkId.empty()) {
        if (includeFeatureId >= 1) {
            if (auto feature = features->GetFeature(includeFeatureId)) {
                addAncestors(*feature);
            }
        }
        return levels;
    }
    const platform::MatchCollection matches = Pattern(kIncludePathPattern, true).Execute(includeLinkId);
    if (matches.Count() == 0) {
        return levels;
    }
    auto site = utility->Site();
    // The first number in the path is a navigation id, looked up within the current site; the
    // ancestors of that page start the list.
    if (auto feature =
            features->GetFeatureByNavigationId(site ? site->SiteId() : 0, SubMatchLong(matches.Item(0), 0, 0))) {
        addAncestors(*feature);
    }
    // Later steps count only if the first one added ancestors, so a path outside the top node's
    // branch gives an empty list. For 12_12o3 the second step adds NavId 12 with Level 3; without
    // an o part Level is 0.
    if (!levels.empty()) {
        for (long i = 1; i < matches.Count(); ++i) {
            Nav_IncludeLevel level;
            level.NavId(SubMatchLong(matches.Item(i), 0, 0));
            level.Level(SubMatchLong(matches.Item(i), 1, 0));
            levels.push_back(level);
        }
    }
    return levels;
}

// Each embed tag in the text names a form template instance. Its view is expanded to XML, and each
// record whose Field has content becomes a Link below parentLink. Once all links exist, the
// records that match the inherited parameters settle which links, and which ancestors, are marked
// selected.
void Navigation::AddViewRecordLinks(platform::XmlNode& parentLink, std::string_view text, long navigationId,
                                    long featureId, std::string_view pageParamStr, std::string_view childParams,
                                    long selectedFieldId, bool decider, ExtraNavDetailTypeEnum extraDetailType,
                                    bool resolveDirectUrls, const RecordLinkContext& context) {
    // Counted before the checks below, so a run that returns early counts as well.
    ++recordLinkRuns_;
    auto utility = Utility();
    auto features = utility ? utility->Features() : nullptr;
    auto document = parentLink.ownerDocument();
    if (!features || !document) {
        return;
    }
    const std::string parentLinkId = parentLink.getAttribute("LinkId").value_or("");
    // A childparams attribute on the parent link, even an empty one, wins over the argument. Links
    // made here carry that attribute, so a deeper run below one of them inherits the parameters of
    // its record.
    const std::string inherited = parentLink.getAttribute("childparams").value_or(std::string(childParams));

    SiteMapValues siteMap;
    // Site map values belong to the page, so they are read once and shared by all its record
    // links. For other detail types the defaults stay.
    if (extraDetailType == ExtraNavDetailTypeXmlSiteMap) {
        auto feature = features->GetFeature(featureId);
        siteMap = GetSiteMapValues(*feature);
        feature->ShutDown();
    }

    const platform::MatchCollection tags = Pattern(kEmbedPattern, true).Execute(text);
    const platform::RegExp featureTarget = Pattern(kFeatureTargetPattern, false);
    const platform::RegExp featureTargetHead = Pattern(kFeatureTargetHeadPattern, false);
    const std::string nav = Number(navigationId);
    // Runs on across all tags in the text, so two views on one page cannot produce the same link
    // id in a run.
    long ordinal = 0;
    long deciders = 0;
    for (const platform::Match& tag : tags) {
        const long instanceId = SubMatchLong(tag, 0, 0);
        auto formTemplates = features->FormTemplates();
        auto instance = formTemplates->GetFormTemplateInstance(instanceId);
        auto formTemplate = formTemplates->GetFormTemplate(instance->FormTemplateId());
        auto outputPage = formTemplate->GetOutputPageWithInstance2(*instance, inherited, true);
        // The query cookie, named for example 4-query for site 4, exists only in a web request. It
        // has to be handed over before the view is expanded below.
        if (auto* context = utility->ScriptingContext();
            context && utility->GetVisit() && utility->GetVisit()->IsWebRequest()) {
            auto site = utility->Site();
            outputPage->CookieString(
                platform::CStr(context->Request().Cookies().Item(Number(site ? site->SiteId() : 0) + "-query")));
        }
        auto result = outputPage->GetExpandedDom3(0, "");
        // The expanded result is already held, so the page is shut down before the null check and
        // is released on both paths.
        outputPage->ShutDown();
        if (!result) {
            continue;
        }
        for (const auto& record : result->selectNodes("//Record")) {
            auto field = record->selectSingleNode("Field");
            // A record without field content gets no link and uses up no ordinal.
            if (!field || !field->hasChildNodes()) {
                continue;
            }
            const std::string params = record->getAttribute("ParameterString").value_or("");
            std::string url;
            std::string linkText;
            auto first = field->firstChild();
            // If the field starts with an anchor, its href becomes the target and its content the
            // text. Otherwise the target stays empty and the whole field is the text.
            if (first->nodeType() == platform::NODE_ELEMENT && first->nodeName() == "a") {
                url = first->getAttribute("href").value_or("");
                // Only relative targets that do not yet start with a number are looked up. The
                // leading ../ is cut off for the lookup and put back on the result; if nothing is
                // found the address stays as it was.
                if (resolveDirectUrls && url.starts_with("../") && !featureTarget.Test(url)) {
                    auto directUrls = utility->DirectURLs();
                    const std::string target =
                        directUrls ? directUrls->CheckForDirectURL(url.substr(3)) : std::string();
                    if (!target.empty()) {
                        url = featureTargetHead.Replace("../" + target, "$1$2");
                    }
                }
                // Merged after the direct address is resolved, so the lookup sees the target
                // without the page parameters.
                if (!pageParamStr.empty()) {
                    url = MergeLinkParams(url, pageParamStr);
                }
                linkText = GetRecordLinkText(*first);
            } else {
                linkText = GetRecordLinkText(*field);
            }
            bool isDecider = false;
            bool chosen = false;
            // A record is a decider if its own parameters agree with the inherited ones. It is
            // also the chosen one if its FieldId equals the selected field.
            if (decider && !params.empty() && RecordParamsMatch(params, inherited)) {
                isDecider = true;
                ++deciders;
                if (const auto fieldId = record->getAttribute("FieldId")) {
                    chosen = Common::ToLong(platform::Variant(*fieldId), -1) == selectedFieldId;
                }
            }
            ++ordinal;
            NavLinkValues values;
            values.navigationId = navigationId;
            values.featureId = featureId;
            values.componentId = context.componentId;
            values.navigationStyle = context.navigationStyle;
            values.target = url;
            values.text = linkText;
            // The third record on page 12 below link 12 gets the id 12_12o3, the form that
            // GetIncludeLevels takes apart again. Changing one side means changing the other.
            values.linkId = parentLinkId + "_" + nav + "o" + Number(ordinal);
            values.selected = isDecider;
            values.extraDetailType = extraDetailType;
            values.siteMapPriority = siteMap.priority;
            values.lastModified = siteMap.lastModified;
            values.changeFrequency = siteMap.changeFrequency;
            values.siteMapIgnore = siteMap.ignore;
            auto link = CreateLinkElement(*document, values);
            parentLink.appendChild(link);
            if (isDecider) {
                // True is written as -1 and false as 0. Only matching records get the attribute,
                // and the narrowing below relies on it being there.
                link->setAttribute("Decider", chosen ? "-1" : "0");
            }
            link->setAttribute("encoded", "1");
            // The attribute name ends in the instance number, as in childqueryparams7. If it is
            // present it replaces the record's general parameters for the levels below.
            const auto own = record->getAttribute("childqueryparams" + Number(instanceId));
            link->setAttribute("childparams", own.value_or(params));
        }
    }
    if (deciders == 0) {
        return;
    }
    // Several matches are narrowed to the chosen one; if none is chosen, all of them lose the
    // mark. A single match keeps it even with Decider 0.
    if (deciders > 1) {
        for (const auto& link :
             parentLink.selectNodes("Link[@NavigationId='" + nav + "' and @Selected='-1' and @Decider!='-1']")) {
            link->setAttribute("Selected", "0");
        }
    }
    // Comes after the narrowing, so a link that has just lost its mark does not select its
    // ancestors.
    for (const auto& link : parentLink.selectNodes("Link[@NavigationId='" + nav + "' and @Selected='-1']")) {
        SelectAncestorLinks(*link);
    }
}

// Climbs until it meets a node that is not a Link or a Link already selected. Stopping there
// assumes that the ancestors of a selected link are marked too. A Link with no Selected attribute
// counts as not selected.
void Navigation::SelectAncestorLinks(platform::XmlNode& link) {
    for (auto node = link.parentNode(); node && node->nodeType() == platform::NODE_ELEMENT &&
                                        node->nodeName() == "Link" && node->getAttribute("Selected") != "-1";
         node = node->parentNode()) {
        node->setAttribute("Selected", "-1");
    }
}

// Values already in the address win. Merging form_7.replyids=8&x=1 into ../5/?form_7.replyids=3
// first strips the form_7 key from the parameters, then appends the rest, giving
// ../5/?form_7.replyids=3&x=1.
std::string Navigation::MergeLinkParams(std::string_view linkUrl, std::string_view params) {
    std::string url(linkUrl);
    if (url.find('?') == std::string::npos) {
        return url + "?" + std::string(params);
    }
    const platform::MatchCollection keys = Pattern(kLinkParamKeyPattern, true).Execute(url);
    // An address that has a query but none of these form keys is returned unchanged, without the
    // parameters.
    if (keys.Count() == 0) {
        return url;
    }
    std::string rest(params);
    for (const platform::Match& key : keys) {
        // Only the captured digits and key word reach the pattern.
        rest = Pattern("form_" + SubMatchText(key, 0) + "." + SubMatchText(key, 1) + R"(=[,\d]*&?)", true)
                   .Replace(rest, "");
    }
    // Nothing may be left after the stripping; the check avoids a trailing ampersand.
    if (!rest.empty()) {
        if (!url.ends_with('&')) {
            url += "&";
        }
        url += rest;
    }
    return url;
}

// For each replyids key that has a value on both sides, the two lists must share an id; the first
// pair that does not ends the loop with false. A key missing on one side is ignored, so records
// with no key in common still match. Empty inherited parameters never match.
bool Navigation::RecordParamsMatch(std::string_view recordParams, std::string_view inheritedParams) {
    if (inheritedParams.empty()) {
        return false;
    }
    Utilities utilities;
    bool result = true;
    for (const platform::Match& key : Pattern(kReplyIdsKeyPattern, true).Execute(inheritedParams)) {
        const std::string name = SubMatchText(key, 0);
        const std::string inherited = utilities.GetRegExpSubMatch(inheritedParams, name);
        const std::string own = utilities.GetRegExpSubMatch(recordParams, name);
        if (!inherited.empty() && !own.empty()) {
            result = IdListsIntersect(own, inherited);
            if (!result) {
                break;
            }
        }
    }
    return result;
}

// One shared item is enough: 3,4 and 4,9 intersect. Items are compared as text, so 07 and 7
// differ, and an empty list intersects with nothing.
bool Navigation::IdListsIntersect(std::string_view first, std::string_view second) {
    const auto items = SplitNonEmpty(first);
    const std::set<std::string> own(items.begin(), items.end());
    for (const auto& item : SplitNonEmpty(second)) {
        if (own.contains(item)) {
            return true;
        }
    }
    return false;
}

// A leading RichText element supplies its text alone. Otherwise the XML of all child nodes is
// joined, which keeps inline elements in the link text. A node without children gives empty text.
std::string Navigation::GetRecordLinkText(platform::XmlNode& node) {
    auto first = node.firstChild();
    if (first && first->nodeType() == platform::NODE_ELEMENT && first->nodeName() == "RichText") {
        return first->text();
    }
    std::string text;
    for (auto child = first; child; child = child->nextSibling()) {
        text += child->xml();
    }
    return text;
}

// Answers for one page what the visible-page filter does for a set, but ignores the deadlink and
// hidden flags and lets the caller add groups. A null user counts only through those extra groups.
bool Navigation::UserGroupsHavePermission(User* user, std::string_view extraGroupIds, std::string_view permissionName,
                                          long featureId) {
    if (user && user->IsWebmaster()) {
        return true;
    }
    std::string groups = user ? user->AllUserGroups() : std::string();
    if (!extraGroupIds.empty()) {
        // The comma is added only between two lists: 4,9 and 12 give 4,9,12.
        groups += (groups.empty() ? "" : ",") + std::string(extraGroupIds);
    }
    // Cleaned after joining, so the extra groups pass the same number check as the user's own.
    groups = Common::CleanIdList(groups, "");
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    // With no group left the answer is no; an empty IN list would not be valid SQL.
    if (groups.empty() || !db) {
        return false;
    }
    auto rs = db->RunQuery("SELECT f.featureid FROM feature f "
                           "INNER JOIN cachegrantpermission cgp ON f.permissioncacheid = cgp.cacheid "
                           "INNER JOIN grantpermission gp ON cgp.grantpermissionid = gp.grantpermissionid "
                           "INNER JOIN permission p ON gp.permissionid = p.permissionid "
                           "WHERE gp.groupid IN(" +
                           groups + ") AND gp.deny = 0 AND p.permissionname = '" +
                           Common::SqlEscape(platform::Variant(std::string(permissionName))) +
                           "' AND f.featureid = " + Number(featureId) + " LIMIT 1;");
    if (!rs) {
        return false;
    }
    // Only the existence of a row matters, so no field is read and one row is enough.
    const bool granted = !rs->Eof();
    rs->Close();
    return granted;
}

} // namespace wq
