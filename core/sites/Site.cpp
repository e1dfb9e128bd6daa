/*
 * Serves one site from its row in the site table, which is read on first use and copied into the
 * object. Accessors answer from that copy. The plain setters change only the copy until Update
 * writes it back, while suspension, start and stop and the special feature ids go to the table at
 * once with their own statements. The object also keeps two files in the site's folder in step
 * with the data: the layout include and robots.txt. Configure has to come first, since both the
 * row and the folder are found by the site id.
 */
#include "core/sites/Site.h"

#include "core/common/FieldValues.h"
#include "core/common/WholeFile.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DerivedFromRows.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "core/request/data/ReadsMemo.h"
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
        // Looks at the preceding character of the input, so an existing pair is not doubled:
        // "a\nb\r\n" becomes "a\r\nb\r\n". A lone CR is copied unchanged.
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

// Has to run before the first accessor: Load reads the row once, for the id held at that moment.
void Site::Configure(IUtility* utility, long siteId) {
    Manager::Configure(utility);
    siteId_ = siteId;
}

bool Site::Stopped() const {
    // An object without a utility counts as stopped, so the file writers need just this one test.
    return !Utility() || Utility()->IsShutDown();
}

// Uses siteId_ as it stands, without loading. The callers load first, and Load sets the id to 0
// when the site has no row.
std::string Site::SiteFolder() const {
    // The installation folder as Visit.WQPath gives it.
    return platform::Paths::WQPath() + "/wwwroot/sites/" + std::to_string(siteId_);
}

// Gives the database's own result, or -1 when there is no database, so callers that test for a
// positive result treat both failures alike.
long Site::Execute(const std::string& statement) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    return db ? db->ExecuteQuery(statement) : -1;
}

void Site::Load() {
    if (loaded_) {
        return;
    }
    // Set before the read, so a missing row or an absent database is not asked for again by every
    // later accessor.
    loaded_ = true;
    // A cached page's try loads the site of every visit: the row is kept there while its read stands.
    thread_local ReadsMemo<long, std::shared_ptr<const Row>> kept;
    // The memo is per thread and keyed by the site id, so a later object for the same site can
    // take the row without calling ReadRow.
    const auto row = kept.GetPointer([this] { return siteId_; }, [this] { return ReadRow(); });
    if (!row) {
        // The id 0 marks a site that was not found: SiteId() then returns 0, and the methods that
        // need a real site test for siteId_ >= 1.
        siteId_ = 0;
        return;
    }
    // Copies the shared row. The setters change this copy, so unsaved values do not reach other
    // objects that were given the same row.
    row_ = *row;
}

// Returns null both for a missing site and for an absent database or failed query; Load handles
// these cases the same way.
std::shared_ptr<const Site::Row> Site::ReadRow() {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    auto rs =
        db ? db->RunQuery("SELECT * FROM wq_wendquill.site WHERE siteid=" + std::to_string(siteId_) + ";") : nullptr;
    if (!rs || rs->Eof()) {
        if (rs) {
            rs->Close();
        }
        return nullptr;
    }
    // Every visit loads its site: the values built from these rows serve every visit while the query cache keeps
    // them.
    static DerivedFromRows<long, Row> rows;
    // The function builds a complete Row before handing it out as const, because the result is
    // shared between visits. A new column needs a line here and a member in Row. The recordset is
    // closed once its values have been copied.
    return rows.Get(siteId_, *rs, [](platform::Recordset& loaded) {
        auto row = std::make_shared<Row>();
        auto& fields = loaded.Fields();
        row->siteName = FieldText(fields["sitename"]);
        row->suspended = FieldFlag(fields["suspended"]);
        row->autoSuspended = FieldFlag(fields["autosuspended"]);
        row->upstreamAutoSuspended = FieldFlag(fields["upstreamautosuspended"]);
        row->layoutFeatureId = FieldLong(fields["layoutfeatureid"]);
        row->siteManagerFeatureId = FieldLong(fields["sitemanagerfeatureid"]);
        row->siteFeatureId = FieldLong(fields["sitefeatureid"]);
        row->logonFeatureId = FieldLong(fields["logonfeatureid"]);
        row->defaultFeatureId = FieldLong(fields["defaultfeatureid"]);
        row->deleted = FieldFlag(fields["deleted"]);
        row->hardDeleted = FieldFlag(fields["harddeleted"]);
        row->ancestors = FieldText(fields["ancestors"]);
        row->previewImage = FieldText(fields["previewimage"]);
        row->description = FieldText(fields["description"]);
        row->parentSiteUserId = FieldLong(fields["parentsiteuserid"]);
        row->parentSiteId = FieldLong(fields["parentsiteid"]);
        row->expiryDate = FieldDate(fields["expirydate"]);
        row->creationDate = FieldDate(fields["creationdate"]);
        row->isTemplate = FieldFlag(fields["template"]);
        row->chargingPlanId = FieldLong(fields["chargingplanid"]);
        row->transaction = FieldFlag(fields["transaction"]);
        row->demo = FieldFlag(fields["demo"]);
        row->selfExport = FieldFlag(fields["selfexport"]);
        row->serverStarted = FieldFlag(fields["serverstarted"]);
        row->siteStarted = FieldFlag(fields["sitestarted"]);
        row->queryCacheTtl = FieldLong(fields["querycachettl"]);
        loaded.Close();
        return std::shared_ptr<const Row>(std::move(row));
    });
}

// ---------------------------------------------------------------- the row's values

long Site::SiteId() {
    Load();
    return siteId_;
}

long Site::ParentSiteId() {
    Load();
    return row_.parentSiteId;
}

long Site::ParentSiteUserId() {
    Load();
    return row_.parentSiteUserId;
}

std::string Site::SiteName() {
    Load();
    return row_.siteName;
}

void Site::SiteName(std::string_view siteName) {
    Load();
    // A blank name is ignored and the old one stays. An accepted name is stored as given, with its
    // outer blanks.
    if (!platform::Trim(siteName).empty()) {
        row_.siteName = siteName;
    }
}

bool Site::Deleted() {
    Load();
    return row_.deleted;
}

bool Site::HardDeleted() {
    Load();
    return row_.hardDeleted;
}

bool Site::Suspended() {
    Load();
    return row_.suspended;
}

bool Site::AutoSuspended() {
    Load();
    return row_.autoSuspended;
}

bool Site::UpstreamAutoSuspended() {
    Load();
    return row_.upstreamAutoSuspended;
}

// One condition is enough. With the three suspension flags clear, a site whose expiry date lies
// before the present moment still counts as suspended, and so does one whose transaction flag is
// set. The expiry test is strict and runs anew on each call, so the answer can change without any
// write.
bool Site::CurrentlySuspended() {
    Load();
    return row_.suspended || row_.autoSuspended || row_.upstreamAutoSuspended || row_.expiryDate < platform::Now() ||
           row_.transaction;
}

long Site::LayoutFeatureId() {
    Load();
    return row_.layoutFeatureId;
}

long Site::SiteManagerFeatureId() {
    Load();
    return row_.siteManagerFeatureId;
}

long Site::SiteFeatureId() {
    Load();
    return row_.siteFeatureId;
}

long Site::LogonFeatureId() {
    Load();
    return row_.logonFeatureId;
}

std::string Site::Description() {
    Load();
    return row_.description;
}

void Site::Description(std::string_view description) {
    Load();
    // Changes the loaded copy only; the table keeps the old text until Update is called. The same
    // holds for the other setters that take just a value.
    row_.description = description;
}

std::string Site::PreviewImage() {
    Load();
    return row_.previewImage;
}

void Site::PreviewImage(std::string_view previewImage) {
    Load();
    row_.previewImage = previewImage;
}

platform::Date Site::CreationDate() {
    Load();
    return row_.creationDate;
}

platform::Date Site::ExpiryDate() {
    Load();
    return row_.expiryDate;
}

void Site::ExpiryDate(platform::Date expiryDate) {
    Load();
    row_.expiryDate = expiryDate;
}

bool Site::Template() {
    Load();
    return row_.isTemplate;
}

std::string Site::Ancestors() {
    Load();
    return row_.ancestors;
}

bool Site::IsDescendantOf(long siteId) {
    // The commas on both sides keep one id from matching inside another: in ",1,12," the id 12 is
    // found, but 2 is not, as ",2," does not occur. The first and last ids are found only if the
    // list itself begins and ends with a comma.
    return Ancestors().find("," + std::to_string(siteId) + ",") != std::string::npos;
}

long Site::ChargingPlanId() {
    Load();
    return row_.chargingPlanId;
}

bool Site::Demo() {
    Load();
    return row_.demo;
}

void Site::Demo(bool demo) {
    Load();
    row_.demo = demo;
}

bool Site::SelfExport() {
    Load();
    return row_.selfExport;
}

void Site::SelfExport(bool selfExport) {
    Load();
    row_.selfExport = selfExport;
}

long Site::QueryCacheTtl() {
    Load();
    return row_.queryCacheTtl;
}

void Site::QueryCacheTtl(long queryCacheTtl) {
    Load();
    row_.queryCacheTtl = queryCacheTtl;
}

bool Site::ServerStarted() {
    Load();
    return row_.serverStarted;
}

bool Site::SiteStarted() {
    Load();
    return row_.siteStarted;
}

long Site::DefaultFeatureId() {
    Load();
    // An id below 1 means that no default is set, and the logon feature takes its place.
    return row_.defaultFeatureId >= 1 ? row_.defaultFeatureId : row_.logonFeatureId;
}

// ---------------------------------------------------------------- writes

void Site::Update() {
    // Loading first matters: the statement writes all seven columns, including those no setter
    // touched, so they must hold the row's present values.
    Load();
    auto utility = Utility();
    auto db = utility ? utility->SiteDB() : nullptr;
    auto databases = utility ? utility->DataBases() : nullptr;
    if (!db || !databases) {
        return;
    }
    auto builder = databases->GetInsertUpdateQueryBuilder();
    // Only the columns that have a plain setter are listed. A new setter of that kind needs its
    // column here, or its value is lost with the object.
    builder->AddStringUpdateParam("sitename", row_.siteName);
    builder->AddStringUpdateParam("previewimage", row_.previewImage);
    builder->AddLongStringUpdateParam("description", row_.description);
    builder->AddDateUpdateParam("expirydate", row_.expiryDate);
    builder->AddBoolUpdateParam("demo", row_.demo);
    builder->AddBoolUpdateParam("selfexport", row_.selfExport);
    builder->AddLongUpdateParam("querycachettl", row_.queryCacheTtl);
    builder->TableName("wq_wendquill.site");
    builder->WhereClause("siteid = " + std::to_string(siteId_));
    builder->ExecuteUpdateQuery(*db);
    builder->ShutDown();
}

void Site::SetSuspended(bool suspended) {
    Load();
    // The flag columns hold -1 for true and 0 for false, here as in the start and stop statements.
    Execute("UPDATE wq_wendquill.site SET suspended = " + std::string(suspended ? "-1" : "0") +
            " WHERE siteid=" + std::to_string(siteId_) + ";");
    row_.suspended = suspended;
}

void Site::StopSite() {
    Load();
    // A site without a parent is never stopped, and one already stopped costs no statement.
    // StartSite has no such exception for the parentless site.
    if (row_.parentSiteId == 0 || !row_.siteStarted) {
        return;
    }
    Execute("UPDATE wq_wendquill.site SET sitestarted = 0 WHERE siteid = " + std::to_string(siteId_) + ";");
    row_.siteStarted = false;
}

void Site::StartSite() {
    Load();
    if (row_.siteStarted) {
        return;
    }
    Execute("UPDATE wq_wendquill.site SET sitestarted = -1 WHERE siteid = " + std::to_string(siteId_) + ";");
    row_.siteStarted = true;
}

void Site::SetLayoutFeatureId(long featureId, std::string_view pageFileName) {
    const std::string id = std::to_string(featureId);
    // The table comes first: with a result of 0 or less, neither the loaded row nor the include
    // file is changed, so the file does not point to a layout the table did not take.
    if (Execute("UPDATE wq_wendquill.site SET layoutfeatureid=" + id + " WHERE siteid=" + std::to_string(siteId_) +
                ";") <= 0) {
        return;
    }
    Load();
    // After a shutdown the file is left alone, although the table already has the new id.
    if (Stopped()) {
        return;
    }
    row_.layoutFeatureId = featureId;
    // The include path is relative to the folder "g": feature 42 with the page "layout.asp" gives
    // "../42/layout.asp", which is the feature's own folder under the site's folder.
    WriteWholeFile(SiteFolder() + "/g/top.asp",
                   "<!--#include file=\"../" + id + "/" + std::string(pageFileName) + "\"-->", "Site");
}

void Site::SetSiteManagerFeatureId(long featureId) {
    // The field is passed by reference before the row may have been loaded. That works because
    // Load assigns into row_ in place, so the reference stays valid.
    SetSpecialFeatureId("sitemanagerfeatureid", featureId, row_.siteManagerFeatureId);
}

void Site::SetSiteFeatureId(long featureId) {
    SetSpecialFeatureId("sitefeatureid", featureId, row_.siteFeatureId);
}

void Site::SetLogonFeatureId(long featureId) {
    SetSpecialFeatureId("logonfeatureid", featureId, row_.logonFeatureId);
}

void Site::SetSpecialFeatureId(std::string_view column, long featureId, long& field) {
    // Has to precede the assignment below: the first Load replaces the whole row, the referenced
    // field included, and would overwrite a value set earlier. The column name goes into the
    // statement as it is, so callers pass fixed names.
    Load();
    Execute("UPDATE wq_wendquill.site SET " + std::string(column) + " = " + std::to_string(featureId) +
            " WHERE siteid = " + std::to_string(siteId_) + ";");
    field = featureId;
}

// Draws a number from the table's generated ids by inserting a row without values. Returns 0 when
// there is no database or the insert fails, so callers can tell 0 from a drawn number.
long Site::GetUniqueNumber() {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db || db->ExecuteQuery("INSERT INTO uniquenumber() VALUES();") < 0) {
        return 0;
    }
    // LAST_INSERT_ID() as the client library holds it from the insert's answer: the same id, without a statement
    const auto id = static_cast<long>(db->LastGeneratedId());
    // The row served only to generate the id; deleting it keeps the table from growing with each
    // number drawn.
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
    // A lookup that finds nothing still gives an object, with the id 0. The default is changed
    // only for a feature found under this site, and the result tells the caller whether it was.
    const bool exists = feature->FeatureId() >= 1;
    if (exists) {
        row_.defaultFeatureId = featureId;
        Execute("UPDATE wq_wendquill.site SET defaultfeatureid = " + std::to_string(featureId) +
                " WHERE siteid = " + std::to_string(siteId_) + ";");
    }
    feature->ShutDown();
    return exists;
}

std::string Site::DefaultDocument() {
    // This call also loads the row, which the direct use of row_.logonFeatureId below relies on.
    const long defaultFeatureId = DefaultFeatureId();
    auto features = Utility() ? Utility()->Features() : nullptr;
    if (!features) {
        return "0/";
    }
    auto feature = features->GetFeature_WithSiteId(siteId_, defaultFeatureId);
    // A default that no longer exists falls back to the logon feature. The first object is shut
    // down before its reference is replaced.
    if (feature->FeatureId() == 0) {
        feature->ShutDown();
        feature = features->GetFeature_WithSiteId(siteId_, row_.logonFeatureId);
    }
    // Built before ShutDown, which releases what the feature refers to. Feature 17 with the
    // component file "page.asp" gives "17/page.asp".
    const std::string document = std::to_string(feature->FeatureId()) + "/" + feature->ComponentFile();
    feature->ShutDown();
    return document;
}

std::string Site::GetRobotsTxtFooter() {
    Load();
    auto utility = Utility();
    // Each site has its own database, named after its id, such as "wq_7" for site 7. An id below 1
    // names none, so no query is made.
    auto db = utility && siteId_ >= 1 ? utility->SiteDB() : nullptr;
    auto features = utility ? utility->Features() : nullptr;
    if (!db || !features) {
        return {};
    }
    auto rs = db->RunQuery("SELECT featureid FROM wq_" + std::to_string(siteId_) +
                           ".taskstatus WHERE type = " + std::to_string(FeatureTaskTypeBuildSiteMap) +
                           " AND status = " + std::to_string(FeatureTaskStatusComplete) + ";");
    std::string lines;
    // A failed query gives no recordset and ends as an empty footer, just like a site without
    // completed site maps.
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        const long featureId = FieldLong(rs->Fields()["featureid"]);
        auto feature = features->GetFeature_WithSiteId(siteId_, featureId);
        const std::string domain = SettingText(feature->GetSetting("XmlMapDomain"));
        feature->ShutDown();
        // One line for each completed site map: with the domain D, feature 42 gives "Sitemap:
        // D/sitemap-42.xml".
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
    std::string text = platform::Trim(features->GetPlainText_WithSiteId(siteId_, row_.siteFeatureId, 0));
    if (!text.empty()) {
        // The added break puts the first footer line on a line of its own. It is left out for an
        // empty text, so that the file can still come out empty and be removed.
        text = WithCrLf(text) + kCrLf;
    }
    text += GetRobotsTxtFooter();
    // Tested after the text has been gathered and before the disk is touched, so a shutdown in the
    // meantime leaves the existing robots.txt as it was.
    if (Stopped()) {
        return;
    }
    const std::string path = SiteFolder() + "/robots.txt";
    if (!text.empty()) {
        WriteWholeFile(path, text, "Site");
        return;
    }
    const platform::FileSystem fs;
    // With neither a text nor site maps the site should have no robots.txt, so one left from an
    // earlier rebuild is removed; without one there is nothing to do.
    if (fs.FileExists(path)) {
        fs.DeleteFile(path, true);
    }
}

} // namespace wq
