#pragma once
// Data feeds and external lookups of a site: the tables of feed fields and lookup definitions, the standard fields
// of a new feed, the removal of a feed's rows, the DataFeed and ExternalLookupFeed objects, the SQL of a feed field
// for the query engine (from DataFeedCatalogue), and a scheduled lookup run.

#include "core/common/Manager.h"
#include "core/feeds/DataFeed.h"
#include "core/feeds/ExternalLookup.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wq {

class Feature;

// The kind of value a data-feed field holds (datafeedfield.datatype).
enum DataFeedDataType : long {
    DataFeedDataTypeNone = -1,
    DataFeedTextDataType = 0,
    DataFeedLongTextDataType = 1,
    DataFeedLongDataType = 2,
    DataFeedUserIdDataType = 3,
    DataFeedCountryIdDataType = 4,
    DataFeedEmailDataType = 5,
    DataFeedDateTimeDataType = 6,
    DataFeedCurrencyDataType = 7,
    DataFeedBooleanDataType = 8,
    DataFeedCurrencyIdDataType = 9,
    DataFeedFeatureIdDataType = 10,
    DataFeedUserGroupIdDataType = 11,
    DataFeedFormFieldPointerDataType = 12,
};

class DataFeeds : public Manager {
public:
    // The form field type word of a data type ("text", "memo", "integer", "userid", "email", "date", "currency",
    // "boolean", "featureid", "usergroupid"); "" for any other value (12 and -1 too).
    virtual std::string ConvertDataFeedDataType(long dataType);
    // Keeps only the listed fields of the feed (every field when the list is empty; a list that is not a clean id
    // list keeps none), and their lookup fields for an external lookup feed.
    virtual void DeleteFieldsExceptIds2(long featureId, long componentId, std::string_view fieldIds);
    // The feed of the feature when its component is a data feed, else nullptr.
    virtual std::shared_ptr<DataFeed> GetDataFeed(Feature& feature);
    // The external lookup feed of a feature of the current site when its component is 5000, else nullptr.
    virtual std::shared_ptr<ExternalLookupFeed> GetExternalLookupFeed(long featureId);
    // GetDataFeed of a feature of the current site.
    virtual std::shared_ptr<DataFeed> GetDataFeedByFeatureId(long featureId);

    // ---- used inside the core
    // Creates datafeedfield in wq_<siteId> when missing and, for an external lookup feed (component 5000), the
    // lookup's field, address and parameter tables; harmless for any component id.
    virtual void CreateTables(long siteId, long componentId);
    // Writes the standard catalogue's fields into a new feed, in catalogue order; nothing for 900 and 5000.
    virtual void InitializeFeature(long siteId, long featureId, long componentId);
    // The DataFeedPrimitiveType of a DataFeedDataType.
    virtual long GetPrimitiveType(long dataType);
    // Removes the feature's feed fields (with the query fields they feed), an external lookup feed's lookup fields
    // and parameters (its URL rows stay), and the query source tables that read the feed.
    virtual void DeleteFeature(Feature& feature);
    // Removes feed fields by id (a comma list, cleaned), with the query fields they feed.
    virtual void DeleteFields(std::string_view fieldIds);
    // Removes the pointer fields (data type 12) that point at the form fields of the id list; nothing on a site
    // without datafeedfield.
    virtual void DeleteFormPointerFields(std::string_view formFieldIds);
    // The SQL of a feed field by id over the alias: the standard expression of its type, or for an external lookup
    // feed the record-table column of the form field it points to (raises 5 for a column that is no identifier).
    virtual std::string GetFieldSqlColumn(std::string_view alias, long componentId, long featureId, long fieldId);
    // A field of a feed of the current site, by id.
    virtual std::shared_ptr<DataFeedField> NewField(long componentId, long featureId, long fieldId);
    // The expression of a built-in feed's field type over the alias ("" for a type without one, and for any other
    // component); negated where the feed's setting says so.
    virtual std::string GetStandardFieldSql(std::string_view alias, long componentId, long featureId, long fieldType);
    // The QueryInstanceFieldValueTypeEnum values a criterion on the field may use (empty: nothing special), and the
    // QueryInstanceFieldLiteralValueTypeEnum of its literal values (0: none).
    virtual std::vector<long> GetFieldCriteriaValueTypes(long componentId, long fieldType);
    virtual long GetFieldLiteralValueType(long componentId, long fieldType);
    // Runs the external lookup of a feature of the site (scheduled task type 10), in that site's context. False when
    // the site cannot be switched to or a step failed (reported).
    virtual bool PerformScheduledLookUp(long siteId, long featureId);
};

} // namespace wq
