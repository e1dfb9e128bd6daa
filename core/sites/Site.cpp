#include "core/sites/Site.h"

#include "core/common/FieldValues.h"
#include "core/common/WholeFile.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "core/sites/ISiteFeature.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Strings.h"
#include "platform/scripting/FileSystem.h"
#include "platform/scripting/Paths.h"

namespace wq {

namespace {

constexpr const char* kCrLf = "\r\n";

// Every line break as CR LF (a lone LF becomes CR LF; CR LF stays).
std::string WithCrLf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            out += '\r';
        }
        out += text[i];
    }
    return out;
}

// The text of a setting value; "" for Empty and Null.
std::string SettingText(const platform::Variant& value) {
    return value.IsEmpty() || value.IsNull() ? std::string() : platform::CStr(value);
}

} // namespace

void Site::Configure(IUtility* utility, long siteId) {
    Manager::Configure(utility);
    siteId_ = siteId;
}

bool Site::Stopped() const {
    return !Utility() || Utility()->IsShutDown();
}

std::string Site::SiteFolder() const {
    // The installation folder as Visit.WQPath gives it.
    return platform::Paths::WQPath() + "/wwwroot/sites/" + std::to_string(siteId_);
}

long Site::Execute(const std::string& statement) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    return db ? db->ExecuteQuery(statement) : -1;
}

void Site::Load() {
    if (loaded_) {
        return;
    }
    loaded_ = true;
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    auto rs =
        db ? db->RunQuery("SELECT * FROM wq_wendquill.site WHERE siteid=" + std::to_string(siteId_) + ";") : nullptr;
    if (!rs || rs->Eof()) {
        siteId_ = 0;
        if (rs) {
            rs->Close();
        }
        return;
    }
    auto& fields = rs->Fields();
    siteName_ = FieldText(fields["sitename"]);
    suspended_ = FieldFlag(fields["suspended"]);
    autoSuspended_ = FieldFlag(fields["autosuspended"]);
    upstreamAutoSuspended_ = FieldFlag(fields["upstreamautosuspended"]);
    layoutFeatureId_ = FieldLong(fields["layoutfeatureid"]);
    siteManagerFeatureId_ = FieldLong(fields["sitemanagerfeatureid"]);
    siteFeatureId_ = FieldLong(fields["sitefeatureid"]);
    logonFeatureId_ = FieldLong(fields["logonfeatureid"]);
    defaultFeatureId_ = FieldLong(fields["defaultfeatureid"]);
    deleted_ = FieldFlag(fields["deleted"]);
    hardDeleted_ = FieldFlag(fields["harddeleted"]);
    ancestors_ = FieldText(fields["ancestors"]);
    previewImage_ = FieldText(fields["previewimage"]);
    description_ = FieldText(fields["description"]);
    parentSiteUserId_ = FieldLong(fields["parentsiteuserid"]);
    parentSiteId_ = FieldLong(fields["parentsiteid"]);
    expiryDate_ = FieldDate(fields["expirydate"]);
    creationDate_ = FieldDate(fields["creationdate"]);
    template_ = FieldFlag(fields["template"]);
    chargingPlanId_ = FieldLong(fields["chargingplanid"]);
    transaction_ = FieldFlag(fields["transaction"]);
    demo_ = FieldFlag(fields["demo"]);
    selfExport_ = FieldFlag(fields["selfexport"]);
    serverStarted_ = FieldFlag(fields["serverstarted"]);
    siteStarted_ = FieldFlag(fields["sitestarted"]);
    queryCacheTtl_ = FieldLong(fields["querycachettl"]);
    rs->Close();
}

// ---------------------------------------------------------------- the row's values

long Site::SiteId() {
    Load();
    return siteId_;
}

long Site::ParentSiteId() {
    Load();
    return parentSiteId_;
}

long Site::ParentSiteUserId() {
    Load();
    return parentSiteUserId_;
}

std::string Site::SiteName() {
    Load();
    return siteName_;
}

void Site::SiteName(std::string_view siteName) {
    Load();
    if (!platform::Trim(siteName).empty()) {
        siteName_ = siteName;
    }
}

bool Site::Deleted() {
    Load();
    return deleted_;
}

bool Site::HardDeleted() {
    Load();
    return hardDeleted_;
}

bool Site::Suspended() {
    Load();
    return suspended_;
}

bool Site::AutoSuspended() {
    Load();
    return autoSuspended_;
}

bool Site::UpstreamAutoSuspended() {
    Load();
    return upstreamAutoSuspended_;
}

bool Site::CurrentlySuspended() {
    Load();
    return suspended_ || autoSuspended_ || upstreamAutoSuspended_ || expiryDate_ < platform::Now() || transaction_;
}

long Site::LayoutFeatureId() {
    Load();
    return layoutFeatureId_;
}

long Site::SiteManagerFeatureId() {
    Load();
    return siteManagerFeatureId_;
}

long Site::SiteFeatureId() {
    Load();
    return siteFeatureId_;
}

long Site::LogonFeatureId() {
    Load();
    return logonFeatureId_;
}

std::string Site::Description() {
    Load();
    return description_;
}

void Site::Description(std::string_view description) {
    Load();
    description_ = description;
}

std::string Site::PreviewImage() {
    Load();
    return previewImage_;
}

void Site::PreviewImage(std::string_view previewImage) {
    Load();
    previewImage_ = previewImage;
}

platform::Date Site::CreationDate() {
    Load();
    return creationDate_;
}

platform::Date Site::ExpiryDate() {
    Load();
    return expiryDate_;
}

void Site::ExpiryDate(platform::Date expiryDate) {
    Load();
    expiryDate_ = expiryDate;
}

bool Site::Template() {
    Load();
    return template_;
}

std::string Site::Ancestors() {
    Load();
    return ancestors_;
}

bool Site::IsDescendantOf(long siteId) {
    return Ancestors().find("," + std::to_string(siteId) + ",") != std::string::npos;
}

long Site::ChargingPlanId() {
    Load();
    return chargingPlanId_;
}

bool Site::Demo() {
    Load();
    return demo_;
}

void Site::Demo(bool demo) {
    Load();
    demo_ = demo;
}

bool Site::SelfExport() {
    Load();
    return selfExport_;
}

void Site::SelfExport(bool selfExport) {
    Load();
    selfExport_ = selfExport;
}

long Site::QueryCacheTtl() {
    Load();
    return queryCacheTtl_;
}

void Site::QueryCacheTtl(long queryCacheTtl) {
    Load();
    queryCacheTtl_ = queryCacheTtl;
}

bool Site::ServerStarted() {
    Load();
    return serverStarted_;
}

bool Site::SiteStarted() {
    Load();
    return siteStarted_;
}

long Site::DefaultFeatureId() {
    Load();
    return defaultFeatureId_ >= 1 ? defaultFeatureId_ : logonFeatureId_;
}

// ---------------------------------------------------------------- writes

void Site::Update() {
    Load();
    auto* utility = Utility();
    auto db = utility ? utility->SiteDB() : nullptr;
    auto databases = utility ? utility->DataBases() : nullptr;
    if (!db || !databases) {
        return;
    }
    auto builder = databases->GetInsertUpdateQueryBuilder();
    builder->AddStringUpdateParam("sitename", siteName_);
    builder->AddStringUpdateParam("previewimage", previewImage_);
    builder->AddLongStringUpdateParam("description", description_);
    builder->AddDateUpdateParam("expirydate", expiryDate_);
    builder->AddBoolUpdateParam("demo", demo_);
    builder->AddBoolUpdateParam("selfexport", selfExport_);
    builder->AddLongUpdateParam("querycachettl", queryCacheTtl_);
    builder->TableName("wq_wendquill.site");
    builder->WhereClause("siteid = " + std::to_string(siteId_));
    builder->ExecuteUpdateQuery(*db);
    builder->ShutDown();
}

void Site::SetSuspended(bool suspended) {
    Load();
    Execute("UPDATE wq_wendquill.site SET suspended = " + std::string(suspended ? "-1" : "0") +
            " WHERE siteid=" + std::to_string(siteId_) + ";");
    suspended_ = suspended;
}

void Site::StopSite() {
    Load();
    if (parentSiteId_ == 0 || !siteStarted_) {
        return;
    }
    Execute("UPDATE wq_wendquill.site SET sitestarted = 0 WHERE siteid = " + std::to_string(siteId_) + ";");
    siteStarted_ = false;
}

void Site::StartSite() {
    Load();
    if (siteStarted_) {
        return;
    }
    Execute("UPDATE wq_wendquill.site SET sitestarted = -1 WHERE siteid = " + std::to_string(siteId_) + ";");
    siteStarted_ = true;
}

void Site::SetLayoutFeatureId(long featureId, std::string_view pageFileName) {
    const std::string id = std::to_string(featureId);
    if (Execute("UPDATE wq_wendquill.site SET layoutfeatureid=" + id + " WHERE siteid=" + std::to_string(siteId_) +
                ";") <= 0) {
        return;
    }
    Load();
    if (Stopped()) {
        return;
    }
    layoutFeatureId_ = featureId;
    WriteWholeFile(SiteFolder() + "/g/top.asp",
                   "<!--#include file=\"../" + id + "/" + std::string(pageFileName) + "\"-->", "Site");
}

void Site::SetSiteManagerFeatureId(long featureId) {
    SetSpecialFeatureId("sitemanagerfeatureid", featureId, siteManagerFeatureId_);
}

void Site::SetSiteFeatureId(long featureId) {
    SetSpecialFeatureId("sitefeatureid", featureId, siteFeatureId_);
}

void Site::SetLogonFeatureId(long featureId) {
    SetSpecialFeatureId("logonfeatureid", featureId, logonFeatureId_);
}

void Site::SetSpecialFeatureId(std::string_view column, long featureId, long& field) {
    Load();
    Execute("UPDATE wq_wendquill.site SET " + std::string(column) + " = " + std::to_string(featureId) +
            " WHERE siteid = " + std::to_string(siteId_) + ";");
    field = featureId;
}

long Site::GetUniqueNumber() {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db || db->ExecuteQuery("INSERT INTO uniquenumber() VALUES();") < 0) {
        return 0;
    }
    const auto id = static_cast<long>(db->GetLastInsertId());
    db->ExecuteQuery("DELETE FROM uniquenumber WHERE id = " + std::to_string(id) + ";");
    return id;
}

// ---------------------------------------------------------------- the site's features

bool Site::SetDefaultFeatureId(long featureId) {
    Load();
    auto features = Utility() ? Utility()->Features() : nullptr;
    if (!features) {
        return false;
    }
    auto feature = features->GetFeature_WithSiteId(siteId_, featureId);
    const bool exists = feature->FeatureId() >= 1;
    if (exists) {
        defaultFeatureId_ = featureId;
        Execute("UPDATE wq_wendquill.site SET defaultfeatureid = " + std::to_string(featureId) +
                " WHERE siteid = " + std::to_string(siteId_) + ";");
    }
    feature->ShutDown();
    return exists;
}

std::string Site::DefaultDocument() {
    const long defaultFeatureId = DefaultFeatureId();
    auto features = Utility() ? Utility()->Features() : nullptr;
    if (!features) {
        return "0/";
    }
    auto feature = features->GetFeature_WithSiteId(siteId_, defaultFeatureId);
    if (feature->FeatureId() == 0) {
        feature->ShutDown();
        feature = features->GetFeature_WithSiteId(siteId_, logonFeatureId_);
    }
    const std::string document = std::to_string(feature->FeatureId()) + "/" + feature->ComponentFile();
    feature->ShutDown();
    return document;
}

std::string Site::GetRobotsTxtFooter() {
    Load();
    auto* utility = Utility();
    auto db = utility && siteId_ >= 1 ? utility->SiteDB() : nullptr;
    auto features = utility ? utility->Features() : nullptr;
    if (!db || !features) {
        return {};
    }
    auto rs = db->RunQuery("SELECT featureid FROM wq_" + std::to_string(siteId_) +
                           ".taskstatus WHERE type = " + std::to_string(FeatureTaskTypeBuildSiteMap) +
                           " AND status = " + std::to_string(FeatureTaskStatusComplete) + ";");
    std::string lines;
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        const long featureId = FieldLong(rs->Fields()["featureid"]);
        auto feature = features->GetFeature_WithSiteId(siteId_, featureId);
        const std::string domain = SettingText(feature->GetSetting("XmlMapDomain"));
        feature->ShutDown();
        lines += "Sitemap: " + domain + "/sitemap-" + std::to_string(featureId) + ".xml" + kCrLf;
    }
    return lines;
}

void Site::RebuildRobotsTxt() {
    Load();
    auto features = Utility() && siteId_ >= 1 ? Utility()->Features() : nullptr;
    if (!features) {
        return;
    }
    // A text of blanks only counts as empty: it gives no robots.txt of one empty line.
    std::string text = platform::Trim(features->GetPlainText_WithSiteId(siteId_, siteFeatureId_, 0));
    if (!text.empty()) {
        text = WithCrLf(text) + kCrLf;
    }
    text += GetRobotsTxtFooter();
    if (Stopped()) {
        return;
    }
    const std::string path = SiteFolder() + "/robots.txt";
    if (!text.empty()) {
        WriteWholeFile(path, text, "Site");
        return;
    }
    const platform::FileSystem fs;
    if (fs.FileExists(path)) {
        fs.DeleteFile(path, true);
    }
}

} // namespace wq
