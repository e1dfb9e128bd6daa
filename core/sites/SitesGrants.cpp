// Sites: grants of template sites and components, and the template-site lists built on them.

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/common/Utilities.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/visit/IUtility.h"
#include "core/sites/Site.h"
#include "core/sites/Sites.h"
#include "core/sites/WebServerRights.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"
#include "platform/xml/XmlNodeList.h"

#include <cstdlib>

namespace wq {

namespace {

std::string Num(long value) {
    return std::to_string(value);
}

const char* Flag(bool value) {
    return value ? "-1" : "0";
}

// An attribute of a Grant node that must be there.
platform::Variant GrantAttribute(const platform::XmlNode& node, std::string_view name) {
    const auto value = node.getAttribute(name);
    if (!value) {
        throw Error(ErrorNumber::TypeMismatch, "Sites", "The Grant element has no " + std::string(name) + " attribute");
    }
    return platform::Variant(*value);
}

// A Boolean attribute: a number (non-zero is true) or a Boolean word.
bool GrantFlag(const platform::XmlNode& node, std::string_view name) {
    return platform::CBool(GrantAttribute(node, name));
}

} // namespace

std::string Sites::IdList(const std::string& query, std::string_view fieldName) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    auto databases = Utility() ? Utility()->DataBases() : nullptr;
    return db && databases ? databases->GetCommaSeparatedListFromQuery(query, fieldName, db.get()) : std::string();
}

long Sites::Execute(const std::string& statement) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    return db ? db->ExecuteQuery(statement) : -1;
}

// ---------------------------------------------------------------- reading grants

std::shared_ptr<platform::Recordset> Sites::GetSiteGrantRs(long siteId, long userId, SiteGrantType grantType,
                                                           bool onlyUse, bool onlyRecursiveUse, long grantLinkInt) {
    std::string query = "SELECT sg.* FROM wq_wendquill.sitegrant sg WHERE (sg.userid=0 OR sg.userid=" + Num(userId) +
                        ") AND sg.siteid=" + Num(siteId) + " AND sg.granttype=" + Num(grantType) + " ";
    if (onlyUse) {
        query += "AND sg.grantuse=-1 ";
    }
    if (onlyRecursiveUse) {
        query += "AND sg.grantrecursiveuse=-1 ";
    }
    if (grantLinkInt > 0) {
        query += "AND sg.grantlinkint=" + Num(grantLinkInt) + " ";
    }
    return RunQuery(query + ";");
}

std::string Sites::GetGrantLinkIdList(long siteId, long userId, SiteGrantType grantType, bool onlyUse,
                                      bool onlyRecursiveUse) {
    auto rs = GetSiteGrantRs(siteId, userId, grantType, onlyUse, onlyRecursiveUse);
    return rs ? Databases::GetCommaSeparatedListFromRs(*rs, "grantlinkint") : std::string();
}

std::shared_ptr<platform::XmlDocument> Sites::GetGrantDom(long siteId, long userId, SiteGrantType grantType) {
    auto doc = platform::XmlDocument::Create();
    auto root = doc->appendChild(doc->createElement("Grants"));
    auto rs = GetSiteGrantRs(siteId, userId, grantType, false, false);
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        auto& f = rs->Fields();
        auto grant = root->appendChild(doc->createElement("Grant"));
        grant->setAttribute("GrantLinkInt", FieldLong(f["grantlinkint"]));
        grant->setAttribute("UserId", FieldLong(f["userid"]));
        grant->setAttribute("GrantUse", std::labs(FieldLong(f["grantuse"])));
        grant->setAttribute("GrantRecursiveUse", std::labs(FieldLong(f["grantrecursiveuse"])));
    }
    return doc;
}

std::shared_ptr<platform::XmlDocument> Sites::GetSiteTemplateGrantDom(long siteId, long userId) {
    return GetGrantDom(siteId, userId, SiteGrantSiteTemplate);
}

// ---------------------------------------------------------------- template-site lists

std::shared_ptr<platform::Recordset> Sites::GetSiteTemplateRs(long, bool returnSuspended, bool returnDeleted,
                                                              long templateSiteId) {
    std::string query = "SELECT * FROM wq_wendquill.site WHERE template=-1 ";
    if (!returnDeleted) {
        query += "AND deleted=0 ";
    }
    if (!returnSuspended) {
        query += "AND suspended=0 ";
    }
    if (templateSiteId > 0) {
        query += "AND siteid=" + Num(templateSiteId) + " ";
    }
    return RunQuery(query + "ORDER BY sitename, siteid;");
}

std::shared_ptr<platform::Recordset> Sites::GetSiteTemplateForCreationRs(long siteId, long userId,
                                                                         long templateSiteId) {
    // "-1" names no site: without grants nothing is listed.
    const std::string ids =
        Common::CleanIdList(GetGrantLinkIdList(siteId, userId, SiteGrantSiteTemplate, true, false), "-1");
    std::string query = "SELECT s.* FROM wq_wendquill.site s WHERE s.template = -1 AND s.deleted = 0 AND "
                        "s.suspended = 0 AND s.siteid IN(" +
                        ids + ") ";
    query += templateSiteId < 1 ? "ORDER BY s.sitename, s.siteid;" : "AND s.siteid = " + Num(templateSiteId) + ";";
    return RunQuery(query);
}

std::shared_ptr<platform::Recordset> Sites::GetSiteTemplateForSiteGrantRs(Site& site) {
    const std::string ids = Common::CleanIdList(
        GetGrantLinkIdList(site.ParentSiteId(), site.ParentSiteUserId(), SiteGrantSiteTemplate, false, true));
    std::string query = "SELECT s.* FROM wq_wendquill.site s WHERE s.template = -1 AND s.deleted = 0 AND "
                        "s.transaction = 0 AND (s.parentsiteid=" +
                        Num(site.SiteId()) + " ";
    if (!ids.empty()) {
        query += "OR s.siteid IN(" + ids + ") ";
    }
    return RunQuery(query + ") ORDER BY s.sitename, s.siteid;");
}

std::shared_ptr<platform::XmlDocument> Sites::GetSiteTemplateForSiteGrantDom(Site& site) {
    auto doc = platform::XmlDocument::Create();
    auto root = doc->appendChild(doc->createElement("SiteTemplates"));
    auto rs = GetSiteTemplateForSiteGrantRs(site);
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        auto& f = rs->Fields();
        auto node = root->appendChild(doc->createElement("SiteTemplate"));
        node->setAttribute("SiteId", FieldLong(f["siteid"]));
        node->setAttribute("Suspended", std::labs(FieldLong(f["suspended"])));
        node->appendChild(doc->createElement("SiteName"))->text(FieldText(f["sitename"]));
    }
    return doc;
}

// ---------------------------------------------------------------- writing grants

bool Sites::UpdateSiteTemplateGrants(Site& site, long userId, const platform::XmlNodeList& grantNodes) {
    if (!IsInBoundSitesBranch(Utility(), site)) {
        return false;
    }
    auto rs = GetSiteTemplateForSiteGrantRs(site);
    const std::string allowed = rs ? Databases::GetCommaSeparatedListFromRs(*rs, "siteid") : std::string();
    return UpdateGrants(site, userId, allowed, grantNodes, SiteGrantSiteTemplate);
}

bool Sites::UpdateGrants(Site& site, long userId, std::string_view allowedIdList,
                         const platform::XmlNodeList& grantNodes, SiteGrantType grantType) {
    if (allowedIdList.empty()) {
        return true;
    }
    const Utilities utilities;
    for (const auto& node : grantNodes) {
        const bool grantUse = GrantFlag(*node, "GrantUse");
        const bool grantRecursiveUse = GrantFlag(*node, "GrantRecursiveUse");
        const long grantLinkInt = platform::CLng(GrantAttribute(*node, "GrantLinkInt"));
        if (utilities.IsInCommaList(allowedIdList, grantLinkInt)) {
            SetGrant(site.SiteId(), userId, grantType, grantLinkInt, grantUse, grantRecursiveUse);
        }
    }
    return true;
}

void Sites::SetGrant(long siteId, long userId, SiteGrantType grantType, long grantLinkInt, bool grantUse,
                     bool grantRecursiveUse) {
    const std::string key = "siteid=" + Num(siteId) + " AND userid = " + Num(userId) +
                            " AND granttype = " + Num(grantType) + " AND grantlinkint = " + Num(grantLinkInt);
    // The children to bar are those the grant covers before it changes.
    std::vector<std::pair<long, bool>> toBar;
    if (!grantRecursiveUse) {
        toBar = GrantsToBar(siteId, userId, grantType, grantLinkInt);
    }
    if (!grantUse && !grantRecursiveUse) {
        Execute("DELETE FROM wq_wendquill.sitegrant WHERE " + key + ";");
    } else {
        // The connection counts matched rows, so an unchanged grant is found and not inserted twice.
        const long matched = Execute("UPDATE wq_wendquill.sitegrant SET grantuse = " + std::string(Flag(grantUse)) +
                                     ", grantrecursiveuse = " + Flag(grantRecursiveUse) + " WHERE " + key + ";");
        if (matched == 0) {
            Execute("INSERT INTO wq_wendquill.sitegrant(siteid, userid, granttype, grantlinkint, grantuse, "
                    "grantrecursiveuse) VALUES(" +
                    Num(siteId) + ", " + Num(userId) + ", " + Num(grantType) + ", " + Num(grantLinkInt) + ", " +
                    Flag(grantUse) + ", " + Flag(grantRecursiveUse) + ");");
        }
    }
    if (Utility() == nullptr || Utility()->IsShutDown()) {
        return;
    }
    if (grantRecursiveUse) {
        UnbarDescendantGrants(siteId, userId, grantType, grantLinkInt);
    } else {
        BarGrants(toBar, grantType, grantLinkInt);
    }
}

void Sites::UnbarDescendantGrants(long siteId, long userId, SiteGrantType grantType, long grantLinkInt) {
    std::string query = "SELECT site.siteid, sitegrant.grantrecursiveuse FROM wq_wendquill.site INNER JOIN "
                        "wq_wendquill.sitegrant ON site.siteid=sitegrant.siteid WHERE site.parentsiteid = " +
                        Num(siteId) + " AND sitegrant.granttype = " + Num(grantType) +
                        " AND sitegrant.grantlinkint = " + Num(grantLinkInt) + " AND sitegrant.barredbyparent = -1 ";
    if (userId > 0) {
        query += "AND site.parentsiteuserid=" + Num(userId) + " ";
    }
    auto rs = RunQuery(query + ";");
    std::string list;
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        const long child = FieldLong(rs->Fields()["siteid"]);
        list += (list.empty() ? "" : ",") + Num(child);
        if (FieldFlag(rs->Fields()["grantrecursiveuse"])) {
            UnbarDescendantGrants(child, 0, grantType, grantLinkInt);
        }
    }
    if (!list.empty()) {
        Execute("UPDATE wq_wendquill.sitegrant SET barredbyparent=0 WHERE siteid IN(" + Common::CleanIdList(list, "0") +
                ") AND granttype=" + Num(grantType) + " AND grantlinkint=" + Num(grantLinkInt) + ";");
    }
}

std::vector<std::pair<long, bool>> Sites::GrantsToBar(long siteId, long userId, SiteGrantType grantType,
                                                      long grantLinkInt) {
    // For a user's grant: the user's children not also covered by a recursive grant to all users; for the grant to
    // all users: the children whose owner has no recursive grant of his own.
    const std::string aggregate = userId >= 1 ? "MIN" : "MAX";
    auto rs = RunQuery(
        "SELECT site.siteid, grant2.grantrecursiveuse, " + aggregate +
        "(grant1.userid) AS useridcheck FROM wq_wendquill.sitegrant grant1 INNER JOIN wq_wendquill.site ON "
        "grant1.siteid=site.parentsiteid INNER JOIN wq_wendquill.sitegrant grant2 ON site.siteid=grant2.siteid WHERE "
        "grant1.siteid =" +
        Num(siteId) + " AND grant1.grantrecursiveuse=-1 AND grant1.granttype=" + Num(grantType) +
        " AND grant1.grantlinkint=" + Num(grantLinkInt) + " AND grant2.granttype=" + Num(grantType) +
        " AND grant2.grantlinkint=" + Num(grantLinkInt) +
        " AND grant2.barredbyparent=0 AND (grant1.userid=0 OR grant1.userid=site.parentsiteuserid) GROUP BY "
        "site.siteid, grant2.grantrecursiveuse HAVING useridcheck=" +
        Num(userId) + ";");
    std::vector<std::pair<long, bool>> rows;
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        rows.emplace_back(FieldLong(rs->Fields()["siteid"]), FieldFlag(rs->Fields()["grantrecursiveuse"]));
    }
    return rows;
}

void Sites::BarGrants(const std::vector<std::pair<long, bool>>& rows, SiteGrantType grantType, long grantLinkInt) {
    std::string list;
    for (const auto& [child, recursive] : rows) {
        list += (list.empty() ? "" : ",") + Num(child);
        if (recursive) {
            BarDescendantGrants(child, 0, grantType, grantLinkInt);
        }
    }
    if (!list.empty()) {
        Execute("UPDATE wq_wendquill.sitegrant SET barredbyparent=-1 WHERE siteid IN(" +
                Common::CleanIdList(list, "0") + ") AND granttype=" + Num(grantType) +
                " AND grantlinkint=" + Num(grantLinkInt) + ";");
    }
}

void Sites::BarDescendantGrants(long siteId, long userId, SiteGrantType grantType, long grantLinkInt) {
    BarGrants(GrantsToBar(siteId, userId, grantType, grantLinkInt), grantType, grantLinkInt);
}

} // namespace wq
