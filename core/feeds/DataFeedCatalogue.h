#pragma once
// The fixed field catalogues of the built-in data feeds, as data: per feed, every field type of its enumeration
// with its display name (its place in the catalogue, or none for the types the catalogue leaves out), its data type,
// its SQL expression over the feed's table alias, whether it is a key that takes parameter values, the criteria
// value types and literal type a criterion on it may use, and the feature setting that negates it. DataFeed and
// DataFeeds read everything about the built-in feeds from here. The external lookup feed (5000) and the form (900)
// have no catalogue.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wq {

struct DataFeedCatalogueField {
    long fieldType;
    const char* displayName; // nullptr: a type of the enumeration that the catalogue leaves out
    long dataType;           // a DataFeedDataType
    const char* sql;         // "%" stands for the table alias; "" where the type has no column
    bool param = false;      // DataFeed.FieldIsParam
    std::vector<long> criteriaValueTypes = {};
    long literalValueType = 0;      // a QueryInstanceFieldLiteralValueTypeEnum
    bool accepted = true;           // false: the field type setter rejects the type
    const char* negateSetting = {}; // the feature setting that, True, puts "-" before the expression
};

struct DataFeedCatalogueFeed {
    long componentId;
    const char* table; // the feed's table, as the query engine joins it
    // What the field type setter does with a type outside the feed's table: false leaves field type and data type as
    // they are; true stores the value and keeps the data type.
    bool storesUnknownTypes;
    std::vector<DataFeedCatalogueField> fields; // catalogue order first, then the types left out
};

class DataFeedCatalogue {
public:
    // Every built-in feed with a catalogue.
    static std::span<const DataFeedCatalogueFeed> Feeds();
    // The feed of the component; nullptr when it has no catalogue.
    static const DataFeedCatalogueFeed* Feed(long componentId);
    // The field type of the feed's table; nullptr when there is none (or it has no catalogue).
    static const DataFeedCatalogueField* Field(long componentId, long fieldType);
    // The field's expression with every "%" replaced by the alias ("" without one).
    static std::string Sql(const DataFeedCatalogueField& field, std::string_view alias);
};

} // namespace wq
