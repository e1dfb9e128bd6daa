// A form template's own row and display flags, its output fields and table groups, and the output pages of the
// query engine it hands out.
#include "core/templates/formTemplate.h"

#include "core/common/Common.h"
#include "core/common/Utilities.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/queries/QueryOutputPage.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/templates/FormTemplateInstance.h"
#include "core/templates/FormTemplateInstances.h"
#include "core/templates/FormTemplateViews.h"
#include "core/templates/FormTemplates.h"
#include "core/templates/QueryDefinitionCache.h"
#include "core/templates/QueryMasterField.h"
#include "core/templates/QueryTableGroup.h"
#include "core/templates/QueryTblGrpFldDetail.h"
#include "core/texts/RegularExpressions.h"
#include "platform/ado/FieldReader.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <algorithm>
#include <string>
#include <vector>

namespace wq {

namespace {

// Keeps a form template's display flags, edits its output fields, table groups and tables, and
// builds the objects the query engine works from. Load reads the flags once through the shared
// definition cache; the setters change the held flags and Update writes them, while the members
// for fields and tables run their statements at once with featureId_. Removals that span several
// tables run in a DbTransaction and commit only at the end, so an early return leaves them
// uncommitted. Editor objects are handed out unread and find their row themselves. For the engine,
// GetFieldGroupDetailColl goes from the groups to their columns, reusing what was parsed from
// cached rows but creating new column objects on each call.
std::string N(long value) {
    return std::to_string(value);
}

// A NULL column reads as 0, so callers cannot tell it from a stored 0.
long LongOf(platform::Recordset& rs, const char* column) {
    const platform::Variant& value = rs.Fields()[column].Value();
    return value.IsNull() ? 0 : platform::CLng(value);
}

} // namespace

void formTemplate::Load() {
    if (loaded_) {
        return;
    }
    auto rs = QueryDefinitionCache::Instance().Read(
        *Utility(), "SELECT * FROM formtemplate WHERE featureid = " + N(featureId_) + ";");
    if (rs && !rs->Eof()) {
        // by place: the names are found once for the kept rows
        static constexpr std::string_view kColumns[] = {"showtitles",       "showtotals", "showgrandtotals",
                                                        "evenrows",         "cssid",      "customviewconfigured",
                                                        "qbxviewconfigured"};
        // The reader finds fields by their position in kColumns, and FieldPlace turns a name into
        // that position. A new column must therefore be added to kColumns before it can be read
        // below.
        platform::FieldReader row(*rs, kColumns);
        auto value = [&](std::size_t place) {
            const platform::Variant& v = row[place].Value();
            return v.IsNull() ? 0 : platform::CLng(v);
        };
        using platform::FieldPlace;
        // Update stores true as -1, so the flags are tested against 0 and not against 1.
        showTitles_ = value(FieldPlace(kColumns, "showtitles")) != 0;
        showTotals_ = value(FieldPlace(kColumns, "showtotals")) != 0;
        showGrandTotals_ = value(FieldPlace(kColumns, "showgrandtotals")) != 0;
        evenRows_ = value(FieldPlace(kColumns, "evenrows")) != 0;
        cssId_ = value(FieldPlace(kColumns, "cssid"));
        customConfigured_ = value(FieldPlace(kColumns, "customviewconfigured")) != 0;
        qbxConfigured_ = value(FieldPlace(kColumns, "qbxviewconfigured")) != 0;
    } else {
        // A missing template is marked by id 0, which Delete tests. Members that do not call Load
        // use the id as it was set until some other member has loaded.
        featureId_ = 0;
    }
    loaded_ = true;
}

bool formTemplate::ShowTitles() {
    Load();
    return showTitles_;
}

void formTemplate::ShowTitles(bool value) {
    // Loading first keeps a later Load from overwriting the new value; the other flag setters
    // follow the same order.
    Load();
    showTitles_ = value;
}

bool formTemplate::ShowTotals() {
    Load();
    return showTotals_;
}

void formTemplate::ShowTotals(bool value) {
    Load();
    showTotals_ = value;
}

bool formTemplate::ShowGrandTotals() {
    Load();
    return showGrandTotals_;
}

void formTemplate::ShowGrandTotals(bool value) {
    Load();
    showGrandTotals_ = value;
}

bool formTemplate::EvenRows() {
    Load();
    return evenRows_;
}

void formTemplate::EvenRows(bool value) {
    Load();
    evenRows_ = value;
}

bool formTemplate::CustomConfigured() {
    Load();
    return customConfigured_;
}

bool formTemplate::QbXConfigured() {
    Load();
    return qbxConfigured_;
}

void formTemplate::Update() {
    Load();
    // Only the four flags that have setters are written, as -1 or 0; cssid and the two view flags
    // are read by Load but left alone here.
    const auto flag = [](bool value) { return std::string(value ? "-1" : "0"); };
    Utility()->SiteDB()->ExecuteQuery("UPDATE formtemplate SET showtitles=" + flag(showTitles_) + ", showtotals=" +
                                      flag(showTotals_) + ", showgrandtotals=" + flag(showGrandTotals_) +
                                      ", evenrows=" + flag(evenRows_) + " WHERE featureid=" + N(featureId_) + ";");
}

void formTemplate::Delete() {
    Load();
    if (featureId_ <= 0) {
        return;
    }
    auto utility = Utility();
    auto db = utility->SiteDB();
    const std::string id = N(featureId_);
    {
        // The definition goes whole or not at all: a removal stopped half-way would leave fields, sources or
        // instances of a template that no longer exists.
        DbTransaction transaction(db, utility);
        // The field ids are collected as a list while the field rows still exist, since
        // DeleteQueryFields needs them by id.
        const std::string fields = utility->DataBases()->GetCommaSeparatedListFromQuery(
            "SELECT formtemplatefieldid FROM formtemplatefield WHERE featureid = " + id + ";", "formtemplatefieldid");
        // Only a negative result, a failure, stops the removal; a count of 0 goes on to the
        // dependent rows.
        if (db->ExecuteQuery("DELETE FROM formtemplate WHERE featureid=" + id + ";") < 0) {
            return;
        }
        // A template without fields has an empty list, and there is then nothing to pass on.
        if (!fields.empty()) {
            utility->Features()->FormTemplates()->DeleteQueryFields(fields);
        }
        const std::string statements[] = {
            "UPDATE formfield SET targetqueryfeatureid = 0 WHERE targetqueryfeatureid = " + id + ";",
            // The template's sources, so that no row of it is left behind.
            "DELETE FROM queryjoin WHERE queryid = " + id + ";",
            "DELETE FROM querytable WHERE queryid = " + id + ";",
            "DELETE FROM querytablegroup WHERE queryid = " + id + ";",
        };
        for (const std::string& statement : statements) {
            // DeleteQueryFields gives no result that is looked at here, so the shutdown test
            // before the first statement is how a failure inside it stops the removal.
            if (utility->IsShutDown() || db->ExecuteQuery(statement) < 0) {
                return;
            }
        }
        // The ids are read before the instance rows go, because the second delete below can find
        // the instance fields only through this list. The empty case is skipped, as IN() without
        // values is not valid SQL.
        const std::string instances = Common::CleanIdList(utility->DataBases()->GetCommaSeparatedListFromQuery(
            "SELECT formtemplateinstanceid FROM formtemplateinstance WHERE formtemplateid=" + id + ";",
            "formtemplateinstanceid"));
        if (!instances.empty()) {
            if (db->ExecuteQuery("DELETE FROM formtemplateinstance WHERE formtemplateinstanceid IN(" + instances +
                                 ");") < 0 ||
                db->ExecuteQuery("DELETE FROM formtemplateinstancefield WHERE formtemplateinstanceid IN(" + instances +
                                 ");") < 0) {
                return;
            }
        }
        if (!transaction.Commit()) {
            return;
        }
    }
    // Files and DDL cannot roll back: they follow the committed removal.
    utility->Features()->FormTemplateViews()->DeleteQueryFileLookups(featureId_, 0, 0);
    // Runs last, when the rows of the template are already gone and committed.
    CheckIndexes();
}

void formTemplate::PurgeData() {
    auto utility = Utility();
    auto features = utility->Features();
    // The assignments are copied out first, because the loop below deletes the entries this record
    // set lists.
    std::vector<std::pair<long, long>> assignments;
    for (auto rs = features->GetTempAssignByOwnerRs(featureId_, {TempAssignType_QueryFieldRegEx}); rs && !rs->Eof();
         rs->MoveNext()) {
        assignments.emplace_back(LongOf(*rs, "assigntype"), LongOf(*rs, "assignid"));
    }
    for (const auto& [type, assignId] : assignments) {
        // The expression may already be gone; the assignment is dropped in either case, so no
        // entry is left pointing to nothing.
        if (auto regEx = utility->GetVisit()->RegularExpressions()->GetRegEx(assignId)) {
            regEx->Delete();
        }
        features->DeleteTempAssign(type, assignId, featureId_);
    }
}

void formTemplate::VoidDependentCache() {
    Utility()->Features()->FormTemplateViews()->VoidQueryFiles(featureId_, 0, 0);
}

std::shared_ptr<platform::Recordset> formTemplate::GetViewRs() {
    // The four built-in views are added as constant rows, so they appear even for a template
    // without stored views. Their ids -1 to -4 keep them apart from feature ids, which are above
    // 0. The icon is the component id in whole hundreds: 312 gives 3. Sorting by name mixes the
    // built-in views with the stored ones.
    return Utility()->SiteDB()->RunQuery(
        "SELECT f.featurename AS viewname, f.featureid AS viewid, FLOOR(f.componentid / 100) AS icon FROM feature f "
        "INNER JOIN formtemplateview ftv ON f.featureid = ftv.formtemplateviewfeatureid WHERE "
        "ftv.formtemplatefeatureid = " +
        N(featureId_) +
        " UNION SELECT 'Grid View', -1, 1 UNION SELECT 'CSV View', -2, 2 UNION SELECT 'Basic View', -3, 3 UNION "
        "SELECT 'Query by Example View', -4, 4 ORDER BY viewname;");
}

std::shared_ptr<platform::Recordset> formTemplate::GetMasterFieldRs() {
    // The LEFT JOIN keeps fields that have no regular expression. In regexfriendly a title wins,
    // so "Phone" shows as "Phone"; a pattern without a title shows "(configured)"; with neither,
    // the text is empty. A NULL title or pattern counts as missing, because a comparison with NULL
    // is not true.
    return Utility()->SiteDB()->RunQuery(
        "SELECT ftf.formtemplatefieldid, ftf.outputtype, ftf.title, ftf.sort, ftf.total, ftf.groupby, "
        "ftf.grandtotal, ftf.showfield, ftf.sequence, ftf.linktarget, ftf.linkrel, ftf.newwindow, "
        "ftf.linkformtemplatefieldid, ftf.formatstring, ftf.regexid, ftf.addalllinkparams, ftf.linktype, "
        "ftf.urlencode, ftf.hovertype, ftf.hovertarget, ftf.hoverqueryfieldid, ftf.hovernewwin, ftf.hoverallparams, "
        "ftf.prefix, ftf.prefixlen, ftf.suffix, ftf.suffixlen, ftf.charreplacement, ftf.replacedotandq, "
        "ftf.linktitlequeryfieldid, CASE WHEN LENGTH(re.title) > 0 THEN re.title ELSE CASE WHEN LENGTH(re.pattern) "
        "> 0 THEN '(configured)' ELSE '' END END AS regexfriendly FROM formtemplatefield ftf LEFT JOIN "
        "regularexpression re ON ftf.regexid = re.regexid WHERE ftf.featureid = " +
        N(featureId_) + " ORDER BY ftf.sequence;");
}

std::shared_ptr<QueryMasterField> formTemplate::CreateMasterField() {
    auto utility = Utility();
    auto db = utility->SiteDB();
    DbTransaction transaction(db, utility);
    if (db->ExecuteQuery("INSERT INTO formtemplatefield(featureid) VALUES(" + N(featureId_) + ");") < 1) {
        return nullptr;
    }
    // Taken before CreateFieldCss, because an insert made there could change the last insert id.
    const long fieldId = static_cast<long>(db->GetLastInsertId());
    CreateFieldCss(fieldId);
    // CreateFieldCss reports nothing back, so the shutdown state is checked before the commit. A
    // null result tells the caller that the field was not created.
    if (utility->IsShutDown() || !transaction.Commit()) {
        return nullptr;
    }
    return GetMasterField(fieldId);
}

void formTemplate::DeleteMasterField(long fieldId) {
    auto utility = Utility();
    auto db = utility->SiteDB();
    DbTransaction transaction(db, utility);
    // The template id in this condition makes the statement the ownership check as well. The calls
    // that follow are given the field id alone, so they must not be reached for a field of another
    // template.
    if (db->ExecuteQuery("DELETE FROM formtemplatefield WHERE featureid = " + N(featureId_) +
                         " AND formtemplatefieldid = " + N(fieldId) + ";") < 1) {
        return;
    }
    DeleteFieldCss(fieldId);
    utility->Features()->FormTemplates()->DeleteQueryFields(N(fieldId));
    // Neither call above returns a result that is tested, so a shutdown is taken as the sign of
    // failure and the commit is skipped.
    if (utility->IsShutDown()) {
        return;
    }
    transaction.Commit();
}

std::shared_ptr<platform::Recordset> formTemplate::GetJoinedDataFeedRs2() {
    // A form or feed used in several table groups has several querytable rows; DISTINCT lists it
    // once. Type 1 is left out because its srcid is a form field id and could match an unrelated
    // feature.
    return Utility()->SiteDB()->RunQuery("SELECT DISTINCT f.featureid, f.featurename FROM querytable qt INNER JOIN "
                                         "feature f ON qt.srcid = f.featureid WHERE qt.queryid = " +
                                         N(featureId_) + " AND qt.type IN(0, 2);");
}

std::shared_ptr<platform::Recordset> formTemplate::GetTableRs() {
    const std::string id = N(featureId_);
    // Has the same two halves as QueryTableGroup::GetTableRs, but selects by template, so the
    // tables of all its groups come together. The order is the table sequence alone, and tables of
    // different groups can therefore alternate.
    return Utility()->SiteDB()->RunQuery(
        "SELECT qt.querytableid, qt.sequence AS sequence, qt.type, qt.srcid, f.featurename AS name FROM querytable qt "
        "INNER JOIN feature f ON qt.srcid = f.featureid INNER JOIN wq_wendquill.componenttype ct ON f.componentid = "
        "ct.componentid WHERE qt.queryid = " +
        id +
        " AND ct.componenttype = 2 AND qt.type IN(0, 2) UNION SELECT qt.querytableid, qt.sequence, qt.type, "
        "qt.srcid, CONCAT(f.featurename, '.', ff.prompt, '_', tf.featurename) FROM querytable qt INNER JOIN formfield "
        "ff ON qt.srcid = ff.formfieldid INNER JOIN feature f ON ff.featureid = f.featureid INNER JOIN feature tf ON "
        "ff.targetformfeatureid = tf.featureid WHERE qt.queryid = " +
        id + " AND qt.type = 1 AND ff.type IN('multiformlink', 'productfamily') ORDER BY sequence;");
}

void formTemplate::DeleteTableGroup(long groupId) {
    auto utility = Utility();
    auto db = utility->SiteDB();
    DbTransaction transaction(db, utility);
    // Nothing else is touched unless a group row of this template was deleted, since the table
    // lookup below goes by group id only.
    if (db->ExecuteQuery("DELETE FROM querytablegroup WHERE queryid = " + N(featureId_) +
                         " AND groupid = " + N(groupId) + ";") < 1) {
        return;
    }
    // The list is complete before the first DeleteTable call, which removes rows from the table
    // being read.
    std::vector<long> tables;
    for (auto rs = db->RunQuery("SELECT querytableid FROM querytable WHERE tablegroupid = " + N(groupId) + ";");
         rs && !rs->Eof(); rs->MoveNext()) {
        tables.push_back(LongOf(*rs, "querytableid"));
    }
    for (const long table : tables) {
        DeleteTable(table);
        // DeleteTable returns nothing, so a shutdown is the only sign of failure here. Leaving at
        // once skips the commit for the group.
        if (utility->IsShutDown()) {
            return;
        }
    }
    transaction.Commit();
}

void formTemplate::DeleteTable(long queryTableId) {
    auto utility = Utility();
    auto db = utility->SiteDB();
    const std::string table = N(queryTableId);
    // When called from DeleteTableGroup this transaction opens inside the one already begun there
    // on the same database.
    DbTransaction transaction(db, utility);
    if (db->ExecuteQuery("DELETE FROM querytable WHERE queryid = " + N(featureId_) + " AND querytableid = " + table +
                         ";") < 1) {
        return;
    }
    // Here only a negative result is a failure: a table without joins or field sources deletes 0
    // rows, which is normal. The first delete needs at least 1, because it proves that the table
    // belongs to this template.
    if (db->ExecuteQuery("DELETE FROM queryjoin WHERE srcquerytableid = " + table + " OR objquerytableid = " + table +
                         ";") < 0 ||
        db->ExecuteQuery("DELETE FROM queryfieldsrc WHERE querytableid = " + table + ";") < 0) {
        return;
    }
    transaction.Commit();
}

bool formTemplate::isUnion() {
    auto rs = Utility()->SiteDB()->RunQuery(
        "SELECT COUNT(*) AS tablegroupcount FROM querytablegroup qtg WHERE qtg.queryid = " + N(featureId_) + ";");
    // Two or more groups make a union; none, one or a failed read give false.
    return rs && !rs->Eof() && LongOf(*rs, "tablegroupcount") > 1;
}

std::shared_ptr<QueryOutputPage> formTemplate::GetOutputPage2() {
    auto page = std::make_shared<QueryOutputPage>();
    page->Configure(Utility(), *this);
    return page;
}

std::shared_ptr<QueryOutputPage>
formTemplate::GetOutputPageWithInstanceId(long instanceId, std::string_view paramString, bool applyParams) {
    auto instance = Utility()->Features()->FormTemplates()->GetFormTemplateInstance(instanceId);
    // An instance of another template (or none) places nothing here: the page of the template alone.
    if (!instance || instance->FormTemplateId() != featureId_ || instance->InstanceId() <= 0) {
        return GetOutputPage2();
    }
    return GetOutputPageWithInstance2(*instance, paramString, applyParams);
}

std::shared_ptr<QueryOutputPage> formTemplate::GetOutputPageWithInstance2(FormTemplateInstance& instance,
                                                                          std::string_view paramString,
                                                                          bool applyParams) {
    // Does not compare the instance's template with this one; GetOutputPageWithInstanceId makes
    // that test before it comes here.
    return CreateOutputPageForInstance(instance, paramString, applyParams);
}

std::shared_ptr<QueryOutputPage> formTemplate::CreateOutputPageForInstance(FormTemplateInstance& instance,
                                                                           std::string_view paramString,
                                                                           bool applyParams) {
    auto page = std::make_shared<QueryOutputPage>();
    page->ConfigureInstance(Utility(), *this, instance, paramString, applyParams);
    return page;
}

// The result is never null, whatever the id: nothing is read yet, and an unknown field or one of
// another template shows later as QueryFieldId 0.
std::shared_ptr<QueryMasterField> formTemplate::GetMasterField(long fieldId) {
    auto field = std::make_shared<QueryMasterField>();
    field->ConfigureWithQuery(Utility(), featureId_, fieldId);
    return field;
}

std::shared_ptr<platform::Recordset> formTemplate::GetFirstDetailFieldRs() {
    return Utility()->Features()->FormTemplates()->GetFirstDetailFieldRs(0, featureId_);
}

std::vector<std::shared_ptr<FormTemplateField>> formTemplate::GetFirstDetailFieldColl() {
    std::vector<std::shared_ptr<FormTemplateField>> result;
    for (auto& [id, field] : Utility()->Features()->FormTemplates()->GetFirstDetailFieldColl(featureId_)) {
        (void)id;
        result.push_back(field);
    }
    // In the template's order of fields, not by id.
    std::stable_sort(result.begin(), result.end(),
                     [](const auto& a, const auto& b) { return a->Sequence() < b->Sequence(); });
    return result;
}

std::shared_ptr<platform::Recordset> formTemplate::GetTableGroupRs() {
    // The order by sequence matters beyond display: GetFieldGroupDetailColl walks these rows and
    // adds the groups in the same order.
    return QueryDefinitionCache::Instance().Read(
        *Utility(), "SELECT * FROM querytablegroup WHERE queryid = " + N(featureId_) + " ORDER BY sequence;");
}

std::shared_ptr<QueryTableGroup> formTemplate::CreateTableGroup() {
    auto db = Utility()->SiteDB();
    if (db->ExecuteQuery("INSERT INTO querytablegroup(queryid) VALUES(" + N(featureId_) + ");") < 1) {
        // Unlike CreateMasterField, a failed insert does not give null but a group object with id
        // 0, whose guarded members refuse to work. Callers should test GroupId and not the
        // pointer.
        return GetTableGroup(0);
    }
    return GetTableGroup(static_cast<long>(db->GetLastInsertId()));
}

std::shared_ptr<QueryTableGroup> formTemplate::GetTableGroup(long groupId) {
    auto group = std::make_shared<QueryTableGroup>();
    // Passing the template's id makes the group check it on its first read, so a group of another
    // template ends up with GroupId 0.
    group->Configure(Utility(), groupId, featureId_);
    return group;
}

std::shared_ptr<NamedCollection<QueryTblGrpFldDetail>> formTemplate::GetFieldGroupDetailColl(long queryFieldId,
                                                                                             long source) {
    (void)source;
    auto utility = Utility();
    auto templates = utility->Features()->FormTemplates();
    std::vector<long> groups;
    for (auto rs = GetTableGroupRs(); rs && !rs->Eof(); rs->MoveNext()) {
        groups.push_back(LongOf(*rs, "groupid"));
    }
    auto result = std::make_shared<NamedCollection<QueryTblGrpFldDetail>>();
    // What the rows say of each column, and the keys of the group's collection, are read once for the kept rows and
    // kept with them; each request makes columns of its own from it (they fill their own lazy state and add the
    // visit's part).
    struct ColumnRows {
        std::vector<FormTemplateFieldRow> rows;
        QueryTblGrpFldDetail::FieldColl::Layout layout; // by "qf" and the query field id
    };
    // Only the address of this variable is used, as the key under which the derived data is kept
    // with the rows; its value plays no part.
    static const char columnRows = 0;
    const Utilities& utilities = *utility->GetVisit()->Utilities();
    for (const long group : groups) {
        std::shared_ptr<QueryTblGrpFldDetail::FieldColl> fields;
        auto rs = templates->GetFieldWithSrcRs(group, queryFieldId);
        if (rs) {
            // The lambda runs when the kept rows have no ColumnRows yet and reads them to the end.
            // Whatever it stores is shared by later requests, so nothing that depends on the
            // current visit may go into it.
            const auto kept = rs->Derived<ColumnRows>(&columnRows, [&](platform::Recordset& r) {
                auto read = std::make_shared<ColumnRows>();
                std::vector<std::string> keys;
                for (; !r.Eof(); r.MoveNext()) {
                    read->rows.push_back(FormTemplateField::ReadRow(r, utilities));
                    // Rows and keys are added in pairs, so the position of a key is also the
                    // position of its row. Query field 15 gets the key "qf15".
                    keys.push_back("qf" + N(read->rows.back().queryFieldId_));
                }
                read->layout = QueryTblGrpFldDetail::FieldColl::LayoutOf(keys);
                return read;
            });
            std::vector<std::shared_ptr<FormTemplateField>> columns;
            columns.reserve(kept->rows.size());
            for (const FormTemplateFieldRow& row : kept->rows) {
                // Only the parsed row is shared. Each request needs its own column objects, since
                // one request's lazy state would otherwise show up in another.
                columns.push_back(std::make_shared<FormTemplateField>());
                columns.back()->ConfigureFromRow(utility, row);
            }
            // The kept layout assigns keys by position, so columns must have one entry for each
            // row, in the same order; leaving out a row in the loop above would shift the keys.
            fields = std::make_shared<QueryTblGrpFldDetail::FieldColl>(kept->layout, std::move(columns));
        } else {
            // A group without a record set still gets a detail, with an empty collection, so every
            // group stays in the result.
            fields = std::make_shared<QueryTblGrpFldDetail::FieldColl>();
        }
        auto detail = std::make_shared<QueryTblGrpFldDetail>();
        detail->Configure(group, fields);
        // Group 4 is stored under "tg4"; the prefix differs from the "qf" used for the columns
        // inside it.
        result->Add("tg" + N(group), detail);
    }
    return result;
}

} // namespace wq
