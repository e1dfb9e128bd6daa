#pragma once
// Data feeds and external look-ups of a site. Its tables are built (CreateTables); its other members come with
// the feeds subsystem and raise until then.

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"
#include "core/feeds/DataFeed.h"
#include "core/feeds/ExternalLookup.h"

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
    // The built-in feed of the feature, and the external look-up feed of the feature (the query engine's joins and
    // look-ups).
    virtual std::shared_ptr<DataFeed> GetDataFeedByFeatureId(long featureId) {
        (void)featureId;
        RaiseNotBuilt("DataFeeds", "GetDataFeedByFeatureId");
    }
    virtual std::shared_ptr<ExternalLookupFeed> GetExternalLookupFeed(long featureId) {
        (void)featureId;
        RaiseNotBuilt("DataFeeds", "GetExternalLookupFeed");
    }
    // Removes the data-feed fields of the feature.
    virtual void DeleteFeature(Feature& feature) {
        (void)feature;
        RaiseNotBuilt("DataFeeds", "DeleteFeature");
    }
    // Removes the data-feed fields that point at the form fields of the id list (datatype 12).
    virtual void DeleteFormPointerFields(std::string_view formFieldIds) {
        (void)formFieldIds;
        RaiseNotBuilt("DataFeeds", "DeleteFormPointerFields");
    }
    // Runs the external look-up of a feature of the site (scheduled task type 10).
    virtual void RunScheduledLookup(long siteId, long featureId);
    // Creates datafeedfield in wq_<siteId> when missing and, for an external look-up feed (component 5000), the
    // look-up's field, address and parameter tables; harmless for any component id.
    virtual void CreateTables(long siteId, long componentId);
    // The standard field rows of a new data-feed feature.
    virtual void InitializeFeature(long siteId, long featureId, long componentId) {
        (void)siteId, (void)featureId, (void)componentId;
        RaiseNotBuilt("DataFeeds", "InitializeFeature");
    }
    // The data type word of a DataFeedDataType ("text", "memo", "integer", "userid", "email", "date", "currency",
    // "boolean", "featureid", "usergroupid").
    virtual std::string ConvertDataFeedDataType(long dataType) {
        (void)dataType;
        RaiseNotBuilt("DataFeeds", "ConvertDataFeedDataType");
    }
    // The DataFeedPrimitiveType of a DataFeedDataType.
    virtual long GetPrimitiveType(long dataType) {
        (void)dataType;
        RaiseNotBuilt("DataFeeds", "GetPrimitiveType");
    }
    // The SQL expression of a built-in feed field: the alias, "." and the column for plain columns.
    virtual std::string GetStandardFieldSql(std::string_view alias, long componentId, long featureId, long fieldType) {
        (void)alias, (void)componentId, (void)featureId, (void)fieldType;
        RaiseNotBuilt("DataFeeds", "GetStandardFieldSql");
    }
    // The QueryInstanceFieldValueTypeEnum values a criterion on a feed field may take (none: nothing special), and
    // the QueryInstanceFieldLiteralValueTypeEnum of its literal values.
    virtual std::vector<long> GetFieldCriteriaValueTypes(long componentId, long fieldType) {
        (void)componentId, (void)fieldType;
        RaiseNotBuilt("DataFeeds", "GetFieldCriteriaValueTypes");
    }
    virtual long GetFieldLiteralValueType(long componentId, long fieldType) {
        (void)componentId, (void)fieldType;
        RaiseNotBuilt("DataFeeds", "GetFieldLiteralValueType");
    }

    bool IsBuilt(std::string_view member) const override {
        return member != "ConvertDataFeedDataType" && member != "GetPrimitiveType" && member != "GetStandardFieldSql" &&
               member != "GetDataFeedByFeatureId" && member != "GetExternalLookupFeed" &&
               member != "DeleteFormPointerFields" && member != "GetFieldCriteriaValueTypes" &&
               member != "GetFieldLiteralValueType";
    }
};

} // namespace wq
