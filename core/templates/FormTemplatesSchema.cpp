// The query definition tables of a site, the formtemplate row of a new query feature, and the template service's
// hand-outs.
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/templates/FormTemplateInstances.h"
#include "core/templates/FormTemplates.h"
#include "platform/ado/Recordset.h"

#include <string>

namespace wq {

namespace {

// The tables in the order they are made, each as "<name> (<columns and keys>)". Defaults are those the schema
// upgrade leaves an existing site with, so that a new site and an upgraded one have one shape.
constexpr std::string_view kTables[] = {
    "formtemplate (formtemplateid INT AUTO_INCREMENT NOT NULL, featureid INT DEFAULT 0 NOT NULL, showtitles BOOL "
    "DEFAULT 0 NOT NULL, showtotals BOOL DEFAULT 0 NOT NULL, showgrandtotals BOOL DEFAULT 0 NOT NULL, evenrows BOOL "
    "DEFAULT 0 NOT NULL, cssid INT DEFAULT 0 NOT NULL, customviewconfigured BOOL DEFAULT 0 NOT NULL, "
    "qbxviewconfigured BOOL DEFAULT 0 NOT NULL, PRIMARY KEY(formtemplateid))",

    "formtemplatefield (formtemplatefieldid INT AUTO_INCREMENT NOT NULL, featureid INT DEFAULT 0 NOT NULL, title "
    "VARCHAR(50) DEFAULT '' NOT NULL, sort VARCHAR(20) DEFAULT '' NOT NULL, total VARCHAR(20) DEFAULT '' NOT NULL, "
    "groupby VARCHAR(20) DEFAULT '' NOT NULL, grandtotal VARCHAR(20) DEFAULT '' NOT NULL, showfield BOOL DEFAULT 1 "
    "NOT NULL, sequence INT DEFAULT 0 NOT NULL, linktype INT DEFAULT 0 NOT NULL, linktarget VARCHAR(100) DEFAULT '' "
    "NOT NULL, linkformtemplatefieldid INT DEFAULT 0 NOT NULL, linkrel VARCHAR(50) DEFAULT '' NOT NULL, newwindow "
    "BOOL DEFAULT 0 NOT NULL, addalllinkparams BOOL DEFAULT -1 NOT NULL, hovertype INT DEFAULT 0 NOT NULL, "
    "hovertarget VARCHAR(100) DEFAULT '' NOT NULL, hoverqueryfieldid INT DEFAULT 0 NOT NULL, hovernewwin BOOL "
    "DEFAULT 0 NOT NULL, hoverallparams BOOL DEFAULT -1 NOT NULL, formatstring VARCHAR(50) DEFAULT '' NOT NULL, "
    "prefix VARCHAR(100) DEFAULT '' NOT NULL, suffix VARCHAR(100) DEFAULT '' NOT NULL, prefixlen INT DEFAULT 0 NOT "
    "NULL, suffixlen INT DEFAULT 0 NOT NULL, charreplacement VARCHAR(10) DEFAULT '' NOT NULL, replacedotandq BOOL "
    "DEFAULT 0 NOT NULL, linktitlequeryfieldid INT DEFAULT 0 NOT NULL, regexid INT DEFAULT 0 NOT NULL, outputtype "
    "INT DEFAULT -1 NOT NULL, urlencode BOOL DEFAULT 0 NOT NULL, INDEX featureid_idx(featureid), PRIMARY "
    "KEY(formtemplatefieldid))",

    "queryfieldsrc (fieldsrcid INT AUTO_INCREMENT, querytableid INT DEFAULT 0 NOT NULL, srcfieldid INT DEFAULT 0 NOT "
    "NULL, queryfieldid INT DEFAULT 0 NOT NULL, subtype INT DEFAULT 0 NOT NULL, PRIMARY KEY(fieldsrcid), INDEX "
    "querytableid_idx(querytableid), INDEX srcfieldid_idx(srcfieldid), INDEX queryfieldid_idx(queryfieldid))",

    "formtemplatefieldformat (fieldid INT DEFAULT 0 NOT NULL, formattype MEDIUMINT DEFAULT 0 NOT NULL, value "
    "VARCHAR(50), PRIMARY KEY(fieldid, formattype))",

    "formtemplatefieldlinkparam (type MEDIUMINT DEFAULT 0 NOT NULL, baseid INT DEFAULT 0 NOT NULL, paramfieldid INT "
    "DEFAULT 0 NOT NULL, restrictbypage BOOL DEFAULT 0 NOT NULL, PRIMARY KEY(type, baseid, paramfieldid))",

    "formtemplateinstance (formtemplateinstanceid INT AUTO_INCREMENT NOT NULL, featureid INT DEFAULT 0 NOT NULL, "
    "formtemplateid INT DEFAULT 0 NOT NULL, name VARCHAR(50) DEFAULT '' NOT NULL, minrows INT DEFAULT 1 NOT NULL, "
    "pagesize INT DEFAULT 10 NOT NULL, cols INT DEFAULT 1 NOT NULL, view VARCHAR(20) DEFAULT '' NOT NULL, flow "
    "VARCHAR(20) DEFAULT 'vertical' NOT NULL, cssid INT DEFAULT 0 NOT NULL, searchview INT DEFAULT 0 NOT NULL, "
    "recordstoreturn INT DEFAULT 0 NOT NULL, firstrecordtoreturn INT DEFAULT 1 NOT NULL, type MEDIUMINT DEFAULT 0 "
    "NOT NULL, baseid INT DEFAULT 0 NOT NULL, temp BOOL DEFAULT 0 NOT NULL, copiedformtemplateinstanceid INT DEFAULT "
    "0 NOT NULL, applyparameterstring BOOL DEFAULT -1 NOT NULL, pagerposition MEDIUMINT DEFAULT 0 NOT NULL, "
    "emailfieldid INT DEFAULT 0 NOT NULL, addqxxtolinks BOOL DEFAULT 0 NOT NULL, standalonetriggered BOOL DEFAULT 0 "
    "NOT NULL, logsearchdetails BOOL DEFAULT 0 NOT NULL, paramstrtype INT DEFAULT 0 NOT NULL, enableajax BOOL "
    "DEFAULT 0 NOT NULL, ajaxchannels VARCHAR(100) DEFAULT '' NOT NULL, ajaxinitialrecords BOOL DEFAULT -1 NOT NULL, "
    "ajaxhoverblockms INT DEFAULT 0 NOT NULL, ajaxhideonmouseout BOOL DEFAULT 0 NOT NULL, maxrecords INT DEFAULT -1 "
    "NOT NULL, minrecords INT DEFAULT -1 NOT NULL, applyinitialparameterstring BOOL DEFAULT 0 NOT NULL, "
    "shownocriteriatext BOOL DEFAULT -1 NOT NULL, surroundtype INT DEFAULT 0 NOT NULL, surround INT DEFAULT 0 NOT "
    "NULL, recurse INT DEFAULT 0 NOT NULL, initialrecordstype INT DEFAULT 0 NOT NULL, initialajaxcalltype INT "
    "DEFAULT 0 NOT NULL, initialajaxcallelementid VARCHAR(50) DEFAULT '' NOT NULL, cachettl INT DEFAULT -1 NOT NULL, "
    "PRIMARY KEY(formtemplateinstanceid))",

    "formtemplateinstancefield (formtemplateinstancefieldid INT AUTO_INCREMENT NOT NULL, formtemplateinstanceid INT "
    "DEFAULT 0 NOT NULL, formtemplatefieldid INT DEFAULT 0 NOT NULL, operator VARCHAR(20) DEFAULT '' NOT NULL, value "
    "VARCHAR(50) DEFAULT '' NOT NULL, valuetype INT DEFAULT 0 NOT NULL, applyto VARCHAR(20) DEFAULT '' NOT NULL, "
    "requirevalue BOOL DEFAULT 0 NOT NULL, saveincookie BOOL DEFAULT 0 NOT NULL, criteriatype INT DEFAULT 0 NOT NULL, "
    "PRIMARY KEY(formtemplateinstancefieldid))",

    "querytablegroup (groupid INT AUTO_INCREMENT, queryid INT DEFAULT 0 NOT NULL, sequence INT DEFAULT 0 NOT NULL, "
    "PRIMARY KEY(groupid), INDEX queryid_idx(queryid))",

    "querytable (querytableid INT AUTO_INCREMENT, tablegroupid INT DEFAULT 0 NOT NULL, queryid INT DEFAULT 0 NOT "
    "NULL, type MEDIUMINT DEFAULT 0 NOT NULL, srcid INT DEFAULT 0 NOT NULL, sequence MEDIUMINT DEFAULT 0 NOT NULL, "
    "PRIMARY KEY(querytableid), INDEX tablegroupid_idx(tablegroupid), INDEX queryid_idx(queryid))",

    "queryjoin (queryid INT DEFAULT 0 NOT NULL, srcquerytableid INT DEFAULT 0 NOT NULL, objquerytableid INT DEFAULT 0 "
    "NOT NULL, srcfieldid INT DEFAULT 0 NOT NULL, srcfieldsubtype INT DEFAULT 0 NOT NULL, objfieldid INT DEFAULT 0 "
    "NOT NULL, objfieldsubtype INT DEFAULT 0 NOT NULL, INDEX queryid_idx(queryid), INDEX "
    "srcquerytableid_idx(srcquerytableid), INDEX objquerytableid_idx(objquerytableid))",

    "rssfilelookup (queryid INT NOT NULL, viewid INT NOT NULL, instanceid INT NOT NULL, pageurl VARCHAR(1024), params "
    "VARCHAR(1024), pass VARCHAR(15), hash VARCHAR(32), dir VARCHAR(15), INDEX queryid_idx(queryid), INDEX "
    "viewid_idx(viewid), INDEX instanceid_idx(instanceid), INDEX hash_idx(hash(15)))",

    "queryindex (queryid INT DEFAULT 0 NOT NULL, tabletype INT DEFAULT 0 NOT NULL, srctableid INT DEFAULT 0 NOT NULL, "
    "srcfieldid INT DEFAULT 0 NOT NULL, indextype INT DEFAULT 0 NOT NULL, INDEX queryid_idx(queryid), INDEX "
    "srctableid_idx(srctableid), INDEX srcfieldid_idx(srcfieldid))",
};

} // namespace

// Makes the definition tables of one site by running the entries of kTables one after another. The
// site is chosen by the argument, not by the site of the request, so the connection may have
// another database current. Without a service or a connection the method ends quietly, and the
// caller gets no sign of it.
void FormTemplates::CreateTables(long siteId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    // The prefix qualifies each table name: siteId 7 gives "wq_7.", and the first statement begins
    // CREATE TABLE IF NOT EXISTS wq_7.formtemplate. Without the trailing dot the database and
    // table names would run together. The database itself must already exist, since CREATE TABLE
    // does not make one.
    const std::string database = "wq_" + std::to_string(siteId) + ".";
    for (const std::string_view table : kTables) {
        // IF NOT EXISTS lets the method run again on a site that has some or all of the tables:
        // those keep their rows and their present columns. A column added to kTables therefore
        // reaches new tables only, and an existing site needs the schema upgrade for it. These
        // statements are DDL and commit an open transaction, so a caller should not count on
        // rolling back work begun before them.
        db->ExecuteQuery("CREATE TABLE IF NOT EXISTS " + database + std::string(table) + ";");
    }
}

// Gives a new query feature its formtemplate row. The table must be there first, so CreateTables
// has to have run for the site. The featureid column has no unique key, so a second call with the
// same feature adds a second row.
void FormTemplates::InsertTemplateRow(long siteId, long featureId) {
    if (auto db = Utility() ? Utility()->SiteDB() : nullptr) {
        // Only featureid is given: formtemplateid comes from AUTO_INCREMENT and the other columns
        // take the defaults in kTables, so a column added there without a default would matter
        // here. Site 7 and feature 42 give INSERT INTO wq_7.formtemplate(featureid) VALUES(42);
        db->ExecuteQuery("INSERT INTO wq_" + std::to_string(siteId) + ".formtemplate(featureid) VALUES(" +
                         std::to_string(featureId) + ");");
    }
}

// Asks the database once and keeps the answer in installed_. A negative answer is kept like a
// positive one, so a feature row inserted afterwards does not change what this method returns
// while installed_ holds a value.
bool FormTemplates::Installed() {
    // Tests whether an answer is held, not what it is: a stored false also skips the query.
    if (!installed_) {
        auto db = Utility() ? Utility()->SiteDB() : nullptr;
        // The table name has no database prefix, unlike in CreateTables, so the connection's
        // current database decides which site is asked. One row is enough, as only its existence
        // counts.
        auto rs = db ? db->RunQuery("SELECT featureid FROM feature WHERE foldername='formtemplate' LIMIT 1;") : nullptr;
        // A null recordset, whether from a missing connection or from the query, counts as not
        // installed. The test for null must stay ahead of Eof.
        installed_ = rs && !rs->Eof();
        if (rs) {
            rs->Close();
        }
    }
    // The dereference holds because the block above has set a value by now. If the query throws,
    // control never gets here and installed_ stays empty, so the next call asks again.
    return *installed_;
}

// Makes a new object on each call, shared with nobody else yet, so changes to one are not seen
// through another. The result is never null, which DeleteTemplate and GetOutputPageForInstanceId
// rely on when they call through it untested. DeleteTemplate passes its featureId as this
// argument.
std::shared_ptr<formTemplate> FormTemplates::GetFormTemplate(long formTemplateId) {
    auto result = std::make_shared<formTemplate>();
    result->Configure(Utility(), formTemplateId);
    return result;
}

// Returns null when the service, its features or their instance collection is missing, so callers
// must test the result. A pointer alone does not prove that the instance exists:
// GetOutputPageForInstanceId also checks the InstanceId after the row has loaded.
std::shared_ptr<FormTemplateInstance> FormTemplates::GetFormTemplateInstance(long instanceId) {
    auto features = Utility() ? Utility()->Features() : nullptr;
    auto instances = features ? features->FormTemplateInstances() : nullptr;
    return instances ? instances->GetInstance(instanceId) : nullptr;
}

long FormTemplates::UpdateTemplateInstanceXml2(long, long, long, std::string_view) {
    return 0;
}

std::string FormTemplates::GetXmlString() {
    return {};
}

// Null for every id. The loops over recordsets in this service test the pointer before Eof, so
// null passes there as no rows.
std::shared_ptr<platform::Recordset> FormTemplates::GetFieldFormatRs3(long) {
    return nullptr;
}

} // namespace wq
