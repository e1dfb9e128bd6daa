#pragma once
// The navigation tree of a site: one `navigation` row per page in the menus, with its parent, its
// place among its siblings (sequences 1..n, no gaps), its ancestors (",0," then the ids from the
// top down to the row itself, each followed by a comma) and its level. This part of the manager
// keeps the tree whole while rows are inserted, moved and removed, drops the property sets of a
// moved subtree, and answers the parent and row look-ups of the property models. One per visit,
// made by Visit.Navigation. Statements name the site's database (wq_<siteId>) and take whole
// numbers only; refused moves change nothing and report nothing.

#include "core/common/Manager.h"

#include <memory>
#include <string>

namespace wq::platform {
class Recordset;
class XmlDocument;
} // namespace wq::platform

namespace wq {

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

private:
    long CurrentSiteId();
    long SiteFeatureIdOf(long siteId);
};

} // namespace wq
