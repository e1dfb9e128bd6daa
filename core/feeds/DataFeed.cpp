/*
 * Reads and writes the datafeedfield rows that say which columns a feed offers. A DataFeed holds
 * just ids and hands out DataFeedField objects carrying the same ids; such a field reads its row
 * when a property is first used, keeps changes in memory and writes them on Update. The field
 * types a feed accepts, and their data types, come from DataFeedCatalogue, while deletions go
 * through DataFeeds, which clears references to a field before its row. Configure or Configure2
 * has to run first, because the queries need the utility and ids it sets.
 */
#include "core/feeds/DataFeed.h"

#include "core/common/FieldValues.h"
#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/feeds/DataFeedCatalogue.h"
#include "core/feeds/DataFeeds.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/queryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "core/users/UserGroups.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"

#include <string>

namespace wq {

namespace {

std::string N(long value) {
    return std::to_string(value);
}

constexpr long kDataFeedJoinGroup = 0; // JoinGroupTypeEnum DataFeedJoinGroup

} // namespace

// ---------------------------------------------------------------- DataFeedField

void DataFeedField::Configure(IUtility* utility, long siteId, long featureId, long componentId, long fieldId) {
    utility_ = utility;
    siteId_ = siteId;
    featureId_ = featureId;
    componentId_ = componentId;
    fieldId_ = fieldId;
}

void DataFeedField::Load() {
    if (loaded_) {
        return;
    }
    // Set before the query, so a missing row is looked up once and no later read can overwrite
    // values a setter has stored.
    loaded_ = true;
    // A new field (id 0) has no row to read and keeps the member defaults: type 0, data type 0,
    // pointer 0 and an empty prompt.
    if (fieldId_ <= 0) {
        return;
    }
    auto db = utility_->SiteDB();
    // The featureid condition makes the id of another feed's field count as not found, which later
    // stops Update from writing to that row.
    auto rs = db->RunQuery_WithSiteId(siteId_, "SELECT * FROM datafeedfield WHERE fieldid = " + N(fieldId_) +
                                                   " AND featureid = " + N(featureId_) + ";");
    if (!rs || rs->Eof()) {
        fieldId_ = -1;
        return;
    }
    auto& fields = rs->Fields();
    prompt_ = FieldText(fields["prompt"]);
    fieldType_ = FieldLong(fields["fieldtype"]);
    dataType_ = FieldLong(fields["datatype"]);
    pointer_ = FieldLong(fields["pointer"]);
}

long DataFeedField::FieldType() {
    Load();
    return fieldType_;
}

void DataFeedField::FieldType(long fieldType) {
    // Loading comes first in the setters; otherwise the first later read would replace the new
    // value with the stored one.
    Load();
    if (componentId_ == ExternalLookupFeedComponent) {
        fieldType_ = 0;
        dataType_ = DataFeedFormFieldPointerDataType;
        return;
    }
    const DataFeedCatalogueFeed* feed = DataFeedCatalogue::Feed(componentId_);
    const DataFeedCatalogueField* field = DataFeedCatalogue::Field(componentId_, fieldType);
    // Cart type 6 is in the table but not accepted, and that feed doesn't store unknown types, so
    // the call changes nothing. Membership type 9 isn't in the table, but that feed does store
    // unknown types: 9 is kept with the old data type.
    if (field != nullptr && field->accepted) {
        fieldType_ = fieldType;
        dataType_ = field->dataType;
    } else if (feed == nullptr || feed->storesUnknownTypes) {
        fieldType_ = fieldType;
    }
}

long DataFeedField::Pointer() {
    Load();
    return pointer_;
}

void DataFeedField::Pointer(long pointer) {
    Load();
    pointer_ = pointer;
}

std::string DataFeedField::Prompt() {
    Load();
    return prompt_;
}

void DataFeedField::Prompt(std::string_view prompt) {
    Load();
    prompt_ = prompt;
}

long DataFeedField::DataType() {
    Load();
    return dataType_;
}

long DataFeedField::Update() {
    Load();
    if (fieldId_ == -1) {
        return 0;
    }
    auto builder = utility_->DataBases()->GetQueryBuilder();
    builder->AddLongField("fieldtype", fieldType_);
    builder->AddLongField("datatype", dataType_);
    builder->AddStringField("prompt", prompt_);
    builder->AddLongField("pointer", pointer_);
    auto db = utility_->SiteDB();
    if (fieldId_ < 1) {
        // The feature id is written on insert only, so an update can't move a field to another
        // feed.
        builder->AddLongField("featureid", featureId_);
        // Keeping the new id turns a second Update on the same object into an update instead of
        // another insert.
        fieldId_ = static_cast<long>(builder->ExecuteInsert_WithSiteId(*db, siteId_, "datafeedfield"));
    } else {
        builder->ExecuteUpdate_WithSiteId(*db, siteId_, "datafeedfield", "fieldid = " + N(fieldId_));
    }
    return 0;
}

std::string DataFeedField::GetSqlExpression(std::string_view alias) {
    const long fieldType = FieldType();
    return utility_->Features()->DataFeeds()->GetStandardFieldSql(alias, componentId_, featureId_, fieldType);
}

// ---------------------------------------------------------------- DataFeed

void DataFeed::Configure(IUtility* utility, Feature& feature) {
    Configure2(utility, feature.SiteId(), feature.FeatureId(), feature.ComponentId());
}

void DataFeed::Configure2(IUtility* utility, long siteId, long featureId, long componentId) {
    utility_ = utility;
    siteId_ = siteId;
    featureId_ = featureId;
    componentId_ = componentId;
}

std::shared_ptr<DataFeedField> DataFeed::CreateField() {
    return GetField(0);
}

std::shared_ptr<DataFeedField> DataFeed::GetField(long fieldId) {
    auto field = std::make_shared<DataFeedField>();
    field->Configure(utility_.get(), siteId_, featureId_, componentId_, fieldId);
    return field;
}

// DataFeeds::DeleteFields works on bare ids and doesn't look at the feed, so ownership has to be
// checked here first.
void DataFeed::DeleteField(long fieldId) {
    auto db = utility_->SiteDB();
    auto rs = db->RunQuery_WithSiteId(siteId_, "SELECT fieldid FROM datafeedfield WHERE fieldid = " + N(fieldId) +
                                                   " AND featureid = " + N(featureId_) + ";");
    if (rs && !rs->Eof()) {
        utility_->Features()->DataFeeds()->DeleteFields(N(fieldId));
    }
}

std::shared_ptr<platform::Recordset> DataFeed::GetFieldRs() {
    return utility_->SiteDB()->RunQuery_WithSiteId(
        siteId_, "SELECT df.fieldid, df.fieldtype, df.datatype, df.prompt, df.pointer FROM datafeedfield df WHERE "
                 "df.featureid = " +
                     N(featureId_) + " ORDER BY df.prompt;");
}

bool DataFeed::IsFormPointerFeed() const noexcept {
    return componentId_ == ExternalLookupFeedComponent;
}

// The inner join drops pointer fields whose form field no longer exists. The 12 in the query is
// DataFeedFormFieldPointerDataType, the value the FieldType setter stores for this feed.
std::shared_ptr<platform::Recordset> DataFeed::GetFormPointerFieldRs() {
    return utility_->SiteDB()->RunQuery(
        "SELECT df.fieldid, df.fieldtype, df.datatype, ff.type AS formdatatype, ff.prompt, df.pointer FROM "
        "datafeedfield df INNER JOIN formfield ff ON df.pointer = ff.formfieldid WHERE df.featureid = " +
        N(featureId_) + " AND df.datatype = 12 ORDER BY ff.prompt;");
}

bool DataFeed::FieldIsParam(long fieldType) const {
    const DataFeedCatalogueField* field = DataFeedCatalogue::Field(componentId_, fieldType);
    return field != nullptr && field->param;
}

std::vector<DataFeedCatalogueEntry> DataFeed::GetFieldArr() {
    std::vector<DataFeedCatalogueEntry> entries;
    const DataFeedCatalogueFeed* feed = DataFeedCatalogue::Feed(componentId_);
    if (feed == nullptr) {
        return entries;
    }
    for (const auto& field : feed->fields) {
        // Types without a display name stay out of the list: the cart feed has eight rows in its
        // table but gives six entries.
        if (field.displayName != nullptr) {
            entries.push_back({field.fieldType, field.displayName, false});
        }
    }
    auto rs = GetFieldRs();
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        const long fieldType = FieldLong(rs->Fields()["fieldtype"]);
        for (auto& entry : entries) {
            if (entry.fieldType == fieldType) {
                entry.present = true;
                // Field types are unique within a feed's table, so the first match is the only
                // one; several stored fields of one type just mark the same entry again.
                break;
            }
        }
    }
    return entries;
}

void DataFeed::CreateGroupJoin(long groupId) {
    utility_->UserGroups()->CreateGroupJoin(siteId_, kDataFeedJoinGroup, groupId, featureId_);
}

void DataFeed::DeleteGroupJoin(long groupId) {
    utility_->UserGroups()->DeleteGroupJoin(siteId_, kDataFeedJoinGroup, groupId, featureId_);
}

std::shared_ptr<platform::Recordset> DataFeed::GetJoinedGroupRs(std::string_view groupIds) {
    return utility_->UserGroups()->GetJoinedGroupRs(siteId_, groupIds, featureId_);
}

} // namespace wq
