// Placed instances: deletion with everything that hangs off an instance, copies, and the housekeeping that the rows
// placing instances by embed tags call when they are saved or copied.
#include "core/templates/FormTemplateInstances.h"

#include "core/common/Common.h"
#include "core/common/Patterns.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/visit/IUtility.h"
#include "core/sites/Site.h"
#include "core/templates/FormTemplateViews.h"
#include "core/texts/Text.h"
#include "core/texts/Texts.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"
#include "platform/regexp/RegExp.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace wq {

namespace {

// Deletes, copies and re-attaches formtemplateinstance rows together with their field rows, link
// parameters, file lookups and caches. Deletions become an id list whose rows go in one
// transaction; lookups and caches are cleared only after its commit. CopyInstance records the
// source id on each new row, and RemapCopiedInstanceRefs reads that record to turn old ids in tags
// and embed properties into new ones, so the copies must exist before it runs.
// DeleteUnreferencedInstances combines both halves: it finds which instances a row names, adopts
// or copies those that are not yet its own, and deletes the place's others.
constexpr const char* kClassName = "FormTemplateInstances";
// The embed property of a text embed that names a placed instance.
constexpr long kTargetQueryInstanceProperty = 5;

std::string N(long value) {
    return std::to_string(value);
}

// A table or column name handed in by a caller: a plain identifier, else 5 before anything runs.
void CheckIdentifier(std::string_view name, std::string_view what) {
    // Names are concatenated into SQL outside quotes, where escaping a value has no effect, so
    // each one has to pass here before a statement is built from it.
    if (!patterns::IsSqlIdentifier(name)) {
        throw Error(ErrorNumber::InvalidProcedureCall, kClassName,
                    "Invalid " + std::string(what) + " name: " + std::string(name));
    }
}

// Splits "title, body" into {"title", "body"}. Names are trimmed before the check, so blanks
// around them are accepted, but one bad name throws for the entire list. The order is kept because
// ReadColumns returns its values in the same order and callers pair the two by index.
std::vector<std::string> Columns(std::string_view list) {
    std::vector<std::string> columns;
    for (const std::string& column : platform::Split(list, ",")) {
        const std::string name = platform::Trim(column);
        CheckIdentifier(name, "column");
        columns.push_back(name);
    }
    return columns;
}

long LongField(platform::Recordset& rs, const char* column) {
    return platform::CLng(rs.Fields()[column].Value());
}

// Joins {3, 7, 12} to "3,7,12". An empty set gives an empty string, and IN() is not valid SQL, so
// callers test the set before using the result.
std::string IdList(const std::set<long>& ids) {
    std::string list;
    for (long id : ids) {
        list += (list.empty() ? "" : ",") + N(id);
    }
    return list;
}

// The embed tags of majors 12 and 31 in both forms ("Embed", and "E-Embed" of e-mails).
std::vector<std::shared_ptr<platform::RegExp>> InstanceTagPatterns(Texts& texts) {
    // The order counts: DeleteUnreferencedInstances takes element 1 as the e-mail form when a
    // text's plain tags have been rewritten already.
    return {texts.GetEmbedTagRegExp("12|31", false), texts.GetEmbedTagRegExp("12|31", true)};
}

// The instance ids the text names (a minor that is no 32-bit number names nothing).
void CollectNamedIds(const std::vector<std::shared_ptr<platform::RegExp>>& patterns, const std::string& text,
                     std::set<long>& ids) {
    for (const auto& pattern : patterns) {
        for (const auto& match : pattern->Execute(text)) {
            // Submatch 3 is the minor. Text that does not convert becomes 0 and fails the test
            // below, as negative numbers do. The set folds repeated tags into one id.
            const long id = Common::ToLong(platform::Variant(match.SubMatchText(3)), 0);
            if (id > 0) {
                ids.insert(id);
            }
        }
    }
}

// The text with the minor of every tag that names a mapped instance replaced by its new id.
std::string RewriteTags(const std::vector<std::shared_ptr<platform::RegExp>>& patterns, std::string text,
                        const std::map<long, long>& map) {
    for (const auto& pattern : patterns) {
        // The offsets of these matches refer to the text as it is now, so the text is replaced
        // only after the loop over them has ended.
        const auto matches = pattern->Execute(text);
        if (matches.Count() == 0) {
            continue;
        }
        std::string result;
        long position = 0;
        for (const auto& match : matches) {
            // Copies the stretch between the previous tag and this one. FirstIndex counts from 0
            // and Mid from 1: for a tag at index 10 with length 20, Mid(text, 1, 10) is copied,
            // position becomes 30, and the next stretch starts at character 31.
            result += platform::Mid(text, position + 1, match.FirstIndex() - position);
            const long id = Common::ToLong(platform::Variant(match.SubMatchText(3)), 0);
            // An unreadable minor turns into 0, which is no key, since the maps passed in are
            // keyed by positive source ids. Such a tag and one naming an unmapped instance keep
            // their minor as written. Each tag is looked up once in a pass, so with 5 to 9 and 9
            // to 12 mapped, a 5 becomes 9 and not 12.
            const auto found = map.find(id);
            const std::string minor = found != map.end() ? N(found->second) : match.SubMatchText(3);
            // The tag is rebuilt from all seven submatches with only the minor exchanged. Together
            // they have to cover the whole match, because any part of a tag outside them would
            // disappear from the text.
            result += match.SubMatchText(0) + match.SubMatchText(1) + match.SubMatchText(2) + minor +
                      match.SubMatchText(4) + match.SubMatchText(5) + match.SubMatchText(6);
            position = match.FirstIndex() + match.Length();
        }
        // The tail after the last tag; without it the text would end at that tag.
        result += platform::Mid(text, position + 1);
        text = std::move(result);
    }
    return text;
}

// The dictionary of Text.RemapEmbedMinors for one major: "Minor" and the minor as written, to the new id.
platform::Dictionary MinorMap(Texts& texts, std::string_view major, const std::vector<std::string>& values,
                              const std::map<long, long>& map) {
    platform::Dictionary minors;
    auto pattern = texts.GetEmbedTagRegExp(major, false);
    for (const std::string& value : values) {
        for (const auto& match : pattern->Execute(value)) {
            const auto found = map.find(Common::ToLong(platform::Variant(match.SubMatchText(3)), 0));
            if (found != map.end()) {
                // The key keeps the spelling in the tag while the lookup uses the number: with 7
                // mapped to 15, the minors "7" and "07" give the keys "Minor7" and "Minor07", both
                // holding 15. A repeated tag just sets the same entry again.
                minors.Item(platform::Variant("Minor" + match.SubMatchText(3))) =
                    platform::Variant(static_cast<long>(found->second));
            }
        }
    }
    return minors;
}

// The row's columns (none when there is no row); false when the statement failed.
bool ReadColumns(DB& db, std::string_view table, const std::vector<std::string>& columns, std::string_view idColumn,
                 long rowId, std::vector<std::string>& values) {
    // Cleared first, so a true result with an empty list means that the row does not exist.
    // Callers must loop over the values and not over the columns, as the two sizes differ in that
    // case.
    values.clear();
    std::string select = "SELECT ";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        select += (i ? ", " : "") + columns[i];
    }
    // Table and column names go in as they are, so the caller has to run them through
    // CheckIdentifier beforehand.
    auto rs = db.RunQuery(select + " FROM " + std::string(table) + " WHERE " + std::string(idColumn) + " = " +
                          N(rowId) + ";");
    if (!rs) {
        return false;
    }
    if (!rs->Eof()) {
        for (const std::string& column : columns) {
            values.push_back(Common::GetFieldStr(rs->Fields()[column]));
        }
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------- deletion

void FormTemplateInstances::DeleteInstance(long instanceId) {
    DeleteInstanceList(N(instanceId));
}

// Deletes by base and type alone; the feature is not part of the condition, so the pair has to
// identify the place by itself.
void FormTemplateInstances::DeleteInstancesByType(long baseId, long type) {
    auto utility = Utility();
    auto db = utility->SiteDB();
    const std::string list = utility->DataBases()->GetCommaSeparatedListFromQuery(
        "SELECT formtemplateinstanceid FROM formtemplateinstance WHERE baseid = " + N(baseId) +
            " AND type = " + N(type) + ";",
        "formtemplateinstanceid", db.get());
    if (!list.empty()) {
        DeleteInstanceList(list);
    }
}

// Answers false when there is no utility, database, site or table, and also when the query fails.
// A false result therefore means that no instance could be found, not that the lookup succeeded.
bool FormTemplateInstances::FeatureHasInstances(long featureId) {
    auto utility = Utility();
    auto db = utility ? utility->SiteDB() : nullptr;
    auto site = utility ? utility->Site() : nullptr;
    if (!db || !site ||
        !utility->DataBases()->TableExists("wq_" + std::to_string(site->SiteId()), "formtemplateinstance", db.get())) {
        return false;
    }
    // One row settles the question, so LIMIT 1 spares reading the others.
    auto rs = db->RunQuery("SELECT formtemplateinstanceid FROM formtemplateinstance WHERE featureid = " +
                           std::to_string(featureId) + " LIMIT 1;");
    return rs && !rs->Eof();
}

void FormTemplateInstances::DeleteFeatureInstances(long featureId) {
    auto utility = Utility();
    auto db = utility->SiteDB();
    // A site database without the table has nothing to delete, and the query below would fail on
    // it.
    if (!utility->DataBases()->TableExists("", "formtemplateinstance", db.get())) {
        return;
    }
    const std::string list = utility->DataBases()->GetCommaSeparatedListFromQuery(
        "SELECT formtemplateinstanceid FROM formtemplateinstance WHERE featureid = " + N(featureId) + ";",
        "formtemplateinstanceid", db.get());
    // The list may be empty here; DeleteInstanceList returns on that before it opens a
    // transaction.
    DeleteInstanceList(list);
}

// Deletes the rows of the listed instances from three tables and returns their ids for
// DeleteInstanceFiles. It opens no transaction itself: the caller must hold one, or a failure at
// the second or third statement would leave the earlier deletes in place. An empty result means
// either an empty list or a failed statement, and callers treat both as a reason to stop without
// committing.
std::vector<long> FormTemplateInstances::DeleteInstanceRows(std::string_view idList) {
    const std::string list = Common::CleanIdList(idList, "");
    if (list.empty()) {
        return {};
    }
    auto utility = Utility();
    auto db = utility->SiteDB();
    // The e-mail-target parameters go too: nothing can use them without their instance.
    const std::string statements[] = {
        "DELETE FROM formtemplateinstance WHERE formtemplateinstanceid IN(" + list + ");",
        "DELETE FROM formtemplatefieldlinkparam WHERE (type IN(1,4,5) OR type IN(12,13,14) OR type IN(9,10,11))AND "
        "baseid IN(" +
            list + ");",
        "DELETE FROM formtemplateinstancefield WHERE formtemplateinstanceid IN(" + list + ");"};
    for (const std::string& statement : statements) {
        // Only a negative result counts as failure. Zero passes, since an instance may well have
        // no parameters or field rows.
        if (db->ExecuteQuery(statement) < 0) {
            return {};
        }
    }
    std::vector<long> ids;
    // The ids come from the cleaned list and not from the deleted rows, so an id that had no row
    // is returned too and its lookups and cache are cleared all the same.
    for (const std::string& id : platform::Split(list, ",")) {
        ids.push_back(Common::ToLong(platform::Variant(id), 0));
    }
    return ids;
}

// Clears what is kept outside the instance tables. It belongs after the commit: these removals are
// not covered by the transaction, so running them earlier could strip an instance whose rows then
// stay.
void FormTemplateInstances::DeleteInstanceFiles(const std::vector<long>& ids) {
    auto utility = Utility();
    auto views = utility->Features()->FormTemplateViews();
    for (long id : ids) {
        // Checked before each id, so a shutdown ends the work between two instances; the rows are
        // gone by then, whatever is left here.
        if (utility->IsShutDown()) {
            return;
        }
        views->DeleteQueryFileLookups(0, 0, id);
        DeleteInstanceCache(id);
    }
}

// Common path of the deletions by id, by type and by feature: rows first, then lookups and caches.
// A list with nothing usable in it returns before a transaction is opened.
void FormTemplateInstances::DeleteInstanceList(std::string_view idList) {
    if (Common::CleanIdList(idList, "").empty()) {
        return;
    }
    auto utility = Utility();
    std::vector<long> ids;
    {
        // The inner block ends the transaction's lifetime before the file work starts, while the
        // ids are declared outside it so that they outlive it.
        DbTransaction transaction(utility->SiteDB(), utility.get());
        ids = DeleteInstanceRows(idList);
        if (ids.empty() || !transaction.Commit()) {
            return;
        }
    }
    DeleteInstanceFiles(ids);
}

// For text-embed instances (type 2) of the feature, removes the link parameters of type 1 whose
// field belongs to a feature other than templateFeatureId. The other parameter types are left
// alone. The inner join also passes over parameters whose field no longer exists.
void FormTemplateInstances::RemoveForeignSubQueryParams(long featureId, long templateFeatureId) {
    auto utility = Utility();
    auto db = utility->SiteDB();
    auto rs = db->RunQuery("SELECT ftlp.baseid, ftlp.paramfieldid FROM formtemplateinstance fti "
                           "INNER JOIN formtemplatefieldlinkparam ftlp ON fti.formtemplateinstanceid = ftlp.baseid "
                           "INNER JOIN formtemplatefield ftf ON ftlp.paramfieldid = ftf.formtemplatefieldid "
                           "WHERE ftlp.type = 1 AND fti.type = 2 AND fti.featureid = " +
                           N(featureId) + " AND ftf.featureid <> " + N(templateFeatureId) + ";");
    if (!rs) {
        return;
    }
    // The pairs are collected before the first delete, so the reader is not walking the table
    // while rows are taken out of it.
    std::vector<std::pair<long, long>> params;
    for (; !rs->Eof(); rs->MoveNext()) {
        params.emplace_back(LongField(*rs, "baseid"), LongField(*rs, "paramfieldid"));
    }
    DbTransaction transaction(db, utility.get());
    for (const auto& [baseId, fieldId] : params) {
        // Base and field together name the parameter. With instance 7 and field 31, only that
        // field's type 1 rows go, and the instance's other parameters remain.
        if (db->ExecuteQuery("DELETE FROM formtemplatefieldlinkparam WHERE baseid = " + N(baseId) +
                             " AND type = 1 AND paramfieldid = " + N(fieldId) + ";") < 0) {
            return;
        }
    }
    transaction.Commit();
}

// ---------------------------------------------------------------- copies

long FormTemplateInstances::CopyInstance(long instanceId, long objFeatureId, long objType, long objBaseId) {
    auto utility = Utility();
    auto db = utility->SiteDB();
    // Row, field rows and parameters succeed together. Each early return below leaves before
    // Commit and gives 0, which callers read as failure. Callers in this code that copy as part of
    // a larger job already hold a transaction of their own when this one is opened.
    DbTransaction transaction(db, utility.get());
    Databases::RowCopyOptions options;
    options.overrides = {{"featureid", N(objFeatureId)}, {"baseid", N(objBaseId)}};
    // QueryInstanceTypeNone stands for keeping the source's type: no override is added and the
    // column is copied as it is.
    if (objType != QueryInstanceTypeNone) {
        options.overrides.emplace_back("type", N(objType));
    }
    options.idColumn = "formtemplateinstanceid";
    // Keeps the source id on the copy. CopyInstancesOfCopiedBases uses it to avoid a second copy,
    // and RemapCopiedInstanceRefs builds its map of old to new ids from it.
    options.copiedIdColumn = "copiedformtemplateinstanceid";
    // Exactly one row has to be copied; if the source instance does not exist, the count differs
    // and nothing further is attempted.
    if (utility->DataBases()->CopyTableRows("formtemplateinstance", "formtemplateinstance",
                                            "formtemplateinstanceid = " + N(instanceId), db.get(), options) != 1) {
        return 0;
    }
    // Must be read before the next INSERT, which could replace the last id with one of its own.
    const long newId = static_cast<long>(db->GetLastInsertId());
    if (db->ExecuteQuery("INSERT INTO formtemplateinstancefield(formtemplateinstanceid, formtemplatefieldid, "
                         "operator, value, valuetype, requirevalue, criteriatype) SELECT " +
                         N(newId) +
                         ", formtemplatefieldid, operator, value, valuetype, requirevalue, criteriatype FROM "
                         "formtemplateinstancefield WHERE formtemplateinstanceid = " +
                         N(instanceId) + ";") < 0) {
        return 0;
    }
    // Parameters follow only when the copy is made as a text embed. The first two families go
    // along (1, 4, 5 and 12, 13, 14), while the e-mail-target types 9, 10 and 11 are not selected.
    if (objType == QueryInstanceTypeTextEmbed &&
        db->ExecuteQuery("INSERT INTO formtemplatefieldlinkparam(type, baseid, paramfieldid, restrictbypage) SELECT "
                         "ftlp.type, " +
                         N(newId) +
                         ", ftlp.paramfieldid, ftlp.restrictbypage FROM formtemplatefieldlinkparam ftlp WHERE "
                         "ftlp.baseid = " +
                         N(instanceId) + " AND (ftlp.type IN(1,4,5) OR ftlp.type IN(12,13,14));") < 0) {
        return 0;
    }
    return transaction.Commit() ? newId : 0;
}

// Gives the copied bases in the new feature their own instances. One query per instance type pairs
// each source instance with its new base, then CopyInstance runs for each pair. Example: if
// instance 7 sits on text 40 and text 90 has copiedtextid 40, the pair is (7, 90). Only the event
// types use baseId, and other types than the four handled here do nothing.
void FormTemplateInstances::CopyInstancesOfCopiedBases(long sourceFeatureId, long newFeatureId, long instanceType,
                                                       long baseId) {
    std::string sql;
    // An instance copied already with its embed (the text copy's embeds carry their own) is not copied again.
    const std::string notCopied = " AND NOT EXISTS(SELECT 1 FROM formtemplateinstance c WHERE "
                                  "c.copiedformtemplateinstanceid = fti.formtemplateinstanceid AND c.featureid = " +
                                  N(newFeatureId) + ")";
    if (instanceType == QueryInstanceTypeTextEmbed) {
        sql = "SELECT fti.formtemplateinstanceid, t.textid AS newbaseid FROM formtemplateinstance fti INNER JOIN text "
              "t ON t.copiedtextid = fti.baseid WHERE fti.featureid = " +
              N(sourceFeatureId) + " AND fti.type = 2 AND t.featureid = " + N(newFeatureId) + notCopied +
              " ORDER BY fti.formtemplateinstanceid;";
    } else if (instanceType == QueryInstanceTypeFormRecordEmbed) {
        // A form copy keeps its record ids, so the copies keep their base.
        sql = "SELECT fti.formtemplateinstanceid, fti.baseid AS newbaseid FROM formtemplateinstance fti WHERE "
              "fti.featureid = " +
              N(sourceFeatureId) + " AND fti.type = 4" + notCopied + " ORDER BY fti.formtemplateinstanceid;";
    } else if (instanceType == QueryInstanceTypeEventDelay || instanceType == QueryInstanceTypeEventPart) {
        // An event's delay or part is copied one at a time: the new base names its source in its copied-id column.
        if (baseId < 1) {
            // Here baseId is the id of the new delay or part, so without a valid one there is no
            // copy to serve.
            return;
        }
        const bool delay = instanceType == QueryInstanceTypeEventDelay;
        // The two event tables differ only in table and column names. For a delay, the join finds
        // the eventdelay row whose copieddelayid is the instance's base and whose delayid is
        // baseId.
        sql = std::string("SELECT fti.formtemplateinstanceid, b.") + (delay ? "delayid" : "eventpartid") +
              " AS newbaseid FROM formtemplateinstance fti INNER JOIN " + (delay ? "eventdelay" : "eventpart") +
              " b ON b." + (delay ? "copieddelayid" : "copiedeventpartid") + " = fti.baseid WHERE fti.featureid = " +
              N(sourceFeatureId) + " AND fti.type = " + N(instanceType) + " AND b." +
              (delay ? "delayid" : "eventpartid") + " = " + N(baseId) + notCopied +
              " ORDER BY fti.formtemplateinstanceid;";
    } else {
        return;
    }
    auto utility = Utility();
    auto db = utility->SiteDB();
    auto rs = db->RunQuery(sql);
    if (!rs) {
        return;
    }
    // All pairs are read before copying begins, because CopyInstance inserts into the very table
    // this query reads.
    std::vector<std::pair<long, long>> copies;
    for (; !rs->Eof(); rs->MoveNext()) {
        copies.emplace_back(LongField(*rs, "formtemplateinstanceid"), LongField(*rs, "newbaseid"));
    }
    DbTransaction transaction(db, utility.get());
    for (const auto& [instanceId, newBaseId] : copies) {
        // One failed copy or a shutdown leaves the loop before the outer Commit, so the set of
        // copies is meant to be committed as a whole or not at all.
        if (CopyInstance(instanceId, newFeatureId, instanceType, newBaseId) < 1 || utility->IsShutDown()) {
            return;
        }
    }
    transaction.Commit();
}

// Points the tags in the new feature's rows at its own instances. It maps each source id to its
// copy, rewrites the given columns in memory, then writes back the changed ones in one
// transaction. Run it after the instances have been copied; without copies the map is empty and it
// returns.
void FormTemplateInstances::RemapCopiedInstanceRefs(long newFeatureId, std::string_view baseTable,
                                                    std::string_view idColumn, std::string_view textColumns,
                                                    std::string_view featureColumn) {
    CheckIdentifier(baseTable, "table");
    CheckIdentifier(idColumn, "column");
    const std::vector<std::string> columns = Columns(textColumns);
    if (!featureColumn.empty()) {
        CheckIdentifier(featureColumn, "column");
    }
    auto utility = Utility();
    auto db = utility->SiteDB();
    auto copies = db->RunQuery("SELECT formtemplateinstanceid, copiedformtemplateinstanceid FROM formtemplateinstance "
                               "WHERE featureid = " +
                               N(newFeatureId) + " AND copiedformtemplateinstanceid > 0;");
    if (!copies) {
        return;
    }
    std::map<long, long> map;
    for (; !copies->Eof(); copies->MoveNext()) {
        // Keyed by source id. If two rows of the feature were copied from the same source, the one
        // read last is used.
        map[LongField(*copies, "copiedformtemplateinstanceid")] = LongField(*copies, "formtemplateinstanceid");
    }
    if (map.empty() || columns.empty()) {
        return;
    }
    std::string select = "SELECT " + std::string(idColumn);
    for (const std::string& column : columns) {
        select += ", " + column;
    }
    select += " FROM " + std::string(baseTable);
    // Without a feature column there is no WHERE clause, so the whole table is read and each of
    // its rows is open to rewriting.
    if (!featureColumn.empty()) {
        select += " WHERE " + std::string(featureColumn) + " = " + N(newFeatureId);
    }
    auto rs = db->RunQuery(select + ";");
    if (!rs) {
        return;
    }
    struct Change {
        long rowId;
        std::string column, text;
    };
    // Changes are kept until the reader is done, so no UPDATE runs on the table while it is being
    // read.
    std::vector<Change> changes;
    const auto patterns = InstanceTagPatterns(*utility->Features()->Texts());
    for (; !rs->Eof(); rs->MoveNext()) {
        const long rowId = LongField(*rs, std::string(idColumn).c_str());
        for (const std::string& column : columns) {
            const std::string text = Common::GetFieldStr(rs->Fields()[column]);
            std::string rewritten = RewriteTags(patterns, text, map);
            // Unchanged columns are skipped: a row without mapped tags costs no UPDATE.
            if (rewritten != text) {
                changes.push_back({rowId, column, std::move(rewritten)});
            }
        }
    }
    DbTransaction transaction(db, utility.get());
    for (const Change& change : changes) {
        if (db->ExecuteQuery("UPDATE " + std::string(baseTable) + " SET " + change.column + " = '" +
                             Common::SqlEscape(platform::Variant(change.text)) + "' WHERE " + std::string(idColumn) +
                             " = " + N(change.rowId) + ";") < 0) {
            return;
        }
    }
    // Embeds of a text also hold the instance id as a property value, outside the text itself, so
    // rewriting the tags is not enough. With 7 mapped to 15, properties of the new feature's
    // embeds that hold 7 are set to 15.
    if (baseTable == "text") {
        for (const auto& [source, copy] : map) {
            if (db->ExecuteQuery("UPDATE textembedproperty tep INNER JOIN textembed te ON tep.embedid = te.embedid "
                                 "INNER JOIN text t ON te.textid = t.textid SET tep.integer_value = " +
                                 N(copy) + " WHERE t.featureid = " + N(newFeatureId) + " AND tep.propertytype = " +
                                 N(kTargetQueryInstanceProperty) + " AND tep.integer_value = " + N(source) + ";") < 0) {
                return;
            }
        }
    }
    transaction.Commit();
}

// ---------------------------------------------------------------- housekeeping of the rows that place instances

void FormTemplateInstances::DeleteUnreferencedInstances(std::string_view table, std::string_view memoColumn,
                                                        std::string_view idColumn, long rowId, long featureId,
                                                        long instanceType, long baseId, bool selector,
                                                        bool skipDelete) {
    (void)selector;
    // All names are checked before the first query. After that the method works in four steps:
    // collect the ids the row names, sort those instances into own, new and foreign, point the row
    // at the copies made for foreign ones, and delete the instances of this place that it does not
    // name.
    CheckIdentifier(table, "table");
    CheckIdentifier(idColumn, "column");
    const std::vector<std::string> columns = Columns(memoColumn);
    auto utility = Utility();
    auto db = utility->SiteDB();
    auto texts = utility->Features()->Texts();
    const auto patterns = InstanceTagPatterns(*texts);
    const bool isText = table == "text";

    // What the row names: its columns' tags and, for a text, its embeds' instance properties.
    std::vector<std::string> values;
    std::set<long> named;
    if (rowId >= 1 && !columns.empty()) {
        // A failed read must not pass for a row that names nothing, since the last step would then
        // delete instances still in use. With rowId below 1, or a row that does not exist, nothing
        // is collected here.
        if (!ReadColumns(*db, table, columns, idColumn, rowId, values)) {
            return;
        }
        for (const std::string& value : values) {
            CollectNamedIds(patterns, value, named);
        }
    }
    // Kept apart from the tag ids because the update further down needs the embed as well as the
    // instance.
    std::vector<std::pair<long, long>> embedRefs; // (embed id, instance id)
    if (isText && rowId >= 1) {
        auto rs = db->RunQuery("SELECT te.embedid, tep.integer_value FROM textembed te INNER JOIN textembedproperty "
                               "tep ON te.embedid = tep.embedid WHERE te.textid = " +
                               N(rowId) + " AND tep.propertytype = " + N(kTargetQueryInstanceProperty) + ";");
        if (!rs) {
            return;
        }
        for (; !rs->Eof(); rs->MoveNext()) {
            const long id = LongField(*rs, "integer_value");
            if (id > 0) {
                embedRefs.emplace_back(LongField(*rs, "embedid"), id);
                named.insert(id);
            }
        }
    }

    struct Named {
        long id, featureId, type, baseId;
    };
    std::vector<Named> existing;
    if (!named.empty()) {
        // Named ids without a row do not come back from this query, so a tag pointing at a deleted
        // instance is left as it is.
        auto rs = db->RunQuery("SELECT formtemplateinstanceid, featureid, type, baseid FROM formtemplateinstance "
                               "WHERE formtemplateinstanceid IN(" +
                               IdList(named) + ") ORDER BY formtemplateinstanceid;");
        if (!rs) {
            return;
        }
        for (; !rs->Eof(); rs->MoveNext()) {
            existing.push_back({LongField(*rs, "formtemplateinstanceid"), LongField(*rs, "featureid"),
                                LongField(*rs, "type"), LongField(*rs, "baseid")});
        }
    }

    // Declared outside the transaction block because the lookups and caches of these ids are
    // cleared after it has ended.
    std::vector<long> deleted;
    {
        DbTransaction transaction(db, utility.get());
        std::set<long> kept;
        std::map<long, long> copies;
        for (const Named& instance : existing) {
            // Example for feature 3, type 2, base 40: an instance with exactly these values is
            // kept, one of feature 3 with base -1 is adopted whatever its type, and one of feature
            // 3 on base 41 or of feature 4 is copied.
            if (instance.featureId == featureId && instance.type == instanceType && instance.baseId == baseId) {
                kept.insert(instance.id);
            } else if (instance.featureId == featureId && instance.baseId == -1) {
                // A new instance of this feature: it now belongs to the row.
                if (db->ExecuteQuery("UPDATE formtemplateinstance SET type = " + N(instanceType) + ", baseid = " +
                                     N(baseId) + " WHERE formtemplateinstanceid = " + N(instance.id) + ";") < 0) {
                    return;
                }
                kept.insert(instance.id);
            } else {
                // Another place's instance is never moved: the row gets a copy of its own.
                const long copy = CopyInstance(instance.id, featureId, instanceType, baseId);
                if (copy < 1) {
                    return;
                }
                copies[instance.id] = copy;
                // The copy is kept, not its source. It carries this feature, type and base, so the
                // query for stale instances would otherwise pick it up at once.
                kept.insert(copy);
            }
        }
        if (!copies.empty()) {
            // A text is rewritten by the texts manager; the e-mail form of the tags, which it leaves, after it.
            std::vector<std::shared_ptr<platform::RegExp>> rest = patterns;
            if (isText) {
                // Copies exist only if something was named, and that requires a rowId of at least
                // 1, so the id is valid at this point.
                auto text = texts->GetTextByTextId(rowId);
                for (std::string_view major : {"12", "31"}) {
                    text->RemapEmbedMinors(Common::ToLong(platform::Variant(std::string(major)), 0),
                                           MinorMap(*texts, major, values, copies));
                    if (utility->IsShutDown()) {
                        return;
                    }
                }
                // Element 1 is the e-mail form. The plain form has been handled above and needs no
                // second pass.
                rest = {patterns[1]};
                if (!values.empty()) {
                    // The remapping may have changed the columns, so they are read again. Writing
                    // back the values read at the start would undo it.
                    if (!ReadColumns(*db, table, columns, idColumn, rowId, values)) {
                        return;
                    }
                }
            }
            {
                // Bounded by the values, which are empty when the row does not exist; index i
                // names the same column in both lists.
                for (std::size_t i = 0; i < values.size(); ++i) {
                    const std::string rewritten = RewriteTags(rest, values[i], copies);
                    if (rewritten != values[i] &&
                        db->ExecuteQuery("UPDATE " + std::string(table) + " SET " + columns[i] + " = '" +
                                         Common::SqlEscape(platform::Variant(rewritten)) + "' WHERE " +
                                         std::string(idColumn) + " = " + N(rowId) + ";") < 0) {
                        return;
                    }
                }
            }
            for (const auto& [embedId, instanceId] : embedRefs) {
                const auto copy = copies.find(instanceId);
                // The old value is part of the condition, so a property is changed only while it
                // still holds the id read earlier.
                if (copy != copies.end() && db->ExecuteQuery("UPDATE textembedproperty SET integer_value = " +
                                                             N(copy->second) + " WHERE embedid = " + N(embedId) +
                                                             " AND propertytype = " + N(kTargetQueryInstanceProperty) +
                                                             " AND integer_value = " + N(instanceId) + ";") < 0) {
                    return;
                }
            }
        }
        // With skipDelete the adopting, copying and rewriting above still take place; only the
        // removal of stale instances is left out.
        if (!skipDelete) {
            std::string sql =
                "SELECT formtemplateinstanceid FROM formtemplateinstance WHERE featureid = " + N(featureId) +
                " AND type = " + N(instanceType) + " AND baseid = " + N(baseId);
            // If the row names nothing, the condition is left off and each instance of this
            // feature, type and base is stale.
            if (!kept.empty()) {
                sql += " AND formtemplateinstanceid NOT IN(" + IdList(kept) + ")";
            }
            const std::string stale =
                utility->DataBases()->GetCommaSeparatedListFromQuery(sql + ";", "formtemplateinstanceid", db.get());
            // Leaves before both the deletion and the commit, so a list fetched during a shutdown
            // is not acted on.
            if (utility->IsShutDown()) {
                return;
            }
            if (!stale.empty()) {
                deleted = DeleteInstanceRows(stale);
                // The list was not empty, so no ids in return means that a statement failed;
                // returning here skips the commit.
                if (deleted.empty()) {
                    return;
                }
            }
        }
        if (!transaction.Commit()) {
            return;
        }
    }
    // Reached only after a successful commit. The list is empty if nothing was stale or skipDelete
    // was set, and then nothing happens.
    DeleteInstanceFiles(deleted);
}

} // namespace wq
