// Deleting a record with its link rows, files, friendly URLs, embedded instances and pending wake-ups, under the
// link rules of the link fields: the records a deletion takes along are first listed in formrecorddelete under one
// GUID (a rule that blocks stops the listing, and the list is dropped with nothing deleted), then deleted one by
// one, each in a transaction of its own, its folders removed once its rows are gone.
#include "core/forms/wqFormRecord.h"

#include "core/common/Common.h"
#include "core/events/wqEvents.h"
#include "core/features/Features.h"
#include "core/forms/FormTypes.h"
#include "core/forms/FormsSql.h"
#include "core/forms/wqForm.h"
#include "core/forms/wqForms.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/files/FileManagement.h"
#include "core/request/visit/Visit.h"
#include "core/texts/DirectURLs.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <cctype>

namespace wq {

namespace {

constexpr std::string_view kClassName = "wqFormRecord";
constexpr std::string_view kLinkTypes = "'formlink', 'multiformlink', 'productfamily'";

long FieldLong(platform::Recordset& rs, std::string_view column) {
    return platform::CLng(rs.Fields()[column].Value());
}

struct LinkField {
    bool linkOut = false;
    long fieldId = 0;
    std::string fieldType;
    long rule = 0;
    long linkedFormId = 0;
};

// The link fields out of and into the form, with the rule that applies to this side and the linked form.
std::vector<LinkField> GetLinkFields(IUtility& utility, DB& db, long formId) {
    const std::string fid = std::to_string(formId);
    std::string sql = "SELECT -1 AS linkout, ff.formfieldid, ff.type AS fieldtype, ff.linkoutreftype AS reftype, "
                      "ff.targetformfeatureid AS linkedformid FROM formfield ff WHERE ff.featureid = " +
                      fid + " AND ff.type IN (" + std::string(kLinkTypes) +
                      ") AND ff.targetformfeatureid > 0 UNION ALL SELECT 0 AS linkout, ff.formfieldid, ff.type AS "
                      "fieldtype, ff.linkinreftype AS reftype, ff.featureid AS linkedformid FROM formfield ff WHERE "
                      "ff.type IN (" +
                      std::string(kLinkTypes) + ") AND ff.targetformfeatureid = " + fid;
    // Fields whose targets come from a query over a form: the form is the one whose record id the query's value
    // field takes. The query tables exist only on a site with queries.
    const std::string database = "wq_" + std::to_string(utility.ContextSiteId());
    auto databases = utility.DataBases();
    if (databases->TableExists(database, "querytable", &db) && databases->TableExists(database, "queryfieldsrc", &db)) {
        const std::string joins =
            " FROM formfield ff INNER JOIN queryfieldsrc qfs ON qfs.queryfieldid = ff.targetqueryvaluefieldid INNER "
            "JOIN querytable qt ON qfs.querytableid = qt.querytableid INNER JOIN formfield sf ON qfs.srcfieldid = "
            "sf.formfieldid WHERE ff.type IN (" +
            std::string(kLinkTypes) + ") AND ff.targetformfeatureid = 0 AND sf.type = 'recordid' AND qt.type = 2 ";
        sql += " UNION ALL SELECT DISTINCT -1 AS linkout, ff.formfieldid, ff.type AS fieldtype, ff.linkoutreftype AS "
               "reftype, qt.srcid AS linkedformid" +
               joins + "AND ff.featureid = " + fid +
               " UNION ALL SELECT DISTINCT 0 AS linkout, ff.formfieldid, ff.type AS fieldtype, ff.linkinreftype AS "
               "reftype, ff.featureid AS linkedformid" +
               joins + "AND qt.srcid = " + fid;
    }
    std::vector<LinkField> fields;
    auto rs = db.RunQuery(sql + ";");
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        LinkField field;
        field.linkOut = FieldLong(*rs, "linkout") != 0;
        field.fieldId = FieldLong(*rs, "formfieldid");
        field.fieldType = Common::GetFieldStr(rs->Fields()["fieldtype"]);
        field.rule = FieldLong(*rs, "reftype");
        field.linkedFormId = FieldLong(*rs, "linkedformid");
        if (field.fieldId > 0 && field.linkedFormId > 0) {
            fields.push_back(field);
        }
    }
    return fields;
}

// Up to `count` linked records not listed under the GUID yet, from `offset`.
std::vector<long> GetLinkedRecords(DB& db, const std::string& guid, long formId, long recordId, const LinkField& link,
                                   long offset, long count) {
    // f is the table of the records that hold the link, tf the one it points into.
    const std::string f = "form_" + std::to_string(link.linkOut ? formId : link.linkedFormId);
    const std::string tf = "form_" + std::to_string(link.linkOut ? link.linkedFormId : formId);
    const std::string column = "field_" + std::to_string(link.fieldId);
    const std::string targetForm = std::to_string(link.linkOut ? link.linkedFormId : formId);
    const std::string result = link.linkOut ? "tf.replyid" : "f.replyid";
    const std::string self = link.linkOut ? "f.replyid" : "tf.replyid";
    std::string sql = "SELECT " + result + " AS recordid FROM " + f + " f ";
    if (link.fieldType == "formlink") {
        sql += "INNER JOIN " + tf + " tf ON f." + column + " = tf.replyid AND f." + column +
               "_targetformid = " + targetForm + " ";
    } else {
        sql += "INNER JOIN formlink fl ON f.replyid = fl.srcrecordid AND fl.formfieldid = " +
               std::to_string(link.fieldId) + " AND fl.objformid = " + targetForm + " INNER JOIN " + tf +
               " tf ON fl.objrecordid = tf.replyid ";
    }
    sql += "LEFT JOIN formrecorddelete frd ON frd.guid = '" + guid + "' AND frd.recordid = " + result +
           " AND frd.formid = " + std::to_string(link.linkedFormId) + " WHERE " + self + " = " +
           std::to_string(recordId) + " AND frd.recordid IS NULL LIMIT " + std::to_string(offset) + "," +
           std::to_string(count) + ";";
    std::vector<long> ids;
    auto rs = db.RunQuery(sql);
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        ids.push_back(FieldLong(*rs, "recordid"));
    }
    return ids;
}

} // namespace

void wqFormRecord::Delete() {
    Delete2();
}

long wqFormRecord::Delete2() {
    return Delete3(true);
}

long wqFormRecord::Delete3(bool honourReferentialIntegrity) {
    Load();
    if (recordId_ < 1) {
        return 0;
    }
    forms::SiteDbOf(utility_, kClassName);
    if (!honourReferentialIntegrity) {
        DeleteRow();
        return 0;
    }
    // The GUID without its braces and dashes: 32 hex digits, as the table keeps it.
    std::string guid;
    for (const char c : utility_->GetVisit()->GetGUID()) {
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            guid += c;
        }
    }
    const auto dropList = [&] {
        if (!utility_->IsShutDown()) {
            forms::SiteDbOf(utility_, kClassName)
                ->ExecuteQuery("DELETE FROM formrecorddelete WHERE guid = '" + guid + "';");
        }
    };
    try {
        if (RequestDelete(guid)) {
            while (ConfirmDelete(guid)) {
            }
            return 0;
        }
    } catch (...) {
        // A neighbour that raised (one not built yet) leaves no listing behind; what was deleted stays deleted.
        dropList();
        throw;
    }
    dropList();
    return 1;
}

bool wqFormRecord::RequestDelete(const std::string& guid) {
    Load();
    auto db = forms::SiteDbOf(utility_, kClassName);
    if (db->ExecuteQuery("INSERT INTO formrecorddelete(guid, formid, recordid) VALUES('" + guid + "', " +
                         std::to_string(formFeatureId_) + ", " + std::to_string(recordId_) + ");") < 0) {
        return false;
    }
    auto forms = utility_->Features()->Forms();
    for (const LinkField& link : GetLinkFields(*utility_, *db, formFeatureId_)) {
        if (utility_->IsShutDown()) {
            return false;
        }
        if (link.rule == RecordLinkDeleteTypeOkAndRemoveLinked) {
            // Every linked record not listed yet is listed in turn; its own links are followed from there.
            auto linkedForm = forms->GetForm(link.linkedFormId);
            while (true) {
                const auto ids = GetLinkedRecords(*db, guid, formFeatureId_, recordId_, link, 0, 30);
                if (ids.empty() || utility_->IsShutDown()) {
                    break;
                }
                for (const long id : ids) {
                    if (!linkedForm->GetRecord2(id)->RequestDelete(guid)) {
                        return false;
                    }
                }
            }
        } else if (link.rule == RecordLinkDeleteTypeBlockIfLinked) {
            if (!GetLinkedRecords(*db, guid, formFeatureId_, recordId_, link, 0, 1).empty()) {
                return false;
            }
        }
    }
    return !utility_->IsShutDown();
}

bool wqFormRecord::ConfirmDelete(const std::string& guid) {
    auto db = forms::SiteDbOf(utility_, kClassName);
    auto rs = db->RunQuery("SELECT formid, recordid FROM formrecorddelete WHERE guid = '" + guid + "' LIMIT 1;");
    if (!rs || rs->Eof()) {
        return false;
    }
    const long formId = FieldLong(*rs, "formid");
    const long recordId = FieldLong(*rs, "recordid");
    if (formId < 1) {
        return false;
    }
    auto form = utility_->Features()->Forms()->GetForm(formId);
    form->EnsureLoaded();
    if (form->FeatureId() == formId) {
        if (formId == formFeatureId_ && recordId == recordId_) {
            DeleteRow();
        } else {
            form->GetRecord2(recordId)->DeleteRow();
        }
    }
    if (utility_->IsShutDown()) {
        return false;
    }
    return db->ExecuteQuery("DELETE FROM formrecorddelete WHERE guid = '" + guid + "' AND formid = " +
                            std::to_string(formId) + " AND recordid = " + std::to_string(recordId) + ";") >= 0;
}

void wqFormRecord::DeleteRow() {
    Load();
    if (recordId_ < 1) {
        return;
    }
    auto db = forms::SiteDbOf(utility_, kClassName);
    auto features = utility_->Features();
    auto forms = features->Forms();
    const std::string record = std::to_string(recordId_);
    // The placed-instance service must be there before anything goes.
    forms->CheckRecordEmbedSeam(formFeatureId_, "");
    {
        DbTransaction transaction(db, utility_);
        if (db->ExecuteQuery("DELETE FROM form_" + forms::IdText(formFeatureId_, kClassName, "Form feature") +
                             " WHERE replyid = " + record + ";") < 0) {
            return;
        }
        forms->DeleteRecordLinkRows(formFeatureId_, recordId_);
        utility_->DirectURLs()->DeleteFormRecordDirectUrls(formFeatureId_, recordId_);
        forms->DeleteUnreferencedRecordEmbeds(formFeatureId_, recordId_, "");
        features->ReportFormRecordDelete(formFeatureId_, recordId_);
        utility_->Events()->DeleteRecordWakeUps(0, formFeatureId_, recordId_);
        if (!transaction.Commit()) {
            return;
        }
    }
    auto files = utility_->FileManagement();
    for (const bool secure : {false, true}) {
        files->DeleteRelativeFolder(GetRecordFolderPath(), secure);
        files->DeleteRelativeFolder(GetTempFolderPath(), secure);
    }
    recordId_ = 0;
    ownerUserId_ = 0;
}

} // namespace wq
