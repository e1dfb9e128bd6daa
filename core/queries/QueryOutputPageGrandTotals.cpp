// QueryOutputPage.GetGrandTotalsRs: one aggregate per output column over every record the query selects, not
// only the page's.

#include "core/queries/QueryOutputPage.h"

#include "core/queries/FormTemplateField.h"
#include "core/queries/NamedCollection.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/templates/QueryTblGrpFldDetail.h"
#include "platform/ado/Recordset.h"

#include <string>
#include <vector>

namespace wq {

namespace {

std::string N(long value) {
    return std::to_string(value);
}

// The FROM and WHERE of a built group, as one text.
std::string FromWhere(const std::string& from, const std::string& where) {
    if (where.empty() || from.empty() || from.back() == ' ')
        return from + where;
    return from + " " + where;
}

// How the groups' aggregates of one column combine over the union.
std::string Combine(const std::string& function) {
    return function == "Min" ? "MIN" : function == "Max" ? "MAX" : "SUM";
}

} // namespace

std::shared_ptr<platform::Recordset> QueryOutputPage::GetGrandTotalsRs() {
    auto details = GetFieldGroupDetailColl();
    if (!details || details->Count() < 1)
        return nullptr;
    auto first = details->Items().front();
    struct Counted {
        long queryFieldId;
        std::string function;
    };
    std::vector<Counted> counted;
    if (auto fields = first->Fields()) {
        for (const auto& column : *fields) {
            if (column->Total() == "Expression" && showTotals_)
                continue;
            if (!IsTotalFunction(column->GrandTotal()))
                continue;
            counted.push_back({column->QueryFieldId(), column->GrandTotal()});
        }
    }
    if (counted.empty())
        return nullptr;
    EnsureQueryParts();
    // The select list of one group: each counted column over that group's own source; a group without the column
    // adds nothing to its total.
    auto selectList = [&](QueryTblGrpFldDetail& detail) {
        std::string list;
        for (const Counted& c : counted) {
            auto column = GetQueryField(detail, c.queryFieldId);
            const std::string source = column ? column->GetSrcColumnSql(true) : std::string();
            list += "," + (source.empty() ? std::string("NULL") : c.function + "(" + source + ")") + " AS field_" +
                    N(c.queryFieldId);
        }
        return list.substr(1);
    };
    std::string sql;
    const long groups = std::min<long>(details->Count(), static_cast<long>(queryParts_.size()));
    if (groups <= 1) {
        sql = "SELECT " + selectList(*first) + " " + FromWhere(GetQueryPart(0, 1), GetQueryPart(0, 2)) + ";";
    } else {
        // A union: each group's aggregates over its own FROM and WHERE, combined over the groups.
        std::string inner;
        for (long g = 0; g < groups; ++g)
            inner += (g == 0 ? "" : " UNION ALL ") + std::string("SELECT ") + selectList(*details->Items()[g]) + " " +
                     FromWhere(GetQueryPart(g, 1), GetQueryPart(g, 2));
        std::string outer;
        for (const Counted& c : counted)
            outer += "," + Combine(c.function) + "(field_" + N(c.queryFieldId) + ") AS field_" + N(c.queryFieldId);
        sql = "SELECT " + outer.substr(1) + " FROM (" + inner + ") AS grandtotals;";
    }
    return Utility()->SiteDB()->RunQuery(sql);
}

} // namespace wq
