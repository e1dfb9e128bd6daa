/*
 * Turns the record links of one output column into FormLink elements with Embed children, and into
 * parameter texts such as "form_12.replyids=3,7". Links to a form are read through one cached
 * statement with a placeholder for the ids; PreparePageLinks can load the records of a whole page
 * at once, and the methods that write the XML then find their rows in linkRows_. Links to a query
 * run that target query instead and share the same element builders. The embeds of the page's
 * texts decide which further fields are selected and shown. Configure has to come first, and
 * ShutDown drops the cached state.
 */
#include "core/queries/QueryFld_QOPHlpr.h"

#include "core/common/Common.h"
#include "core/common/Utilities.h"
#include "core/features/Features.h"
#include "core/forms/wqForms.h"
#include "core/queries/FormTemplateField.h"
#include "core/queries/QueryOutputPage.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/texts/TextEmbeds.h"
#include "core/texts/Texts.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"

#include <algorithm>

namespace wq {

namespace {

constexpr long kQueryFieldEmbed = 14; // TextEmbedQueryField
constexpr long kSingleRecordLink = 7; // DataFeedSingleRecordLinkPrimitive
constexpr long kMultiRecordLink = 8;  // DataFeedMultiRecordLinkPrimitive
// The placeholders hold the place of the id list in the cached link statement, so one statement
// serves any number of loads.
constexpr std::string_view kObjPlaceholder = "#####objrecordid#####";
constexpr std::string_view kSrcPlaceholder = "#####srcrecordid#####";

// Ignores case and walks all fields, so columns that only some statements select can be tested
// before they are read.
bool HasField(platform::Recordset& rs, std::string_view name) {
    for (auto& field : rs.Fields())
        if (platform::LCase(field.Name()) == platform::LCase(name))
            return true;
    return false;
}

// A column that the recordset lacks reads as empty text here, and as 0 in FieldLong.
std::string FieldText(platform::Recordset& rs, std::string_view name) {
    return HasField(rs, name) ? Common::GetFieldStr(rs.Fields()[name]) : std::string();
}

long FieldLong(platform::Recordset& rs, std::string_view name) {
    return HasField(rs, name) ? Common::ToLong(rs.Fields()[name].Value(), 0) : 0;
}

// The record id before the first "_" of "<record id>_<table group id>", and the group after it.
std::pair<long, long> SplitLinkInfo(std::string_view info) {
    const std::size_t underscore = info.find('_');
    // Without an underscore the whole text is the record id and the group is 0: "345_12" gives 345
    // and 12, "345" gives 345 and 0.
    if (underscore == std::string_view::npos)
        return {Common::ToLong(platform::Variant(std::string(info)), 0), 0};
    return {Common::ToLong(platform::Variant(std::string(info.substr(0, underscore))), 0),
            Common::ToLong(platform::Variant(std::string(info.substr(underscore + 1))), 0)};
}

// The set makes the list ascending and free of duplicates: 7, 3, 7 becomes "3,7". An empty set
// gives empty text.
std::string IdListOf(const std::set<long>& ids) {
    std::string list;
    for (const long id : ids)
        list += (list.empty() ? "" : ",") + std::to_string(id);
    return list;
}

// A number as the variant holds it, or as its text reads; nothing for anything else.
std::optional<double> NumberOf(const platform::Variant& value) {
    if (value.IsNumber())
        return platform::CDbl(value);
    if (value.IsString() && platform::IsNumeric(value))
        return platform::CDbl(value);
    return std::nullopt;
}

} // namespace

// Keeps plain pointers and owns none of them: utility, page and column have to stay alive until
// ShutDown clears them.
void QueryFld_QOPHlpr::Configure(IUtility* utility, QueryOutputPage* page, FormTemplateField* column) {
    utility_ = utility;
    page_ = page;
    column_ = column;
}

void QueryFld_QOPHlpr::ShutDown() {
    // The embeds are shut down before the list lets go of them, because a caller may still share
    // one.
    if (embeds_)
        for (const auto& embed : *embeds_)
            embed->ShutDown();
    embeds_.reset();
    linkRows_.clear();
    preparedRows_.reset();
    linkSql_.clear();
    linkPlaceholder_.clear();
    page_ = nullptr;
    column_ = nullptr;
    utility_ = nullptr;
}

const std::vector<std::shared_ptr<QueryFld_QOPHlprEmbed>>& QueryFld_QOPHlpr::GetEmbeds() {
    if (embeds_)
        return *embeds_;
    // The list is set before anything can return, so an empty outcome is remembered too and the
    // embeds are read at most once until ShutDown. That also holds for a call made without page,
    // column or utility: Configure has to run before the first call.
    embeds_.emplace();
    if (page_ == nullptr || column_ == nullptr || utility_ == nullptr)
        return *embeds_;
    const std::string textIds = Common::CleanIdList(page_->TextIds());
    if (textIds.empty())
        return *embeds_;
    // Takes just the embeds that stand in the page's texts and show this very query field.
    auto rs = utility_->Features()->Texts()->TextEmbeds()->GetTextEmbedsRs(textIds, kQueryFieldEmbed,
                                                                           column_->QueryFieldId());
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        auto embed = std::make_shared<QueryFld_QOPHlprEmbed>();
        embed->Configure(utility_, Common::ToLong(rs->Fields()["embedid"].Value(), 0));
        embeds_->push_back(std::move(embed));
    }
    return *embeds_;
}

// An input embed is one whose format property lies from 1 to 5. The first in the order read wins,
// and 0 means there is none.
long QueryFld_QOPHlpr::GetFirstInputEmbedId() {
    for (const auto& embed : GetEmbeds()) {
        const long format = Common::ToLong(embed->GetProperty(TextEmbedPropertyTypeQueryFieldFormat), 0);
        if (format > 0 && format < 6)
            return embed->EmbedId();
    }
    return 0;
}

bool QueryFld_QOPHlpr::HasEmbedWithValue(long propertyType, const platform::Variant& value) {
    const auto wanted = NumberOf(value);
    for (const auto& embed : GetEmbeds()) {
        const platform::Variant property = embed->GetProperty(propertyType);
        // An unset property matches nothing, not even an empty wanted value.
        if (property.IsEmpty())
            continue;
        const auto number = NumberOf(property);
        // When both sides read as numbers they are compared as numbers, so a property stored as
        // the text "3" matches the number 3; otherwise the variants themselves are compared.
        if (wanted && number ? *wanted == *number : property == value)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- record links

const std::string& QueryFld_QOPHlpr::LinkSql(bool multi) {
    if (!linkSql_.empty())
        return linkSql_;
    // Entry 0 is the navigation text, one more per embed: the field of the target form it shows.
    std::vector<long> fieldIds{0};
    // Runs in step with fieldIds: the alias at a place names the column that returns the field at
    // the same place. The XML methods read the values back by these aliases.
    std::vector<std::string> aliases{"navigationfield"};
    for (const auto& embed : GetEmbeds()) {
        fieldIds.push_back(Common::ToLong(embed->GetProperty(TextEmbedPropertyTypeTableTextFieldId), 0));
        aliases.push_back(embed->ColumnName());
    }
    auto forms = utility_->Features()->Forms();
    linkPlaceholder_ = multi ? kSrcPlaceholder : kObjPlaceholder;
    linkSql_ = multi ? forms->GetRecordLinkOptionSql(column_->srcFieldId(), linkPlaceholder_, fieldIds, aliases)
                     : forms->GetFilterRecordSql(column_->srcFieldId(), linkPlaceholder_, fieldIds, aliases);
    return linkSql_;
}

std::string QueryFld_QOPHlpr::GetObjRecordLinkSql(std::string_view linkedRecordIds) {
    const std::string& sql = LinkSql(false); // sets the placeholder
    // LinkSql has to run before this line, as linkPlaceholder_ is empty until then. The cleaned
    // ids take the placeholder's place, with "0" standing in for an empty list.
    return platform::Replace(sql, linkPlaceholder_, Common::CleanIdList(linkedRecordIds, "0"));
}

std::string QueryFld_QOPHlpr::GetSrcRecordLinkSql(std::string_view sourceRecordIds) {
    const std::string& sql = LinkSql(true); // sets the placeholder
    return platform::Replace(sql, linkPlaceholder_, Common::CleanIdList(sourceRecordIds, "0"));
}

// Runs its own query on every call and neither reads nor fills linkRows_. A column without a
// target form gives nullptr.
std::shared_ptr<platform::Recordset> QueryFld_QOPHlpr::GetObjRecordLinkRs(long linkedRecordId) {
    if (column_ == nullptr || column_->SrcFieldTargetFormFeatureId() < 1)
        return nullptr;
    return utility_->SiteDB()->RunQuery(GetObjRecordLinkSql(std::to_string(linkedRecordId)));
}

// The counterpart for multi-record links: it asks by the record that holds the link, not by the
// linked record.
std::shared_ptr<platform::Recordset> QueryFld_QOPHlpr::GetSrcRecordLinkRs(long sourceRecordId) {
    if (column_ == nullptr || column_->SrcFieldTargetFormFeatureId() < 1)
        return nullptr;
    return utility_->SiteDB()->RunQuery(GetSrcRecordLinkSql(std::to_string(sourceRecordId)));
}

// Loads all ids not filed yet with a single query and files under each id the positions of its
// rows in the shared recordset.
void QueryFld_QOPHlpr::LoadLinkRows(bool multi, const std::set<long>& ids) {
    std::set<long> wanted;
    for (const long id : ids)
        if (id > 0 && linkRows_.count(id) == 0)
            wanted.insert(id);
    if (wanted.empty())
        return;
    const std::string sql = multi ? GetSrcRecordLinkSql(IdListOf(wanted)) : GetObjRecordLinkSql(IdListOf(wanted));
    auto rs = utility_->SiteDB()->RunQuery(sql);
    if (!rs)
        return; // reported by the database layer; nothing is filed, so nothing is taken as missing
    // Every wanted id is filed before the rows are walked, so an id without rows keeps an empty
    // position list and is not queried again.
    for (const long id : wanted)
        linkRows_[id].rs = rs;
    // A multi-record link is filed under the record that holds the link, which may have many rows;
    // a single link is filed under the linked record itself.
    const char* key = multi ? "srcrecordid" : "replyid";
    for (; !rs->Eof(); rs->MoveNext()) {
        auto found = linkRows_.find(FieldLong(*rs, key));
        // Positions are valid only in the recordset they came from, so a row whose id was filed
        // with an earlier one is ignored. If three rows carry the keys 7, 3 and 7, id 7 gets the
        // first and third positions and id 3 the second.
        if (found != linkRows_.end() && found->second.rs == rs)
            found->second.positions.push_back(rs->AbsolutePosition());
    }
}

// Loads a single id when PreparePageLinks has not filed it. The result is nullptr for an id below
// 1 or a failed query, which the next call tries again; an entry without positions means that the
// query ran and found nothing.
const QueryFld_QOPHlpr::LinkRows* QueryFld_QOPHlpr::FindLinkRows(bool multi, long id) {
    if (linkRows_.count(id) == 0)
        LoadLinkRows(multi, {id});
    auto found = linkRows_.find(id);
    return found == linkRows_.end() ? nullptr : &found->second;
}

// Collects the link ids of a page's rows and loads them together, which saves the query per row
// that FindLinkRows would otherwise run. It is optional for the result: ids not prepared are
// loaded when asked for.
void QueryFld_QOPHlpr::PreparePageLinks(platform::Recordset& rows, long tableGroupId) {
    if (column_ == nullptr || utility_ == nullptr || column_->SrcFieldTargetFormFeatureId() < 1)
        return;
    const long type = column_->PrimitiveType();
    if (type != kSingleRecordLink && type != kMultiRecordLink)
        return;
    // The rows of a statement never change: a page whose rows were walked for this group is not walked again.
    const auto loaded = rows.LoadedRows();
    // The rows are remembered through a weak reference, which does not keep them alive and no
    // longer matches once they are gone. Rows that report no loaded data are walked every time.
    if (loaded && loaded == preparedRows_.lock() && tableGroupId == preparedGroup_)
        return;
    preparedRows_ = loaded;
    preparedGroup_ = tableGroupId;
    const bool multi = type == kMultiRecordLink;
    const std::string id = std::to_string(column_->QueryFieldId());
    const std::string infoName = "field_" + id + "_rl_info";
    const std::string srcName = "field_" + id + "_src";
    // Walking a clone leaves the caller's current row where it is.
    auto page = rows.Clone();
    const bool hasInfo = HasField(*page, infoName);
    // The holding record of a multi-record link is known only from the info column.
    if (multi && !hasInfo)
        return;
    const bool hasSrc = HasField(*page, srcName);
    std::set<long> ids;
    for (; !page->Eof(); page->MoveNext()) {
        long sourceRecord = 0;
        if (hasInfo) {
            const auto [record, group] = SplitLinkInfo(Common::GetFieldStr(page->Fields()[infoName]));
            // A negative table group takes the rows of all groups. With group 12, a row with
            // "345_12" counts as record 345 and a row with "345_13" is skipped.
            if (tableGroupId >= 0 && group != tableGroupId)
                continue;
            sourceRecord = record;
        }
        // A multi-record link is looked up by the row's own record, a single one by the linked id
        // in the "_src" column. A missing or zero id is not collected.
        const long wanted = multi ? sourceRecord : (hasSrc ? Common::ToLong(page->Fields()[srcName].Value(), 0) : 0);
        if (wanted > 0)
            ids.insert(wanted);
    }
    LoadLinkRows(multi, ids);
}

// Appends one link to the field element. Without a form, ParameterString is empty; the Selected
// attribute is written only when set, so its absence means not selected.
platform::XmlNodePtr QueryFld_QOPHlpr::AddFormLinkElement(platform::XmlDocument& document,
                                                          const platform::XmlNodePtr& parent, long formId,
                                                          long recordId, platform::Currency price, bool selected) {
    auto link = document.createElement("FormLink");
    parent->appendChild(link);
    link->setAttribute("FormId", formId);
    link->setAttribute("RecordId", recordId);
    link->setAttribute("ParameterString",
                       formId > 0 ? "form_" + std::to_string(formId) + ".replyids=" + std::to_string(recordId)
                                  : std::string());
    link->setAttribute("Price", Utilities().GetUsCurrStr(price));
    if (selected)
        link->setAttribute("Selected", 1L);
    return link;
}

// Embed id 0 carries the link's own text, other ids the fields chosen by the embeds. A raw value
// goes out as it is, any other between the column's prefix and suffix.
void QueryFld_QOPHlpr::AddEmbedElement(platform::XmlDocument& document, const platform::XmlNodePtr& formLink,
                                       long embedId, std::string_view value, bool rawValue) {
    auto embed = document.createElement("Embed");
    formLink->appendChild(embed);
    embed->setAttribute("Id", embedId);
    embed->text(rawValue ? std::string(value) : column_->Prefix() + std::string(value) + column_->Suffix());
}

// Writes the link and returns its parameter. For form 12 and record 345 that is
// "form_12.replyids=345"; when the record is 0, is not found or cannot be read, no element is
// written and the text ends in "=0".
std::string QueryFld_QOPHlpr::GetFormRecordLinkParams(platform::XmlDocument& document,
                                                      const platform::XmlNodePtr& fieldElement, long linkedRecordId,
                                                      bool rawValue) {
    if (column_ == nullptr || column_->PrimitiveType() != kSingleRecordLink)
        return {};
    const long formId = column_->SrcFieldTargetFormFeatureId();
    long recordId = linkedRecordId;
    if (recordId > 0) {
        const LinkRows* rows = formId >= 1 ? FindLinkRows(false, recordId) : nullptr;
        if (rows && !rows->positions.empty()) {
            auto& rs = *rows->rs;
            // The recordset is shared by all ids loaded with it, so it has to be moved to this
            // id's row before any field is read.
            rs.AbsolutePosition(rows->positions.front());
            auto link = AddFormLinkElement(document, fieldElement, formId, recordId, platform::Currency(), false);
            AddEmbedElement(document, link, 0, FieldText(rs, "navigationfield"), rawValue);
            for (const auto& embed : GetEmbeds())
                AddEmbedElement(document, link, embed->EmbedId(), FieldText(rs, embed->ColumnName()), rawValue);
        } else {
            recordId = 0;
        }
    }
    return "form_" + std::to_string(formId) + ".replyids=" + std::to_string(recordId);
}

// A target form takes precedence over a target query; a column with neither gives empty text and
// no elements.
std::string QueryFld_QOPHlpr::GetMultiLinkFieldParams(platform::XmlDocument& document,
                                                      const platform::XmlNodePtr& fieldElement, long sourceRecordId,
                                                      bool rawValue) {
    if (column_ == nullptr || column_->PrimitiveType() != kMultiRecordLink)
        return {};
    if (column_->SrcFieldTargetFormFeatureId() >= 1)
        return GetFormMultiLinkParams(document, fieldElement, sourceRecordId, rawValue);
    if (column_->SrcFieldTargetQueryFeatureId() > 0)
        return GetQueryMultiLinkParams(document, fieldElement, sourceRecordId, rawValue);
    return {};
}

std::string QueryFld_QOPHlpr::GetFormMultiLinkParams(platform::XmlDocument& document,
                                                     const platform::XmlNodePtr& fieldElement, long sourceRecordId,
                                                     bool rawValue) {
    long quantityFieldId = 0;
    // Only this data type has a quantity field. Its id goes on the field element even when it is
    // 0, but links get a Quantity only when it is above 0.
    if (platform::LCase(column_->FormDataType()) == "productfamily") {
        quantityFieldId = column_->SrcFieldTargetFormQuantityFieldId();
        fieldElement->setAttribute("TargetFormQuantityFieldId", quantityFieldId);
    }
    const long formId = column_->SrcFieldTargetFormFeatureId();
    if (formId < 1)
        return {};
    std::string ids;
    if (const LinkRows* rows = FindLinkRows(true, sourceRecordId)) {
        auto& rs = *rows->rs;
        for (const long position : rows->positions) {
            rs.AbsolutePosition(position);
            const long recordId = FieldLong(rs, "replyid");
            const auto price = platform::CCur(rs.Fields()["productlinkprice"].Value());
            const bool isDefault = Common::ToLong(rs.Fields()["productlinkdefault"].Value(), 0) != 0;
            // Each id is put behind a comma, and the first comma is cut off after the loop: ",3,7"
            // becomes "3,7". With no links the list is "0".
            ids += "," + std::to_string(recordId);
            auto link = AddFormLinkElement(document, fieldElement, formId, recordId, price, isDefault);
            AddEmbedElement(document, link, 0, FieldText(rs, "navigationfield"), rawValue);
            for (const auto& embed : GetEmbeds())
                AddEmbedElement(document, link, embed->EmbedId(), FieldText(rs, embed->ColumnName()), rawValue);
            if (quantityFieldId > 0)
                link->setAttribute("Quantity", FieldText(rs, "quantity"));
        }
    }
    ids = ids.empty() ? std::string("0") : ids.substr(1);
    const std::string param = "form_" + std::to_string(formId) + ".replyids";
    // The attribute carries the ids as the page restricts them, while the returned text keeps them
    // all.
    fieldElement->setAttribute("RestrictedLinkParam", param + "=" + page_->RestrictIdListByParam(param, ids));
    return param + "=" + ids;
}

// Writes one link per row of the target query and collects the record ids by form. It returns
// false when there is no recordset, no row or no text column; the lists it fills start with a
// comma, which the callers remove.
bool QueryFld_QOPHlpr::AddQueryLinks(platform::XmlDocument& document, const platform::XmlNodePtr& fieldElement,
                                     QueryOutputPage& target, bool multi, bool rawValue,
                                     std::vector<std::pair<std::string, std::string>>& groups) {
    const long valueFieldId = column_->SrcFieldTargetQueryValueFieldId();
    const long textFieldId = column_->SrcFieldTargetQueryTextFieldId();
    auto rs = target.GetRecordsRs();
    if (!rs)
        return false;
    auto textColumn = target.GetFirstTableGroupField(textFieldId);
    if (rs->Eof() || !textColumn) {
        rs->Close();
        return false;
    }
    const Utilities utilities;
    // A column's value of the row, unformatted, then formatted as the target query formats it.
    auto valueOf = [&](FormTemplateField& column) {
        const std::string name = "field_" + std::to_string(column.QueryFieldId());
        const std::string value = HasField(*rs, name) ? utilities.GetUnformattedRsFieldStr(rs->Fields()[name]) : "";
        return target.FormatFieldValue(column, value, false);
    };
    for (; !rs->Eof(); rs->MoveNext()) {
        const long recordId = FieldLong(*rs, "field_" + std::to_string(valueFieldId));
        const std::string text = valueOf(*textColumn);
        const std::string linkValue = FieldText(*rs, "recordlinkvalue");
        // The form id is the part before the first underscore: "12_345" gives 12. Rows of one
        // target query can thus belong to different forms.
        const long formId = Common::ToLong(platform::Variant(linkValue.substr(0, linkValue.find('_'))), 0);
        platform::Currency price;
        bool isDefault = false;
        if (multi) {
            price = HasField(*rs, "productlinkprice") ? platform::CCur(rs->Fields()["productlinkprice"].Value())
                                                      : platform::Currency();
            isDefault = FieldLong(*rs, "productlinkdefault") != 0;
        }
        const std::string key = "form_" + std::to_string(formId) + ".replyids";
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == key; });
        // Groups stay in the order in which their forms first appear. Rows for record 3 of form
        // 12, record 9 of form 15 and record 7 of form 12 give ",3,7" under "form_12.replyids" and
        // then ",9" under "form_15.replyids".
        if (group == groups.end())
            group = groups.insert(groups.end(), {key, std::string()});
        group->second += "," + std::to_string(recordId);
        auto link = AddFormLinkElement(document, fieldElement, formId, recordId, price, isDefault);
        AddEmbedElement(document, link, 0, text, rawValue);
        for (const auto& embed : GetEmbeds()) {
            auto shown = target.GetFirstTableGroupField(
                Common::ToLong(embed->GetProperty(TextEmbedPropertyTypeQueryTextFieldId), 0));
            // An embed whose field the target query does not have shows the text of the link
            // itself.
            AddEmbedElement(document, link, embed->EmbedId(), shown ? valueOf(*shown) : text, rawValue);
        }
        if (!multi)
            break; // a single link shows its first row
    }
    rs->Close();
    return true;
}

std::string QueryFld_QOPHlpr::GetQueryRecordLinkParams(platform::XmlDocument& document,
                                                       const platform::XmlNodePtr& fieldElement, long sourceRecordId,
                                                       bool rawValue) {
    auto target = column_ ? column_->GetTargetQuery() : nullptr;
    if (!target)
        return {};
    // The link fields and the source record have to be set on the target before AddQueryLinks asks
    // it for its records.
    target->SetRecordLinkFieldIds(column_->SrcFieldTargetQueryValueFieldId(),
                                  column_->SrcFieldTargetQueryTextFieldId());
    target->LinkQueryToSingleRecordLinkField(column_->SrcFieldFeatureid(), column_->srcFieldId(), sourceRecordId);
    std::vector<std::pair<std::string, std::string>> groups;
    if (!AddQueryLinks(document, fieldElement, *target, false, rawValue, groups) || groups.empty())
        return {};
    // A single link stops after one row, so there is one group with one id: ",345" under
    // "form_12.replyids" becomes "form_12.replyids=345".
    return groups.front().first + "=" + groups.front().second.substr(1);
}

// Relies on GetMultiLinkFieldParams having checked the column. The returned text names all linked
// records, the RestrictedLinkParam attribute those that the page lets through.
std::string QueryFld_QOPHlpr::GetQueryMultiLinkParams(platform::XmlDocument& document,
                                                      const platform::XmlNodePtr& fieldElement, long sourceRecordId,
                                                      bool rawValue) {
    std::string result, restricted;
    if (auto target = column_->GetTargetQuery()) {
        target->SetRecordLinkFieldIds(column_->SrcFieldTargetQueryValueFieldId(),
                                      column_->SrcFieldTargetQueryTextFieldId());
        target->LinkQueryToMultiRecordLinkField(column_->srcFieldId(), sourceRecordId);
        std::vector<std::pair<std::string, std::string>> groups;
        if (AddQueryLinks(document, fieldElement, *target, true, rawValue, groups)) {
            for (auto& [key, list] : groups) {
                // The leading comma has to go before the list is used in the result and passed to
                // the page.
                list.erase(0, 1);
                result += "&" + key + "=" + list;
                const std::string kept = page_->RestrictIdListByParam(key, list);
                // A form whose ids are all filtered out is left out of the restricted text but
                // stays in the returned one.
                if (!kept.empty())
                    restricted += "&" + key + "=" + kept;
            }
        }
    }
    // Set even when there is no target query or no link, so the attribute is then present and
    // empty. The cut removes the leading "&" of "&form_12.replyids=3,7&form_15.replyids=9".
    fieldElement->setAttribute("RestrictedLinkParam", restricted.empty() ? restricted : restricted.substr(1));
    return result.empty() ? result : result.substr(1);
}

} // namespace wq
