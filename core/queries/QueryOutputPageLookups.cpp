// The lookups an output page answers besides its pages of records: the record-link value of the first record,
// record-id criteria from parameter texts, the table group and form records every result row came from, the record
// a friendly URL names, and the plain record document of a CSV download.
#include "core/queries/QueryOutputPage.h"

#include "core/common/Common.h"
#include "core/features/Features.h"
#include "core/forms/wqForms.h"
#include "core/queries/FormTemplateField.h"
#include "core/queries/NamedCollection.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/templates/FormTemplateEnums.h"
#include "core/templates/QueryTblGrpFldDetail.h"
#include "core/texts/DirectURLs.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"
#include "platform/regexp/RegExp.h"

#include <algorithm>
#include <vector>

namespace wq {

namespace {

std::string N(long value) {
    return std::to_string(value);
}

// The positive whole numbers of a comma list, comma-joined (a negative or oversized id names no record).
std::string PositiveIds(std::string_view list) {
    std::string result;
    std::size_t at = 0;
    while (at < list.size()) {
        const std::size_t end = std::min(list.find(',', at), list.size());
        const long id = Common::ToLong(platform::Variant(list.substr(at, end - at)), 0);
        if (id > 0) {
            result += (result.empty() ? "" : ",") + N(id);
        }
        at = end + 1;
    }
    return result;
}

// The condition of one table group in a text of "/<group id>:<condition>" items. An item starts only at a "/" that
// stands outside a quoted literal, so a record value inside a literal cannot pose as another group's item. A text
// with no item for the group is the condition of every group.
std::string GroupCondition(std::string_view text, long groupId) {
    struct Item {
        long group;
        std::size_t start; // of the condition, behind the ":"
        std::size_t end;   // of the item
    };
    std::vector<Item> items;
    bool inLiteral = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inLiteral) {
            if (c == '\\') {
                ++i;
            } else if (c == '\'') {
                if (i + 1 < text.size() && text[i + 1] == '\'') {
                    ++i;
                } else {
                    inLiteral = false;
                }
            }
            continue;
        }
        if (c == '\'') {
            inLiteral = true;
            continue;
        }
        if (c != '/') {
            continue;
        }
        std::size_t j = i + 1;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
            ++j;
        }
        if (j == i + 1 || j >= text.size() || text[j] != ':') {
            continue;
        }
        if (!items.empty()) {
            items.back().end = i;
        }
        items.push_back(Item{Common::ToLong(platform::Variant(text.substr(i + 1, j - i - 1)), -1), j + 1, text.size()});
        i = j;
    }
    for (const Item& item : items) {
        if (item.group == groupId) {
            return std::string(text.substr(item.start, item.end - item.start));
        }
    }
    return std::string(text);
}

// The text with every occurrence of `replacement` standing for `group`, each piece between them escaped for a
// REGEXP literal; the pieces are escaped apart so that no replacement character is ever left raw.
std::string PatternAround(std::string_view text, std::string_view replacement, std::string_view group) {
    if (replacement.empty()) {
        return Common::SqlRegExpEscape(text);
    }
    std::string pattern;
    std::size_t at = 0;
    while (true) {
        const std::size_t found = text.find(replacement, at);
        pattern += Common::SqlRegExpEscape(text.substr(at, found == std::string_view::npos ? text.npos : found - at));
        if (found == std::string_view::npos) {
            break;
        }
        pattern += group;
        at = found + replacement.size();
    }
    return pattern;
}

// Clears the restriction flag when the lookup's build ends, also by an error.
class RestrictionScope {
public:
    explicit RestrictionScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~RestrictionScope() { flag_ = false; }
    RestrictionScope(const RestrictionScope&) = delete;
    RestrictionScope& operator=(const RestrictionScope&) = delete;

private:
    bool& flag_;
};

} // namespace

std::string QueryOutputPage::GetFirstFormAndRecordId(long queryFieldId) {
    (void)queryFieldId;
    if (recordLinkValueFieldId_ <= 0) {
        return {};
    }
    auto rs = Utility()->SiteDB()->RunQuery(BuildQuerySql(false, false) + " LIMIT 1;");
    if (!rs) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "QueryOutputPage", "The first record could not be read");
    }
    const std::string value = rs->Eof() ? std::string() : Common::GetFieldStr(rs->Fields()["recordlinkvalue"]);
    rs->Close();
    return value;
}

bool QueryOutputPage::AddRecordIdCriteriaFromParams(long queryFieldId, std::string_view text, bool multiForm) {
    std::string criteria;
    auto details = GetFieldGroupDetailColl();
    for (const auto& detail : details ? details->Items() : std::vector<std::shared_ptr<QueryTblGrpFldDetail>>{}) {
        auto column = GetQueryField(*detail, queryFieldId);
        if (!column) {
            continue;
        }
        const long formId = column->SrcFieldFeatureid();
        const std::string ids = PositiveIds(multiForm ? wqForms::GetLinkedRecordIds(formId, text)
                                                      : GetParamIdList("form_" + N(formId) + ".replyids", text));
        if (formId > 0 && !ids.empty()) {
            criteria += N(formId) + ":" + ids + ";";
        }
    }
    if (criteria.empty()) {
        return false;
    }
    AddFormRecordIdCriteria(queryFieldId, criteria);
    return true;
}

bool QueryOutputPage::AddMultiFormRecordIdCriteria(long valueQueryFieldId, std::string_view value) {
    return AddRecordIdCriteriaFromParams(valueQueryFieldId, value, true);
}

std::shared_ptr<platform::Recordset> QueryOutputPage::GetTableGroupRs(std::string_view groupConditions) {
    return GetTableGroupSql(0, 0, 0, 0, "", groupConditions);
}

std::shared_ptr<platform::Recordset> QueryOutputPage::GetTableGroupMatchRs(long queryFieldId, long notRead,
                                                                           long srcFieldId, long recordId,
                                                                           std::string_view matchText) {
    return GetTableGroupSql(queryFieldId, notRead, srcFieldId, recordId, matchText, "");
}

std::shared_ptr<platform::Recordset> QueryOutputPage::GetTableGroupSql(long queryFieldId, long notRead, long srcFieldId,
                                                                       long recordId, std::string_view matchText,
                                                                       std::string_view groupConditions) {
    (void)notRead;
    const long groups = TableGroupCount();
    if (groups < 1) {
        return nullptr;
    }
    auto db = Utility()->SiteDB();
    std::string sql;
    {
        RestrictionScope restricting(restrictionFlag_);
        queryParts_.assign(static_cast<std::size_t>(groups), {});
        for (long i = 0; i < groups; ++i) {
            auto detail = TableGroupDetail(i);
            const long g = detail->TableGroupId();
            if (i > 0) {
                sql += " UNION ";
            }
            BuildQueryParts(i, i == 0);
            const auto& parts = queryParts_[static_cast<std::size_t>(i)];
            std::string select = parts[0] + ", " + N(g) + " AS tablegroupid";
            if (IsUnion()) {
                // One record-id column per form table of the query, in one order for every group: 0 where the row's
                // group does not read that table.
                auto tables = db->RunQuery("SELECT qt.querytableid, CASE WHEN qt.tablegroupid = " + N(g) +
                                           " THEN qt.srcid ELSE 0 END AS srcformid FROM querytable qt WHERE qt.type "
                                           "= " +
                                           N(QuerySrcTableTypeForm) + " AND qt.queryid = " + N(templateId_) +
                                           " ORDER BY qt.querytableid;");
                if (!tables) {
                    throw Error(ErrorNumber::ObjectVariableNotSet, "QueryOutputPage",
                                "The tables of the query " + N(templateId_) + " could not be read");
                }
                for (; !tables->Eof(); tables->MoveNext()) {
                    const long tableId = platform::CLng(tables->Fields()["querytableid"].Value());
                    const platform::Variant& form = tables->Fields()["srcformid"].Value();
                    if (form.IsNull() || platform::CLng(form) < 1) {
                        select += ", 0";
                    } else {
                        select += ", t" + N(tableId) + ".replyid";
                    }
                    if (i == 0) {
                        select += " AS t" + N(tableId) + "replyid";
                    }
                }
                tables->Close();
            }
            sql += select + " " + parts[1] + " ";
            std::string condition;
            if (!matchText.empty()) {
                auto column = GetQueryField(*detail, queryFieldId);
                if (column && column->srcFieldId() == srcFieldId) {
                    const std::string alias = "t" + N(column->queryTableId());
                    condition =
                        alias + ".field_" + N(srcFieldId) + " LIKE '%" + Common::SqlLikeEscape(matchText) + "%' ";
                    if (recordId != -1) {
                        condition += " AND " + alias + ".replyid = " + N(recordId) + " ";
                    }
                } else {
                    condition = "1 = 2 ";
                }
            } else {
                condition = GroupCondition(groupConditions, g);
            }
            if (!condition.empty()) {
                sql += (parts[2].empty() ? "WHERE " : parts[2] + " AND ") + condition + " ";
            } else if (!parts[2].empty()) {
                sql += parts[2] + " ";
            }
            if (showTotals_) {
                sql += "GROUP BY tablegroupid";
                if (parts[3].size() > 9) {
                    sql += ", " + parts[3].substr(9);
                }
            }
        }
        sql += ";";
    }
    auto rs = db->RunQuery(sql);
    if (!rs) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "QueryOutputPage",
                    "The table groups of the query " + N(templateId_) + " could not be read");
    }
    return rs;
}

std::string QueryOutputPage::FindDirectUrlRecord(long queryFieldId, std::string_view path,
                                                 std::string_view queryString) {
    TextIds("");
    auto first = GetFirstFieldGroupDetail();
    auto column = first ? GetQueryField(*first, queryFieldId) : nullptr;
    if (!column) {
        return {};
    }
    auto directUrls = Utility()->GetVisit()->DirectURLs();
    auto rule = directUrls->GetIllegalCharsRegExp(column->ReplaceDotAndQ());
    const std::string replacement = column->CharReplacement();
    const std::string ruleReplacement = platform::Replace(replacement, "$", "$$");
    std::string url(path);
    // The stored prefix and suffix are cleaned as the record's URL was when it was made; what is dropped from the
    // URL is the cleaned text that matched.
    const std::string prefix = column->Prefix();
    if (!prefix.empty()) {
        const std::string cleaned = rule->Replace(prefix, ruleReplacement);
        if (!url.starts_with(cleaned)) {
            return {};
        }
        url.erase(0, cleaned.size());
    }
    const std::string suffix = column->Suffix();
    if (!suffix.empty()) {
        const std::string cleaned = rule->Replace(suffix, ruleReplacement);
        if (!url.ends_with(cleaned)) {
            return {};
        }
        url.erase(url.size() - cleaned.size());
    }
    // Where the URL shows the replacement text, the record's value may hold a character the rule replaced or the
    // replacement itself.
    const std::string rulePattern = Common::SqlEscape(platform::Variant(rule->Pattern()));
    const std::string pattern =
        PatternAround(url, replacement, "(" + rulePattern + "|" + Common::SqlRegExpEscape(replacement) + ")");
    std::string condition;
    if (queryString.empty()) {
        condition = "REGEXP '^" + pattern + "$'";
    } else {
        const std::string tail = PatternAround("?" + std::string(queryString), replacement, rulePattern);
        condition = "REGEXP '^" + pattern + "(" + tail + ")?$'";
    }
    extraConditions_->AddCondition(queryFieldId, QueryConditionStringDataType, condition);

    auto records = GetRecordsDom("", 1);
    auto output = platform::XmlDocument::Create();
    records->transformNodeToObject(GetDirectUrlRecordDom(), output);
    auto node = output->selectSingleNode("FormTemplate/Records/Record/Field[@FieldId='" + N(queryFieldId) +
                                         "' and @Target!='']");
    if (!node) {
        return {};
    }
    auto target = node->selectSingleNode("@Target");
    return target ? target->text() : std::string();
}

platform::XmlDocumentPtr QueryOutputPage::GetDirectUrlRecordDom() {
    auto stylesheet = LoadBaseStylesheet("DirectURLQuery.xsl");
    auto root = stylesheet->documentElement();
    root->appendChild(GetParamsTemplate(*stylesheet, "Link"));
    root->appendChild(GetParamsTemplate(*stylesheet, "Hover"));
    return stylesheet;
}

platform::XmlDocumentPtr QueryOutputPage::GetDomForCsv() {
    TextIds("");
    return GetRecordsDom("", 2);
}

} // namespace wq
