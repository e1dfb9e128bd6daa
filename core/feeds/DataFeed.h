#pragma once
// A data feed feature of a site and its fields (rows of datafeedfield). DataFeed lists, creates and deletes the
// feed's fields, tells its key fields and gives its standard catalogue (DataFeedCatalogue); DataFeedField is one
// row: a field type of the feed's catalogue, its data type, its prompt and, for an external lookup feed, the form
// field it points to. Both are made by DataFeeds (or by each other), never by callers directly.

#include "core/request/visit/Service.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wq::platform {
class Recordset;
}

namespace wq {

class Feature;
class IUtility;

class DataFeedField {
public:
    virtual ~DataFeedField() = default;
    // Sets the feed (site, feature and component ids) and the field id (0 for a new field); nothing is read yet.
    void Configure(IUtility* utility, long siteId, long featureId, long componentId, long fieldId);

    // 0 for a new field, -1 once a load found no row of this feed.
    long FieldId() const noexcept { return fieldId_; }
    // These load the row first (once).
    long FieldType();
    // Sets the data type from the feed's catalogue too; an external lookup feed's field stores 0 with data type 12.
    // A type outside the feed's table changes nothing on the user, order, order item, charge, payment, search-log,
    // cart and cart item feeds; elsewhere it is stored and the data type kept.
    void FieldType(long fieldType);
    virtual long Pointer();
    void Pointer(long pointer);
    std::string Prompt();
    void Prompt(std::string_view prompt);
    // A DataFeedDataType value.
    virtual long DataType();
    // Inserts a new field (FieldId gives its id afterwards) or updates this one; a field whose row is missing is not
    // written. 0 in every case.
    long Update();
    // The SQL expression of the field over the table alias (DataFeeds.GetStandardFieldSql).
    virtual std::string GetSqlExpression(std::string_view alias);

private:
    void Load();

    ServicePtr<IUtility> utility_;
    long siteId_ = 0;
    long featureId_ = 0;
    long componentId_ = 0;
    long fieldId_ = 0;
    bool loaded_ = false;
    long pointer_ = 0;
    std::string prompt_;
    long fieldType_ = 0;
    long dataType_ = 0;
};

// One entry of a feed's standard catalogue: the field type, its display name and whether the feed has a field of it.
struct DataFeedCatalogueEntry {
    long fieldType;
    std::string displayName;
    bool present;
};

class DataFeed {
public:
    virtual ~DataFeed() = default;
    // The site, feature and component ids from the feature, or as given.
    void Configure(IUtility* utility, Feature& feature);
    void Configure2(IUtility* utility, long siteId, long featureId, long componentId);
    long ComponentId() const noexcept { return componentId_; }
    long FeatureId() const noexcept { return featureId_; }
    long SiteId() const noexcept { return siteId_; }

    // A new field of this feed (GetField(0)).
    std::shared_ptr<DataFeedField> CreateField();
    // Deletes the field when it belongs to this feed; a field of another feed is left alone.
    void DeleteField(long fieldId);
    // A field of this feed by id; nothing is read until a property is used.
    virtual std::shared_ptr<DataFeedField> GetField(long fieldId);
    // fieldid, fieldtype, datatype, prompt, pointer of the feed's fields, by prompt.
    std::shared_ptr<platform::Recordset> GetFieldRs();
    // Whether the feed's fields point to form fields (the external lookup feed).
    bool IsFormPointerFeed() const noexcept;
    // fieldid, fieldtype, datatype, formdatatype, prompt, pointer of the pointer fields with their form fields'
    // type and prompt, by the form field's prompt (current site).
    std::shared_ptr<platform::Recordset> GetFormPointerFieldRs();
    // Whether the field type is a key of the feed that takes parameter values.
    bool FieldIsParam(long fieldType) const;
    // The feed's standard catalogue in its order, each entry marked when the feed has a field of its type; empty for
    // a feed without a catalogue.
    std::vector<DataFeedCatalogueEntry> GetFieldArr();
    // Joins the user group to the feed, removes the join, and the groups of the list with whether each is joined.
    void CreateGroupJoin(long groupId);
    void DeleteGroupJoin(long groupId);
    std::shared_ptr<platform::Recordset> GetJoinedGroupRs(std::string_view groupIds);

private:
    ServicePtr<IUtility> utility_;
    long siteId_ = 0;
    long featureId_ = 0;
    long componentId_ = 0;
};

} // namespace wq
