// Sites: the web-server update requests and the installation-wide rebuilds of the web servers.

#include "core/sites/Sites.h"

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/common/NotBuilt.h"
#include "core/request/data/DB.h"
#include "core/request/installation/Installation.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/sites/BackgroundService.h"
#include "core/sites/IIS.h"
#include "core/sites/QueueRunLock.h"
#include "core/sites/Site.h"
#include "core/sites/WebServerRights.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/xml/XmlDocument.h"

#include <cstdlib>

namespace wq {

namespace {

// The IIS object a member cannot do without; in a web request there is none.
std::shared_ptr<IIS> Needed(std::shared_ptr<IIS> iis) {
    if (!iis) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "Sites",
                    "Object variable not set: web servers are configured outside web requests only.");
    }
    return iis;
}

} // namespace

Service<IIS> Sites::IIS() {
    if (!iis_ && Utility() && !IsWebRequest()) {
        iis_ = std::make_shared<wq::IIS>();
        iis_->Configure(Utility());
    }
    return iis_;
}

void Sites::ShutDown() {
    ShutDownAndRelease(iis_);
    Manager::ShutDown();
}

bool Sites::IsWebRequest() const {
    const Visit* visit = Utility() ? Utility()->GetVisit() : nullptr;
    return visit != nullptr && visit->IsWebRequest();
}

void Sites::StartSingleWebServer(long siteId) {
    auto site = GetSite(siteId);
    if (!MayChangeWebServerOf(Utility(), *site)) {
        return;
    }
    QueueWebServerUpdate(siteId, GetSingleServerOs() ? "CheckSingleWebServerStarted" : "StartSingleWebServer");
}

void Sites::RefreshWebServers() {
    UnderRunLock([](wq::IIS& iis) { iis.RefreshGenericWebServerProperties(); });
}

void Sites::RebuildIisMetaBase() {
    UnderRunLock([this](wq::IIS& iis) {
        iis.UpdateWebServiceSettings();
        RemoveIisSites();
        auto db = SiteDb();
        if (!db || db->ExecuteQuery("UPDATE wq_wendquill.site SET serverstarted = 0;") < 0) {
            return;
        }
        CreateIisSites("0");
        auto installation = Utility() ? Utility()->Installation() : nullptr;
        if (installation && !Utility()->IsShutDown()) {
            iis.CheckSingleWebServerStartedIfRequired(installation->GetRootSiteId());
        }
    });
}

void Sites::RemoveIisSites() {
    UnderRunLock([](wq::IIS& iis) { iis.RemoveIisSites(); });
}

void Sites::UnderRunLock(const std::function<void(wq::IIS&)>& step) {
    if (IsWebRequest()) {
        return;
    }
    auto iis = Needed(IIS());
    const QueueRunLock lock;
    step(*iis);
}

void Sites::QueueWebServerUpdate(long siteId, std::string_view type) {
    QueueWebServerUpdateXml(siteId, "<WebServerUpdate Type=\"" + std::string(type) + "\" SiteId=\"" +
                                        std::to_string(siteId) + "\" />");
}

void Sites::QueueWebServerUpdateXml(long siteId, std::string_view xml) {
    auto queue = Utility()->BackgroundService();
    const std::string name = queue ? queue->QueueRequest(xml) : std::string();
    // Without a request file there is nothing outstanding: a row would never be cleared.
    auto db = name.empty() ? nullptr : SiteDb();
    if (db) {
        db->ExecuteQuery("INSERT INTO wq_wendquill.outstandingiisupdate(siteid, filename) VALUES(" +
                         std::to_string(siteId) + ",'" + Common::SqlEscape(platform::Variant(name)) + "');");
    }
}

std::shared_ptr<platform::XmlDocument> Sites::GetWebServerUpdateDom(long siteId) {
    auto doc = platform::XmlDocument::Create();
    auto root = doc->appendChild(doc->createElement("WebServerUpdate"));
    root->setAttribute("SiteId", siteId);
    root->setAttribute("Type", "Update");
    root->appendChild(doc->createElement("DefaultDocument"))->text(GetDefaultDocument(siteId));
    auto domains = root->appendChild(doc->createElement("Domains"));
    auto rs = RunQuery("SELECT * FROM wq_wendquill.domain WHERE siteid = " + std::to_string(siteId) + ";");
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        auto& f = rs->Fields();
        auto domain = domains->appendChild(doc->createElement("Domain"));
        domain->text(Common::GetFieldStr(f["domainname"]));
        domain->setAttribute("IpAddress", Common::GetFieldStr(f["ipaddress"]));
        domain->setAttribute("TcpPort", FieldLong(f["tcpport"]));
        domain->setAttribute("DefaultDomain", std::labs(FieldLong(f["defaultdomain"])));
        domain->setAttribute("RedirectToDefault", std::labs(FieldLong(f["redirecttodefault"])));
        domain->setAttribute("placeholder", std::labs(FieldLong(f["placeholder"])));
    }
    if (rs) {
        rs->Close();
    }
    return doc;
}

std::shared_ptr<platform::XmlDocument> Sites::GetCreateAncestorVirtualsDom(long siteId) {
    auto doc = platform::XmlDocument::Create();
    doc->loadXML("<WebServerUpdate Type=\"CreateAncestorVirtuals\" SiteId=\"" + std::to_string(siteId) + "\" />");
    return doc;
}

std::string Sites::GetDefaultDocument(long siteId) {
    const std::string id = std::to_string(siteId);
    auto rs = RunQuery("SELECT CASE WHEN df.featureid IS NOT NULL "
                       "THEN CONCAT(CAST(df.featureid AS CHAR(11)), '/', df.componentfile) "
                       "WHEN lf.featureid IS NOT NULL "
                       "THEN CONCAT(CAST(lf.featureid AS CHAR(11)), '/', lf.componentfile) "
                       "Else '' END AS defaultdocument "
                       "FROM wq_wendquill.site s LEFT JOIN wq_" +
                       id + ".feature df ON s.defaultfeatureid = df.featureid " + "LEFT JOIN wq_" + id +
                       ".feature lf ON s.logonfeatureid = lf.featureid " + "WHERE s.siteId = " + id + ";");
    if (!rs || rs->Eof()) {
        return {};
    }
    std::string document = Common::GetFieldStr(rs->Fields()["defaultdocument"]);
    rs->Close();
    return document;
}

void Sites::CreateIisSites(std::string_view parentIds) {
    try {
        const std::string parents = Common::CleanIdList(parentIds);
        if (parents.empty()) {
            return;
        }
        auto rs = RunQuery("SELECT siteid FROM wq_wendquill.site WHERE parentsiteid IN (" + parents + ") " +
                           "AND deleted = 0 AND harddeleted = 0 AND transaction = 0;");
        if (!rs) {
            return; // the statement failed and has ended the visit
        }
        auto iis = Needed(IIS());
        std::string level;
        for (; !rs->Eof(); rs->MoveNext()) {
            const long siteId = FieldLong(rs->Fields()["siteid"]);
            iis->ProcessRequest(GetWebServerUpdateDom(siteId), "");
            if (parents != "0") {
                iis->ProcessRequest(GetCreateAncestorVirtualsDom(siteId), "");
            }
            if (Utility() == nullptr || Utility()->IsShutDown()) {
                return;
            }
            level += (level.empty() ? "" : ",") + std::to_string(siteId);
        }
        rs->Close();
        if (!level.empty()) {
            CreateIisSites(level);
        }
    } catch (const Error& error) {
        if (Visit* visit = Utility() ? Utility()->GetVisit() : nullptr) {
            visit->ReportError("Sites", "CreateIisSites", "", error.Source(),
                               std::to_string(error.Number()) + " - " + error.Description());
        }
    }
}

} // namespace wq
