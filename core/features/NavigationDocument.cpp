// The site navigation document: the level statement, the `Link` writer, the builder and the
// wrappers that fix its arguments.
#include "core/features/Navigation.h"

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/common/Utilities.h"
#include "core/features/Cache.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/styles/Permissions.h"
#include "core/users/User.h"
#include "platform/ado/FieldReader.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/xml/XmlDocument.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace wq {

namespace {

constexpr const char* kClassName = "Navigation";
// Cache.CreateMissingCaches reaches every level for a depth above 127 (more levels than an
// ancestors list can hold).
constexpr long kEveryLevel = 128;

std::string Number(long value) {
    return std::to_string(value);
}

bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The link id of a page node below a parent link: ids count record links "o1", "o2", ... and
// the page node itself "o0", so that an include level (N, 0) names the node.
std::string PageLinkId(std::string_view parentLinkId, long navigationId) {
    return std::string(parentLinkId) + "_" + Number(navigationId) + "o0";
}

// The target with the page parameters after "?"; a page without a target (a dead link) keeps none.
std::string WithParams(std::string target, std::string_view params) {
    if (params.empty() || target.empty()) {
        return target;
    }
    return target + "?" + std::string(params);
}

bool HasLinkChild(const platform::XmlNode& node) {
    for (auto child = node.firstChild(); child; child = child->nextSibling()) {
        if (child->nodeType() == platform::NODE_ELEMENT && child->nodeName() == "Link") {
            return true;
        }
    }
    return false;
}

// ParentElements' links below the root, from the level's links by NavigationId.
std::vector<platform::XmlNodePtr>
ParentLinks(const std::unordered_map<std::string, std::vector<platform::XmlNodePtr>>& linksByNavigationId, long parentId,
            const std::optional<Nav_IncludeLevel>& opening) {
    std::vector<platform::XmlNodePtr> parents;
    const auto found = linksByNavigationId.find(Number(parentId));
    if (found == linksByNavigationId.end()) {
        return parents;
    }
    const std::string suffix =
        opening ? "_" + Number(opening->NavId()) + "o" + Number(opening->Level()) : std::string();
    for (const auto& link : found->second) {
        if (!opening || EndsWith(link->getAttribute("LinkId").value_or(""), suffix)) {
            link->setAttribute("HasChildren", "-1");
            parents.push_back(link);
        }
    }
    return parents;
}

// The columns every level statement returns (GetNavigationLevelRs), read by place; the columns of a detail type
// and "haschildren" are read by name where the statement has them.
constexpr std::string_view kLevelColumns[] = {
    "navigationid", "parentid",        "flyouts", "override",   "overridedecider", "featureid", "featurename",
    "componentid",  "navigationstyle", "section", "standalone", "inlinechildnav",  "target",
};

consteval std::size_t LevelCol(std::string_view name) {
    return platform::FieldPlace(kLevelColumns, name);
}

} // namespace

// ---------------------------------------------------------------- level rows

std::shared_ptr<platform::Recordset>
Navigation::GetNavigationLevelRs(std::string_view parentIdList, User* user, std::string_view permissionName,
                                 bool withChildren, bool deadLinkTargets, bool returnDeadLinks, bool returnHidden,
                                 std::string_view additionalGroupIds, ExtraNavDetailTypeEnum extraDetailType,
                                 bool homeAsRoot, bool resolveDirectUrls) {
    auto utility = Utility();
    auto db = utility ? utility->SiteDB() : nullptr;
    if (!db) {
        return nullptr;
    }
    std::string fields = "n.navigationid, n.parentid, n.flyoutlevels > 0 AS flyouts, n.override, n.overridedecider, "
                         "f.featureid , f.featurename, f.componentid, f.navigationstyle, f.section, f.standalone, "
                         "f.inlinechildnav, ";
    std::string cases;
    if (!deadLinkTargets) {
        cases += "WHEN f.deadlink THEN '' ";
    }
    if (homeAsRoot) {
        auto site = utility->Site();
        cases += "WHEN f.featureid = " + Number(site ? site->DefaultFeatureId() : 0) + " THEN '../' ";
    }
    const std::string byId = "CONCAT('../', CAST(f.featureid AS CHAR(11)), '/') ";
    if (!resolveDirectUrls) {
        fields += "CASE " + cases + "WHEN n.directurl <> '' THEN CONCAT('../', n.directurl) ELSE " + byId + "END ";
    } else if (cases.empty()) {
        fields += byId;
    } else {
        fields += "CASE " + cases + "ELSE " + byId + "END ";
    }
    fields += "AS target ";

    std::string from = "FROM navigation n INNER JOIN feature f ON f.featureid = n.featureid ";
    switch (extraDetailType) {
    case ExtraNavDetailTypeLayoutManager:
        fields += ", f.deadlink, f.redirecturl <> '' AS redirect, "
                  "CASE WHEN f.componentid IN(400, 500) THEN f.blankcontent ELSE 0 END AS blankcontent, "
                  "c.allowcopy, c.allowcopywithoutdata, c.mandatory , COALESCE(dnt.text, '') AS designnotes ";
        from += "INNER JOIN wq_wendquill.component c ON f.componentid = c.componentid "
                "LEFT JOIN text dnt ON f.featureid = dnt.featureid AND dnt.subfeatureid = 502 ";
        break;
    case ExtraNavDetailTypeXmlSiteMap:
        fields += ", n.xmlmappriority, n.xmlmapchangefreq, "
                  "CASE WHEN n.xmlmaplastmod = 0 THEN CAST(f.lastupdated AS CHAR(20)) "
                  "WHEN n.xmlmaplastmod = 1 THEN n.xmlmaplastmodspec "
                  "ELSE '' END AS xmlmaplastmod, n.xmlmapignore ";
        break;
    case ExtraNavDetailTypeSectionChildNav:
        fields += ", COALESCE(at.text, '') AS abstract ";
        from += "LEFT JOIN text at ON f.featureid = at.featureid AND f.abstracttextid = at.textid ";
        break;
    case ExtraNavDetailTypeNone:
        break;
    }

    std::string where = "WHERE n.parentid IN(" + Common::CleanIdList(parentIdList, "0") + ") ";
    if (!permissionName.empty() && !(user && user->IsWebmaster())) {
        std::string groups = user ? user->AllUserGroups() : std::string("0");
        if (!additionalGroupIds.empty()) {
            groups += "," + std::string(additionalGroupIds);
        }
        from += "INNER JOIN cachegrantpermission cgp ON f.permissioncacheid = cgp.cacheid "
                "INNER JOIN grantpermission gp ON cgp.grantpermissionid = gp.grantpermissionid "
                "INNER JOIN permission p ON gp.permissionid = p.permissionid ";
        where += "AND gp.deny = 0 AND gp.groupid IN(" + Common::CleanIdList(groups, "0") +
                 ") AND p.permissionname = '" + Common::SqlEscape(platform::Variant(std::string(permissionName))) +
                 "' ";
    }
    if (!returnDeadLinks) {
        where += "AND f.deadlink = 0 ";
    }
    if (!returnHidden) {
        where += "AND f.hidden = 0 ";
    }
    std::string statement;
    if (withChildren) {
        fields += ", MAX(n2.featureid) IS NOT NULL AS haschildren ";
        from += "LEFT JOIN navigation n2 ON n.navigationid = n2.parentid ";
        statement = "SELECT " + fields + from + where + "GROUP BY n.navigationid ";
    } else {
        statement = "SELECT DISTINCT " + fields + from + where;
    }
    return db->RunQuery(statement + "ORDER BY n.parentid, n.sequence;");
}

// ---------------------------------------------------------------- link elements

std::shared_ptr<platform::XmlNode> Navigation::CreateLinkElement(platform::XmlDocument& document,
                                                                 const NavLinkValues& values) {
    auto link = document.createElement("Link");
    WriteLinkElement(*link, values);
    return link;
}

std::shared_ptr<platform::XmlNode> Navigation::AppendLinkElement(platform::XmlNode& parent,
                                                                 const NavLinkValues& values) {
    auto link = parent.appendElement("Link");
    WriteLinkElement(*link, values);
    return link;
}

void Navigation::WriteLinkElement(platform::XmlNode& link, const NavLinkValues& v) {
    link.setAttribute("LinkId", v.linkId);
    link.setAttribute("Section", v.section);
    link.setAttribute("NavigationId", v.navigationId);
    link.setAttribute("FeatureId", v.featureId);
    link.setAttribute("ComponentId", v.componentId);
    link.setAttribute("NavigationStyle", v.navigationStyle);
    if (v.extraDetailType != ExtraNavDetailTypeSectionChildNav) {
        link.appendCDATASection(v.text);
    }
    link.setAttribute("Target", v.target);
    if (v.hasChildren) {
        link.setAttribute("HasChildren", "-1");
    }
    if (v.selected) {
        link.setAttribute("Selected", "-1");
    }
    if (v.newWindow) {
        link.setAttribute("NewWin", "-1");
    }
    const auto digit = [](bool flag) { return flag ? "1" : "0"; };
    switch (v.extraDetailType) {
    case ExtraNavDetailTypeNone:
        if (v.inlineChildNav) {
            link.setAttribute("inlinechildnav", "1");
        }
        if (v.flyouts) {
            link.setAttribute("flyouts", "1");
        }
        break;
    case ExtraNavDetailTypeLayoutManager:
        link.setAttribute("deadlink", digit(v.deadLink));
        link.setAttribute("flyouts", digit(v.flyouts));
        link.setAttribute("redirect", digit(v.redirect));
        link.setAttribute("allowcopy", digit(v.allowCopy));
        link.setAttribute("allowcopywithoutdata", digit(v.allowCopyWithoutData));
        link.setAttribute("mandatory", digit(v.mandatory));
        link.setAttribute("blankcontent", digit(v.blankContent));
        link.setAttribute("inlinechildnav", digit(v.inlineChildNav));
        if (!v.designNotes.empty()) {
            link.appendElement("DesignNotes")->text(v.designNotes);
        }
        break;
    case ExtraNavDetailTypeXmlSiteMap: {
        Utilities utilities;
        link.setAttribute("xmlmappriority", utilities.GetUsDblStr(v.siteMapPriority));
        const platform::Variant lastModified(v.lastModified);
        link.setAttribute("xmlmaplastmod", platform::IsDate(lastModified)
                                               ? Common::SqlDate(platform::CDate(lastModified))
                                               : Common::GetRelativeSqlDate(v.lastModified, false));
        link.setAttribute("xmlmapchangefreq", v.changeFrequency.empty() ? std::string("weekly") : v.changeFrequency);
        link.setAttribute("xmlmapignore", digit(v.siteMapIgnore));
        break;
    }
    case ExtraNavDetailTypeSectionChildNav: {
        link.appendElement("Text")->text(v.text);
        link.appendElement("Abstract")->text(v.abstractText);
        break;
    }
    }
}

// ---------------------------------------------------------------- the builder

bool Navigation::SettingFlag(const platform::Variant& value) {
    try {
        return !value.IsEmpty() && !value.IsNull() && platform::CBool(value);
    } catch (const Error&) {
        return false;
    }
}

std::string Navigation::SettingText(const platform::Variant& value) {
    return value.IsEmpty() || value.IsNull() ? std::string() : platform::CStr(value);
}

Navigation::SiteMapValues Navigation::GetSiteMapValues(Feature& feature) {
    SiteMapValues values;
    const platform::Variant priority = feature.GetSetting("XmlMapPriority");
    if (platform::IsNumeric(priority)) {
        values.priority = platform::CDbl(priority);
    }
    if (Common::ToLong(feature.GetSetting("XmlMapLastMod"), 0) == 1) {
        values.lastModified = SettingText(feature.GetSetting("XmlMapLastModSpec"));
    } else {
        values.lastModified = Common::SqlDateTime(platform::Variant(feature.LastUpdated()));
    }
    values.ignore = SettingFlag(feature.GetSetting("XmlMapIgnore"));
    values.changeFrequency = SettingText(feature.GetSetting("XmlMapChangeFreq"));
    return values;
}

std::string Navigation::PageText(long featureId, std::string_view condition) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    auto rs = db ? db->RunQuery("SELECT text FROM text WHERE featureid = " + Number(featureId) + " AND " +
                                std::string(condition) + " LIMIT 1;")
                 : nullptr;
    if (!rs) {
        return {};
    }
    std::string text = rs->Eof() ? std::string() : FieldText(rs->Fields()["text"]);
    rs->Close();
    return text;
}

void Navigation::EnsurePermissionCache(Feature& feature) {
    auto utility = Utility();
    auto db = utility ? utility->SiteDB() : nullptr;
    auto rs = db ? db->RunQuery(
                       "SELECT permissioncacheid FROM feature WHERE featureid = " + Number(feature.FeatureId()) + ";")
                 : nullptr;
    if (!rs) {
        return;
    }
    const long cacheId = rs->Eof() ? -1 : FieldLong(rs->Fields()["permissioncacheid"]);
    rs->Close();
    if (cacheId == 0) {
        if (auto permissions = utility->Permissions()) {
            permissions->GetPermissionCacheId(feature.FeatureId(), feature.ComponentId(), feature.ComponentId());
        }
    }
}

std::shared_ptr<platform::XmlNode> Navigation::ParentDetailsLink(platform::XmlDocument& document,
                                                                 const SiteNavigationArgs& args, bool homeAsRoot) {
    auto utility = Utility();
    auto features = utility->Features();
    auto site = utility->Site();
    if (!features || !site) {
        return nullptr;
    }
    auto feature = args.parentId == 0 ? features->GetFeature(site->SiteFeatureId())
                                      : features->GetFeatureByNavigationId(site->SiteId(), args.parentId);
    if (!feature || feature->FeatureId() < 1) {
        return nullptr;
    }
    if (!args.permissionName.empty()) {
        EnsurePermissionCache(*feature);
        if (utility->IsShutDown() ||
            !UserGroupsHavePermission(args.user, args.additionalGroupIds, args.permissionName, feature->FeatureId())) {
            return nullptr;
        }
    }
    if ((feature->Hidden() && !args.returnHidden && !args.returnHiddenRoot && !args.returnDeadlinks) ||
        (feature->DeadLink() && !args.returnDeadlinks && !args.returnHidden && !args.returnHiddenRoot)) {
        return nullptr;
    }
    NavLinkValues values;
    values.section = feature->Section();
    values.navigationId = args.parentId;
    values.featureId = feature->FeatureId();
    values.componentId = feature->ComponentId();
    values.navigationStyle = feature->NavigationStyle();
    // The target as the level statement forms it.
    if (feature->DeadLink() && !args.returnDeadLinkTargets) {
        values.target = "";
    } else if (homeAsRoot && feature->FeatureId() == site->DefaultFeatureId()) {
        values.target = "../";
    } else if (!args.resolveDirectUrls && !feature->DirectURL().empty()) {
        values.target = "../" + feature->DirectURL();
    } else {
        values.target = "../" + Number(feature->FeatureId()) + "/";
    }
    const bool current = args.currentFeature && args.currentFeature->FeatureId() == feature->FeatureId();
    values.target = WithParams(values.target,
                               current && !args.currentPageParams.empty() ? args.currentPageParams : args.pageParamStr);
    values.text = feature->FeatureName();
    values.linkId = PageLinkId(args.parentLinkId, args.parentId);
    values.selected = current;
    values.newWindow = feature->Standalone();
    values.extraDetailType = args.extraDetailType;
    values.deadLink = feature->DeadLink();
    values.flyouts = feature->FlyoutLevels() > 0;
    values.inlineChildNav = feature->InlineChildNav();
    values.redirect = !feature->RedirectUrl().empty();
    values.allowCopy = feature->AllowCopy();
    values.allowCopyWithoutData = feature->AllowCopyWithoutData();
    values.mandatory = feature->Mandatory();
    values.blankContent = feature->BlankContent();
    if (args.extraDetailType == ExtraNavDetailTypeXmlSiteMap) {
        const SiteMapValues siteMap = GetSiteMapValues(*feature);
        values.siteMapPriority = siteMap.priority;
        values.lastModified = siteMap.lastModified;
        values.changeFrequency = siteMap.changeFrequency;
        values.siteMapIgnore = siteMap.ignore;
    } else if (args.extraDetailType == ExtraNavDetailTypeLayoutManager) {
        values.designNotes = PageText(feature->FeatureId(), "subfeatureid = 502");
    } else if (args.extraDetailType == ExtraNavDetailTypeSectionChildNav) {
        values.abstractText = PageText(feature->FeatureId(), "textid = " + Number(feature->AbstractTextId()));
    }
    if (utility->IsShutDown()) {
        return nullptr;
    }
    return CreateLinkElement(document, values);
}

std::shared_ptr<platform::XmlNode> Navigation::FindIncludeOccurrence(platform::XmlDocument& document,
                                                                     const Nav_IncludeLevel& level) {
    const std::string suffix = "_" + Number(level.NavId()) + "o" + Number(level.Level());
    for (const auto& link : document.selectNodes("//Link[@NavigationId='" + Number(level.NavId()) + "']")) {
        if (EndsWith(link->getAttribute("LinkId").value_or(""), suffix)) {
            return link;
        }
    }
    return nullptr;
}

std::shared_ptr<platform::XmlDocument> Navigation::BuildSiteNavigationDom(const SiteNavigationArgs& args) {
    auto utility = Utility();
    if (!utility || utility->IsShutDown()) {
        return nullptr;
    }
    const long levels = args.atLeastTwoLevels ? std::max(2L, args.levels) : args.levels;
    // Outside the "/sites/" address form the site answers at its root, where the home page is "../".
    bool homeAsRoot = true;
    if (Visit* visit = utility->GetVisit(); visit && visit->IsWebRequest()) {
        homeAsRoot = Lower(visit->ServerVariable("URL")).find("/sites/") == std::string::npos;
    }
    if (auto cache = utility->Cache()) {
        cache->CreateMissingCaches(args.parentId, kEveryLevel, -1, SettingType::Settings);
        if (!utility->IsShutDown()) {
            cache->CreateMissingCaches(args.parentId, kEveryLevel, -1, SettingType::Permissions);
        }
    }
    if (utility->IsShutDown()) {
        return nullptr;
    }
    std::vector<Nav_IncludeLevel> includeLevels =
        GetIncludeLevels(args.parentId, args.includeFeatureId, args.includeLinkId);
    if (args.includeFeatureId > 0 && !args.openIncludeFeatureId) {
        const long ownId = GetNavigationId(args.includeFeatureId);
        std::erase_if(includeLevels,
                      [ownId](const Nav_IncludeLevel& l) { return l.NavId() == ownId && l.Level() == 0; });
    }
    // The path above and at the top of the document is not listed: only the levels below it open.
    const auto top = std::find_if(includeLevels.begin(), includeLevels.end(), [&](const Nav_IncludeLevel& l) {
        return l.NavId() == args.parentId && l.Level() == 0;
    });
    if (top != includeLevels.end()) {
        includeLevels.erase(includeLevels.begin(), top + 1);
    }

    auto document = platform::XmlDocument::Create();
    auto root = document->createElement("Navigation");
    root->setAttribute("LinkId", args.parentLinkId);
    document->appendChild(root);

    if (args.returnParentDetails) {
        auto parentLink = ParentDetailsLink(*document, args, homeAsRoot);
        if (utility->IsShutDown()) {
            return nullptr;
        }
        if (!parentLink) {
            return document;
        }
        root->appendChild(parentLink);
    }

    if (args.currentFeature && args.currentFeature->ParentId() == args.parentId &&
        SettingFlag(args.currentFeature->GetSetting("UseNavOverrides"))) {
        const std::string overrideXml = SettingText(args.currentFeature->GetSetting("NavigationOverride"));
        if (!overrideXml.empty() && args.overrideDepth > 0) {
            auto under = args.returnParentDetails ? root->firstChild() : root;
            const RecordLinkContext context{args.currentFeature->ComponentId(), args.currentFeature->NavigationStyle()};
            AddViewRecordLinks(*under, overrideXml, args.currentFeature->NavigationId(),
                               args.currentFeature->FeatureId(),
                               args.currentPageParams.empty() ? args.pageParamStr : args.currentPageParams, {}, 0,
                               Common::ToLong(args.currentFeature->GetSetting("NavOverrideDecider"), 0) != 0,
                               args.extraDetailType, args.resolveDirectUrls, context);
            return utility->IsShutDown() ? nullptr : document;
        }
    }

    WalkLevels(*document, args, levels, homeAsRoot, includeLevels);
    return utility->IsShutDown() ? nullptr : document;
}

void Navigation::WalkLevels(platform::XmlDocument& document, const SiteNavigationArgs& args, long levels,
                            bool homeAsRoot, const std::vector<Nav_IncludeLevel>& includeLevels) {
    auto utility = Utility();
    auto root = document.documentElement();
    std::string list = Number(args.parentId);
    std::size_t nextInclude = 0;
    std::optional<Nav_IncludeLevel> opening; // the include level this pass opens
    const long currentId = args.currentFeature ? args.currentFeature->FeatureId() : 0;
    for (long level = 1; !list.empty() && (level <= levels || opening); ++level) {
        const bool withChildren = args.checkForChildren && level >= levels;
        auto rs = GetNavigationLevelRs(list, args.user, args.permissionName, withChildren, args.returnDeadLinkTargets,
                                       args.returnDeadlinks, args.returnHidden, args.additionalGroupIds,
                                       args.extraDetailType, homeAsRoot, args.resolveDirectUrls);
        if (!rs || utility->IsShutDown()) {
            return;
        }
        std::string next;
        long lastParent = -1;
        std::vector<platform::XmlNodePtr> parents;
        std::vector<std::string> parentLinkIds; // read once for the rows of one parent: nothing below changes them
        // The links of the document by their NavigationId, taken once for the level at its first parent instead of a
        // search of the whole document for each parent: the links this level appends are children, whose ids are
        // none of this level's parents.
        std::unordered_map<std::string, std::vector<platform::XmlNodePtr>> linksByNavigationId;
        bool indexed = false;
        platform::FieldReader row(*rs, kLevelColumns);
        for (; !rs->Eof(); rs->MoveNext()) {
            const long parentId = FieldLong(row[LevelCol("parentid")]);
            if (parentId != lastParent || parents.empty()) {
                lastParent = parentId;
                const bool atRoot = level == 1 && !args.returnParentDetails;
                if (!atRoot && !indexed) {
                    for (const auto& link : document.getElementsByTagName("Link")) {
                        linksByNavigationId[link->getAttribute("NavigationId").value_or("")].push_back(link);
                    }
                    indexed = true;
                }
                parents = atRoot ? ParentElements(document, root, true, parentId, opening)
                                 : ParentLinks(linksByNavigationId, parentId, opening);
                parentLinkIds.clear();
                for (const auto& parent : parents) {
                    parentLinkIds.push_back(parent->getAttribute("LinkId").value_or(""));
                }
            }
            NavLinkValues values = LevelRowValues(row, *rs, args, withChildren);
            const bool current = currentId > 0 && values.featureId == currentId;
            values.selected = current;
            values.target = WithParams(
                values.target, current && !args.currentPageParams.empty() ? args.currentPageParams : args.pageParamStr);
            const std::string overrideXml = FieldText(row[LevelCol("override")]);
            for (std::size_t i = 0; i < parents.size(); ++i) {
                values.linkId = PageLinkId(parentLinkIds[i], values.navigationId);
                auto link = AppendLinkElement(*parents[i], values);
                if (args.useNavOverrides && !overrideXml.empty()) {
                    AddViewRecordLinks(*link, overrideXml, values.navigationId, values.featureId, args.pageParamStr, {},
                                       0, FieldLong(row[LevelCol("overridedecider")]) != 0, args.extraDetailType,
                                       args.resolveDirectUrls,
                                       RecordLinkContext{values.componentId, values.navigationStyle});
                    if (utility->IsShutDown()) {
                        return;
                    }
                }
            }
            if (values.section) {
                const bool limited = (!args.ignoreFlyoutRules && values.flyouts) || level >= levels;
                if (!limited || (level == 1 && args.atLeastTwoLevels && FieldFlag(row[LevelCol("inlinechildnav")]))) {
                    next += (next.empty() ? "" : ",") + Number(values.navigationId);
                }
            }
        }
        rs->Close();
        opening.reset();
        for (; next.empty() && nextInclude < includeLevels.size(); ++nextInclude) {
            const Nav_IncludeLevel& include = includeLevels[nextInclude];
            auto link = FindIncludeOccurrence(document, include);
            if (!link) {
                return;
            }
            if (!HasLinkChild(*link)) {
                next = Number(include.NavId());
                opening = include;
            }
        }
        list = next;
    }
}

std::vector<platform::XmlNodePtr> Navigation::ParentElements(platform::XmlDocument& document,
                                                             const platform::XmlNodePtr& root, bool atRoot,
                                                             long parentId,
                                                             const std::optional<Nav_IncludeLevel>& opening) {
    std::vector<platform::XmlNodePtr> parents;
    if (atRoot) {
        parents.push_back(root);
        return parents;
    }
    const std::string suffix =
        opening ? "_" + Number(opening->NavId()) + "o" + Number(opening->Level()) : std::string();
    for (const auto& link : document.selectNodes("//Link[@NavigationId='" + Number(parentId) + "']")) {
        if (!opening || EndsWith(link->getAttribute("LinkId").value_or(""), suffix)) {
            link->setAttribute("HasChildren", "-1");
            parents.push_back(link);
        }
    }
    return parents;
}

NavLinkValues Navigation::LevelRowValues(platform::FieldReader& row, platform::Recordset& rs,
                                         const SiteNavigationArgs& args, bool withChildren) {
    auto& fields = rs.Fields();
    NavLinkValues values;
    values.section = FieldFlag(row[LevelCol("section")]);
    values.navigationId = FieldLong(row[LevelCol("navigationid")]);
    values.featureId = FieldLong(row[LevelCol("featureid")]);
    values.componentId = FieldLong(row[LevelCol("componentid")]);
    values.navigationStyle = FieldText(row[LevelCol("navigationstyle")]);
    values.target = FieldText(row[LevelCol("target")]);
    values.text = FieldText(row[LevelCol("featurename")]);
    values.hasChildren = withChildren && FieldFlag(fields["haschildren"]);
    values.newWindow = FieldFlag(row[LevelCol("standalone")]);
    values.extraDetailType = args.extraDetailType;
    values.flyouts = FieldFlag(row[LevelCol("flyouts")]);
    values.inlineChildNav = FieldFlag(row[LevelCol("inlinechildnav")]);
    switch (args.extraDetailType) {
    case ExtraNavDetailTypeLayoutManager:
        values.deadLink = FieldFlag(fields["deadlink"]);
        values.redirect = FieldFlag(fields["redirect"]);
        values.blankContent = FieldFlag(fields["blankcontent"]);
        values.allowCopy = FieldFlag(fields["allowcopy"]);
        values.allowCopyWithoutData = FieldFlag(fields["allowcopywithoutdata"]);
        values.mandatory = FieldFlag(fields["mandatory"]);
        values.designNotes = FieldText(fields["designnotes"]);
        break;
    case ExtraNavDetailTypeXmlSiteMap: {
        const platform::Variant& priority = fields["xmlmappriority"].Value();
        values.siteMapPriority = priority.IsNull() ? 0.5 : platform::CDbl(priority);
        values.lastModified = FieldText(fields["xmlmaplastmod"]);
        values.changeFrequency = FieldText(fields["xmlmapchangefreq"]);
        values.siteMapIgnore = FieldFlag(fields["xmlmapignore"]);
        break;
    }
    case ExtraNavDetailTypeSectionChildNav:
        values.abstractText = FieldText(fields["abstract"]);
        break;
    case ExtraNavDetailTypeNone:
        break;
    }
    return values;
}

// ---------------------------------------------------------------- wrappers

std::shared_ptr<platform::XmlDocument> Navigation::BuildReported(std::string_view method,
                                                                 const SiteNavigationArgs& args) {
    try {
        return BuildSiteNavigationDom(args);
    } catch (const Error& e) {
        if (Visit* visit = Utility() ? Utility()->GetVisit() : nullptr) {
            visit->ReportError(kClassName, method, "parentid: " + Number(args.parentId), e.Source(), e.Description());
        }
    } catch (const std::exception& e) {
        if (Visit* visit = Utility() ? Utility()->GetVisit() : nullptr) {
            visit->ReportError(kClassName, method, "parentid: " + Number(args.parentId), kClassName, e.what());
        }
    }
    return nullptr;
}

std::shared_ptr<platform::XmlDocument>
Navigation::GetSiteDom2(long parentId, long levels, User* user, std::string_view permissionName, bool ignoreFlyoutRules,
                        long includeFeatureId, bool checkForChildren, bool returnDeadLinkTargets,
                        bool returnParentDetails, bool openIncludeFeatureId, bool returnDeadlinks, bool returnHidden,
                        bool useNavOverrides, std::string_view pageParamStr, std::string_view additionalGroupIds,
                        ExtraNavDetailTypeEnum extraDetailType, std::string_view parentLinkId,
                        std::string_view includeLinkId) {
    return GetSiteDom4(parentId, levels, user, permissionName, ignoreFlyoutRules, includeFeatureId, checkForChildren,
                       returnDeadLinkTargets, returnParentDetails, openIncludeFeatureId, returnDeadlinks, returnHidden,
                       useNavOverrides, pageParamStr, additionalGroupIds, extraDetailType, parentLinkId, includeLinkId,
                       false, false);
}

std::shared_ptr<platform::XmlDocument>
Navigation::GetSiteDom3(long parentId, long levels, User* user, std::string_view permissionName, bool ignoreFlyoutRules,
                        long includeFeatureId, bool checkForChildren, bool returnDeadLinkTargets,
                        bool returnParentDetails, bool openIncludeFeatureId, bool returnDeadlinks, bool returnHidden,
                        bool useNavOverrides, std::string_view pageParamStr, std::string_view additionalGroupIds,
                        ExtraNavDetailTypeEnum extraDetailType, std::string_view parentLinkId,
                        std::string_view includeLinkId, bool resolveDirectUrls) {
    return GetSiteDom4(parentId, levels, user, permissionName, ignoreFlyoutRules, includeFeatureId, checkForChildren,
                       returnDeadLinkTargets, returnParentDetails, openIncludeFeatureId, returnDeadlinks, returnHidden,
                       useNavOverrides, pageParamStr, additionalGroupIds, extraDetailType, parentLinkId, includeLinkId,
                       resolveDirectUrls, false);
}

std::shared_ptr<platform::XmlDocument>
Navigation::GetSiteDom4(long parentId, long levels, User* user, std::string_view permissionName, bool ignoreFlyoutRules,
                        long includeFeatureId, bool checkForChildren, bool returnDeadLinkTargets,
                        bool returnParentDetails, bool openIncludeFeatureId, bool returnDeadlinks, bool returnHidden,
                        bool useNavOverrides, std::string_view pageParamStr, std::string_view additionalGroupIds,
                        ExtraNavDetailTypeEnum extraDetailType, std::string_view parentLinkId,
                        std::string_view includeLinkId, bool resolveDirectUrls, bool returnHiddenRoot) {
    SiteNavigationArgs args;
    args.parentId = parentId;
    args.levels = levels;
    args.user = user;
    args.permissionName = permissionName;
    args.ignoreFlyoutRules = ignoreFlyoutRules;
    args.includeFeatureId = includeFeatureId;
    args.checkForChildren = checkForChildren;
    args.returnDeadLinkTargets = returnDeadLinkTargets;
    args.returnParentDetails = returnParentDetails;
    args.openIncludeFeatureId = openIncludeFeatureId;
    args.returnDeadlinks = returnDeadlinks;
    args.returnHidden = returnHidden;
    args.useNavOverrides = useNavOverrides;
    args.pageParamStr = pageParamStr;
    args.additionalGroupIds = additionalGroupIds;
    args.extraDetailType = extraDetailType;
    args.parentLinkId = parentLinkId;
    args.includeLinkId = includeLinkId;
    args.resolveDirectUrls = resolveDirectUrls;
    args.returnHiddenRoot = returnHiddenRoot;
    return BuildReported("GetSiteDom4", args);
}

std::shared_ptr<platform::XmlDocument> Navigation::GetSectionChildNavDom(Feature& sectionFeature, User* user,
                                                                         std::string_view permissionName,
                                                                         std::string_view extraUserGroupIds,
                                                                         std::string_view pageParams) {
    SiteNavigationArgs args;
    args.parentId = sectionFeature.NavigationId();
    args.levels = 1;
    args.user = user;
    args.permissionName = permissionName;
    args.returnDeadlinks = true;
    args.useNavOverrides = true;
    args.pageParamStr = pageParams;
    args.additionalGroupIds = extraUserGroupIds;
    args.extraDetailType = ExtraNavDetailTypeSectionChildNav;
    return BuildReported("GetSectionChildNavDom", args);
}

std::shared_ptr<platform::XmlDocument>
Navigation::GetLayoutSiteDom(long parentId, long levels, User* user, std::string_view permissionName,
                             Feature* currentFeature, std::string_view pageParamStr, std::string_view currentPageParams,
                             long overrideDepth, bool atLeastTwoLevels) {
    SiteNavigationArgs args;
    args.parentId = parentId;
    args.levels = levels;
    args.user = user;
    args.permissionName = permissionName;
    args.returnDeadlinks = true;
    args.useNavOverrides = true;
    args.currentFeature = currentFeature;
    args.pageParamStr = pageParamStr;
    args.currentPageParams = currentPageParams;
    args.overrideDepth = overrideDepth;
    args.atLeastTwoLevels = atLeastTwoLevels;
    return BuildReported("GetLayoutSiteDom", args);
}

} // namespace wq
