#pragma once
// The link helper of one output column (made by FormTemplateField.GetQOPHlpr for the page that asks): the
// query-field embeds of the page's texts that show the column, loaded once, and what they ask of it; and the record
// links of the column in the record document: one FormLink element per linked record under the record's Field, each
// with an Embed per embed (id 0 the link's own text), and the link parameter text "form_<form>.replyids=<ids>".
//
// A column linking through a target form reads the linked rows of a whole page in one statement: the first link
// asked for on a page (PreparePageLinks) reads those of every record of the page, kept by record id for the page's
// later records; a record id no statement read yet costs one more. The statement is built once per column with a
// placeholder for the ids (the cleaned id list, "0" when empty). A column linking through a target query runs that
// query once per record.

#include "core/queries/QueryFld_QOPHlprEmbed.h"
#include "platform/automation/Currency.h"
#include "platform/automation/Variant.h"
#include "platform/xml/XmlDocument.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace wq::platform {
class Recordset;
} // namespace wq::platform

namespace wq {

class FormTemplateField;
class IUtility;
class QueryOutputPage;

class QueryFld_QOPHlpr {
public:
    QueryFld_QOPHlpr() = default;
    QueryFld_QOPHlpr(const QueryFld_QOPHlpr&) = delete;
    QueryFld_QOPHlpr& operator=(const QueryFld_QOPHlpr&) = delete;
    ~QueryFld_QOPHlpr() { ShutDown(); }

    // Keeps the three (the page and the column are not owned: the column owns this helper).
    void Configure(IUtility* utility, QueryOutputPage* page, FormTemplateField* column);
    void ShutDown();
    // The embeds of major type 14 of the page's TextIds whose minor is the column's query field id, in the order
    // the embed service returns them; none when the page has no TextIds.
    const std::vector<std::shared_ptr<QueryFld_QOPHlprEmbed>>& GetEmbeds();
    // The first embed whose query field format is a check box, radio or drop-down input (1 to 5); 0 when none.
    long GetFirstInputEmbedId();
    // Whether an embed's property of the type equals the value (numerically when both are numbers).
    bool HasEmbedWithValue(long propertyType, const platform::Variant& value);

    // ---- record links (each writes under the record's Field element and gives the link parameter text)
    // Before the link of a record of the page: reads the linked rows of the page's records that are not read yet
    // in one statement (target-form columns only). The records are those whose "field_<id>_rl_info" names the
    // table group (every record for a group id below 0 or without that column): the linked ids of a single link
    // ("field_<id>_src"), the source records of a multi-record link.
    void PreparePageLinks(platform::Recordset& rows, long tableGroupId);
    // A multi-record link column (primitive type 8) by its target form or target query; "" for any other column.
    std::string GetMultiLinkFieldParams(platform::XmlDocument& document, const platform::XmlNodePtr& fieldElement,
                                        long sourceRecordId, bool rawValue);
    // A single record link through the target form (primitive type 7, else ""): a FormLink of the record when it
    // exists, "form_<target>.replyids=<id>" (0 when the id is not above 0 or the record is gone).
    std::string GetFormRecordLinkParams(platform::XmlDocument& document, const platform::XmlNodePtr& fieldElement,
                                        long linkedRecordId, bool rawValue);
    // A single record link through the target query, restricted to the source record's link: "" when it selects
    // nothing or lacks its text column.
    std::string GetQueryRecordLinkParams(platform::XmlDocument& document, const platform::XmlNodePtr& fieldElement,
                                         long sourceRecordId, bool rawValue);
    std::string GetFormMultiLinkParams(platform::XmlDocument& document, const platform::XmlNodePtr& fieldElement,
                                       long sourceRecordId, bool rawValue);
    std::string GetQueryMultiLinkParams(platform::XmlDocument& document, const platform::XmlNodePtr& fieldElement,
                                        long sourceRecordId, bool rawValue);
    // The rows of one linked (source) record through the target form; nullptr for a column without one.
    std::shared_ptr<platform::Recordset> GetObjRecordLinkRs(long linkedRecordId);
    std::shared_ptr<platform::Recordset> GetSrcRecordLinkRs(long sourceRecordId);
    // The link statement of a single (multi-record) link for the ids (a list, cleaned; "0" when empty).
    std::string GetObjRecordLinkSql(std::string_view linkedRecordIds);
    std::string GetSrcRecordLinkSql(std::string_view sourceRecordIds);
    // A FormLink under the parent: FormId, RecordId, ParameterString ("" for a form id below 1), Price (invariant),
    // Selected 1 only when selected.
    platform::XmlNodePtr AddFormLinkElement(platform::XmlDocument& document, const platform::XmlNodePtr& parent,
                                            long formId, long recordId, platform::Currency price, bool selected);
    // An Embed of the id under the FormLink, its text the value framed by the column's Prefix and Suffix unless raw.
    void AddEmbedElement(platform::XmlDocument& document, const platform::XmlNodePtr& formLink, long embedId,
                         std::string_view value, bool rawValue);

private:
    // The link statement with its placeholder, built once; the placeholder it carries.
    const std::string& LinkSql(bool multi);
    // Reads the rows of the ids not read yet (one statement) and files them by their key column.
    void LoadLinkRows(bool multi, const std::set<long>& ids);
    // The filed rows of one id: the record set holding them and their positions; nothing when never read.
    struct LinkRows {
        std::shared_ptr<platform::Recordset> rs;
        std::vector<long> positions;
    };
    const LinkRows* FindLinkRows(bool multi, long id);
    // The target query's rows as FormLinks: a group per form ("form_<form>.replyids" and the ids, in first-seen
    // order); false when the query gives no row or lacks its text column.
    bool AddQueryLinks(platform::XmlDocument& document, const platform::XmlNodePtr& fieldElement,
                       QueryOutputPage& target, bool multi, bool rawValue,
                       std::vector<std::pair<std::string, std::string>>& groups);

    std::string linkSql_;
    std::string linkPlaceholder_;
    // Rows read per id (a read id without rows is an empty entry).
    std::map<long, LinkRows> linkRows_;
    // The page rows PreparePageLinks walked last, and for which table group.
    std::weak_ptr<const void> preparedRows_;
    long preparedGroup_ = 0;

private:
    IUtility* utility_ = nullptr;
    QueryOutputPage* page_ = nullptr;
    FormTemplateField* column_ = nullptr;
    std::optional<std::vector<std::shared_ptr<QueryFld_QOPHlprEmbed>>> embeds_;
};

} // namespace wq
