// The forms service's life cycle, the classification of field types, and the form tables of a site with the
// record table of each form.
#include "core/forms/wqForms.h"

#include "core/forms/FormFieldExpressions.h"
#include "core/forms/FormsSql.h"
#include "core/request/data/Databases.h"
#include "platform/ado/Recordset.h"

#include <array>

namespace wq {

namespace {

// Builds a site's DDL by putting a head with the numeric ids in front of fixed definitions and
// sending it over the site connection; a negative statement result ends the method at once. The
// shared tables must exist before a form can be made, because the form row goes into one of them
// and the record table beside it. The type tests are stateless name comparisons, which field
// removal also uses to decide whether columns have to be dropped. The one piece of state here is
// the expression service, made on demand and released at shutdown.
constexpr std::string_view kClassName = "wqForms";

// The shared tables in the order they are made; each statement names wq_<siteid>.<table> after this head.
constexpr std::array<std::string_view, 9> kTables = {
    "formfield (formfieldid INT AUTO_INCREMENT NOT NULL, featureid INT DEFAULT 0 NOT NULL, prompt VARCHAR(255) "
    "DEFAULT '' NOT NULL, type VARCHAR(20) DEFAULT '' NOT NULL, sequence INT DEFAULT 0 NOT NULL, moderatoronly BOOL "
    "DEFAULT 0 NOT NULL, recreateforsaveas BOOL DEFAULT -1 NOT NULL, targetformfeatureid INT DEFAULT 0 NOT NULL, "
    "targetformtextfieldid INT DEFAULT 0 NOT NULL, targetformorderbyfieldid INT DEFAULT 0 NOT NULL, "
    "targetformorderbytype VARCHAR(10) DEFAULT '' NOT NULL, targetformquantityfieldid INT DEFAULT 0 NOT NULL, "
    "targetformitemtypefieldid INT DEFAULT 0 NOT NULL, restricttoownedrecords BOOL DEFAULT 0 NOT NULL, "
    "copiedformfieldid INT DEFAULT 0 NOT NULL, defaultvalue LONGTEXT DEFAULT '' NOT NULL, maxlength INT DEFAULT 0 "
    "NOT NULL, blankoptiontext VARCHAR(255) DEFAULT '' NOT NULL, options MEDIUMINT DEFAULT 0 NOT NULL, maxoptions "
    "INT DEFAULT 50 NOT NULL, multiplesaleviewoption BOOL DEFAULT 0 NOT NULL, directurlfeatureid INT DEFAULT 0 NOT "
    "NULL, directurlprefix VARCHAR(50) DEFAULT '' NOT NULL, directurlreplacementchar CHAR(1) DEFAULT '-' NOT NULL, "
    "directurlreplacedotandq BOOL DEFAULT 0 NOT NULL, indexed BOOL DEFAULT 0 NOT NULL, targetqueryfeatureid INT "
    "DEFAULT 0 NOT NULL, targetqueryvaluefieldid INT DEFAULT 0 NOT NULL, targetquerytextfieldid INT DEFAULT 0 NOT "
    "NULL, pageparamcompletion INT DEFAULT 0 NOT NULL, pageparamtype INT DEFAULT 0 NOT NULL, integer_value INT "
    "DEFAULT 0 NOT NULL, linkoutreftype INT DEFAULT 0 NOT NULL, linkinreftype INT DEFAULT 0 NOT NULL, PRIMARY "
    "KEY(formfieldid), INDEX featureid_idx(featureid));",
    "formlink (formfieldid INT DEFAULT 0 NOT NULL, srcrecordid INT DEFAULT 0 NOT NULL, objrecordid INT DEFAULT 0 NOT "
    "NULL, objformid INT DEFAULT 0 NOT NULL, productlinkprice DECIMAL(17,2) DEFAULT 0.00 NOT NULL, productlinkdefault "
    "BOOL DEFAULT 0 NOT NULL, sequence INT DEFAULT 0 NOT NULL, INDEX formfieldid_idx(formfieldid), INDEX "
    "srcrecordid_idx(srcrecordid), INDEX objrecordid_idx(objrecordid), INDEX objformid_idx(objformid));",
    "formfieldoption (formfieldoptionid INT AUTO_INCREMENT NOT NULL, formfieldid INT DEFAULT 0 NOT NULL, value "
    "VARCHAR(100) DEFAULT '' NOT NULL, sequence INT DEFAULT 0 NOT NULL, copiedformfieldoptionid INT DEFAULT 0 NOT "
    "NULL, PRIMARY KEY(formfieldoptionid));",
    "form (formfeatureid INT DEFAULT 0 NOT NULL, formnavigationfieldtype MEDIUMINT DEFAULT 0 NOT NULL, "
    "navigationfieldformfieldid INT DEFAULT 0 NOT NULL, navigationfieldformfieldexpressionid INT DEFAULT 0 NOT NULL, "
    "recreateuseridforsaveas BOOL DEFAULT -1 NOT NULL, securefiles BOOL DEFAULT 0 NOT NULL, PRIMARY "
    "KEY(formfeatureid));",
    "formfieldexpression (formfieldexpressionid INT AUTO_INCREMENT NOT NULL, formfieldexpressiontype MEDIUMINT "
    "DEFAULT 0 NOT NULL, PRIMARY KEY(formfieldexpressionid));",
    "formfieldexpressionfield (formfieldexpressionid INT DEFAULT 0 NOT NULL, formfeatureid INT DEFAULT 0 NOT NULL, "
    "formfieldid INT DEFAULT 0 NOT NULL, prefix VARCHAR(50) DEFAULT '' NOT NULL, prefixlen INT DEFAULT 0 NOT NULL, "
    "suffix VARCHAR(50) DEFAULT '' NOT NULL, suffixlen INT DEFAULT 0 NOT NULL, sequence INT DEFAULT 0 NOT NULL, "
    "operator VARCHAR(10) DEFAULT '' NOT NULL, PRIMARY KEY(formfieldexpressionid, sequence));",
    "formlinkfilter (formfieldid INT DEFAULT 0 NOT NULL, level INT DEFAULT 0 NOT NULL, filterformfieldid INT DEFAULT "
    "0 NOT NULL, prompt VARCHAR(50) DEFAULT '' NOT NULL, defaultoptiontext VARCHAR(50) DEFAULT '' NOT NULL, PRIMARY "
    "KEY(formfieldid, level));",
    "formmappingproperty (featureid INT DEFAULT 0 NOT NULL, propertytype INT DEFAULT 0 NOT NULL, type INT DEFAULT 0 "
    "NOT NULL, value INT DEFAULT 0 NOT NULL, PRIMARY KEY(featureid, propertytype, type));",
    "formrecorddelete (guid VARCHAR(32) NOT NULL, formid INT NOT NULL, recordid INT NOT NULL, INDEX "
    "guid_idx(guid(15)), INDEX formid_idx(formid), INDEX recordid_idx(recordid));",
};

// The built-in columns of a record table, after "CREATE TABLE wq_<siteid>.form_<featureid> ".
constexpr std::string_view kRecordTable =
    "(replyid INT AUTO_INCREMENT NOT NULL, userid INT DEFAULT 0 NOT NULL, navigationfield VARCHAR(255) DEFAULT '' NOT "
    "NULL, created DATETIME DEFAULT '1000-01-01 00:00:00' NOT NULL, updated DATETIME DEFAULT '1000-01-01 00:00:00' NOT "
    "NULL, updatedby INT DEFAULT 0 NOT NULL, viewhash VARCHAR(50) DEFAULT '' NOT NULL, edithash VARCHAR(50) DEFAULT "
    "'' NOT NULL, PRIMARY KEY(replyid));";

// The match is exact and case-sensitive: "created" is found, "Created" is not, and an empty type
// matches none of the names the callers list.
bool OneOf(std::string_view type, std::initializer_list<std::string_view> types) {
    for (const std::string_view t : types) {
        if (t == type) {
            return true;
        }
    }
    return false;
}

} // namespace

// ---------------------------------------------------------------- life cycle

std::shared_ptr<FormFieldExpressions> wqForms::FormFieldExpressions() {
    // Both conditions matter: the first keeps one service for the whole visit, the second stops a
    // call after ShutDown from making a new one, so such a call returns nullptr and callers have
    // to test the result, as wqForm::RemoveField does.
    if (!expressions_ && Utility()) {
        // Inside this member the bare name means the method itself, so the class needs its wq::
        // qualifier.
        expressions_ = std::make_shared<wq::FormFieldExpressions>();
        expressions_->Configure(Utility());
    }
    return expressions_;
}

// The prefix picks the class that answers, and only the rest of the name is passed on:
// "wqForm.Update" asks wqForm about "Update". The dot is part of the prefix, so "wqFormRecord.X"
// cannot fall into the first branch. The numbers 7 and 13 are the prefix lengths and must change
// with them. A name with neither prefix counts as built.
bool wqForms::IsBuilt(std::string_view member) const {
    if (member.starts_with("wqForm.")) {
        return wqForm::MemberIsBuilt(member.substr(7));
    }
    if (member.starts_with("wqFormRecord.")) {
        return wqFormRecord::MemberIsBuilt(member.substr(13));
    }
    return true;
}

void wqForms::ShutDown() {
    // The expression service was configured with this visit's IUtility, so it is shut down before
    // the base class drops that.
    ShutDownAndRelease(expressions_);
    Manager::ShutDown();
}

// ---------------------------------------------------------------- field types

bool wqForms::IsSystemColumnType(std::string_view fieldType) {
    // "username" belongs here although no built-in column has that name: the record table keeps
    // the user as userid.
    return OneOf(fieldType, {"created", "updated", "username", "viewhash", "edithash", "updatedby"});
}

// This is a list of exceptions, so a type named in neither list, even an unknown or empty one,
// counts as having a column: "text" gives true, "updated" and "recordid" give false. A new type
// that stores nothing in field_<id> has to be added here, or field removal will look for its
// columns.
bool wqForms::HasRecordColumn(std::string_view fieldType) {
    return !IsSystemColumnType(fieldType) &&
           !OneOf(fieldType, {"multiformlink", "productfamily", "undefined", "recordid"});
}

// ---------------------------------------------------------------- the form tables

void wqForms::CreateTables(long siteId) {
    const std::string site = "wq_" + forms::IdText(siteId, kClassName, "Site");
    auto db = forms::SiteDbOf(Utility(), kClassName);
    for (const std::string_view table : kTables) {
        // For site 3 the first statement begins "CREATE TABLE IF NOT EXISTS wq_3.formfield (".
        // Tables made before a failure stay, and a later call passes over them. For the same
        // reason, a changed definition in kTables does not reach a site that already has the
        // table.
        if (db->ExecuteQuery("CREATE TABLE IF NOT EXISTS " + site + "." + std::string(table)) < 0) {
            return;
        }
    }
}

void wqForms::CreateForm(long siteId, long featureId) {
    const std::string site = "wq_" + forms::IdText(siteId, kClassName, "Site");
    // Both ids are turned into text before the database is used, so an id below 1 raises before
    // any statement.
    const std::string feature = forms::IdText(featureId, kClassName, "Form feature");
    auto db = forms::SiteDbOf(Utility(), kClassName);
    // A second form row would fail on the key, and a record table left by some earlier failure would leave the
    // new row without its table: both are refused before anything is written.
    auto rs = db->RunQuery("SELECT formfeatureid FROM " + site + ".form WHERE formfeatureid = " + feature + ";");
    // A null record set means the query failed, which is not the same as finding no row; it must
    // be caught before Eof is called on it.
    if (!rs) {
        return;
    }
    // The table lookup runs only when no form row was found.
    if (!rs->Eof() || Utility()->DataBases()->TableExists(site, "form_" + feature, db.get())) {
        forms::RaiseInvalid(kClassName,
                            "Feature " + feature + " of site " + std::to_string(siteId) + " has a form already.");
    }
    // The record table is made only once this row is in, so a failed insert leaves no table
    // behind.
    if (db->ExecuteQuery("INSERT INTO " + site + ".form(formfeatureid) VALUES(" + feature + ");") < 0) {
        return;
    }
    // For site 3 and feature 42 this begins "CREATE TABLE wq_3.form_42 (replyid"; kRecordTable
    // brings the column list and the closing semicolon. Unlike the shared tables it has no IF NOT
    // EXISTS, so an existing table of that name makes the statement fail instead of being taken
    // over.
    db->ExecuteQuery("CREATE TABLE " + site + ".form_" + feature + " " + std::string(kRecordTable));
}

} // namespace wq
