// Sites: the ancestors lists of the site tree.

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/sites/Sites.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Error.h"

#include <map>
#include <set>

namespace wq {

namespace {

// The width of site.ancestors: a longer list would be cut by the connection and break the tree.
constexpr std::size_t kAncestorsWidth = 255;

std::string Num(long value) {
    return std::to_string(value);
}

} // namespace

void Sites::RebuildAncestors(long siteId) {
    const auto lists = PlanAncestors(siteId);
    if (lists.empty()) {
        return;
    }
    // The plan has checked every list; the rows are written level by level from the starting site's list.
    long start = siteId;
    std::string startList = ",0,";
    if (siteId != 0) {
        start = lists.front().first;
        startList = lists.front().second;
    }
    UpdateChildAncestors(start, startList);
}

std::vector<std::pair<long, std::string>> Sites::PlanAncestors(long siteId, long movedSiteId, long newParentId) {
    std::vector<std::pair<long, std::string>> plan;
    // Where the rebuild starts: the site itself when its list is built, else the nearest ancestor with one.
    long start = siteId;
    std::string startList = ",0,";
    std::set<long> climbed;
    while (start != 0) {
        auto rs = RunQuery("SELECT ancestors, parentsiteid FROM wq_wendquill.site WHERE siteid=" + Num(start) + ";");
        if (!rs || rs->Eof()) {
            return plan; // no row: nothing to rebuild
        }
        const std::string ancestors = FieldText(rs->Fields()["ancestors"]);
        const long parent = start == movedSiteId ? newParentId : FieldLong(rs->Fields()["parentsiteid"]);
        if (!ancestors.empty()) {
            startList = ancestors;
            break;
        }
        if (!climbed.insert(start).second) {
            throw Error(ErrorNumber::InvalidProcedureCall, "Sites",
                        "The parents of site " + Num(siteId) + " form a loop");
        }
        start = parent;
    }
    plan.emplace_back(start, startList);

    // Every row's parent (the moved site under its new parent), then the lists from the start down.
    auto rs = RunQuery("SELECT siteid, parentsiteid FROM wq_wendquill.site;");
    std::multimap<long, long> children;
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        const long id = FieldLong(rs->Fields()["siteid"]);
        children.emplace(id == movedSiteId ? newParentId : FieldLong(rs->Fields()["parentsiteid"]), id);
    }
    std::set<long> seen{start};
    for (std::size_t i = 0; i < plan.size(); ++i) {
        const auto [parent, list] = plan[i];
        const auto range = children.equal_range(parent);
        for (auto it = range.first; it != range.second; ++it) {
            const std::string childList = list + Num(it->second) + ",";
            if (childList.size() > kAncestorsWidth || !seen.insert(it->second).second) {
                throw Error(ErrorNumber::InvalidProcedureCall, "Sites",
                            "The ancestors list of site " + Num(it->second) + " would be longer than " +
                                Num(static_cast<long>(kAncestorsWidth)) + " characters");
            }
            plan.emplace_back(it->second, childList);
        }
    }
    return plan;
}

void Sites::UpdateChildAncestors(long siteId, std::string_view ancestors) {
    const long changed = Execute("UPDATE wq_wendquill.site SET ancestors = CONCAT('" +
                                 Common::SqlEscape(platform::Variant(std::string(ancestors))) +
                                 "', siteid, ',') WHERE parentsiteid = " + Num(siteId) + ";");
    if (changed < 1) {
        return;
    }
    auto rs = RunQuery("SELECT siteid, ancestors FROM wq_wendquill.site WHERE parentsiteid = " + Num(siteId) + ";");
    std::vector<std::pair<long, std::string>> rows;
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        rows.emplace_back(FieldLong(rs->Fields()["siteid"]), FieldText(rs->Fields()["ancestors"]));
    }
    for (const auto& [child, list] : rows) {
        UpdateChildAncestors(child, list);
    }
}

} // namespace wq
