/*
 * Makes the visit's per-type managers on demand and provides the basic reads and writes of feature
 * settings, plain texts, folders, images and the search log. Most data methods take the same path:
 * they get the site database from the utility, give a neutral result when there is none, then
 * build one SQL text and pass it to the connection, a DataBases helper or Upsert. The typed
 * setters meet in SetFeatureSetting, and the Feature objects handed out here come from NewFeature.
 * Because a failed statement can end the visit, code that goes on after a call has to test the
 * utility again.
 */
#include "core/features/Features.h"

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/common/NotBuilt.h"
#include "core/features/Components.h"
#include "core/features/Feature.h"
#include "core/features/FeatureSql.h"
#include "core/feeds/DataFeeds.h"
#include "core/feeds/OAuth.h"
#include "core/forms/FormLoading.h"
#include "core/forms/wqForms.h"
#include "core/layouts/ImageObject.h"
#include "core/layouts/Layout.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/queryBuilder.h"
#include "core/request/files/FileFolder.h"
#include "core/request/files/FileManagement.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/SignedCookies.h"
#include "core/search/Forum.h"
#include "core/search/Performance.h"
#include "core/search/Search.h"
#include "core/shop/OrderProcessorFeatures.h"
#include "core/sites/Site.h"
#include "core/templates/FormTemplateInstances.h"
#include "core/templates/FormTemplateViews.h"
#include "core/templates/FormTemplates.h"
#include "core/texts/Texts.h"
#include "core/users/User.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/asp/ScriptingContext.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"

namespace wq {

namespace {

using featuresql::Quoted;
using featuresql::Table;
using featuresql::Upsert;

// The most characters featuresetting.string_value holds.
constexpr long kStringSettingSize = 255;

// The condition of a feature's typed setting of one type.
std::string SettingRow(long featureId, FeatureSettingTypeEnum type) {
    // The read and the update of a setting share this text, so both select the same row. It brings
    // its own leading space and closing semicolon and must therefore be the last piece of a
    // statement. Feature 12 with FeatureSettingTypeKey gives " WHERE featureid = 12 AND type =
    // 7;".
    return " WHERE featureid = " + std::to_string(featureId) + " AND type = " + std::to_string(type) + ";";
}

// Empty and Null become "" before CStr is reached, so a request that lacks a value, such as a
// referring page, is still logged.
std::string RequestText(const platform::Variant& value) {
    return value.IsEmpty() || value.IsNull() ? std::string() : platform::CStr(value);
}

} // namespace

// ---------------------------------------------------------------- the managers

template <class T> Service<T> Features::Lazy(std::shared_ptr<T>& slot) {
    // The slot is filled before Configure runs, so a call that comes back to the same getter
    // meanwhile finds this object instead of making a second one. Without a utility an empty slot
    // is returned as it is, so callers that may run after a shutdown have to test the result.
    if (!slot && Utility()) {
        slot = std::make_shared<T>();
        slot->Configure(Utility());
    }
    return slot;
}

// The return type is looked up at namespace scope, where OAuth is still the class. Inside Features
// the same name means this getter, which is why the header has to write wq::OAuth. The same holds
// for the other getters named after their class.
Service<OAuth> Features::OAuth() {
    return Lazy(oAuth_);
}
Service<DataFeeds> Features::DataFeeds() {
    return Lazy(dataFeeds_);
}
Service<Layout> Features::Layout() {
    return Lazy(layout_);
}
Service<Search> Features::Search() {
    return Lazy(search_);
}
Service<Forum> Features::Forum() {
    return Lazy(forum_);
}
Service<wqForms> Features::Forms() {
    return Lazy(forms_);
}
Service<FormTemplates> Features::FormTemplates() {
    return Lazy(formTemplates_);
}
Service<FormTemplateViews> Features::FormTemplateViews() {
    return Lazy(formTemplateViews_);
}
Service<FormTemplateInstances> Features::FormTemplateInstances() {
    return Lazy(formTemplateInstances_);
}
Service<Texts> Features::Texts() {
    return Lazy(texts_);
}
Service<Performance> Features::Performance() {
    return Lazy(performance_);
}
Service<OrderProcessorFeatures> Features::OrderProcessorFeatures() {
    return Lazy(orderProcessorFeatures_);
}
Service<FormLoading> Features::FormLoading() {
    return Lazy(formLoading_);
}

void Features::ShutDown() {
    // A manager added to the class needs its own line here. Slots that were never asked for are
    // still empty at this point.
    ShutDownAndRelease(layout_);
    ShutDownAndRelease(search_);
    ShutDownAndRelease(forum_);
    ShutDownAndRelease(forms_);
    ShutDownAndRelease(formTemplates_);
    ShutDownAndRelease(formTemplateViews_);
    ShutDownAndRelease(formTemplateInstances_);
    ShutDownAndRelease(texts_);
    ShutDownAndRelease(dataFeeds_);
    ShutDownAndRelease(orderProcessorFeatures_);
    ShutDownAndRelease(performance_);
    ShutDownAndRelease(formLoading_);
    ShutDownAndRelease(oAuth_);
    // The base class comes last because it drops the utility, which this object keeps while its
    // managers shut down. From then on Lazy makes nothing new.
    Manager::ShutDown();
}

// The 0 for a visit without a site is below the lowest valid site id, so GetStandardLongSetting
// then ends in the "no database" branch and gives 0 without a statement.
long Features::CurrentSiteId() {
    auto site = Utility() ? Utility()->Site() : nullptr;
    return site ? site->SiteId() : 0;
}

// ---------------------------------------------------------------- typed settings and plain texts

platform::Variant Features::GetSetting(long featureId, std::string_view settingName) {
    auto feature = GetFeature(featureId);
    platform::Variant value = feature->GetSetting(settingName);
    // The Feature is a temporary made for this one read; its value is held in a local before the
    // object is shut down.
    feature->ShutDown();
    return value;
}

long Features::GetStandardLongSetting(long featureId, FeatureSettingTypeEnum type) {
    return GetStandardLongSetting_WithSiteId(CurrentSiteId(), featureId, type);
}

// A result of 0 is ambiguous: it can be a stored 0, a missing row or a site id below 1. Callers
// that must tell these apart can't do it with this method.
long Features::GetStandardLongSetting_WithSiteId(long siteId, long featureId, FeatureSettingTypeEnum type) {
    auto db = siteId >= 1 && Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return 0;
    }
    return Utility()->DataBases()->GetLongFromQuery("SELECT integer_value FROM " + Table(siteId, "featuresetting") +
                                                        SettingRow(featureId, type),
                                                    "integer_value", db.get(), 0);
}

std::string Features::GetStandardStringSetting_WithSiteId(long siteId, long featureId, FeatureSettingTypeEnum type) {
    auto db = siteId >= 1 && Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return {};
    }
    return Utility()->DataBases()->GetStringFromQuery("SELECT string_value FROM " + Table(siteId, "featuresetting") +
                                                          SettingRow(featureId, type),
                                                      "string_value", db.get());
}

void Features::SetStandardLongSetting_WithSiteId(long siteId, long featureId, FeatureSettingTypeEnum type, long value) {
    // Decimal digits are already valid SQL, so the number goes in without quoting, unlike the text
    // in SetStandardStringSetting_WithSiteId.
    SetFeatureSetting(siteId, featureId, type, FeatureSettingIntValueType, "integer_value", std::to_string(value));
}

// The length is measured on the raw text, before Quoted adds anything, because only the stored
// characters count: 255 pass, 256 raise. The test also comes before the site and feature ids are
// looked at, so a text that is too long raises even where nothing would be written.
void Features::SetStandardStringSetting_WithSiteId(long siteId, long featureId, FeatureSettingTypeEnum type,
                                                   std::string_view value) {
    // The server would cut a longer text to the column's size; the caller learns instead.
    if (platform::Len(value) > kStringSettingSize) {
        throw Error(ErrorNumber::InvalidProcedureCall, "Features",
                    "A text setting holds at most " + std::to_string(kStringSettingSize) + " characters.");
    }
    SetFeatureSetting(siteId, featureId, type, FeatureSettingStringValueType, "string_value", Quoted(value));
}

// The column name and the value are pasted into the SQL as they are. Callers must pass a fixed
// column name, and a value that comes from std::to_string or Quoted.
void Features::SetFeatureSetting(long siteId, long featureId, FeatureSettingTypeEnum type,
                                 FeatureSettingValueTypeEnum valueType, std::string_view columnName,
                                 std::string_view sqlValue) {
    auto db = featureId >= 1 && siteId >= 1 && Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    const std::string table = Table(siteId, "featuresetting");
    // The views are copied to strings because operator+ doesn't join a std::string with a
    // std::string_view.
    const std::string column(columnName);
    const std::string value(sqlValue);
    // Storing 'abc' as type 7 of feature 12 updates string_value to 'abc' and valuetype to 1 in
    // the row with featureid 12 and type 7. The insert doesn't name the other value column, which
    // then takes the table's default.
    Upsert(*db,
           "UPDATE " + table + " SET " + column + " = " + value + ", valuetype = " + std::to_string(valueType) +
               SettingRow(featureId, type),
           "INSERT INTO " + table + "(type, valuetype, featureid, " + column + ") VALUES(" + std::to_string(type) +
               ", " + std::to_string(valueType) + ", " + std::to_string(featureId) + ", " + value + ");");
}

std::shared_ptr<FileFolder> Features::GetUploadComponentFileFolder(long featureId) {
    auto feature = GetFeature(featureId);
    // The component id is taken before the object is shut down. A feature that isn't found has
    // NoSuchComponent here, so it gets no folder either. Reading the row can end the visit, hence
    // the new test of Utility() below.
    const bool upload = feature->ComponentId() == UploadComponent;
    feature->ShutDown();
    auto files = upload && Utility() ? Utility()->FileManagement() : nullptr;
    return files ? files->GetOrCreateFolder(std::to_string(featureId) + "/files", false) : nullptr;
}

// No Feature is read and no component is tested, so the caller answers for the id. Feature 12
// gives "12/fieldfiles".
std::shared_ptr<FileFolder> Features::GetViewFieldFileFolder(long featureId) {
    auto files = Utility() ? Utility()->FileManagement() : nullptr;
    return files ? files->GetOrCreateFolder(std::to_string(featureId) + "/fieldfiles", false) : nullptr;
}

// Reads from the site the feature object carries, whereas SetPlainText writes to the current site.
// A text just stored is found again here only when the two sites are the same.
std::string Features::GetPlainText(Feature& feature, long subFeatureId) {
    return GetPlainText_WithSiteId(feature.SiteId(), feature.FeatureId(), subFeatureId);
}

std::string Features::GetPlainText_WithSiteId(long siteId, long featureId, long subFeatureId) {
    auto db = siteId >= 1 && Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return {};
    }
    return Utility()->DataBases()->GetStringFromQuery("SELECT text FROM " + Table(siteId, "plaintext") +
                                                          " WHERE featureid = " + std::to_string(featureId) +
                                                          " AND subfeatureid = " + std::to_string(subFeatureId) + ";",
                                                      "text", db.get());
}

void Features::SetPlainText(Feature& feature, long subFeatureId, std::string_view text) {
    const long featureId = feature.FeatureId();
    auto db = featureId >= 1 && Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    // The current site's own table, whatever site the feature object belongs to.
    const std::string ids = std::to_string(featureId) + ", " + std::to_string(subFeatureId);
    Upsert(*db,
           "UPDATE plaintext SET text = " + Quoted(text) + " WHERE featureid = " + std::to_string(featureId) +
               " AND subfeatureid = " + std::to_string(subFeatureId) + ";",
           "INSERT INTO plaintext(featureid, subfeatureid, text) VALUES(" + ids + ", " + Quoted(text) + ");");
    // The upsert may have ended the visit. The shutdown test has to stand before ComponentId(),
    // which may need to read the feature's row. Any sub-feature text of the site feature leads to
    // the rebuild.
    if (!Utility() || Utility()->IsShutDown() || feature.ComponentId() != SiteComponent) {
        return;
    }
    if (auto site = Utility()->Site()) {
        site->RebuildRobotsTxt();
    }
}

// ---------------------------------------------------------------- feature look-ups

std::shared_ptr<Feature> Features::NewFeature(long siteId, long featureId) {
    // Each call makes a separate object, so two look-ups of one id share no state, and whoever
    // asked for the feature also shuts it down, as GetSetting does.
    auto feature = std::make_shared<Feature>();
    feature->Configure(Utility(), siteId, featureId);
    return feature;
}

std::shared_ptr<Feature> Features::GetFeature(long featureId) {
    return NewFeature(CurrentSiteId(), featureId);
}

std::shared_ptr<ISiteFeature> Features::GetFeature_WithSiteId(long siteId, long featureId) {
    return NewFeature(siteId, featureId);
}

std::shared_ptr<Feature> Features::GetFeatureByNavigationId(long siteId, long navigationId) {
    // This stays 0 when there is no database, the statement fails or no row is found. The caller
    // still gets an object, not nullptr, and has to test its FeatureId.
    long featureId = 0;
    auto db = siteId >= 1 && Utility() ? Utility()->SiteDB() : nullptr;
    if (auto rs = db ? db->RunQuery_WithSiteId(siteId, "SELECT n.featureid FROM navigation n WHERE n.navigationid = " +
                                                           std::to_string(navigationId) + ";")
                     : nullptr) {
        if (!rs->Eof()) {
            featureId = FieldLong(rs->Fields()["featureid"]);
        }
        rs->Close();
    }
    return NewFeature(siteId, featureId);
}

long Features::GetFirstMandatoryFeatureId(long navigationId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return 0;
    }
    // The commas in the pattern keep ids whole: for entry 12, '%,12,%' matches the list
    // ",3,12,40," but not ",3,112,". This relies on ancestors having a comma at both ends.
    return Utility()->DataBases()->GetLongFromQuery(
        "SELECT f.featureid FROM feature f INNER JOIN navigation n ON f.featureid = n.featureid WHERE f.mandatory = -1 "
        "AND n.ancestors LIKE '%," +
            std::to_string(navigationId) + ",%' ORDER BY n.level, n.sequence;",
        "featureid", db.get(), 0);
}

void Features::InstallMandatoryComponents(long siteId) {
    auto components = Utility() ? Utility()->Components() : nullptr;
    auto rs = components ? components->GetMandatoryComponentRs() : nullptr;
    // A missing components manager or a failed query leaves rs null, and the loop then runs no
    // round.
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        InsertFeatureRow(siteId, FieldLong(rs->Fields()["componentid"]), "", 0, 0, 0);
        // An insertion that ended the visit stops the loop before the record set is moved on.
        // Features inserted in earlier rounds are not taken back here.
        if (!Utility() || Utility()->IsShutDown()) {
            return;
        }
    }
}

// ---------------------------------------------------------------- images and the search log

std::shared_ptr<ImageObject> Features::GetImage(long imageId) {
    // As with NewFeature, an object is made for whatever id is passed, so getting one doesn't
    // prove that the image exists.
    auto image = std::make_shared<ImageObject>();
    image->Configure(Utility(), imageId);
    return image;
}

long Features::CreateImage(long featureId, std::string_view editPermission) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return 0;
    }
    auto builder = Utility()->DataBases()->GetQueryBuilder();
    builder->AddLongField("featureid", featureId);
    builder->AddStringField("editpermission", editPermission, false);
    // The insert's result is the new row's id, converted to the long that ids have throughout this
    // class.
    return static_cast<long>(builder->ExecuteSiteInsert(*db, "image"));
}

void Features::LogSearchData(std::string_view searchLink, std::string_view searchString, long featureId,
                             long subFeatureId, long resultCount) {
    // The utility is kept in a local for the whole call, so there is still an object to ask for
    // IsShutDown if a look-up below ends the visit.
    auto utility = Utility();
    auto* context = utility ? utility->ScriptingContext() : nullptr;
    if (!context) {
        throw Error(ErrorNumber::InvalidProcedureCall, "Features", "LogSearchData needs a web request");
    }
    // Everything is read before the row is written: a look-up that fails writes nothing.
    auto user = utility->CurrentUser();
    const long siteId = CurrentSiteId();
    auto db = utility->SiteDB();
    // The shutdown test stands after the user, site and database look-ups because any of them may
    // have ended the visit.
    if (!user || !db || utility->IsShutDown()) {
        return;
    }
    auto& request = context->Request();
    // Gives a server variable as a quoted SQL text, ready for the VALUES list. The quoting matters
    // because values such as HTTP_REFERER come from the client. The lambda holds the request by
    // reference and must not outlive this call.
    const auto variable = [&request](std::string_view name) {
        return Quoted(RequestText(request.ServerVariables().Item(name)));
    };
    // The values have to follow the order of the column list. The date is the only text quoted by
    // hand; the others go through Quoted. For site 7 the site referer is read from the cookie
    // "7-referer". The result isn't tested, since nothing follows that depends on it.
    db->ExecuteQuery("INSERT INTO searchlog(userid, featureid, subfeatureid, searchlink, searchstring, resultcount, "
                     "created, clientip, serverip, sitereferer, pagereferer) VALUES(" +
                     std::to_string(user->UserId()) + ", " + std::to_string(featureId) + ", " +
                     std::to_string(subFeatureId) + ", " + Quoted(searchLink) + ", " + Quoted(searchString) + ", " +
                     std::to_string(resultCount) + ", '" + Common::SqlDateTime(platform::Variant(platform::Now())) +
                     "', " + variable("REMOTE_ADDR") + ", " + variable("LOCAL_ADDR") + ", " +
                     Quoted(SignedCookies::Read(request.Cookies(), std::to_string(siteId) + "-referer")) + ", " +
                     variable("HTTP_REFERER") + ");");
}

// ---------------------------------------------------------------- members not built yet

bool Features::IsBuilt(std::string_view member) const {
    // The texts manager knows whether its copy would reach parts this build lacks.
    if (member == "Texts.CopyFeatureTexts") {
        // This method is const and the getters are not, so Texts() can't be called on this object
        // directly; the way through the utility gives the visit's features manager instead.
        auto features = Utility() ? Utility()->Features() : nullptr;
        auto texts = features ? features->Texts() : nullptr;
        // With no texts manager to ask, the member counts as built and RequireBuilt raises
        // nothing.
        return !texts || texts->IsBuilt("CopyFeatureTexts");
    }
    // Every other member the feature life cycle calls of the other subsystems is built.
    return true;
}

void Features::RequireBuilt(std::string_view member) {
    if (!IsBuilt(member)) {
        // Splits at the first dot: "Texts.CopyFeatureTexts" has it at 5 and gives "Texts" and
        // "CopyFeatureTexts". For a name without a dot, npos + 1 wraps to 0, so both parts are the
        // whole name.
        const std::size_t dot = member.find('.');
        RaiseNotBuilt(member.substr(0, dot), member.substr(dot + 1));
    }
}

} // namespace wq
