#pragma once
// The navigation tree of a site: one `navigation` row per page in the menus, with its parent, its
// place among its siblings (sequences 1..n, no gaps), its ancestors (",0," then the ids from the
// top down to the row itself, each followed by a comma) and its level. This part of the manager
// keeps the tree whole while rows are inserted, moved and removed, drops the property sets of a
// moved subtree, and answers the parent and row look-ups of the property models. One per visit,
// made by Visit.Navigation. Statements name the site's database (wq_<siteId>) and take whole
// numbers only; refused moves change nothing and report nothing.
//
// The read side answers what pages ask while they are rendered: the next and previous page a user
// may see, the ancestors for the breadcrumb, and the site navigation document (a `Navigation`
// root with nested `Link` elements, one a listed page) that menus, site trees, section lists and
// site maps are rendered from. A page is visible to a user when it is neither hidden nor a dead
// link and, unless he is the webmaster, a grant that is not a deny gives one of his groups the
// permission asked ("View Page" for next and previous). Group lists and ids reach SQL and XPath
// only as whole numbers. The reads keep no cache; a failed statement is reported by the data layer
// and ends the visit, after which the reads give 0, "" or no object.

#include "core/common/Manager.h"
#include "core/features/Nav_IncludeLevel.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wq::platform {
class Variant;
class FieldReader;
class Recordset;
class XmlDocument;
class XmlNode;
} // namespace wq::platform

namespace wq {

class Feature;
class User;

// Which extra attributes the `Link` elements of a navigation document carry.
enum ExtraNavDetailTypeEnum : long {
    ExtraNavDetailTypeNone = 0,
    ExtraNavDetailTypeLayoutManager = 1,
    ExtraNavDetailTypeXmlSiteMap = 2,
    ExtraNavDetailTypeSectionChildNav = 3,
};

// The arguments of the navigation document's builder, in the order of the public interface.
struct SiteNavigationArgs {
    long parentId = 0;                  // node whose descendants are listed; 0: the top of the site
    long levels = 1;                    // levels below the parent
    User* user = nullptr;               // whose permissions filter the pages; nullptr: groups "0"
    std::string permissionName;         // empty: no permission test
    bool ignoreFlyoutRules = false;     // descend into sections whatever their fly-out setting
    long includeFeatureId = 0;          // a feature whose path is opened beyond the level limit
    bool checkForChildren = false;      // mark the nodes of the last level that have children
    bool returnDeadLinkTargets = false; // give dead-link pages a target
    bool returnParentDetails = false;   // the parent page heads the document
    bool openIncludeFeatureId = false;  // open the include feature's own children too
    bool returnDeadlinks = false;       // list dead-link pages
    bool returnHidden = false;          // list hidden pages
    bool useNavOverrides = false;       // expand the nodes' navigation overrides
    Feature* currentFeature = nullptr;  // the page being rendered (its overrides, its node selected)
    std::string pageParamStr;           // appended to every target after "?"
    std::string currentPageParams;      // for the node of the current feature
    std::string additionalGroupIds;     // counted as the user's groups
    ExtraNavDetailTypeEnum extraDetailType = ExtraNavDetailTypeNone;
    long overrideDepth = 0;         // the current feature's override is used only above 0
    bool atLeastTwoLevels = false;  // raise levels to at least 2
    std::string parentLinkId;       // LinkId of the root
    std::string includeLinkId;      // include path ("<navid>[o<ordinal>]_...")
    bool resolveDirectUrls = false; // targets "../<feature id>/" whatever the direct URL
    bool returnHiddenRoot = false;  // list the parent page even when it is hidden
};

// The values of one `Link` element, in the order they are written.
struct NavLinkValues {
    bool section = false;
    long navigationId = 0;
    long featureId = 0;
    long componentId = 0;
    std::string navigationStyle;
    std::string target;
    std::string text;
    bool hasChildren = false;
    std::string linkId;
    bool selected = false;
    bool newWindow = false;
    ExtraNavDetailTypeEnum extraDetailType = ExtraNavDetailTypeNone;
    bool deadLink = false;
    bool flyouts = false;
    bool inlineChildNav = false;
    bool redirect = false;
    bool allowCopy = false;
    bool allowCopyWithoutData = false;
    bool mandatory = false;
    bool blankContent = false;
    double siteMapPriority = 0.5;
    std::string lastModified; // a date text, or a relative date expression ("Now Minus 2 Days")
    std::string changeFrequency;
    bool siteMapIgnore = false;
    std::string designNotes;
    std::string abstractText;
};

// A feature's parent in the navigation tree: the site feature, component 0, for a top-level page.
struct ParentFeature {
    long featureId = 0;
    long componentId = 0;
};

class Navigation : public Manager {
public:
    // internal
    // The navigation id of the feature in the site (the current one); 0 when it has no row.
    long GetNavigationId_WithSiteId(long siteId, long featureId);
    long GetNavigationId(long featureId);

    // A new row for the feature under the parent, standing above the row `aboveNavigationId` (0:
    // at the end); the new navigation id.
    long InsertNavigationRow(long siteId, long featureId, long parentNavigationId, long aboveNavigationId);
    // Moves the row under the new parent (0: the top level), above the row `aboveNavigationId`
    // (0: at the end), renumbering both sibling lists. A move under the row itself or one of its
    // descendants, or to a parent without a row, is refused. When the parent changes, the
    // ancestors and levels of the subtree are rebuilt and, unless the row is new, the property
    // sets of the subtree are dropped.
    void MoveNavigationRow(long siteId, long navigationId, long newParentNavigationId, long aboveNavigationId,
                           bool newRow);
    // Removes the row and closes the gap among its siblings.
    void RemoveNavigationRow(long siteId, long navigationId);
    // Rewrites ancestors and level below the nearest row at or above the parent whose ancestors
    // are known (the top level when none is).
    void RebuildSubtreeAncestors(long siteId, long navigationId, long newParentNavigationId);

    // The parent feature of a feature; the site feature for a top-level page or a feature without
    // a row (the site feature is its own parent).
    long GetParentFeatureId(long featureId);
    long GetParentFeatureId_WithSiteId(long siteId, long featureId);
    ParentFeature GetParentFeature_WithSiteId(long siteId, long featureId);
    // Every column of the feature's navigation rows (featureId below 1: of every row).
    std::shared_ptr<platform::Recordset> GetNavigationRowRs(long siteId, long featureId);
    // The feature row of the current site with its navigation parentid, navigationid, sequence and
    // ancestors: by navigation id, or by feature id when the navigation id is below 1.
    std::shared_ptr<platform::Recordset> GetFeatureNavigationRs(long navigationId, long featureId);

    // Public members without callers in the system: no document and an empty text.
    std::shared_ptr<platform::XmlDocument> GetSiteDom();
    std::string GetHTMLTitleOverride();

    // ---- the read side (NavigationReads.cpp)
    // The feature id of the next page in reading order the user may view (first visible child,
    // else the first visible later sibling of the page or of its nearest ancestor having one); 0
    // when there is none.
    long GetNextFeatureId(Feature& feature, User* user);
    // The previous page: the deepest last visible descendant of the nearest visible earlier
    // sibling, or that sibling; else the parent; 0 when there is none.
    long GetPreviousFeatureId(Feature& feature, User* user);
    // The `ancestors` text of the node of a navigation id (navigation true) or a feature id; "" when
    // no row matches.
    std::string GetAncestorsFromId(long id, bool navigation);
    // The breadcrumb rows (featureid, componentfile, featurename, deadlink, directurl, hidden,
    // navigationid) of the nodes of the list that have rows, top level first, unfiltered; a list
    // holding no id gives no rows.
    std::shared_ptr<platform::Recordset> GetAncestorsRs(std::string_view ancestors, long cursorType = 0);
    // internal
    // `from` and `where` (each ending in a blank) extended to the pages of alias `alias` the user
    // may see with the permission: the feature join, the permission joins and test unless he is
    // the webmaster, and "AND f.deadlink = 0 AND f.hidden = 0 ".
    std::string BuildVisiblePageFilter(User* user, std::string_view alias, std::string_view permissionName,
                                       std::string_view from, std::string_view where);
    // The feature id of the deepest last visible descendant of the node; 0 without visible children.
    long GetLastVisibleDescendantId(long navigationId, User* user);

    // ---- the navigation document (NavigationDocument.cpp)
    // Public wrappers: each returns the document, or reports the failure once and gives nullptr.
    std::shared_ptr<platform::XmlDocument>
    GetSiteDom2(long parentId, long levels, User* user, std::string_view permissionName, bool ignoreFlyoutRules,
                long includeFeatureId, bool checkForChildren, bool returnDeadLinkTargets, bool returnParentDetails,
                bool openIncludeFeatureId, bool returnDeadlinks, bool returnHidden, bool useNavOverrides,
                std::string_view pageParamStr, std::string_view additionalGroupIds,
                ExtraNavDetailTypeEnum extraDetailType, std::string_view parentLinkId, std::string_view includeLinkId);
    std::shared_ptr<platform::XmlDocument>
    GetSiteDom3(long parentId, long levels, User* user, std::string_view permissionName, bool ignoreFlyoutRules,
                long includeFeatureId, bool checkForChildren, bool returnDeadLinkTargets, bool returnParentDetails,
                bool openIncludeFeatureId, bool returnDeadlinks, bool returnHidden, bool useNavOverrides,
                std::string_view pageParamStr, std::string_view additionalGroupIds,
                ExtraNavDetailTypeEnum extraDetailType, std::string_view parentLinkId, std::string_view includeLinkId,
                bool resolveDirectUrls);
    std::shared_ptr<platform::XmlDocument>
    GetSiteDom4(long parentId, long levels, User* user, std::string_view permissionName, bool ignoreFlyoutRules,
                long includeFeatureId, bool checkForChildren, bool returnDeadLinkTargets, bool returnParentDetails,
                bool openIncludeFeatureId, bool returnDeadlinks, bool returnHidden, bool useNavOverrides,
                std::string_view pageParamStr, std::string_view additionalGroupIds,
                ExtraNavDetailTypeEnum extraDetailType, std::string_view parentLinkId, std::string_view includeLinkId,
                bool resolveDirectUrls, bool returnHiddenRoot);
    // The children of a section, with their abstracts.
    std::shared_ptr<platform::XmlDocument> GetSectionChildNavDom(Feature& sectionFeature, User* user,
                                                                 std::string_view permissionName,
                                                                 std::string_view extraUserGroupIds,
                                                                 std::string_view pageParams);
    // internal
    // The menus of a layout zone.
    std::shared_ptr<platform::XmlDocument> GetLayoutSiteDom(long parentId, long levels, User* user,
                                                            std::string_view permissionName, Feature* currentFeature,
                                                            std::string_view pageParamStr,
                                                            std::string_view currentPageParams, long overrideDepth,
                                                            bool atLeastTwoLevels);
    // The builder every wrapper calls; raises on failure.
    std::shared_ptr<platform::XmlDocument> BuildSiteNavigationDom(const SiteNavigationArgs& args);
    // The rows of one level below the parents (navigation ids joined by ","), for the user.
    std::shared_ptr<platform::Recordset> GetNavigationLevelRs(std::string_view parentIdList, User* user,
                                                              std::string_view permissionName, bool withChildren,
                                                              bool deadLinkTargets, bool returnDeadLinks,
                                                              bool returnHidden, std::string_view additionalGroupIds,
                                                              ExtraNavDetailTypeEnum extraDetailType, bool homeAsRoot,
                                                              bool resolveDirectUrls);
    // A new `Link` element of the document, not yet attached.
    std::shared_ptr<platform::XmlNode> CreateLinkElement(platform::XmlDocument& document, const NavLinkValues& values);
    // The same `Link` element made as the last child of the parent (the level walk's links: no detached node).
    std::shared_ptr<platform::XmlNode> AppendLinkElement(platform::XmlNode& parent, const NavLinkValues& values);
    void WriteLinkElement(platform::XmlNode& link, const NavLinkValues& values);

    // ---- view-record links (NavigationRecordLinks.cpp)
    // What AddViewRecordLinks hands its links besides the record's own values.
    struct RecordLinkContext {
        long componentId = 0;
        std::string navigationStyle;
    };
    // Appends to the page's link one `Link` per record of every view (embed tag of type 12) the
    // text places; the document changes in place.
    void AddViewRecordLinks(platform::XmlNode& parentLink, std::string_view text, long navigationId, long featureId,
                            std::string_view pageParamStr, std::string_view childParams, long selectedFieldId,
                            bool decider, ExtraNavDetailTypeEnum extraDetailType, bool resolveDirectUrls,
                            const RecordLinkContext& context);
    // How many times AddViewRecordLinks ran for this object: the record links of a view come from its query's
    // output (which may read the request, the visitor's cookies and the time), so whatever is kept of a document
    // is kept only while this stayed the same as it was built.
    long RecordLinkRuns() const noexcept { return recordLinkRuns_; }
    // The include levels of a document whose top is the node `topNavigationId`.
    std::vector<Nav_IncludeLevel> GetIncludeLevels(long topNavigationId, long includeFeatureId,
                                                   std::string_view includeLinkId);
    // Marks the link's `Link` ancestors selected, up to the first one already selected.
    static void SelectAncestorLinks(platform::XmlNode& link);
    static std::string MergeLinkParams(std::string_view linkUrl, std::string_view params);
    bool RecordParamsMatch(std::string_view recordParams, std::string_view inheritedParams);
    static bool IdListsIntersect(std::string_view first, std::string_view second);
    static std::string GetRecordLinkText(platform::XmlNode& node);
    // Whether one of the user's groups (with the extra ids) holds the permission on the feature;
    // True for the webmaster, False for a list holding no id.
    bool UserGroupsHavePermission(User* user, std::string_view extraGroupIds, std::string_view permissionName,
                                  long featureId);

    // A setting's value as a Boolean (False for an empty value or a text that does not convert) and
    // as text ("" for an empty value).
    static bool SettingFlag(const platform::Variant& value);
    static std::string SettingText(const platform::Variant& value);

private:
    // The site-map values of a page from its settings.
    struct SiteMapValues {
        double priority = 0.5;
        std::string lastModified;
        std::string changeFrequency;
        bool ignore = false;
    };
    SiteMapValues GetSiteMapValues(Feature& feature);
    // The text of a page's `text` row meeting the condition; "" when none.
    std::string PageText(long featureId, std::string_view condition);
    // Builds the feature's permission set when feature.permissioncacheid is 0.
    void EnsurePermissionCache(Feature& feature);
    std::shared_ptr<platform::XmlNode> ParentDetailsLink(platform::XmlDocument& document,
                                                         const SiteNavigationArgs& args, bool homeAsRoot);
    // The occurrence of the level's node whose LinkId ends with "_<NavId>o<Level>".
    static std::shared_ptr<platform::XmlNode> FindIncludeOccurrence(platform::XmlDocument& document,
                                                                    const Nav_IncludeLevel& level);
    void WalkLevels(platform::XmlDocument& document, const SiteNavigationArgs& args, long levels, bool homeAsRoot,
                    const std::vector<Nav_IncludeLevel>& includeLevels);
    static std::vector<std::shared_ptr<platform::XmlNode>>
    ParentElements(platform::XmlDocument& document, const std::shared_ptr<platform::XmlNode>& root, bool atRoot,
                   long parentId, const std::optional<Nav_IncludeLevel>& opening);
    static NavLinkValues LevelRowValues(platform::FieldReader& row, platform::Recordset& rs,
                                        const SiteNavigationArgs& args, bool withChildren);
    std::shared_ptr<platform::XmlDocument> BuildReported(std::string_view method, const SiteNavigationArgs& args);
    long CurrentSiteId();
    long SiteFeatureIdOf(long siteId);

    long recordLinkRuns_ = 0;
};

} // namespace wq
