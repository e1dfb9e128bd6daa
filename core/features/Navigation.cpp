/*
 * Keeps the navigation tree of a site, one table row per feature, and answers look-ups of a
 * feature's row and parent. A row's place is its parentid plus a sequence among the siblings;
 * ancestors and level are derived from the parent chain and stored with it. Inserting first
 * creates a bare row and then hands it to the move, which shifts siblings, writes the new place
 * and, when the parent changed, has the derived columns rebuilt. Recordsets read here are closed
 * before the first update is sent. Without a utility, a database or a site id of at least 1, the
 * edits do nothing.
 */
#include "core/features/Navigation.h"

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/features/Cache.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "core/sites/Site.h"
#include "core/sites/Sites.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/xml/XmlDocument.h"

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace wq {

namespace {

std::string Number(long value) {
    return std::to_string(value);
}

// The table name is qualified with the site's own database, so site 7 gives "wq_7.navigation" and
// the query does not depend on the connection's current database.
std::string Table(long siteId) {
    return "wq_" + Number(siteId) + ".navigation";
}

struct TreeRow {
    long parentId = 0;
    long sequence = 0;
};

} // namespace

// Gives 0 when there is no current site. The look-ups that take a site id demand at least 1, so
// that 0 turns into an empty answer there.
long Navigation::CurrentSiteId() {
    auto site = Utility() ? Utility()->Site() : nullptr;
    return site ? site->SiteId() : 0;
}

// Fetches the site just for this one value: the id has to be read before the site is shut down. A
// site that can't be found gives 0.
long Navigation::SiteFeatureIdOf(long siteId) {
    auto sites = Utility() ? Utility()->Sites() : nullptr;
    auto site = sites ? sites->GetSite(siteId) : nullptr;
    if (!site) {
        return 0;
    }
    const long siteFeatureId = site->SiteFeatureId();
    site->ShutDown();
    return siteFeatureId;
}

// ---------------------------------------------------------------- look-ups

long Navigation::GetNavigationId_WithSiteId(long siteId, long featureId) {
    // A featureId of 0 or less puts no filter on the query, so the id returned is then that of
    // whichever row comes first. No row and no recordset both give 0.
    auto rs = GetNavigationRowRs(siteId, featureId);
    long id = 0;
    if (rs) {
        if (!rs->Eof()) {
            id = FieldLong(rs->Fields()["navigationid"]);
        }
        rs->Close();
    }
    return id;
}

long Navigation::GetNavigationId(long featureId) {
    return GetNavigationId_WithSiteId(CurrentSiteId(), featureId);
}

// With a featureId above 0 this selects that feature's row, otherwise the site's whole navigation
// table. The recordset is handed over open and the caller closes it; it is null without a database
// or a valid site id.
std::shared_ptr<platform::Recordset> Navigation::GetNavigationRowRs(long siteId, long featureId) {
    auto db = Utility() && siteId >= 1 ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return nullptr;
    }
    return db->RunQuery("SELECT * FROM " + Table(siteId) +
                        (featureId > 0 ? " WHERE featureid=" + Number(featureId) : std::string()) + ";");
}

// A navigationId of 1 or more decides the row and featureId is then ignored; below 1 the row is
// found by featureId. The table names carry no site prefix here, unlike in GetNavigationRowRs. The
// caller closes the recordset.
std::shared_ptr<platform::Recordset> Navigation::GetFeatureNavigationRs(long navigationId, long featureId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return nullptr;
    }
    return db->RunQuery(
        "SELECT f.*, n.parentid, n.navigationid, n.sequence, n.ancestors FROM feature f INNER JOIN "
        "navigation n ON f.featureid = n.featureid WHERE " +
        (navigationId < 1 ? "f.featureid = " + Number(featureId) : "n.navigationid = " + Number(navigationId)) + ";");
}

long Navigation::GetParentFeatureId(long featureId) {
    return GetParentFeatureId_WithSiteId(CurrentSiteId(), featureId);
}

long Navigation::GetParentFeatureId_WithSiteId(long siteId, long featureId) {
    auto db = Utility() && siteId >= 1 ? Utility()->SiteDB() : nullptr;
    auto rs = db ? db->RunQuery_WithSiteId(siteId, "SELECT navigation.featureid FROM navigation INNER JOIN navigation "
                                                   "AS navigation2 ON navigation.navigationid=navigation2.parentid "
                                                   "WHERE navigation2.featureid=" +
                                                       Number(featureId))
                 : nullptr;
    if (!rs) {
        return 0;
    }
    const long parentId = rs->Eof() ? 0 : FieldLong(rs->Fields()["featureid"]);
    rs->Close();
    // A feature directly at the top has no parent row to join to, so the site's own feature stands
    // in as its parent. When the query gave no recordset the method has already returned 0,
    // without this fallback.
    return parentId > 0 ? parentId : SiteFeatureIdOf(siteId);
}

ParentFeature Navigation::GetParentFeature_WithSiteId(long siteId, long featureId) {
    auto db = Utility() && siteId >= 1 ? Utility()->SiteDB() : nullptr;
    auto rs = db ? db->RunQuery_WithSiteId(siteId, "SELECT f.featureid, f.componentid FROM navigation n INNER JOIN "
                                                   "navigation pn ON n.parentid = pn.navigationid INNER JOIN feature f "
                                                   "ON pn.featureid = f.featureid WHERE n.featureid = " +
                                                       Number(featureId))
                 : nullptr;
    ParentFeature parent;
    if (!rs) {
        return parent;
    }
    if (!rs->Eof()) {
        parent.featureId = FieldLong(rs->Fields()["featureid"]);
        parent.componentId = FieldLong(rs->Fields()["componentid"]);
    }
    rs->Close();
    // No parent row was found, so the site's feature takes its place, with component id 0 because
    // none is looked up for it.
    if (parent.featureId < 1) {
        parent = ParentFeature{SiteFeatureIdOf(siteId), 0};
    }
    return parent;
}

std::shared_ptr<platform::XmlDocument> Navigation::GetSiteDom() {
    return nullptr;
}

std::string Navigation::GetHTMLTitleOverride() {
    return {};
}

// ---------------------------------------------------------------- edits

long Navigation::InsertNavigationRow(long siteId, long featureId, long parentNavigationId, long aboveNavigationId) {
    auto utility = Utility();
    auto db = utility && siteId >= 1 ? utility->SiteDB() : nullptr;
    if (!db) {
        return 0;
    }
    auto builder = utility->DataBases()->GetInsertUpdateQueryBuilder();
    builder->TableName(Table(siteId));
    // Only the feature is set here; parent and sequence are written by the move below, which needs
    // the row to exist already.
    builder->AddLongUpdateParam("featureid", featureId);
    const long inserted = builder->ExecuteInsertQuery(*db);
    builder->ShutDown();
    if (inserted < 1 || utility->IsShutDown()) {
        return 0;
    }
    // The last insert id must be read from the same database object before any other statement
    // runs on it, hence ahead of the move's queries.
    const auto navigationId = static_cast<long>(db->GetLastInsertId());
    MoveNavigationRow(siteId, navigationId, parentNavigationId, aboveNavigationId, true);
    return navigationId;
}

// Places a row under a parent, directly above the sibling aboveNavigationId, or last when that is
// 0. All checks run on a snapshot of the table before the first update, so a refused move changes
// nothing. newRow marks a row that has no earlier place to vacate.
void Navigation::MoveNavigationRow(long siteId, long navigationId, long newParentNavigationId, long aboveNavigationId,
                                   bool newRow) {
    if (newParentNavigationId == navigationId) {
        return;
    }
    auto utility = Utility();
    auto db = utility && siteId >= 1 ? utility->SiteDB() : nullptr;
    auto rs = db ? db->RunQuery("SELECT navigationid, parentid, sequence FROM " + Table(siteId) +
                                " ORDER BY navigation.sequence DESC;")
                 : nullptr;
    if (!rs) {
        return;
    }
    // The rows by id, and the ids in the order read (sequence descending).
    std::map<long, TreeRow> rows;
    std::vector<long> order;
    for (; !rs->Eof(); rs->MoveNext()) {
        const long id = FieldLong(rs->Fields()["navigationid"]);
        rows[id] = TreeRow{FieldLong(rs->Fields()["parentid"]), FieldLong(rs->Fields()["sequence"])};
        order.push_back(id);
    }
    rs->Close();
    const auto moved = rows.find(navigationId);
    if (moved == rows.end()) {
        return;
    }
    // The -1 stands for "no old place": it differs from a top-level parent of 0, so a new row goes
    // through the branch for a changed parent.
    const long oldParent = newRow ? -1 : moved->second.parentId;
    const long oldSequence = newRow ? -1 : moved->second.sequence;

    // Refuse a move below the row itself, and one to a parent that has no row.
    std::set<long> walked;
    for (long parent = newParentNavigationId; parent >= 1;) {
        const auto row = rows.find(parent);
        // The walk goes from the new parent up to the top level. Meeting the moved row means the
        // target lies inside its own subtree; the walked set ends the loop if the stored parents
        // already form a circle.
        if (parent == navigationId || row == rows.end() || !walked.insert(parent).second) {
            return;
        }
        parent = row->second.parentId;
    }

    // The new place: the row to stand above, or after the last child of the new parent.
    long newSequence = 1;
    for (const long id : order) {
        const TreeRow& row = rows[id];
        if (row.parentId != newParentNavigationId || (aboveNavigationId != 0 && id != aboveNavigationId)) {
            continue;
        }
        // The order is descending, so with no row to stand above the first match is the last
        // child: sequences 1, 2, 3 give 4. A parent without children keeps the initial 1.
        newSequence = aboveNavigationId != 0 ? row.sequence : row.sequence + 1;
        break;
    }

    const std::string table = Table(siteId);
    const auto shift = [&](long parent, const std::string& change, const std::string& range) {
        // A result of 0 or more counts as success, since a range may well hold no sibling; only a
        // negative one stops the move.
        return db->ExecuteQuery("UPDATE " + table + " SET sequence = sequence " + change +
                                " WHERE parentid = " + Number(parent) + " AND " + range + ";") >= 0;
    };
    if (oldParent != newParentNavigationId) {
        if (!shift(newParentNavigationId, "+ 1", "sequence >= " + Number(newSequence))) {
            return;
        }
        // The old siblings close their gap, at the top level too.
        if (!newRow && !shift(oldParent, "- 1", "sequence >= " + Number(oldSequence))) {
            return;
        }
    } else if (oldSequence >= newSequence) {
        if (!shift(oldParent, "+ 1",
                   "sequence >= " + Number(newSequence) + " AND sequence <= " + Number(oldSequence))) {
            return;
        }
    } else {
        if (!shift(oldParent, "- 1", "sequence > " + Number(oldSequence) + " AND sequence < " + Number(newSequence))) {
            return;
        }
        // Moving down: taking sequence 2 above the row at 4 shifts only 3 down to 2. The target
        // itself stays at 4, so the free place is 3, one less than newSequence.
        --newSequence;
    }
    if (db->ExecuteQuery("UPDATE " + table + " SET parentid = " + Number(newParentNavigationId) + ", sequence = " +
                         Number(newSequence) + " WHERE navigationid = " + Number(navigationId) + ";") < 0) {
        return;
    }
    // A reorder among the same siblings leaves the parent chain as it was, so ancestors and level
    // still hold.
    if (oldParent == newParentNavigationId) {
        return;
    }
    // Must follow the parentid update, because the rebuild reads the tree back from the tables and
    // selects rows by parentid.
    RebuildSubtreeAncestors(siteId, navigationId, newParentNavigationId);
    if (!newRow && !utility->IsShutDown()) {
        if (auto cache = utility->Cache()) {
            cache->ClearCaches(siteId, 0, 0, SettingType::AllSettingTypes, navigationId);
        }
    }
}

void Navigation::RebuildSubtreeAncestors(long siteId, long navigationId, long newParentNavigationId) {
    (void)navigationId; // the whole subtree of the nearest known ancestor is rewritten
    auto db = Utility() && siteId >= 1 ? Utility()->SiteDB() : nullptr;
    const std::string site = "wq_" + Number(siteId);
    // Only features with section = -1 are loaded, as these are the rows the rebuild descends
    // through. Other rows still get their values from the update on their parent.
    auto rs = db ? db->RunQuery("SELECT n.navigationid, n.parentid, n.ancestors, n.level FROM " + site +
                                ".navigation n INNER JOIN " + site +
                                ".feature f ON n.featureid = f.featureid WHERE f.section = -1;")
                 : nullptr;
    if (!rs) {
        return;
    }
    struct SectionRow {
        long parentId;
        std::string ancestors;
        long level;
    };
    std::map<long, SectionRow> sections;
    std::multimap<long, long> children; // parent -> section child
    for (; !rs->Eof(); rs->MoveNext()) {
        const long id = FieldLong(rs->Fields()["navigationid"]);
        const long parent = FieldLong(rs->Fields()["parentid"]);
        sections[id] = SectionRow{parent, FieldText(rs->Fields()["ancestors"]), FieldLong(rs->Fields()["level"])};
        children.emplace(parent, id);
    }
    rs->Close();

    // The nearest row at or above the new parent whose ancestors are known gives the prefix.
    long start = newParentNavigationId;
    std::string prefix = ",0,";
    long baseLevel = 0;
    std::set<long> walked;
    while (start >= 1) {
        const auto row = sections.find(start);
        // A parent missing from the sections, or a circle, falls back to the top: start 0 with the
        // prefix ",0," and level 0, which rewrites the tree from there.
        if (row == sections.end() || !walked.insert(start).second) {
            start = 0;
            break;
        }
        if (!row->second.ancestors.empty()) {
            prefix = row->second.ancestors;
            baseLevel = row->second.level;
            break;
        }
        start = row->second.parentId;
    }

    // Each parent's children take the parent's prefix and their own id, one level further down.
    std::vector<std::tuple<long, std::string, long>> pending{{start, prefix, baseLevel}};
    std::set<long> done;
    while (!pending.empty()) {
        auto [parent, parentPrefix, parentLevel] = pending.back();
        pending.pop_back();
        if (!done.insert(parent).second) {
            continue;
        }
        // One statement serves all children of a parent, as each row appends its own id. With the
        // parent prefix ",0,5," at level 1, child 8 gets ",0,5,8," and level 2. A row's ancestors
        // thus end with the row itself.
        if (db->ExecuteQuery("UPDATE " + site + ".navigation SET ancestors = CONCAT('" +
                             Common::SqlEscape(platform::Variant(parentPrefix)) + "', navigationid, ','), level = " +
                             Number(parentLevel + 1) + " WHERE parentid = " + Number(parent) + ";") < 0) {
            return;
        }
        const auto [first, last] = children.equal_range(parent);
        for (auto child = first; child != last; ++child) {
            // Builds in memory the same text the update just stored for this child, so the next
            // level needs no further read. Each entry carries its own prefix and level, which
            // makes the order of processing irrelevant.
            pending.emplace_back(child->second, parentPrefix + Number(child->second) + ",", parentLevel + 1);
        }
    }
}

// Closes the gap among the siblings, then deletes the row: removing sequence 2 of 1 to 4 turns 3
// and 4 into 2 and 3. Place and parent are read first because the shift depends on them. A failed
// shift leaves the row in place, and rows below the removed one are not touched.
void Navigation::RemoveNavigationRow(long siteId, long navigationId) {
    auto db = Utility() && siteId >= 1 ? Utility()->SiteDB() : nullptr;
    auto rs = db ? db->RunQuery("SELECT sequence, parentid FROM " + Table(siteId) +
                                " WHERE navigationid = " + Number(navigationId) + ";")
                 : nullptr;
    if (!rs) {
        return;
    }
    if (rs->Eof()) {
        rs->Close();
        return;
    }
    const long sequence = FieldLong(rs->Fields()["sequence"]);
    const long parentId = FieldLong(rs->Fields()["parentid"]);
    rs->Close();
    if (db->ExecuteQuery("UPDATE " + Table(siteId) + " SET sequence = sequence - 1 WHERE parentid = " +
                         Number(parentId) + " AND sequence > " + Number(sequence) + ";") < 0) {
        return;
    }
    db->ExecuteQuery("DELETE FROM " + Table(siteId) + " WHERE navigationid = " + Number(navigationId) + ";");
}

} // namespace wq
