#pragma once
// The editor-side object of one table group of a form template: the group row (querytablegroup), its source tables
// (querytable), the field sources that say which source field feeds which output field in the group (queryfieldsrc)
// and the joins between the group's tables (queryjoin). formTemplate.GetTableGroup makes and configures it; the
// administration pages call it, the query engine never does.
//
// The group row is read once, at the first member that needs it; a group that does not exist, or belongs to
// another template when the query id is set, leaves GroupId and QueryId 0, and every guarded member then does
// nothing (record sets: nothing, CreateTable: 0). The writes on tables, field sources and joins act only on the
// group's own tables. Statements already run stay applied (there is no transaction); a database failure is reported
// by DB, which shuts the visit down.

#include "core/common/Manager.h"

#include <memory>

namespace wq {

namespace platform {
class Recordset;
}

class QueryTableGroup : public Manager {
public:
    // Keeps the three; nothing is read here.
    void Configure(IUtility* utility, long groupId, long queryId);

    long GroupId();
    long QueryId();
    long Sequence();
    // Changes the held value only; Update writes it.
    void Sequence(long value);
    void Update();
    // Deletes the group row and, when there was one, each of its tables with their joins and field sources.
    void Delete();
    // The group's form and data-feed tables (named by their feature) and form-link tables (form, link field, target
    // form), by group and table sequence: tablegroupsequence, querytableid, tablesequence, type, srcid, name.
    std::shared_ptr<platform::Recordset> GetTableRs();
    // A new source table of the group (QuerySrcTableTypeEnum, source id, sequence); its id, or 0 for no group.
    long CreateTable(long type, long srcId, long sequence);
    void UpdateTable(long queryTableId, long sequence);
    // Deletes a table of this group with its joins and field sources; a table of another group is left whole.
    void DeleteTable(long queryTableId);
    std::shared_ptr<platform::Recordset> GetFieldSrcRs();
    // A new field source (output field, source table of the group, source field, QueryFieldSrcSubTypeEnum); its id,
    // or 0 (nothing written) when the table is not one of the group's.
    long CreateFieldSrc2(long queryFieldId, long srcTableId, long srcFieldId, long subType);
    // Changes a field source of the group to a table of the group; any other pairing changes nothing.
    void UpdateFieldSrc2(long fieldSrcId, long srcTableId, long srcFieldId, long subType);
    // Deletes a field source of the group's tables.
    void DeleteFieldSrc(long fieldSrcId);
    std::shared_ptr<platform::Recordset> GetJoinRs();
    // A join between two different tables of the group; anything else writes nothing.
    void CreateJoin2(long srcTableId, long objTableId, long srcFieldId, long objFieldId, long srcFieldSubType,
                     long objFieldSubType);
    // Deletes the join as it was stored (in that direction), when its source table is one of the group's.
    void DeleteJoin2(long srcTableId, long objTableId, long srcFieldId, long objFieldId, long srcFieldSubType,
                     long objFieldSubType);

    // Kept for older callers: they do nothing (CreateFieldSrc gives 0).
    long CreateFieldSrc(long queryFieldId, long srcTableId, long srcFieldId);
    void UpdateFieldSrc(long fieldSrcId, long srcTableId, long srcFieldId);
    void CreateJoin(long srcTableId, long objTableId, long srcFieldId, long objFieldId);
    void DeleteJoin(long srcTableId, long objTableId, long srcFieldId, long objFieldId);

private:
    void Load();
    // Whether the query table belongs to this group (one count).
    bool OwnsTable(long queryTableId);

    long groupId_ = 0;
    bool loaded_ = false;
    long queryId_ = 0;
    long sequence_ = 0;
};

} // namespace wq
