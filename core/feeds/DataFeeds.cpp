/*
 * Manages data feeds across a site: creates their tables, fills a new feed with its standard
 * fields, hands out feed objects, deletes fields with what refers to them, and builds the SQL
 * expression of a field. Knowledge of the built-in feeds comes from DataFeedCatalogue, while the
 * external lookup feed takes its own branch because its fields point to form fields. The deletion
 * methods collect field ids first and then pass them to DeleteFields, so references are removed in
 * one place. Longer jobs check IsShutDown between steps and simply stop, leaving completed steps
 * in place.
 */
#include "core/feeds/DataFeeds.h"

#include "core/common/Common.h"
#include "core/common/Patterns.h"
#include "core/common/SettingValues.h"
#include "core/common/Utilities.h"
#include "core/features/Component.h"
#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/feeds/DataFeedCatalogue.h"
#include "core/forms/wqForms.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/templates/FormTemplates.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

#include <string>

namespace wq {

namespace {

std::string N(long value) {
    return std::to_string(value);
}

} // namespace

void DataFeeds::CreateTables(long siteId, long componentId) {
    // Without a utility or a site database there is nowhere to create tables, and the call ends
    // quietly.
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    // Table names carry the database of the given site, "wq_42." for site 42, so the statements
    // don't depend on which database is current.
    const std::string database = "wq_" + std::to_string(siteId) + ".";
    // IF NOT EXISTS makes repeated calls harmless, but it also means that a column added here
    // doesn't reach a table that already exists.
    db->ExecuteQuery("CREATE TABLE IF NOT EXISTS " + database +
                     "datafeedfield (fieldid INT AUTO_INCREMENT, featureid INT DEFAULT 0 NOT NULL, fieldtype "
                     "MEDIUMINT DEFAULT 0 NOT NULL, datatype MEDIUMINT DEFAULT 0 NOT NULL, prompt VARCHAR(100) DEFAULT "
                     "'' NOT NULL, pointer INT DEFAULT 0 NOT NULL, PRIMARY KEY(fieldid), INDEX(featureid), INDEX "
                     "pointer_idx(pointer));");
    if (componentId != ExternalLookupFeedComponent) {
        return;
    }
    db->ExecuteQuery(
        "CREATE TABLE IF NOT EXISTS " + database +
        "externallookupfeedfield (lookupfieldid INT AUTO_INCREMENT, parentlookupfieldid INT DEFAULT 0 NOT "
        "NULL, featureid INT DEFAULT 0 NOT NULL, formfieldid INT DEFAULT 0 NOT NULL, fieldid INT DEFAULT 0 "
        "NOT NULL, responsexpath VARCHAR(255) DEFAULT '' NOT NULL, responsesequencexpath VARCHAR(255) "
        "DEFAULT '' NOT NULL, createlinkedrecords BOOL DEFAULT 0 NOT NULL, uniqueformfield BOOL DEFAULT 0 "
        "NOT NULL, responsevalueprefix VARCHAR(100) DEFAULT '' NOT NULL, responsevaluesuffix VARCHAR(100) "
        "DEFAULT '' NOT NULL, linkonextended BOOL DEFAULT 0 NOT NULL, extendedcachecontrol BOOL DEFAULT 0 "
        "NOT NULL, alwaysupdate BOOL DEFAULT 0 NOT NULL, PRIMARY KEY(lookupfieldid), INDEX "
        "parentlookupfieldid_idx(parentlookupfieldid), INDEX featureid_idx(featureid), INDEX "
        "formfieldid_idx(formfieldid), INDEX fieldid_idx(fieldid));");
    // The password is kept as protected text, longer than the 50 characters of the clear one.
    db->ExecuteQuery("CREATE TABLE IF NOT EXISTS " + database +
                     "externallookupfeedurl (featureid INT DEFAULT 0 NOT NULL, url VARCHAR(255) DEFAULT '' NOT NULL, "
                     "username VARCHAR(50) DEFAULT '' NOT NULL, password VARCHAR(255) DEFAULT '' NOT NULL, sequence "
                     "INT DEFAULT 0 NOT NULL, INDEX featureid_idx(featureid));");
    db->ExecuteQuery("CREATE TABLE IF NOT EXISTS " + database +
                     "externallookupfeedparam (paramid INT AUTO_INCREMENT, featureid INT DEFAULT 0 NOT NULL, name "
                     "VARCHAR(255) DEFAULT '' NOT NULL, type INT DEFAULT 0 NOT NULL, textvalue VARCHAR(255) DEFAULT '' "
                     "NOT NULL, longvalue INT DEFAULT 0 NOT NULL, sequence INT DEFAULT 0 NOT NULL, minlength INT "
                     "DEFAULT -1 NOT NULL, maxlength INT DEFAULT -1 NOT NULL, PRIMARY KEY(paramid), INDEX "
                     "featureid_idx(featureid));");
}

// Inserts one field per displayed catalogue entry. It suits a feature that has no fields yet: the
// present mark from GetFieldArr isn't consulted, so running it again would insert a second set.
void DataFeeds::InitializeFeature(long siteId, long featureId, long componentId) {
    if (componentId == FormComponent || componentId == ExternalLookupFeedComponent) {
        return;
    }
    DataFeed feed;
    feed.Configure2(Utility().get(), siteId, featureId, componentId);
    for (const auto& entry : feed.GetFieldArr()) {
        // Checked before each insert; a shutdown leaves the feed with the fields written so far.
        if (Utility()->IsShutDown()) {
            return;
        }
        auto field = feed.CreateField();
        // This also sets the data type from the catalogue. Membership entry 2 ends up as field
        // type 2, data type 1 and prompt "User Group Name".
        field->FieldType(entry.fieldType);
        field->Prompt(entry.displayName);
        field->Update();
    }
}

// Several types share a name, so the result can't be turned back into a data type: long, country
// id and currency id all give "integer". The form field pointer type has no case here and gives an
// empty string, like an unknown value.
std::string DataFeeds::ConvertDataFeedDataType(long dataType) {
    switch (dataType) {
    case DataFeedTextDataType:
        return "text";
    case DataFeedLongTextDataType:
        return "memo";
    case DataFeedLongDataType:
    case DataFeedCountryIdDataType:
    case DataFeedCurrencyIdDataType:
        return "integer";
    case DataFeedUserIdDataType:
        return "userid";
    case DataFeedEmailDataType:
        return "email";
    case DataFeedDateTimeDataType:
        return "date";
    case DataFeedCurrencyDataType:
        return "currency";
    case DataFeedBooleanDataType:
        return "boolean";
    case DataFeedFeatureIdDataType:
        return "featureid";
    case DataFeedUserGroupIdDataType:
        return "usergroupid";
    default:
        return {};
    }
}

// Groups data types by the kind of value they are handled as. Ids don't all fall together: user,
// country and currency ids are longs, while feature and user group ids are strings. A form field
// pointer gives the unknown primitive, since its real type depends on the form field.
long DataFeeds::GetPrimitiveType(long dataType) {
    switch (dataType) {
    case DataFeedTextDataType:
    case DataFeedLongTextDataType:
    case DataFeedEmailDataType:
    case DataFeedFeatureIdDataType:
    case DataFeedUserGroupIdDataType:
        return DataFeedStringPrimitive;
    case DataFeedLongDataType:
    case DataFeedUserIdDataType:
    case DataFeedCountryIdDataType:
    case DataFeedCurrencyIdDataType:
        return DataFeedLongPrimitive;
    case DataFeedDateTimeDataType:
        return DataFeedDatePrimitive;
    case DataFeedCurrencyDataType:
        return DataFeedCurrencyPrimitive;
    case DataFeedBooleanDataType:
        return DataFeedBooleanPrimitive;
    default:
        return DataFeedUnknownPrimitive;
    }
}

std::shared_ptr<DataFeed> DataFeeds::GetDataFeed(Feature& feature) {
    if (!Utility()->Features()->FeatureHasComponentType(feature.FeatureId(), DataFeedComponentType)) {
        return nullptr;
    }
    auto feed = std::make_shared<DataFeed>();
    feed->Configure(Utility().get(), feature);
    return feed;
}

std::shared_ptr<ExternalLookupFeed> DataFeeds::GetExternalLookupFeed(long featureId) {
    if (Utility()->Features()->GetFeatureComponentId(featureId) != ExternalLookupFeedComponent) {
        return nullptr;
    }
    auto feed = std::make_shared<ExternalLookupFeed>();
    feed->Configure(Utility().get(), featureId);
    return feed;
}

std::shared_ptr<DataFeed> DataFeeds::GetDataFeedByFeatureId(long featureId) {
    auto feature = Utility()->Features()->GetFeature(featureId);
    auto feed = GetDataFeed(*feature);
    // The feed copied the three ids it needs from the feature in Configure, so the feature can be
    // shut down before the feed is used.
    feature->ShutDown();
    return feed;
}

// Fields go first, through DeleteFields, then the rows specific to an external lookup feed, and
// the query tables last. A shutdown between steps leaves the later ones undone.
void DataFeeds::DeleteFeature(Feature& feature) {
    auto utility = Utility();
    auto db = utility->SiteDB();
    const std::string id = N(feature.FeatureId());
    const std::string fieldIds = utility->DataBases()->GetCommaSeparatedListFromQuery(
        "SELECT fieldid FROM datafeedfield WHERE featureid = " + id + ";", "fieldid");
    if (!fieldIds.empty()) {
        DeleteFields(fieldIds);
    }
    if (utility->IsShutDown()) {
        return;
    }
    if (feature.ComponentId() == ExternalLookupFeedComponent) {
        db->ExecuteQuery("DELETE FROM externallookupfeedfield WHERE featureid = " + id + ";");
        db->ExecuteQuery("DELETE FROM externallookupfeedparam WHERE featureid = " + id + ";");
    }
    if (utility->IsShutDown()) {
        return;
    }
    utility->Features()->FormTemplates()->DeleteDataFeedQueryTables(feature.FeatureId());
}

// Removes references before the rows themselves. If a shutdown comes in between, the field rows
// are still there, so a later deletion can find them and finish. The ids aren't matched against a
// feature; callers choose them.
void DataFeeds::DeleteFields(std::string_view fieldIds) {
    auto utility = Utility();
    const std::string list = Common::CleanIdList(fieldIds, "0");
    utility->Features()->FormTemplates()->DeleteDataFeedFieldReferences(list);
    if (utility->IsShutDown()) {
        return;
    }
    utility->SiteDB()->ExecuteQuery("DELETE FROM datafeedfield WHERE fieldid IN(" + list + ");");
}

void DataFeeds::DeleteFieldsExceptIds2(long featureId, long componentId, std::string_view fieldIds) {
    auto utility = Utility();
    std::string query = "SELECT fieldid FROM datafeedfield WHERE featureid = " + N(featureId) + " ";
    // An empty list adds no exclusion, so every field of the feature is then deleted. With "3,5"
    // those two are kept and the feature's others go.
    if (!fieldIds.empty()) {
        query += "AND fieldid NOT IN(" + Common::CleanIdList(fieldIds, "0") + ") ";
    }
    query += ";";
    const std::string found = utility->DataBases()->GetCommaSeparatedListFromQuery(query, "fieldid");
    if (found.empty() || utility->IsShutDown()) {
        return;
    }
    DeleteFields(found);
    // The lookup rows are matched by the ids collected earlier, as the datafeedfield rows are gone
    // by this point.
    if (componentId == ExternalLookupFeedComponent && !utility->IsShutDown()) {
        utility->SiteDB()->ExecuteQuery("DELETE FROM externallookupfeedfield WHERE fieldid IN(" +
                                        Common::CleanIdList(found, "0") + ");");
    }
}

void DataFeeds::DeleteFormPointerFields(std::string_view formFieldIds) {
    auto utility = Utility();
    auto db = utility->SiteDB();
    // The table exists only where CreateTables has run; on a site without feeds the query below
    // would fail.
    if (!utility->DataBases()->TableExists(db->CurrentDatabase(), "datafeedfield", db.get())) {
        return;
    }
    // The data type condition limits the match to rows whose pointer is a form field id.
    const std::string found = utility->DataBases()->GetCommaSeparatedListFromQuery(
        "SELECT fieldid FROM datafeedfield WHERE pointer IN(" + Common::CleanIdList(formFieldIds, "0") +
            ") AND datatype = 12;",
        "fieldid");
    if (!found.empty() && !utility->IsShutDown()) {
        DeleteFields(found);
    }
}

// Takes the site from the current visit, whereas DataFeed::GetField uses the site the feed was
// configured with.
std::shared_ptr<DataFeedField> DataFeeds::NewField(long componentId, long featureId, long fieldId) {
    auto field = std::make_shared<DataFeedField>();
    field->Configure(Utility().get(), Utility()->Site()->SiteId(), featureId, componentId, fieldId);
    return field;
}

std::string DataFeeds::GetFieldSqlColumn(std::string_view alias, long componentId, long featureId, long fieldId) {
    auto field = NewField(componentId, featureId, fieldId);
    // Built-in feeds need only the field type, which FieldType reads from the row; an external
    // lookup feed goes on to the form field's column.
    if (componentId != ExternalLookupFeedComponent) {
        return GetStandardFieldSql(alias, componentId, featureId, field->FieldType());
    }
    const std::string column = Utility()->Features()->Forms()->GetFieldColumnNameById(field->Pointer(), 0);
    // The name is placed in SQL text as it stands, so anything that isn't an identifier raises an
    // error instead of producing a broken statement. That includes an empty name.
    if (!patterns::IsSqlIdentifier(column)) {
        throw Error(ErrorNumber::InvalidProcedureCall, "DataFeeds",
                    "The form field of data feed field " + N(fieldId) + " has no column");
    }
    return std::string(alias) + "." + column;
}

std::string DataFeeds::GetStandardFieldSql(std::string_view alias, long componentId, long featureId, long fieldType) {
    const DataFeedCatalogueField* field = DataFeedCatalogue::Field(componentId, fieldType);
    // Covers both a type outside the catalogue and one without a column, such as cart types 6 and
    // 7; callers get an empty string for either.
    if (field == nullptr || *field->sql == '\0') {
        return {};
    }
    std::string sql = DataFeedCatalogue::Sql(*field, alias);
    // With NegateAmountField on, account payment type 4 and alias "p" give "-p.amount". The minus
    // binds only to what directly follows it, so a pattern with a negate setting has to be a
    // single term.
    if (field->negateSetting != nullptr &&
        SettingIsTrue(Utility()->Features()->GetSetting(featureId, field->negateSetting))) {
        sql = "-" + sql;
    }
    return sql;
}

// An empty result can mean an unknown type or one that lists no special value types; the two look
// alike to the caller.
std::vector<long> DataFeeds::GetFieldCriteriaValueTypes(long componentId, long fieldType) {
    const DataFeedCatalogueField* field = DataFeedCatalogue::Field(componentId, fieldType);
    return field != nullptr ? field->criteriaValueTypes : std::vector<long>{};
}

// Zero is likewise both the default of a known type and the answer for an unknown one. Order
// charge type 4 gives 6.
long DataFeeds::GetFieldLiteralValueType(long componentId, long fieldType) {
    const DataFeedCatalogueField* field = DataFeedCatalogue::Field(componentId, fieldType);
    return field != nullptr ? field->literalValueType : 0;
}

bool DataFeeds::PerformScheduledLookUp(long siteId, long featureId) {
    auto utility = Utility();
    Visit* visit = utility->GetVisit();
    if (visit == nullptr) {
        return false;
    }
    // Remembers whether the visit has been moved to the other site, because only then may the
    // error path restore it.
    bool switched = false;
    try {
        if (!visit->SwitchVisitContext(siteId, featureId)) {
            return false;
        }
        switched = true;
        // The feeds are fetched through the visit after the switch, so the lookup runs in the
        // context of the given site and feature.
        auto feed = visit->Features()->DataFeeds()->GetExternalLookupFeed(featureId);
        if (feed) {
            feed->GetLookup()->DoLookup();
        }
        visit->RestoreVisitContext();
        // True means that no Error was raised, not that a lookup ran: a feature that isn't an
        // external lookup feed also ends here.
        return true;
    } catch (const Error& error) {
        // The context is restored before reporting, so the report is made from the caller's
        // context; the ids in its text still name the feature that failed.
        if (switched) {
            visit->RestoreVisitContext();
        }
        visit->ReportError("DataFeeds", "PerformScheduledLookUp",
                           "p_lSiteId: " + N(siteId) + "; p_lFeatureId: " + N(featureId) + ";", error.Source(),
                           N(error.Number()) + " - " + error.Description());
        return false;
    }
}

} // namespace wq
