// The statements of a table group's editor: the group row, its tables, field sources and joins.
#include "core/templates/QueryTableGroup.h"

#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <string>
#include <vector>

namespace wq {

namespace {

// Runs the statements behind the editing of one table group. Load reads the group row once and
// leaves groupId_ 0 when there is none; the other members load first, directly or through
// OwnsTable, and then work from the held ids. Rows of querytable carry the group id themselves,
// while field sources and joins are tied to the group only through their tables, so their
// statements go by way of querytable or are preceded by a check of the tables. Removing a table
// therefore also means removing what hangs on it, which Delete leaves to DeleteTable for each
// table.
std::string N(long value) {
    return std::to_string(value);
}

long LongOf(platform::Recordset& rs, const char* column) {
    return platform::CLng(rs.Fields()[column].Value());
}

} // namespace

// Must come before the first member that loads: loaded_ is not cleared here, so ids given later
// would be used without a read.
void QueryTableGroup::Configure(IUtility* utility, long groupId, long queryId) {
    Manager::Configure(utility);
    groupId_ = groupId;
    queryId_ = queryId;
}

void QueryTableGroup::Load() {
    if (loaded_) {
        return;
    }
    std::string sql = "SELECT * FROM querytablegroup WHERE groupid = " + N(groupId_) + " ";
    // With group 7 and query 12 the row must match both ids. With query 0 the group is found by
    // its id alone, and queryId_ is then filled from the row.
    if (queryId_ > 0) {
        sql += "AND queryid = " + N(queryId_) + " ";
    }
    auto rs = Utility()->SiteDB()->RunQuery(sql + ";");
    if (!rs || rs->Eof()) {
        groupId_ = 0;
        queryId_ = 0;
    } else {
        queryId_ = LongOf(*rs, "queryid");
        sequence_ = LongOf(*rs, "sequence");
    }
    // Set after a miss as well, so an absent group is not looked up again by each member.
    loaded_ = true;
}

long QueryTableGroup::GroupId() {
    Load();
    return groupId_;
}

long QueryTableGroup::QueryId() {
    Load();
    return queryId_;
}

long QueryTableGroup::Sequence() {
    Load();
    return sequence_;
}

void QueryTableGroup::Sequence(long value) {
    // Loading first matters: a Load that came after the assignment would overwrite the new value
    // with the stored one.
    Load();
    sequence_ = value;
}

void QueryTableGroup::Update() {
    Load();
    Utility()->SiteDB()->ExecuteQuery("UPDATE querytablegroup SET sequence = " + N(sequence_) +
                                      " WHERE groupid = " + N(groupId_) + ";");
}

void QueryTableGroup::Delete() {
    // The row has to be read before it is deleted. DeleteTable calls Load too, and if that were
    // the first read it would find no row, set groupId_ to 0 and match none of the tables.
    Load();
    auto db = Utility()->SiteDB();
    if (db->ExecuteQuery("DELETE FROM querytablegroup WHERE groupid = " + N(groupId_) + ";") < 1) {
        return;
    }
    auto rs = db->RunQuery("SELECT querytableid FROM querytable WHERE tablegroupid = " + N(groupId_) + ";");
    // The ids are gathered before any deletion, because DeleteTable removes rows from the very
    // table this record set reads.
    std::vector<long> tables;
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        tables.push_back(LongOf(*rs, "querytableid"));
    }
    for (const long table : tables) {
        DeleteTable(table);
    }
}

std::shared_ptr<platform::Recordset> QueryTableGroup::GetTableRs() {
    Load();
    if (groupId_ <= 0) {
        return nullptr;
    }
    const std::string group = N(groupId_);
    // The meaning of srcid depends on the type: a feature id for types 0 and 2, a form field id
    // for type 1, hence the two halves. A link field "Customer" on form "Orders" that targets
    // "Clients" is named "Orders.Customer_Clients". The column names of a UNION come from its
    // first SELECT, so the final ORDER BY uses the aliases given there.
    return Utility()->SiteDB()->RunQuery(
        "SELECT tg.sequence AS tablegroupsequence, qt.querytableid, qt.sequence AS tablesequence, qt.type, qt.srcid, "
        "f.featurename AS name "
        "FROM querytablegroup tg INNER JOIN querytable qt ON tg.groupid = qt.tablegroupid "
        "INNER JOIN feature f ON qt.srcid = f.featureid "
        "INNER JOIN wq_wendquill.componenttype ct ON f.componentid = ct.componentid "
        "WHERE qt.tablegroupid = " +
        group +
        " AND ct.componenttype = 2 "
        "AND qt.type IN(0, 2) "
        "UNION "
        "SELECT tg.sequence, qt.querytableid, qt.sequence, qt.type, qt.srcid, CONCAT(f.featurename, '.', ff.prompt, "
        "'_', tf.featurename) "
        "FROM querytablegroup tg INNER JOIN querytable qt ON tg.groupid = qt.tablegroupid "
        "INNER JOIN formfield ff ON qt.srcid = ff.formfieldid "
        "INNER JOIN feature f ON ff.featureid = f.featureid "
        "INNER JOIN feature tf ON ff.targetformfeatureid = tf.featureid "
        "WHERE qt.tablegroupid = " +
        group +
        " AND qt.type = 1 AND ff.type IN('multiformlink', 'productfamily') "
        "ORDER BY tablegroupsequence, tablesequence;");
}

long QueryTableGroup::CreateTable(long type, long srcId, long sequence) {
    Load();
    if (groupId_ <= 0) {
        return 0;
    }
    auto db = Utility()->SiteDB();
    // The row gets both the template's id and the group's, since formTemplate selects and deletes
    // tables by queryid while this class goes by tablegroupid.
    if (db->ExecuteQuery("INSERT INTO querytable(queryid, tablegroupid, type, srcid, sequence) VALUES(" + N(queryId_) +
                         ", " + N(groupId_) + ", " + N(type) + ", " + N(srcId) + ", " + N(sequence) + ");") < 1) {
        return 0;
    }
    return static_cast<long>(db->GetLastInsertId());
}

void QueryTableGroup::UpdateTable(long queryTableId, long sequence) {
    Load();
    Utility()->SiteDB()->ExecuteQuery("UPDATE querytable SET sequence = " + N(sequence) + " WHERE tablegroupid = " +
                                      N(groupId_) + " AND querytableid = " + N(queryTableId) + ";");
}

void QueryTableGroup::DeleteTable(long queryTableId) {
    Load();
    auto db = Utility()->SiteDB();
    const std::string id = N(queryTableId);
    // This delete doubles as the ownership check. The two statements after it go by table id
    // alone, so the early return is what keeps the joins and field sources of another group's
    // table in place.
    if (db->ExecuteQuery("DELETE FROM querytable WHERE tablegroupid = " + N(groupId_) + " AND querytableid = " + id +
                         ";") < 1) {
        return;
    }
    // A table can stand on either side of a join, so both columns are tested; otherwise joins that
    // point to it would remain.
    db->ExecuteQuery("DELETE FROM queryjoin WHERE srcquerytableid = " + id + " OR objquerytableid = " + id + ";");
    db->ExecuteQuery("DELETE FROM queryfieldsrc WHERE querytableid = " + id + ";");
}

std::shared_ptr<platform::Recordset> QueryTableGroup::GetFieldSrcRs() {
    Load();
    if (groupId_ <= 0) {
        return nullptr;
    }
    return Utility()->SiteDB()->RunQuery("SELECT qfs.* FROM querytable qt INNER JOIN queryfieldsrc qfs ON "
                                         "qt.querytableid = qfs.querytableid WHERE qt.tablegroupid = " +
                                         N(groupId_) + ";");
}

bool QueryTableGroup::OwnsTable(long queryTableId) {
    Load();
    if (groupId_ <= 0 || queryTableId <= 0) {
        return false;
    }
    // COUNT gives one row even when nothing matches, so the answer lies in its value: 1 for a
    // table of this group, 0 for an unknown table or one of another group.
    auto rs =
        Utility()->SiteDB()->RunQuery("SELECT COUNT(*) AS total FROM querytable WHERE tablegroupid = " + N(groupId_) +
                                      " AND querytableid = " + N(queryTableId) + ";");
    return rs && !rs->Eof() && LongOf(*rs, "total") == 1;
}

long QueryTableGroup::CreateFieldSrc2(long queryFieldId, long srcTableId, long srcFieldId, long subType) {
    // A field source on a table of another group would feed that group's column from here: refused.
    if (!OwnsTable(srcTableId)) {
        return 0;
    }
    auto db = Utility()->SiteDB();
    auto builder = Utility()->DataBases()->GetInsertUpdateQueryBuilder();
    builder->AddLongUpdateParam("queryfieldid", queryFieldId);
    builder->AddLongUpdateParam("querytableid", srcTableId);
    builder->AddLongUpdateParam("srcfieldid", srcFieldId);
    builder->AddLongUpdateParam("subtype", subType);
    builder->TableName("queryfieldsrc");
    const long written = builder->ExecuteInsertQuery(*db);
    builder->ShutDown();
    // The insert's count was saved before the builder was shut down; the new id is asked for only
    // when a row was written, so an older insert's id is not returned.
    return written < 1 ? 0 : static_cast<long>(db->GetLastInsertId());
}

void QueryTableGroup::UpdateFieldSrc2(long fieldSrcId, long srcTableId, long srcFieldId, long subType) {
    // Both the field source as it stands and the table it moves to must be the group's.
    if (!OwnsTable(srcTableId)) {
        return;
    }
    auto db = Utility()->SiteDB();
    auto builder = Utility()->DataBases()->GetInsertUpdateQueryBuilder();
    builder->AddLongUpdateParam("querytableid", srcTableId);
    builder->AddLongUpdateParam("srcfieldid", srcFieldId);
    builder->AddLongUpdateParam("subtype", subType);
    builder->TableName("queryfieldsrc");
    // OwnsTable has checked the destination; this condition checks where the source stands now.
    // Moving source 9 from table 4 to table 5 needs both tables in the group. The output field is
    // not among the updated columns, so the source keeps feeding the same one.
    builder->WhereClause("fieldsrcid = " + N(fieldSrcId) +
                         " AND querytableid IN(SELECT querytableid FROM querytable "
                         "WHERE tablegroupid = " +
                         N(groupId_) + ")");
    builder->ExecuteUpdateQuery(*db);
    builder->ShutDown();
}

void QueryTableGroup::DeleteFieldSrc(long fieldSrcId) {
    Load();
    Utility()->SiteDB()->ExecuteQuery(
        "DELETE FROM queryfieldsrc WHERE fieldsrcid = " + N(fieldSrcId) +
        " AND querytableid IN(SELECT querytableid FROM querytable WHERE tablegroupid = " + N(groupId_) + ");");
}

std::shared_ptr<platform::Recordset> QueryTableGroup::GetJoinRs() {
    Load();
    if (groupId_ <= 0) {
        return nullptr;
    }
    // Joins are found by their source table only. Matching the object table as well would return a
    // join inside the group twice, once for each of its tables.
    return Utility()->SiteDB()->RunQuery("SELECT qj.* FROM querytable qt INNER JOIN queryjoin qj ON qt.querytableid "
                                         "= qj.srcquerytableid WHERE qt.tablegroupid = " +
                                         N(groupId_) + ";");
}

void QueryTableGroup::CreateJoin2(long srcTableId, long objTableId, long srcFieldId, long objFieldId,
                                  long srcFieldSubType, long objFieldSubType) {
    Load();
    auto db = Utility()->SiteDB();
    auto rs = db->RunQuery("SELECT COUNT(*) AS total FROM querytable WHERE tablegroupid = " + N(groupId_) +
                           " AND querytableid IN(" + N(srcTableId) + ", " + N(objTableId) + ");");
    const long total = rs && !rs->Eof() ? LongOf(*rs, "total") : 0;
    if (rs) {
        rs->Close();
    }
    // Two rows are counted only for two different tables of the group. IN(5, 5) counts 1, as does
    // a pair with one table from elsewhere, and a failed read leaves 0; all of these are refused.
    if (total != 2) {
        return;
    }
    db->ExecuteQuery("INSERT INTO queryjoin(queryid, srcquerytableid, objquerytableid, srcfieldid, objfieldid, "
                     "srcfieldsubtype, objfieldsubtype) VALUES(" +
                     N(queryId_) + "," + N(srcTableId) + ", " + N(objTableId) + ", " + N(srcFieldId) + ", " +
                     N(objFieldId) + ", " + N(srcFieldSubType) + ", " + N(objFieldSubType) + ");");
}

void QueryTableGroup::DeleteJoin2(long srcTableId, long objTableId, long srcFieldId, long objFieldId,
                                  long srcFieldSubType, long objFieldSubType) {
    // The check covers the source table only, which is enough for joins written by CreateJoin2,
    // since it requires both tables to be in the group. The delete then matches all six values, so
    // the same ids with source and object swapped do not remove the join.
    if (!OwnsTable(srcTableId)) {
        return;
    }
    Utility()->SiteDB()->ExecuteQuery(
        "DELETE FROM queryjoin WHERE srcquerytableid = " + N(srcTableId) + " AND objquerytableid = " + N(objTableId) +
        " AND srcfieldid = " + N(srcFieldId) + " AND objfieldid = " + N(objFieldId) +
        " AND srcfieldsubtype = " + N(srcFieldSubType) + " AND objfieldsubtype = " + N(objFieldSubType) + ";");
}

// Gives the same 0 as CreateFieldSrc2 does for a refused table, so a caller that tests the id sees
// that no source was made.
long QueryTableGroup::CreateFieldSrc(long, long, long) {
    return 0;
}

void QueryTableGroup::UpdateFieldSrc(long, long, long) {}

void QueryTableGroup::CreateJoin(long, long, long, long) {}

void QueryTableGroup::DeleteJoin(long, long, long, long) {}

} // namespace wq
