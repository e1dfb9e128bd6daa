#pragma once
// A built-in data feed of a site and its fields, as the query engine reads them to join a feed's table. The feeds
// subsystem makes them (DataFeeds.GetDataFeedByFeatureId); until it is built their members raise.

#include "core/common/NotBuilt.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {

class DataFeedField {
public:
    virtual ~DataFeedField() = default;
    // The SQL expression of the field over the table alias.
    virtual std::string GetSqlExpression(std::string_view alias) {
        (void)alias;
        RaiseNotBuilt("DataFeedField", "GetSqlExpression");
    }
    // A DataFeedDataType value.
    virtual long DataType() { RaiseNotBuilt("DataFeedField", "DataType"); }
    // The form field a field of DataFeedFormFieldPointerDataType reads.
    virtual long Pointer() { RaiseNotBuilt("DataFeedField", "Pointer"); }
};

class DataFeed {
public:
    virtual ~DataFeed() = default;
    virtual std::shared_ptr<DataFeedField> GetField(long fieldId) {
        (void)fieldId;
        RaiseNotBuilt("DataFeed", "GetField");
    }
};

} // namespace wq
