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
#include "core/templates/QueryDefinitionCache.h"
#include "core/users/UserGroups.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <algorithm>
#include <map>
#include <vector>

namespace wq {

namespace {

// Writes the FROM clause of one table group by walking its join graph. GetFromSql loads tables and
// joins into groupSources_ for the time of the walk, GetTableChainSql starts a chain at each root
// not yet reached, and GetJoinedTablesSql extends it one table at a time. The comma-separated
// usedTables list is passed through by reference; it records progress and ends the loops once a
// pass adds nothing. Writing a table also has side effects: it may add to where_, select_,
// implicitParamList_ and the external lookups, so those are complete only after the walk.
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
    // The component id is read before ShutDown, while the feature is still in use.
    const long component = feature->ComponentId();
    feature->ShutDown();
    return component;
}

} // namespace

// A group's source tables (by sequence) and every join that touches one of them, with the tables at their other
// ends, read in one statement; the walk then runs over these rows.
struct QueryOutputPage::GroupSources {
    struct Table {
        long id = 0, type = 0, srcId = 0, sequence = 0;
    };
    struct Join {
        long src = 0, srcField = 0, srcSubType = 0, obj = 0, objField = 0, objSubType = 0;
        // Equality over the six fields lets GetFromSql recognise a join it has already met from
        // its other end.
        bool operator==(const Join&) const = default;
    };
    std::vector<Table> roots;     // the group's tables in sequence order
    std::map<long, Table> tables; // every table met, by id
    std::vector<Join> joins;      // in the order first met
};

namespace {

// Commas around both the list and the id keep table 1 from being found in a list that holds only
// 11.
bool IsUsed(const std::string& usedTables, long tableId) {
    const std::string list = "," + usedTables + ",";
    return list.find("," + N(tableId) + ",") != std::string::npos;
}

} // namespace

// Chains are separated by commas. If tables 4 and 5 are joined and 9 stands alone, the clause
// holds the chain of t4 with t5, a comma, and then t9. A group without tables gives an empty
// string, without the word FROM.
std::string QueryOutputPage::GetFromSql(long tableGroupId) {
    // The LEFT JOINs keep a table that has no join at all. A table with several joins comes back
    // once per join, and the IF picks whichever end of the join is not the row's own table.
    auto rs = QueryDefinitionCache::Instance().Read(
        *Utility(),
        "SELECT qt.sequence, qt.querytableid, qt.type, qt.srcid, qj.srcquerytableid, qj.srcfieldid, "
        "qj.srcfieldsubtype, qj.objquerytableid, qj.objfieldid, qj.objfieldsubtype, ot.querytableid AS otherid, "
        "ot.type AS othertype, ot.srcid AS othersrcid, ot.sequence AS othersequence FROM querytable qt LEFT JOIN "
        "queryjoin qj ON qj.srcquerytableid = qt.querytableid OR qj.objquerytableid = qt.querytableid LEFT JOIN "
        "querytable ot ON ot.querytableid = IF(qj.srcquerytableid = qt.querytableid, qj.objquerytableid, "
        "qj.srcquerytableid) WHERE qt.queryid = " +
            N(templateId_) + " AND qt.tablegroupid = " + N(tableGroupId) + " ORDER BY qt.sequence, qt.querytableid;");
    if (!rs) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "QueryOutputPage", "The source tables could not be read");
    }
    // The walk's tables and joins follow from the rows alone: read once for the kept rows and kept with them.
    static const char groupSources = 0;
    // The static's address serves as the key of the derived value; its content is never read. The
    // function must use nothing but the rows, because its result can serve later calls as well.
    auto sources = rs->Derived<GroupSources>(&groupSources, [](platform::Recordset& rows) {
        auto read = std::make_shared<GroupSources>();
        for (; !rows.Eof(); rows.MoveNext()) {
            GroupSources::Table table{LongOf(rows, "querytableid"), LongOf(rows, "type"), LongOf(rows, "srcid"),
                                      LongOf(rows, "sequence")};
            // A table repeats for each of its joins, so only its first row adds a root; this keeps
            // the sequence order of the statement.
            if (std::none_of(read->roots.begin(), read->roots.end(),
                             [&](const GroupSources::Table& root) { return root.id == table.id; })) {
                read->roots.push_back(table);
            }
            read->tables[table.id] = table;
            if (rows.Fields()["srcquerytableid"].Value().IsNull() || rows.Fields()["otherid"].Value().IsNull()) {
                continue; // no join, or one whose other table is gone (the joined read found none either)
            }
            const GroupSources::Join join{LongOf(rows, "srcquerytableid"), LongOf(rows, "srcfieldid"),
                                          LongOf(rows, "srcfieldsubtype"), LongOf(rows, "objquerytableid"),
                                          LongOf(rows, "objfieldid"),      LongOf(rows, "objfieldsubtype")};
            const long other = LongOf(rows, "otherid");
            // The other end is not limited to this group, so a chain can draw in a table from
            // outside it. Of such a table, only the joins that touch the group's own tables are
            // known.
            if (read->tables.count(other) == 0) {
                read->tables[other] = {other, LongOf(rows, "othertype"), LongOf(rows, "othersrcid"),
                                       LongOf(rows, "othersequence")};
            }
            // A join between two tables of the group is read once from each end. Kept twice, it
            // would repeat its condition in the ON text.
            if (std::find(read->joins.begin(), read->joins.end(), join) == read->joins.end()) {
                read->joins.push_back(join);
            }
        }
        return read;
    });
    rs->Close();
    groupSources_ = sources;
    std::string usedTables, result;
    while (true) {
        const std::string before = usedTables;
        result += GetTableChainSql(tableGroupId, usedTables);
        // A pass that reaches no new table has added no text either, so the loop ends before
        // another comma is written. The one comma left at the end is cut off below.
        if (usedTables == before) {
            break;
        }
        result += ",";
    }
    groupSources_.reset();
    return result.empty() ? std::string() : "FROM " + result.substr(0, result.size() - 1);
}

// Writes one root table and whatever can be reached from it, and adds their ids to usedTables. An
// empty result with usedTables unchanged tells GetFromSql that no root is left.
std::string QueryOutputPage::GetTableChainSql(long tableGroupId, std::string& usedTables) {
    (void)tableGroupId;
    if (!groupSources_) {
        return {};
    }
    // The first table of the group, by sequence, that no chain holds yet.
    const GroupSources::Table* root = nullptr;
    for (const auto& table : groupSources_->roots) {
        if (!IsUsed(usedTables, table.id)) {
            root = &table;
            break;
        }
    }
    if (!root) {
        return {};
    }
    const long tableId = root->id, srcId = root->srcId, type = root->type;
    // The root must be in the list before the joins are followed, since GetJoinedTablesSql looks
    // only at joins that touch a used table.
    usedTables += (usedTables.empty() ? "" : ",") + N(tableId);
    const std::string name = GetSrcTableName(tableId, srcId, type);
    // The alias is t followed by the query table id, so one source table can appear several times
    // in a query. Column expressions and restrictions elsewhere build the same alias and must
    // match it.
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

// Adds one table to the chain, then calls itself for the next. Each call marks one more table as
// used, so the recursion ends when no join leads out of the chain.
std::string QueryOutputPage::GetJoinedTablesSql(long currentTableId, std::string& usedTables) {
    (void)currentTableId;
    if (!groupSources_) {
        return {};
    }
    const auto& sources = *groupSources_;
    // The next table: the one of lowest sequence joined to a table of the chain and not in it yet.
    const GroupSources::Table* next = nullptr;
    auto consider = [&](long candidate) {
        auto found = sources.tables.find(candidate);
        // The strict comparison lets the join met first win between tables of equal sequence,
        // which keeps the order of the clause stable.
        if (found != sources.tables.end() && (!next || found->second.sequence < next->sequence)) {
            next = &found->second;
        }
    };
    for (const auto& join : sources.joins) {
        // Exactly one end must be in the chain. With both ends in it the join is already written,
        // and with neither it cannot be attached yet.
        if (IsUsed(usedTables, join.src) && !IsUsed(usedTables, join.obj)) {
            consider(join.obj);
        } else if (IsUsed(usedTables, join.obj) && !IsUsed(usedTables, join.src)) {
            consider(join.src);
        }
    }
    if (!next || next->id <= 0) {
        return {};
    }
    const long nextId = next->id, nextType = next->type, nextSrcId = next->srcId;
    // Its joins to the chain, each seen from the chain's side: left the chain's table, right the next one.
    struct Side {
        long table, field, subType, rightField, rightSubType;
    };
    std::vector<Side> sides;
    for (const auto& join : sources.joins) {
        // Every join between the new table and the chain goes into the same ON clause. A join to a
        // table still outside waits until that table is added, so no join is written twice.
        if (join.obj == nextId && IsUsed(usedTables, join.src)) {
            sides.push_back({join.src, join.srcField, join.srcSubType, join.objField, join.objSubType});
        }
    }
    for (const auto& join : sources.joins) {
        if (join.src == nextId && IsUsed(usedTables, join.obj)) {
            sides.push_back({join.obj, join.objField, join.objSubType, join.srcField, join.srcSubType});
        }
    }
    std::string text;
    if (!sides.empty()) {
        const std::string name = GetSrcTableName(nextId, nextSrcId, nextType);
        text = "INNER JOIN " + name + " t" + N(nextId) + " ";
        std::string conditions;
        for (const Side& side : sides) {
            // Each join kept by GetFromSql has both of its ends in the tables map, so at() finds
            // the entry.
            const auto& left = sources.tables.at(side.table);
            const std::string leftSql = GetJoinColumnSql(side.table, left.srcId, left.type, side.field, side.subType);
            const std::string rightSql =
                GetJoinColumnSql(nextId, nextSrcId, nextType, side.rightField, side.rightSubType);
            // A side without a usable column drops its condition. Comparing with NULL is never
            // true, so keeping it would leave the join without rows.
            if (!leftSql.empty() && !rightSql.empty() && leftSql != "NULL" && rightSql != "NULL") {
                conditions += "AND " + leftSql + " = " + rightSql + " ";
            }
        }
        if (!conditions.empty()) {
            // Each condition starts with \"AND \", and the first of these is cut off, four
            // characters long.
            text += "ON " + conditions.substr(4);
        }
        // The restrictions may bring a join of their own that refers to this table's alias, so
        // they follow its ON clause.
        text += AddSrcTableRestrictions(nextId, nextType, nextSrcId, name);
    }
    usedTables += "," + N(nextId);
    text += GetJoinedTablesSql(nextId, usedTables);
    return text;
}

// Returns the table to read for a source or throws; an empty name never reaches the SQL. A form
// with id 12 is form_12, and a form source without a positive id ends in the error below.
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
            // Resolving the name also registers the lookup under this query table, so the call
            // does more than return text.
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
    // The name is placed in the SQL as plain text, hence the check. For a qualified name only the
    // part after the first dot is checked.
    CheckIdentifier(dot == std::string::npos ? name : name.substr(dot + 1), "table " + N(queryTableId));
    return name;
}

// Gives one side of a join condition in one of three forms: a column expression on the table's
// alias, the text NULL, or an empty string when the field is not found. GetJoinedTablesSql skips
// the condition for the last two.
std::string QueryOutputPage::GetJoinColumnSql(long queryTableId, long srcId, long type, long fieldId,
                                              long fieldSubType) {
    const std::string alias = "t" + N(queryTableId);
    auto columnOfFormField = [&](long formFieldId) -> std::string {
        auto field = Utility()->Features()->Forms()->GetField(srcId, formFieldId);
        if (!field || field->FormFieldId() <= 0) {
            return {};
        }
        const std::string column = wqForms::GetFieldColumnName(field->FormFieldId(), field->FieldType(), fieldSubType);
        // NULL is handed back bare, before the alias is added, because the caller compares with
        // exactly that text.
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
        // Such a feed field only points to a form field. The column is named after the form field,
        // but it is read from the feed's own alias.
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
        // The stored field id is the index into this array, so 1 on table 7 gives t7.objrecordid.
        // Reordering the names would change what existing joins mean; ids outside 0 to 4 give no
        // column.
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

// Returns the joins to write directly behind the table, or an empty string. Conditions go to
// where_ instead, each led by AND and closed by a space so that further ones can follow.
std::string QueryOutputPage::AddSrcTableRestrictions(long queryTableId, long type, long srcId,
                                                     std::string_view tableName) {
    const std::string q = "t" + N(queryTableId);
    if (type == QuerySrcTableTypeFormLink) {
        // Links of different fields share the one formlink table, so each source is narrowed to
        // its own form field.
        where_ += "AND " + q + ".formfieldid = " + N(srcId) + " ";
        return {};
    }
    if (type == QuerySrcTableTypeForm) {
        // The parts of a UNION need equally many columns, while these depend on which tables a
        // group has, so they are added only to a query without UNION.
        if (!IsUnion()) {
            // With totals the rows are aggregated, so the ids are wrapped in MIN instead of being
            // selected as plain columns.
            select_ += showTotals_
                           ? ", MIN(" + q + ".replyid) AS " + q + "replyid , MIN(" + q + ".userid) AS " + q + "userid "
                           : ", " + q + ".replyid AS " + q + "replyid, " + q + ".userid AS " + q + "userid ";
            // The list grows by triples of column, number and parameter name. Table 4 on form 12
            // adds t4.userid,1,form_12.userid, and t4.replyid,1,form_12.replyids, with a closing
            // comma so that the next entry can follow directly.
            implicitParamList_ +=
                q + ".userid,1,form_" + N(srcId) + ".userid," + q + ".replyid,1,form_" + N(srcId) + ".replyids,";
        }
        if (builderFlag_) {
            // the parameter of the form's record ids, as a pattern ("." matched as itself)
            std::string param = Utility()->Features()->FormTemplates()->GetSrcFieldSql(FormComponent, srcId, 0,
                                                                                       "recordid", -1, -1, false);
            std::string pattern;
            for (char c : param) {
                // Unescaped, a dot in a pattern stands for any character, so a.b would also match
                // axb.
                pattern += c == '.' ? std::string("\\.") : std::string(1, c);
            }
            AddCriteriaSql(BuildFieldConditionSql(q + ".replyid", 1, pattern));
        }
        return {};
    }
    if (type != QuerySrcTableTypeDataFeed) {
        return {};
    }
    // The expiry tests below compare with the application's clock, written as a literal, and not
    // with the time of the database server.
    const std::string now = "'" + Common::SqlDateTime(platform::Variant(platform::Now())) + "'";
    if (tableName == "security") {
        // This condition applies with or without UNION; only the extra column and its parameter
        // depend on IsUnion().
        where_ += "AND " + GetGroupJoinUserSql(q, srcId);
        if (!IsUnion()) {
            select_ +=
                showTotals_ ? ", MIN(" + q + ".userid) AS " + q + "userid " : ", " + q + ".userid AS " + q + "userid ";
            if (builderFlag_) {
                // The pattern accepts the user id of any form, such as form_12.userid, as well as
                // User.userid.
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
        // Setting 3 reads orders through their unexpired basket and returns early, so the locked
        // and live conditions do not apply. Otherwise the order must be locked: 0 adds live orders
        // only, 1 those that are not live, and any other value takes both.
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
        // Items of a cart feed count only while the basket of their order has not expired; other
        // feeds on this table get no restriction.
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
        // The site is tested on the joined account row. Its alias adds an a to the table's own, as
        // in t5a, which keeps it apart from the numbered aliases.
        where_ += "AND " + q + "a.siteid = " + siteId + " ";
        return "INNER JOIN wq_wendquill.account " + q + "a ON " + q + ".accountid = " + q + "a.accountid ";
    }
    // A feed table not named above gets no restriction, so a new table with rows of several sites
    // or users needs a branch of its own.
    return {};
}

// Keeps users who belong to a group linked to the given id with join type 0. A subquery is used
// instead of a join so that a user in several of these groups does not multiply the rows.
std::string QueryOutputPage::GetGroupJoinUserSql(std::string_view alias, long joinId) {
    return std::string(alias) +
           ".userid IN(SELECT userid FROM usergroup ug INNER JOIN joingroup_table jgt ON ug.groupid = jgt.groupid "
           "WHERE jgt.joinid = " +
           N(joinId) + " AND jgt.jointype = 0) ";
}

} // namespace wq
