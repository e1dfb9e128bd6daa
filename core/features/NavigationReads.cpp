// The reading side of the navigation tree: next and previous page, ancestors and breadcrumb rows,
// and the visible-page filter they share.
#include "core/features/Navigation.h"

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/features/Feature.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/users/User.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"

#include <set>
#include <string>

namespace wq {

namespace {

// Matched against permission.permissionname in the page filters of the lookups below.
constexpr const char* kViewPage = "View Page";

std::string Number(long value) {
    return std::to_string(value);
}

} // namespace

// Builds the tail of a SELECT, from FROM to the last condition, and ends with a space so a caller
// can append UNION or ORDER BY. The from and where texts go in verbatim and must end with a space
// too; alias must name a table in from that has a featureid column.
std::string Navigation::BuildVisiblePageFilter(User* user, std::string_view alias, std::string_view permissionName,
                                               std::string_view from, std::string_view where) {
    std::string filter =
        std::string(from) + "INNER JOIN feature f ON " + std::string(alias) + ".featureid = f.featureid ";
    // Webmasters skip the permission joins, but the deadlink and hidden conditions at the end
    // still apply to them.
    if (user && user->IsWebmaster()) {
        filter += where;
    } else {
        // Group lists come from rules and memberships: only whole numbers reach the statement.
        const std::string groups = Common::CleanIdList(user ? user->AllUserGroups() : std::string("0"), "0");
        // These joins can repeat a page once for each matching grant. The callers here take one
        // row with LIMIT 1, so repeats do not change their result.
        filter += "INNER JOIN cachegrantpermission cgp ON f.permissioncacheid = cgp.cacheid "
                  "INNER JOIN grantpermission gp ON cgp.grantpermissionid = gp.grantpermissionid "
                  "INNER JOIN permission p ON gp.permissionid = p.permissionid ";
        // The where text comes after the joins because SQL wants every JOIN before WHERE, and the
        // further conditions then extend it with AND.
        filter += std::string(where) + "AND gp.deny = 0 AND gp.groupid IN(" + groups + ") AND p.permissionname = '" +
                  Common::SqlEscape(platform::Variant(std::string(permissionName))) + "' ";
    }
    return filter + "AND f.deadlink = 0 AND f.hidden = 0 ";
}

// Finds the next page in reading order: the first visible child, else the nearest later sibling of
// the deepest node on the ancestor path that has one. Returns 0 without a database, on a failed
// query or when nothing follows.
long Navigation::GetNextFeatureId(Feature& feature, User* user) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return 0;
    }
    const long navigationId = feature.NavigationId();
    const std::string list = Common::CleanIdList(feature.Ancestors(), "0");
    const std::string children = BuildVisiblePageFilter(user, "n", kViewPage, "FROM navigation n ",
                                                        "WHERE n.parentid = " + Number(navigationId) + " ");
    // Here an is a node on the path and sn a later sibling of it. The filter gets sn, so
    // visibility is tested on the page to be returned and not on the ancestor.
    const std::string siblings = BuildVisiblePageFilter(
        user, "sn", kViewPage, "FROM navigation an INNER JOIN navigation sn ON an.parentid = sn.parentid ",
        "WHERE an.navigationid IN (" + list + ") AND sn.sequence > an.sequence ");
    // Priority 0 puts children first. Among siblings the deepest level wins before sequence
    // counts: a sibling at level 3 with sequence 9 beats one at level 2 with sequence 2.
    auto rs = db->RunQuery("SELECT 0 AS priority, n.featureid, n.level, n.sequence " + children + "UNION " +
                           "SELECT 1 AS priority, sn.featureid, an.level, sn.sequence " + siblings +
                           "ORDER BY priority, level DESC, sequence LIMIT 1;");
    if (!rs) {
        return 0;
    }
    const long next = rs->Eof() ? 0 : FieldLong(rs->Fields()["featureid"]);
    rs->Close();
    return next;
}

// Mirrors the next-page lookup: the last visible descendant of the nearest earlier sibling, that
// sibling itself if it has none, or else the parent.
long Navigation::GetPreviousFeatureId(Feature& feature, User* user) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return 0;
    }
    const long parentId = feature.ParentId();
    const long sequence = feature.Sequence();
    const std::string siblings = BuildVisiblePageFilter(user, "n", kViewPage, "FROM navigation n ",
                                                        "WHERE n.parentid = " + Number(parentId) +
                                                            " AND n.sequence < " + Number(sequence) + " ");
    // The parent passes the same visibility filter, so a hidden parent gives 0 and no higher
    // ancestor is tried.
    const std::string parent = BuildVisiblePageFilter(user, "n", kViewPage, "FROM navigation n ",
                                                      "WHERE n.navigationid = " + Number(parentId) + " ");
    // Descending sequence picks the closest sibling: with earlier siblings at 1 and 2, the row for
    // 2 comes first.
    auto rs = db->RunQuery("SELECT 0 AS priority, n.featureid, n.navigationid, n.sequence " + siblings + "UNION " +
                           "SELECT 1, n.featureid, n.navigationid, n.sequence " + parent +
                           "ORDER BY priority, sequence DESC LIMIT 1;");
    if (!rs) {
        return 0;
    }
    if (rs->Eof()) {
        rs->Close();
        return 0;
    }
    long previous = FieldLong(rs->Fields()["featureid"]);
    const long navigationId = FieldLong(rs->Fields()["navigationid"]);
    const long priority = FieldLong(rs->Fields()["priority"]);
    rs->Close();
    // Only a sibling is descended into. The parent directly precedes its first child, so going
    // down from it would lead back to this page or past it.
    if (priority == 0) {
        const long descendant = GetLastVisibleDescendantId(navigationId, user);
        if (descendant > 0) {
            previous = descendant;
        }
    }
    return previous;
}

// Runs one query per level, following the visible child with the highest sequence. Returns 0 if
// the start node has no visible child; if a query fails further down, the deepest page found so
// far is returned.
long Navigation::GetLastVisibleDescendantId(long navigationId, User* user) {
    // Iterative descent; a node met twice (a damaged tree whose parents form a ring) ends it.
    long found = 0;
    std::set<long> walked;
    for (long node = navigationId; walked.insert(node).second;) {
        auto db = Utility() ? Utility()->SiteDB() : nullptr;
        auto rs = db ? db->RunQuery("SELECT n.navigationid, n.featureId " +
                                    BuildVisiblePageFilter(user, "n", kViewPage, "FROM navigation n ",
                                                           "WHERE n.parentid = " + Number(node) + " ") +
                                    "ORDER BY n.sequence DESC LIMIT 1;")
                     : nullptr;
        if (!rs) {
            return found;
        }
        if (rs->Eof()) {
            rs->Close();
            return found;
        }
        // The result is a feature id, while the next pass needs the navigation id to match
        // parentid.
        found = FieldLong(rs->Fields()["featureId"]);
        node = FieldLong(rs->Fields()["navigationid"]);
        rs->Close();
    }
    return found;
}

// The flag chooses whether id is a navigation id or a feature id. A missing row, a missing
// database and a failed query all give empty text.
std::string Navigation::GetAncestorsFromId(long id, bool navigation) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return {};
    }
    auto rs = db->RunQuery(std::string("SELECT ancestors FROM navigation WHERE ") +
                           (navigation ? "navigationid" : "featureid") + "=" + Number(id) + ";");
    if (!rs) {
        return {};
    }
    std::string ancestors = rs->Eof() ? std::string() : FieldText(rs->Fields()["ancestors"]);
    rs->Close();
    return ancestors;
}

// Rows come ordered by level, lowest first, as a breadcrumb needs them. Dead and hidden pages are
// not filtered out; both flags are returned as columns for the caller to judge.
std::shared_ptr<platform::Recordset> Navigation::GetAncestorsRs(std::string_view ancestors, long cursorType) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return nullptr;
    }
    return db->RunQuery("SELECT f.featureid, f.componentfile, f.featurename, f.deadlink, n.directurl, "
                        "f.hidden, n.navigationid "
                        "FROM navigation n INNER JOIN feature f ON n.featureid = f.featureid "
                        "WHERE n.navigationid IN(" +
                            Common::CleanIdList(ancestors, "0") + ") ORDER BY n.level;",
                        cursorType);
}

} // namespace wq
