// The root site of InstanceFixtureTest with what the query engine runs over: a products form (text title, integer
// quantity, date) with records made through the record save, query pages inserted through the feature life cycle,
// their definitions as rows (QueryDefinitionRows), instances through CreateInstance, and the engine's page obtained
// from the template as callers obtain it.
#pragma once

#include "tests/core/templates/InstanceFixture.h"
#include "tests/support/QueryDefinitionRows.h"

#include "core/queries/QueryOutputPage.h"
#include "core/templates/FormTemplateEnums.h"
#include "core/templates/FormTemplateInstance.h"
#include "core/templates/formTemplate.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace wq::test {

class QueryEngineTest : public InstanceFixtureTest {
protected:
    struct Products {
        long form = 0, title = 0, qty = 0, date = 0;
        std::vector<long> records; // in the order made
    };
    // A form of `count` records: title "<prefix><n>", quantity n, date 2020-01-01 plus n days (n from 1).
    static Products MakeProducts(wq::Visit& visit, const std::string& name, long count,
                                 const std::string& prefix = "P") {
        Products p;
        p.form = InsertForm(visit, name);
        p.title = AddField(visit, p.form, "text", "Title");
        p.qty = AddField(visit, p.form, "integer", "Qty");
        p.date = AddField(visit, p.form, "date", "Date");
        for (long n = 1; n <= count; ++n) {
            p.records.push_back(AddRecord(visit, p.form, {{p.title, prefix + N(n)}, {p.qty, N(n)}}));
            Admin().Exec("UPDATE " + Table(p.form) + " SET field_" + N(p.date) + " = '2020-01-01' + INTERVAL " + N(n) +
                         " DAY WHERE replyid = " + N(p.records.back()));
        }
        return p;
    }

    struct Query {
        long id = 0, group = 0, table = 0;
    };
    // A query page with one table group reading the form.
    static Query MakeQuery(wq::Visit& visit, const std::string& name, long formId) {
        Query q;
        q.id = InsertQuery(visit, name);
        QueryDefinitionRows rows(visit);
        q.group = rows.TableGroup(q.id, 1);
        q.table = rows.Table(q.id, q.group, QuerySrcTableTypeForm, formId, 1);
        return q;
    }
    // An output column of the query fed by the source field of the table.
    static long Column(wq::Visit& visit, long queryId, long tableId, long srcFieldId, const std::string& title,
                       long sequence, const std::string& assignments = {}) {
        QueryDefinitionRows rows(visit);
        const long field = rows.Field(queryId, title, sequence, assignments);
        rows.Source(tableId, srcFieldId, field);
        return field;
    }
    static void Join(long srcTable, long srcField, long objTable, long objField) {
        Admin().Exec("INSERT INTO " + Db() +
                     ".queryjoin(srcquerytableid, srcfieldid, srcfieldsubtype, objquerytableid, objfieldid, "
                     "objfieldsubtype) VALUES(" +
                     N(srcTable) + ", " + N(srcField) + ", 0, " + N(objTable) + ", " + N(objField) + ", 0)");
    }

    static std::shared_ptr<QueryOutputPage> Page(wq::Visit& visit, long queryId) {
        return visit.Features()->FormTemplates()->GetFormTemplate(queryId)->GetOutputPage2();
    }
    static std::shared_ptr<QueryOutputPage> InstancePage(wq::Visit& visit, long queryId, long instanceId,
                                                         const std::string& params = {}, bool apply = true) {
        auto instance = visit.Features()->FormTemplates()->GetFormTemplateInstance(instanceId);
        return visit.Features()->FormTemplates()->GetFormTemplate(queryId)->GetOutputPageWithInstance2(*instance,
                                                                                                       params, apply);
    }
    // A placed instance of the query on a new page, with its settings ("column = value, ...").
    static long Instance(wq::Visit& visit, long queryId, const std::string& assignments = {}) {
        const long page = InsertPage(visit, "Page of " + N(queryId));
        const long instance = AddInstance(visit, page, QueryInstanceTypeTextEmbed, MainText(page), queryId);
        if (!assignments.empty()) {
            Admin().Exec("UPDATE " + Db() + ".formtemplateinstance SET " + assignments +
                         " WHERE formtemplateinstanceid = " + N(instance));
        }
        return instance;
    }
    static void Criterion(long instanceId, long queryFieldId, const std::string& op, const std::string& value,
                          long valueType = 0, long criteriaType = 0, bool requireValue = false,
                          bool saveInCookie = false, const std::string& applyTo = {}) {
        Admin().Exec("INSERT INTO " + Db() +
                     ".formtemplateinstancefield(formtemplateinstanceid, formtemplatefieldid, operator, value, "
                     "valuetype, applyto, requirevalue, saveincookie, criteriatype) VALUES(" +
                     N(instanceId) + ", " + N(queryFieldId) + ", '" + op + "', '" + value + "', " + N(valueType) +
                     ", '" + applyTo + "', " + (requireValue ? "-1" : "0") + ", " + (saveInCookie ? "-1" : "0") + ", " +
                     N(criteriaType) + ")");
    }

    // The values of the column over the page's records.
    static std::vector<std::string> Values(QueryOutputPage& page, const std::string& column) {
        std::vector<std::string> values;
        auto rs = page.GetRecordsRs();
        for (; rs && rs->State() == platform::adStateOpen && !rs->Eof(); rs->MoveNext()) {
            values.push_back(Common::GetFieldStr(rs->Fields()[column]));
        }
        return values;
    }
    static std::vector<std::string> Names(const std::string& prefix, std::initializer_list<long> numbers) {
        std::vector<std::string> names;
        for (long n : numbers) {
            names.push_back(prefix + N(n));
        }
        return names;
    }
};

} // namespace wq::test
