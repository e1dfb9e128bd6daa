// The FROM clause of a table group: its source tables in sequence order, the join graph walked from each root, the
// join conditions, and the access restrictions of each source type (joins behind the table, conditions in the WHERE
// text, the implicit user-id and record-id columns and parameters).
#include "core/queries/QueryOutputPage.h"

#include "core/common/Common.h"
#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/feeds/DataFeeds.h"
#include "core/forms/wqFormField.h"
#include "core/forms/wqForms.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/sites/Site.h"
#include "core/templates/FormTemplateEnums.h"
#include "core/templates/FormTemplates.h"
#include "core/users/UserGroups.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

namespace wq {

namespace {

constexpr long kDataFeedFormFieldPointer = 12;

std::string N(long value) {
    return std::to_string(value);
}

long LongOf(platform::Recordset& rs, std::string_view column) {
    return Common::ToLong(rs.Fields()[column].Value(), 0);
}

// The feed component of a data-feed source.
long FeedComponent(IUtility& utility, long srcId) {
    auto feature = utility.Features()->GetFeature(srcId);
    const long component = feature->ComponentId();
    feature->ShutDown();
    return component;
}

} // namespace

std::string QueryOutputPage::GetFromSql(long tableGroupId) {
    std::string usedTables, result;
    while (true) {
        const std::string before = usedTables;
        result += GetTableChainSql(tableGroupId, usedTables);
        if (usedTables == before) {
            break;
        }
        result += ",";
    }
    return result.empty() ? std::string() : "FROM " + result.substr(0, result.size() - 1);
}

std::string QueryOutputPage::GetTableChainSql(long tableGroupId, std::string& usedTables) {
    std::string sql = "SELECT qt.* FROM querytable qt WHERE qt.queryid = " + N(templateId_) +
                      " AND qt.tablegroupid = " + N(tableGroupId) + " ";
    if (!usedTables.empty()) {
        sql += "AND qt.querytableid NOT IN(" + Common::CleanIdList(usedTables, "0") + ") ";
    }
    sql += "ORDER BY qt.sequence LIMIT 1;";
    auto rs = Utility()->SiteDB()->RunQuery(sql);
    if (!rs) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "QueryOutputPage", "The source tables could not be read");
    }
    if (rs->Eof()) {
        return {};
    }
    const long tableId = LongOf(*rs, "querytableid");
    const long srcId = LongOf(*rs, "srcid");
    const long type = LongOf(*rs, "type");
    rs->Close();
    usedTables += (usedTables.empty() ? "" : ",") + N(tableId);
    const std::string name = GetSrcTableName(tableId, srcId, type);
    std::string text = name + " t" + N(tableId) + " " + AddSrcTableRestrictions(tableId, type, srcId, name);
    while (true) {
        const std::string before = usedTables;
        text += GetJoinedTablesSql(tableId, usedTables);
        if (usedTables == before) {
            break;
        }
    }
    return text;
}

std::string QueryOutputPage::GetJoinedTablesSql(long currentTableId, std::string& usedTables) {
    (void)currentTableId;
    const std::string used = Common::CleanIdList(usedTables, "0");
    auto db = Utility()->SiteDB();
    auto next = db->RunQuery(
        "SELECT qj.objquerytableid AS nexttableid, qt.type AS nexttabletype, qt.srcid AS nextsrcid, qt.sequence FROM "
        "queryjoin qj INNER JOIN querytable qt ON qj.objquerytableid = qt.querytableid WHERE qj.srcquerytableid IN(" +
        used + ") AND qj.objquerytableid NOT IN(" + used +
        ") UNION SELECT qj.srcquerytableid, qt.type AS nexttabletype, qt.srcid, qt.sequence FROM queryjoin qj INNER "
        "JOIN querytable qt ON qj.srcquerytableid = qt.querytableid WHERE qj.objquerytableid IN(" +
        used + ") AND qj.srcquerytableid NOT IN(" + used + ") ORDER BY sequence LIMIT 1;");
    if (!next) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "QueryOutputPage", "The joins could not be read");
    }
    if (next->Eof()) {
        return {};
    }
    const long nextId = LongOf(*next, "nexttableid");
    const long nextType = LongOf(*next, "nexttabletype");
    const long nextSrcId = LongOf(*next, "nextsrcid");
    next->Close();
    if (nextId <= 0) {
        return {};
    }
    auto joins = db->RunQuery(
        "SELECT qj.srcquerytableid AS lefttableid, qj.srcfieldid AS leftfieldid, qj.srcfieldsubtype AS "
        "leftfieldsubtype, qj.objfieldid AS rightfieldid, qj.objfieldsubtype AS rightfieldsubtype, qt.type AS "
        "lefttabletype, qt.srcid AS leftsrcid FROM queryjoin qj INNER JOIN querytable qt ON qj.srcquerytableid = "
        "qt.querytableid WHERE qj.objquerytableid = " +
        N(nextId) + " AND qj.srcquerytableid IN(" + used +
        ") UNION SELECT qj.objquerytableid, qj.objfieldid, qj.objfieldsubtype, qj.srcfieldid, qj.srcfieldsubtype, "
        "qt.type, qt.srcid FROM queryjoin qj INNER JOIN querytable qt ON qj.objquerytableid = qt.querytableid WHERE "
        "qj.srcquerytableid = " +
        N(nextId) + " AND qj.objquerytableid IN(" + used + ");");
    if (!joins) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "QueryOutputPage", "The joins could not be read");
    }
    std::string text;
    if (!joins->Eof()) {
        const std::string name = GetSrcTableName(nextId, nextSrcId, nextType);
        text = "INNER JOIN " + name + " t" + N(nextId) + " ";
        std::string conditions;
        for (; !joins->Eof(); joins->MoveNext()) {
            const std::string left = GetJoinColumnSql(LongOf(*joins, "lefttableid"), LongOf(*joins, "leftsrcid"),
                                                      LongOf(*joins, "lefttabletype"), LongOf(*joins, "leftfieldid"),
                                                      LongOf(*joins, "leftfieldsubtype"));
            const std::string right = GetJoinColumnSql(nextId, nextSrcId, nextType, LongOf(*joins, "rightfieldid"),
                                                       LongOf(*joins, "rightfieldsubtype"));
            if (!left.empty() && !right.empty() && left != "NULL" && right != "NULL") {
                conditions += "AND " + left + " = " + right + " ";
            }
        }
        if (!conditions.empty()) {
            text += "ON " + conditions.substr(4);
        }
        text += AddSrcTableRestrictions(nextId, nextType, nextSrcId, name);
    }
    joins->Close();
    usedTables += "," + N(nextId);
    text += GetJoinedTablesSql(nextId, usedTables);
    return text;
}

std::string QueryOutputPage::GetSrcTableName(long queryTableId, long srcId, long type) {
    std::string name;
    if (type == QuerySrcTableTypeForm) {
        name = srcId > 0 ? "form_" + N(srcId) : std::string();
    } else if (type == QuerySrcTableTypeFormLink) {
        name = "formlink";
    } else if (type == QuerySrcTableTypeDataFeed) {
        const long component = FeedComponent(*Utility(), srcId);
        name = Utility()->Features()->FormTemplates()->GetSrcTableName(type, component, srcId);
        if (component == ExternalLookupFeedComponent && !name.empty()) {
            AddExternalLookup(queryTableId, srcId);
        }
    }
    if (name.empty()) {
        throw Error(ErrorNumber::InvalidProcedureCall, "QueryOutputPage",
                    "The query " + TemplateName() + " reads source table " + N(queryTableId) +
                        ", which has no table in SQL");
    }
    // "wq_wendquill.account" and its kin are fixed names of the master database.
    const auto dot = name.find('.');
    CheckIdentifier(dot == std::string::npos ? name : name.substr(dot + 1), "table " + N(queryTableId));
    return name;
}

std::string QueryOutputPage::GetJoinColumnSql(long queryTableId, long srcId, long type, long fieldId,
                                              long fieldSubType) {
    const std::string alias = "t" + N(queryTableId);
    auto columnOfFormField = [&](long formFieldId) -> std::string {
        auto field = Utility()->Features()->Forms()->GetField(srcId, formFieldId);
        if (!field || field->FormFieldId() <= 0) {
            return {};
        }
        const std::string column = wqForms::GetFieldColumnName(field->FormFieldId(), field->FieldType(), fieldSubType);
        if (column == "NULL") {
            return column;
        }
        CheckIdentifier(column, "field " + N(formFieldId));
        return alias + "." + column;
    };
    switch (type) {
    case QuerySrcTableTypeDataFeed: {
        auto feed = Utility()->Features()->DataFeeds()->GetDataFeedByFeatureId(srcId);
        auto field = feed ? feed->GetField(fieldId) : nullptr;
        if (!field) {
            return {};
        }
        if (field->DataType() == kDataFeedFormFieldPointer) {
            auto formField = Utility()->Features()->Forms()->GetField2(field->Pointer());
            if (!formField || formField->FormFieldId() <= 0) {
                return {};
            }
            const std::string column =
                wqForms::GetFieldColumnName(formField->FormFieldId(), formField->FieldType(), fieldSubType);
            if (column == "NULL") {
                return column;
            }
            CheckIdentifier(column, "field " + N(formField->FormFieldId()));
            return alias + "." + column;
        }
        return field->GetSqlExpression(alias);
    }
    case QuerySrcTableTypeFormLink: {
        static constexpr const char* kColumns[] = {"srcrecordid", "objrecordid", "productlinkprice",
                                                   "productlinkdefault", "sequence"};
        return fieldId >= 0 && fieldId <= 4 ? alias + "." + kColumns[fieldId] : std::string();
    }
    case QuerySrcTableTypeForm:
        return columnOfFormField(fieldId);
    default:
        return {};
    }
}

std::string QueryOutputPage::AddSrcTableRestrictions(long queryTableId, long type, long srcId,
                                                     std::string_view tableName) {
    const std::string q = "t" + N(queryTableId);
    if (type == QuerySrcTableTypeFormLink) {
        where_ += "AND " + q + ".formfieldid = " + N(srcId) + " ";
        return {};
    }
    if (type == QuerySrcTableTypeForm) {
        if (!IsUnion()) {
            select_ += showTotals_
                           ? ", MIN(" + q + ".replyid) AS " + q + "replyid , MIN(" + q + ".userid) AS " + q + "userid "
                           : ", " + q + ".replyid AS " + q + "replyid, " + q + ".userid AS " + q + "userid ";
            implicitParamList_ +=
                q + ".userid,1,form_" + N(srcId) + ".userid," + q + ".replyid,1,form_" + N(srcId) + ".replyids,";
        }
        if (builderFlag_) {
            // the parameter of the form's record ids, as a pattern ("." matched as itself)
            std::string param = Utility()->Features()->FormTemplates()->GetSrcFieldSql(FormComponent, srcId, 0,
                                                                                       "recordid", -1, -1, false);
            std::string pattern;
            for (char c : param) {
                pattern += c == '.' ? std::string("\\.") : std::string(1, c);
            }
            AddCriteriaSql(BuildFieldConditionSql(q + ".replyid", 1, pattern));
        }
        return {};
    }
    if (type != QuerySrcTableTypeDataFeed) {
        return {};
    }
    const std::string now = "'" + Common::SqlDateTime(platform::Variant(platform::Now())) + "'";
    if (tableName == "security") {
        where_ += "AND " + GetGroupJoinUserSql(q, srcId);
        if (!IsUnion()) {
            select_ +=
                showTotals_ ? ", MIN(" + q + ".userid) AS " + q + "userid " : ", " + q + ".userid AS " + q + "userid ";
            if (builderFlag_) {
                AddCriteriaSql(BuildFieldConditionSql(q + ".userid", 1, R"((?:form_\d+\.userid|User\.userid))"));
            }
            implicitParamList_ += q + ".userid,1,User.userid,";
        }
        return {};
    }
    if (tableName == "usergroup") {
        const std::string ids = Common::CleanIdList(Utility()->UserGroups()->GetJoinedGroupIdList(0, srcId), "0");
        where_ += " AND " + q + ".groupid IN(" + ids + ") ";
        return "INNER JOIN group_table " + q + "gt ON " + q + ".groupid = " + q + "gt.groupid ";
    }
    if (tableName == "customerorder") {
        auto feature = Utility()->Features()->GetFeature(srcId);
        // Text that is no whole number counts as 0 (live orders).
        const long ordersToReturn = Common::ToLong(feature->GetSetting("OrdersToReturn"), 0);
        feature->ShutDown();
        if (ordersToReturn == 3) {
            where_ += "AND " + q + "_cart.expires > " + now + " ";
            return "INNER JOIN basket " + q + "_cart ON " + q + ".orderid = " + q + "_cart.orderid ";
        }
        where_ += "AND " + q + ".locked = -1 ";
        if (ordersToReturn == 0) {
            where_ += "AND " + q + ".live = -1 ";
        } else if (ordersToReturn == 1) {
            where_ += "AND " + q + ".live = 0 ";
        }
        return {};
    }
    if (tableName == "orderitem") {
        if (FeedComponent(*Utility(), srcId) == CartItemDataFeedComponent) {
            where_ += "AND " + q + "_cart.expires > " + now + " ";
            return "INNER JOIN basket " + q + "_cart ON " + q + ".orderid = " + q + "_cart.orderid ";
        }
        return {};
    }
    const std::string siteId = N(Utility()->Site()->SiteId());
    if (tableName == "wq_wendquill.account") {
        where_ += "AND " + q + ".siteid = " + siteId + " ";
        return {};
    }
    if (tableName == "wq_wendquill.accountpayment" || tableName == "wq_wendquill.accountinvoice") {
        where_ += "AND " + q + "a.siteid = " + siteId + " ";
        return "INNER JOIN wq_wendquill.account " + q + "a ON " + q + ".accountid = " + q + "a.accountid ";
    }
    return {};
}

std::string QueryOutputPage::GetGroupJoinUserSql(std::string_view alias, long joinId) {
    return std::string(alias) +
           ".userid IN(SELECT userid FROM usergroup ug INNER JOIN joingroup_table jgt ON ug.groupid = jgt.groupid "
           "WHERE jgt.joinid = " +
           N(joinId) + " AND jgt.jointype = 0) ";
}

} // namespace wq
