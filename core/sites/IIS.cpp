/*
 * Takes a web-server update request from its XML document to the member that carries it out, and
 * gives the class its shared helpers: the configuration store opened on demand, the statement
 * runner and the error report. ProcessRequest sets the request fields around PerformUpdate, which
 * fills in the site number once it has been read. Report then uses those fields to decide whether
 * a failure also becomes a row for the site. Configure has to come first, because without a
 * service locator no statement runs and the visit counts as ended.
 */
#include "core/sites/IIS.h"

#include "core/common/Common.h"
#include "core/request/data/DB.h"
#include "core/request/installation/Installation.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/sites/IISInternal.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"
#include "platform/iis/AdsError.h"
#include "platform/regexp/RegExp.h"
#include "platform/scripting/Paths.h"
#include "platform/xml/XmlDocument.h"

namespace wq {

namespace {

constexpr std::string_view kModule = "IIS";
constexpr long kMaxFailureText = 255; // the description column of iisupdateerror

// The request types, compared exactly.
constexpr std::string_view kUpdate = "Update";
constexpr std::string_view kDelete = "Delete";
constexpr std::string_view kStartMain = "Start0";
constexpr std::string_view kStartRedirect = "Start1";
constexpr std::string_view kStartSingle = "StartSingleWebServer";
constexpr std::string_view kCheckSingle = "CheckSingleWebServerStarted";
constexpr std::string_view kAncestorVirtuals = "CreateAncestorVirtuals";

} // namespace

IIS::IIS() = default;

IIS::~IIS() = default;

void IIS::Configure(IUtility* utility) {
    Manager::Configure(utility);
    auto installation = utility ? utility->Installation() : nullptr;
    const std::string dsn = installation ? installation->LogDsn() : std::string();
    // Cleared before the value is examined, so a second call with an empty or malformed value
    // leaves none of the earlier credentials behind.
    odbcDataSource_.clear();
    odbcUserName_.clear();
    odbcPassword_.clear();
    if (dsn.empty()) {
        return;
    }
    platform::RegExp pattern;
    // Needs three non-empty parts and exactly two bars: "logs|web|pw" gives "logs", "web" and
    // "pw", while "logs|web" and "logs||pw" do not match. A password containing a bar does not
    // match either.
    pattern.Pattern("^([^\\|]+)\\|([^\\|]+)\\|([^\\|]+)$");
    const auto matches = pattern.Execute(dsn);
    if (matches.Count() == 0) {
        // The value holds the password: the report must not quote it.
        if (Visit* visit = utility->GetVisit()) {
            visit->ReportError(kModule, "Configure",
                               "The log data source (LOG_DSN) is not of the form data source|user name|password; the "
                               "web servers get no log credentials.");
        }
        return;
    }
    const auto& match = matches.Item(0);
    odbcDataSource_ = match.SubMatchText(0);
    odbcUserName_ = match.SubMatchText(1);
    odbcPassword_ = match.SubMatchText(2);
}

void IIS::ShutDown() {
    store_.reset();
    Manager::ShutDown();
}

// ---------------------------------------------------------------- helpers

platform::iis::Metabase& IIS::Store() {
    // Opened once and kept until ShutDown resets it, so a reference obtained here must not be held
    // beyond that.
    if (!store_) {
        store_.emplace(WQPath() + "/metabase");
    }
    return *store_;
}

IIS::AdsObjectPtr IIS::MustBind(std::string_view adsPath) {
    auto object = Store().Bind(adsPath);
    // Raising here lets callers use the result without a null test; the error ends up in whichever
    // trap surrounds them.
    if (!object) {
        platform::iis::RaiseAds(platform::iis::AdsError::PathNotFound,
                                "Nothing in the configuration store at " + std::string(adsPath) + ".");
    }
    return object;
}

IIS::AdsObjectPtr IIS::WebService() {
    return MustBind("IIS://Localhost/W3SVC");
}

std::vector<IIS::AdsObjectPtr> IIS::WebServers() {
    std::vector<AdsObjectPtr> servers;
    for (auto& child : WebService()->Children()) {
        if (child->Class() == "IIsWebServer") {
            servers.push_back(std::move(child));
        }
    }
    return servers;
}

long IIS::Execute(const std::string& statement) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    // A missing locator or connection gives the same -1 as a statement that did not run.
    return db ? db->ExecuteQuery(statement) : -1;
}

bool IIS::Stopped() const {
    return Utility() == nullptr || Utility()->IsShutDown();
}

bool IIS::IsWebRequest() const {
    const Visit* visit = Utility() ? Utility()->GetVisit() : nullptr;
    return visit != nullptr && visit->IsWebRequest();
}

std::string IIS::WQPath() const {
    return platform::Paths::WQPath();
}

void IIS::Report(std::string_view procedure, const Error& error, bool suppressMailing, bool descriptionOnly) {
    // The row written below uses this numbered text even when descriptionOnly keeps the number out
    // of the visit's report.
    const std::string numbered = std::to_string(error.Number()) + " - " + error.Description();
    if (Visit* visit = Utility() ? Utility()->GetVisit() : nullptr) {
        visit->ReportError(kModule, procedure, "", error.Source(), descriptionOnly ? error.Description() : numbered,
                           suppressMailing);
    }
    // A failed statement has been reported and has ended the visit: no row can follow it.
    if (!inRequest_ || requestFailureWritten_ || writingFailure_ || requestSiteId_ <= 0 || Stopped()) {
        return;
    }
    // Both flags are set before the write, so a Report reached from within it returns at the test
    // above instead of writing again.
    requestFailureWritten_ = true;
    writingFailure_ = true;
    // The cut covers the whole text: "Web server update failed: " takes 26 characters and
    // "PerformUpdate: " 15, which leaves 214 for the number and description. Quotes are escaped
    // afterwards and do not count.
    WriteIssUpdateError(
        requestSiteId_,
        platform::Left("Web server update failed: " + std::string(procedure) + ": " + numbered, kMaxFailureText));
    writingFailure_ = false;
}

// ---------------------------------------------------------------- update requests

bool IIS::ProcessRequest(const XmlDocumentPtr& doc, std::string_view fileName) {
    inRequest_ = true;
    requestSiteId_ = 0;
    // Reset for each request, so that an earlier request's failure does not suppress this one's
    // row.
    requestFailureWritten_ = false;
    PerformUpdate(doc);
    inRequest_ = false;
    requestSiteId_ = 0;
    if (fileName.empty()) {
        return false;
    }
    Execute("DELETE FROM wq_wendquill.outstandingiisupdate WHERE filename='" +
            Common::SqlEscape(platform::Variant(fileName)) + "';");
    return true;
}

void IIS::PerformUpdate(const XmlDocumentPtr& doc) {
    Trap("PerformUpdate", [&] {
        const auto root = doc ? doc->selectSingleNode("WebServerUpdate") : nullptr;
        if (!root) {
            return;
        }
        const std::string type = root->getAttribute("Type").value_or("");
        const auto siteText = root->getAttribute("SiteId");
        // A missing or non-numeric SiteId raises while requestSiteId_ is still 0, so that failure
        // is reported to the visit but gets no iisupdateerror row.
        if (!siteText) {
            throw Error(ErrorNumber::TypeMismatch, "IIS", "The request names no site (SiteId is missing).");
        }
        const long siteId = platform::CLng(platform::Variant(*siteText));
        if (inRequest_) {
            requestSiteId_ = siteId;
        }
        if (type == kUpdate) {
            UpdateSite(siteId, doc);
        } else if (type == kDelete) {
            DeleteSite(siteId);
        } else if (type == kStartMain) {
            StartSite(siteId, 0, false);
        } else if (type == kStartRedirect) {
            StartSite(siteId, 1, false);
        } else if (type == kStartSingle) {
            // Differs from "Start0" only in the force argument, which starts the main server even
            // on an edition with one web server at a time.
            StartSite(siteId, 0, true);
        } else if (type == kCheckSingle) {
            CheckSingleWebServerStartedIfRequired(siteId);
        } else if (type == kAncestorVirtuals) {
            CreateAncestorVirtuals(siteId);
        }
    });
}

void IIS::WriteIssUpdateError(long siteId, std::string_view description) {
    // Caught here rather than through Trap, so a failed insert goes to the visit alone and does
    // not lead Report to attempt another row.
    try {
        Execute("INSERT INTO wq_wendquill.iisupdateerror(siteid, created, description) VALUES(" +
                std::to_string(siteId) + ", '" + Common::SqlDateTime(platform::Variant(platform::Now())) + "', '" +
                Common::SqlEscape(platform::Variant(description)) + "');");
    } catch (const Error& error) {
        if (Visit* visit = Utility() ? Utility()->GetVisit() : nullptr) {
            visit->ReportError(kModule, "WriteIssUpdateError",
                               "piSiteId:" + std::to_string(siteId) + "\r\npsError: " + std::string(description),
                               error.Source(), std::to_string(error.Number()) + " - " + error.Description());
        }
    }
}

} // namespace wq
