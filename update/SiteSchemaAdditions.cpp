// The columns and indexes that the versions 1.0001 to 1.0264 added to a site's database, as rows
// of one table that the generic step (AddIfMissing) runs, and the run of the site-schema steps that
// merges them with the step functions by threshold.

#include "update/Schema.h"
#include "update/Steps.h"

#include <vector>

namespace wq::update {

namespace {

// Shorthand for the second value of a table row, which decides how the two strings after the table
// name are read. In a column row they are the column's name and its SQL type with default and
// nullability. A NOT NULL column carries a DEFAULT because the table may already hold records, and
// the database fills those with it: after 1.0005 an existing layoutzone record has navroot 0 and
// navdepth 1. Columns without a default, such as forum.postings or the LONGTEXT ones, are
// nullable, so code that reads older records must cope with NULL. A BOOL default of -1 is nonzero
// and so counts as true.
constexpr auto kColumn = SchemaAddition::Kind::Column;
// In an index row the fourth value is the index's name and the fifth is the list of columns it
// covers, not a type. Index names need to be unique only within their table, which is why
// featureid_idx appears on featurecache, externallookupfeedfield, formfield and formtemplatefield.
// In a list of several columns the order matters: "quantityrecordid, quantityformfieldid" serves a
// search by quantityrecordid alone or by both columns, but not one by quantityformfieldid alone.
constexpr auto kIndex = SchemaAddition::Kind::Index;
// Marks additions to tables that a site's database may lack. Rows that leave the sixth value out
// get whatever default SchemaAddition gives its condition. The rows of one table agree throughout:
// formfield and customerorder carry the mark every time, feature and security never do. A new row
// should follow the existing rows of its table, or the same table would be treated as optional in
// one version and as required in another. A few rows name a second table after the mark, for
// example formtemplatefield in the enableajax row of formtemplateinstance; since values are
// matched by position, that name can be given only when the condition is written out too.
constexpr auto kIfTable = SchemaAddition::When::IfTable;

// The union of both halves of the step functions, in the dispatcher's order.
const std::vector<SiteStep>& SiteSchemaSteps() {
    // The lambda runs once, on the first call, and the language guarantees that threads arriving
    // at the same time wait for it to finish. Building the list on first use, not as a global,
    // also means that it doesn't depend on the order in which the source files' globals are
    // initialised. If building it throws, the variable counts as not initialised and the next call
    // tries again. Once built, the list is const and the same for every site handled by this
    // process.
    static const std::vector<SiteStep> steps = [] {
        // The list is held by value, so the append below extends this function's own vector. The
        // first half's steps are left as they were, whichever way that function hands them out.
        std::vector<SiteStep> all = SiteSchemaStepsFirstHalf();
        // The result is bound to a name so that begin() and end() come from the same vector.
        // Calling the function twice inside the insert would give a valid pair of iterators only
        // if both calls referred to one object. The const reference works in either case: if the
        // function returns a temporary, the binding keeps it alive until the end of the lambda.
        const std::vector<SiteStep>& second = SiteSchemaStepsSecondHalf();
        // Inserting at the end keeps the order within each half and puts the whole first half
        // ahead of the second: with three steps in one and two in the other, they take positions 0
        // to 2 and 3 to 4. Nothing is sorted or checked for duplicates here, so a step listed in
        // both halves would be in the union twice, and the thresholds are in sequence only if the
        // halves themselves are.
        all.insert(all.end(), second.begin(), second.end());
        return all;
    }();
    // Returns the shared list and not a copy. The reference stays valid until the static is
    // destroyed at program exit, so callers may keep references to single steps for the length of
    // a run.
    return steps;
}

} // namespace

const std::vector<SchemaAddition>& SiteSchemaAdditions() {
    // clang-format off
    static const std::vector<SchemaAddition> additions = {
        {1.0001, kColumn, "formtemplateinstancefield", "valuetype", "INT DEFAULT 0 NOT NULL", kIfTable},
        {1.0001, kColumn, "formtemplateinstancefield", "requirevalue", "BOOL DEFAULT 0 NOT NULL", kIfTable},
        {1.0003, kColumn, "formfield", "blankoptiontext", "VARCHAR(255) DEFAULT '' NOT NULL", kIfTable},
        {1.0005, kColumn, "layoutzone", "navroot", "INT DEFAULT 0 NOT NULL"},
        {1.0005, kColumn, "layoutzone", "navoffset", "INT DEFAULT 0 NOT NULL"},
        {1.0005, kColumn, "layoutzone", "navdepth", "INT DEFAULT 1 NOT NULL"},
        {1.0007, kColumn, "charge", "chargeoptionid", "INT DEFAULT 0 NOT NULL", kIfTable},
        {1.0007, kColumn, "charge", "password", "VARCHAR(20) DEFAULT '' NOT NULL", kIfTable},
        {1.0008, kColumn, "security", "validationstate", "INT DEFAULT 0 NOT NULL"},
        {1.0008, kColumn, "security", "validated", "BOOL DEFAULT 0 NOT NULL"},
        {1.0017, kColumn, "layoutelement", "showtype", "INT DEFAULT 0 NOT NULL"},
        {1.0018, kColumn, "setting", "float_value", "FLOAT DEFAULT 0 NOT NULL"},
        {1.0019, kColumn, "formtemplateinstance", "logsearchdetails", "BOOL DEFAULT 0 NOT NULL", kIfTable},
        {1.0019, kIndex, "orderitem", "basketid_idx", "basketid", kIfTable},
        // The index has always had this name in every site database.
        {1.0019, kIndex, "orderitem", "irderid_idx", "orderid", kIfTable},
        {1.0025, kColumn, "feature", "redirecttype", "INT DEFAULT 302 NOT NULL"},
        {1.0025, kColumn, "userlock", "subfeatureid", "INT DEFAULT 0 NOT NULL"},
        {1.0031, kColumn, "feature", "blankcontent", "BOOL DEFAULT -1 NOT NULL"},
        {1.0033, kColumn, "usergroup", "validfrom", "DATETIME DEFAULT '1000-01-01 00:00' NOT NULL"},
        {1.0033, kColumn, "usergroup", "validuntil", "DATETIME DEFAULT '3000-01-01 00:00' NOT NULL"},
        {1.0034, kColumn, "orderitem", "usergroupid", "INT DEFAULT 0 NOT NULL", kIfTable},
        {1.0034, kColumn, "orderitem", "availabilitydelay", "VARCHAR(35) DEFAULT '' NOT NULL", kIfTable},
        {1.0034, kColumn, "orderitem", "availablefrom", "DATETIME DEFAULT '1000-01-01 00:00' NOT NULL", kIfTable},
        {1.0037, kColumn, "forum", "latestelementid", "INT", kIfTable},
        {1.0037, kColumn, "forum", "latestpublishedelementid", "INT", kIfTable},
        {1.0037, kColumn, "forum", "postings", "INT", kIfTable},
        {1.0037, kColumn, "forum", "publishedpostings", "INT", kIfTable},
        {1.0038, kColumn, "formfield", "indexed", "BOOL DEFAULT 0 NOT NULL", kIfTable},
        {1.0038, kColumn, "taskstatus", "token", "VARCHAR(50)"},
        {1.0038, kColumn, "taskstatus", "returncode", "INT"},
        {1.0039, kColumn, "forum", "threadroot", "BOOL DEFAULT 0 NOT NULL", kIfTable},
        {1.0039, kIndex, "forum", "threadroot_idx", "threadroot", kIfTable},
        {1.0042, kColumn, "formtemplatefield", "linktype", "INT DEFAULT 0 NOT NULL", kIfTable},
        {1.0042, kColumn, "formtemplatefield", "hovertype", "INT DEFAULT 0 NOT NULL", kIfTable},
        {1.0042, kColumn, "formtemplatefield", "hovertarget", "VARCHAR(100) DEFAULT '' NOT NULL", kIfTable},
        {1.0042, kColumn, "formtemplatefield", "hoverqueryfieldid", "INT DEFAULT 0 NOT NULL", kIfTable},
        {1.0042, kColumn, "formtemplatefield", "hovernewwin", "BOOL DEFAULT 0 NOT NULL", kIfTable},
        {1.0042, kColumn, "formtemplatefield", "hoverallparams", "BOOL DEFAULT -1 NOT NULL", kIfTable},
        {1.0042, kColumn, "formtemplateinstance", "enableajax", "BOOL DEFAULT 0 NOT NULL", kIfTable, "formtemplatefield"},
        {1.0042, kColumn, "formtemplateinstance", "ajaxchannels", "VARCHAR(100) DEFAULT '' NOT NULL", kIfTable, "formtemplatefield"},
        {1.0045, kColumn, "formtemplateinstance", "ajaxinitialrecords", "BOOL DEFAULT -1 NOT NULL", kIfTable},
        {1.0050, kColumn, "tag", "media", "INT DEFAULT 0 NOT NULL"},
        {1.0052, kColumn, "formtemplatefield", "prefix", "VARCHAR(100) DEFAULT '' NOT NULL", kIfTable},
        {1.0052, kColumn, "formtemplatefield", "suffix", "VARCHAR(100) DEFAULT '' NOT NULL", kIfTable},
        {1.0054, kColumn, "customerorder", "billingaddress1", "VARCHAR(100) DEFAULT '' NOT NULL", kIfTable},
        {1.0054, kColumn, "customerorder", "billingaddress2", "VARCHAR(100) DEFAULT '' NOT NULL", kIfTable},
        {1.0054, kColumn, "customerorder", "billingtown", "VARCHAR(100) DEFAULT '' NOT NULL", kIfTable},
        {1.0054, kColumn, "customerorder", "billingcounty", "VARCHAR(100) DEFAULT '' NOT NULL", kIfTable},
        {1.0054, kColumn, "customerorder", "customerpurchasenumber", "VARCHAR(100) DEFAULT '' NOT NULL", kIfTable},
        {1.0054, kColumn, "customerorder", "shippingaddress1", "VARCHAR(100) DEFAULT '' NOT NULL", kIfTable},
        {1.0054, kColumn, "customerorder", "shippingaddress2", "VARCHAR(100) DEFAULT '' NOT NULL", kIfTable},
        {1.0054, kColumn, "customerorder", "shippingtown", "VARCHAR(100) DEFAULT '' NOT NULL", kIfTable},
        {1.0054, kColumn, "customerorder", "shippingcounty", "VARCHAR(100) DEFAULT '' NOT NULL", kIfTable},
        {1.0054, kColumn, "customerorder", "shippingtelephone", "VARCHAR(100) DEFAULT '' NOT NULL", kIfTable},
        {1.0054, kColumn, "security", "address1", "VARCHAR(100) DEFAULT '' NOT NULL"},
        {1.0054, kColumn, "security", "address2", "VARCHAR(100) DEFAULT '' NOT NULL"},
        {1.0054, kColumn, "security", "town", "VARCHAR(100) DEFAULT '' NOT NULL"},
        {1.0054, kColumn, "security", "county", "VARCHAR(100) DEFAULT '' NOT NULL"},
        {1.0055, kColumn, "customerorder", "customervatnumber", "VARCHAR(100) DEFAULT '' NOT NULL", kIfTable},
        {1.0059, kColumn, "formtemplatefield", "charreplacement", "VARCHAR(10) DEFAULT '' NOT NULL", kIfTable},
        {1.0060, kColumn, "formtemplateinstance", "ajaxhoverblockms", "INT DEFAULT 0 NOT NULL", kIfTable},
        {1.0061, kColumn, "feature", "inlinechildnav", "BOOL DEFAULT 0 NOT NULL"},
        {1.0061, kColumn, "layoutzone", "inlinechildnav", "BOOL DEFAULT 0 NOT NULL"},
        {1.0061, kColumn, "tag", "subownerid", "INT DEFAULT 0 NOT NULL"},
        {1.0062, kColumn, "formtemplateinstance", "maxrecords", "INT DEFAULT -1 NOT NULL", kIfTable},
        {1.0064, kColumn, "email", "personalized", "BOOL DEFAULT 0 NOT NULL"},
        {1.0066, kColumn, "feature", "permissioncacheid", "INT DEFAULT 0 NOT NULL"},
        {1.0066, kIndex, "feature", "permissioncacheid_idx", "permissioncacheid"},
        {1.0066, kIndex, "cachegrantpermission", "cacheid_idx", "cacheid"},
        {1.0067, kColumn, "email", "adddefaultparentparams", "BOOL DEFAULT -1 NOT NULL"},
        {1.0068, kColumn, "formtemplateviewfield", "hideitemifnooptions", "BOOL DEFAULT 0 NOT NULL", kIfTable},
        {1.0068, kColumn, "security", "receiveemails", "BOOL DEFAULT 0 NOT NULL"},
        {1.0069, kIndex, "cachesetting", "cacheid_idx", "cacheid"},
        {1.0069, kIndex, "cachesetting", "settingid_idx", "settingid"},
        {1.0069, kIndex, "featurecache", "featureid_idx", "featureid"},
        {1.0069, kIndex, "featurecache", "cacheid_idx", "cacheid"},
        {1.0069, kColumn, "customerorder", "accountamount", "DECIMAL(17,2) NOT NULL DEFAULT '0.00'", kIfTable},
        {1.0069, kColumn, "customerorder", "live", "BOOL DEFAULT -1 NOT NULL", kIfTable},
        {1.0069, kColumn, "customerorder", "accountamountsetmax", "BOOL DEFAULT 0 NOT NULL", kIfTable},
        {1.0072, kColumn, "tag", "cssorder", "INT DEFAULT 0 NOT NULL"},
        {1.0073, kColumn, "formtemplateinstance", "minrecords", "INT DEFAULT -1 NOT NULL", kIfTable},
        {1.0077, kColumn, "orderitem", "descriptionstylesheetids", "VARCHAR(50) DEFAULT '' NOT NULL", kIfTable},
        {1.0078, kColumn, "basket", "lastreferer", "VARCHAR(255)", kIfTable},
        {1.0079, kColumn, "formtemplateviewfield", "text", "VARCHAR(100)", kIfTable},
        {1.0080, kColumn, "customerorder", "billingfax", "VARCHAR(50) DEFAULT '' NOT NULL", kIfTable},
        {1.0080, kColumn, "customerorder", "shippingfax", "VARCHAR(50) DEFAULT '' NOT NULL", kIfTable},
        {1.0082, kColumn, "feature", "stylecacheid", "INT DEFAULT 0 NOT NULL"},
        {1.0083, kColumn, "formtemplateinstance", "applyinitialparameterstring", "BOOL DEFAULT 0 NOT NULL", kIfTable},
        {1.0083, kColumn, "formtemplateinstancefield", "criteriatype", "INT DEFAULT 0 NOT NULL", kIfTable, "formtemplateinstance"},
        {1.0085, kColumn, "eventpart", "copiedeventpartid", "INT DEFAULT 0 NOT NULL"},
        {1.0090, kColumn, "formtemplateinstance", "shownocriteriatext", "BOOL DEFAULT -1 NOT NULL", kIfTable},
        {1.0091, kColumn, "formfieldexpressionfield", "prefixlen", "INT DEFAULT 0 NOT NULL", kIfTable},
        {1.0091, kColumn, "formfieldexpressionfield", "suffixlen", "INT DEFAULT 0 NOT NULL", kIfTable},
        {1.0092, kColumn, "formtemplatefield", "prefixlen", "INT DEFAULT 0 NOT NULL", kIfTable},
        {1.0092, kColumn, "formtemplatefield", "suffixlen", "INT DEFAULT 0 NOT NULL", kIfTable},
        {1.0092, kIndex, "customerorder", "completed_idx", "completed", kIfTable},
        {1.0092, kIndex, "customerorder", "live_idx", "live", kIfTable},
        {1.0092, kIndex, "customerorder", "locked_idx", "locked", kIfTable},
        {1.0093, kColumn, "formtemplatefield", "linkrel", "VARCHAR(50) DEFAULT '' NOT NULL", kIfTable},
        {1.0094, kColumn, "customerorder", "grossamountcalculated", "BOOL DEFAULT 0 NOT NULL", kIfTable},
        {1.0094, kColumn, "customerorder", "chargetotalcalculated", "BOOL DEFAULT 0 NOT NULL", kIfTable},
        {1.0094, kColumn, "customerorder", "accountamountverified", "BOOL DEFAULT 0 NOT NULL", kIfTable},
        {1.0095, kColumn, "feature", "redirectlinktype", "INT DEFAULT -1 NOT NULL"},
        {1.0095, kColumn, "formfield", "pageparamtype", "INT DEFAULT 0 NOT NULL", kIfTable},
        {1.0096, kColumn, "text", "publishfuturepermission", "VARCHAR(50) DEFAULT '' NOT NULL"},
        {1.0097, kColumn, "formtemplatefield", "linktitlequeryfieldid", "INT DEFAULT 0 NOT NULL", kIfTable},

        {1.0200, kColumn, "orderitem", "expirystacktype", "INT DEFAULT 0 NOT NULL", kIfTable},
        {1.0210, kColumn, "featuresetting", "valuetype", "INT DEFAULT 0 NOT NULL"},
        {1.0210, kColumn, "featuresetting", "string_value", "VARCHAR(255) DEFAULT '' NOT NULL"},
        {1.0210, kColumn, "datafeedfield", "pointer", "INT DEFAULT 0 NOT NULL", kIfTable},
        {1.0210, kIndex, "datafeedfield", "pointer_idx", "pointer", kIfTable},
        {1.0210, kColumn, "formtemplateinstancefield", "saveincookie", "BOOL DEFAULT 0 NOT NULL", kIfTable},
        {1.0224, kColumn, "externallookupfeedfield", "minrequestlength", "INT DEFAULT -1 NOT NULL", kIfTable},
        {1.0224, kColumn, "externallookupfeedfield", "maxrequestlength", "INT DEFAULT -1 NOT NULL", kIfTable},
        {1.0225, kColumn, "formfield", "targetformtextfieldid", "INT DEFAULT 0 NOT NULL", kIfTable},
        {1.0225, kColumn, "formfield", "targetformorderbyfieldid", "INT DEFAULT 0 NOT NULL", kIfTable},
        {1.0225, kColumn, "formfield", "targetformorderbytype", "VARCHAR(10) DEFAULT '' NOT NULL", kIfTable},
        {1.0226, kColumn, "externallookupfeedfield", "createlinkedrecords", "BOOL DEFAULT 0 NOT NULL", kIfTable},
        {1.0227, kColumn, "externallookupfeedfield", "responsevalueprefix", "VARCHAR(100) DEFAULT '' NOT NULL", kIfTable},
        {1.0227, kColumn, "externallookupfeedfield", "responsevaluesuffix", "VARCHAR(100) DEFAULT '' NOT NULL", kIfTable},
        {1.0228, kColumn, "formtemplateviewfield", "displaytype", "INT DEFAULT 0 NOT NULL", kIfTable},
        {1.0228, kColumn, "formtemplateviewfield", "datamodtype", "INT DEFAULT 0 NOT NULL", kIfTable},
        {1.0229, kColumn, "externallookupfeedfield", "linkonextended", "BOOL DEFAULT 0 NOT NULL", kIfTable},
        {1.0229, kColumn, "externallookupfeedfield", "parentlookupfieldid", "INT DEFAULT 0 NOT NULL", kIfTable},
        {1.0229, kColumn, "externallookupfeedfield", "featureid", "INT DEFAULT 0 NOT NULL", kIfTable},
        {1.0229, kColumn, "externallookupfeedfield", "formfieldid", "INT DEFAULT 0 NOT NULL", kIfTable},
        {1.0229, kColumn, "externallookupfeedfield", "extendedcachecontrol", "BOOL DEFAULT 0 NOT NULL", kIfTable},
        {1.0229, kColumn, "externallookupfeedfield", "alwaysupdate", "BOOL DEFAULT 0 NOT NULL", kIfTable},
        {1.0229, kColumn, "externallookupfeedfield", "responsesequencexpath", "VARCHAR(255) DEFAULT '' NOT NULL", kIfTable},
        {1.0229, kIndex, "externallookupfeedfield", "parentlookupfieldid_idx", "parentlookupfieldid", kIfTable},
        {1.0229, kIndex, "externallookupfeedfield", "featureid_idx", "featureid", kIfTable},
        {1.0229, kIndex, "externallookupfeedfield", "formfieldid_idx", "formfieldid", kIfTable},
        {1.0229, kColumn, "formtemplateinstance", "surroundtype", "INT DEFAULT 0 NOT NULL", kIfTable},
        {1.0229, kColumn, "formtemplateinstance", "surround", "INT DEFAULT 0 NOT NULL", kIfTable},
        {1.0231, kColumn, "formfield", "integer_value", "INT DEFAULT 0 NOT NULL", kIfTable},
        {1.0232, kColumn, "security", "referalid", "INT DEFAULT 0 NOT NULL"},
        {1.0233, kColumn, "formtemplateinstance", "ajaxhideonmouseout", "BOOL DEFAULT 0 NOT NULL", kIfTable},
        {1.0234, kColumn, "formtemplate", "customviewconfigured", "BOOL DEFAULT 0 NOT NULL", kIfTable},
        {1.0234, kColumn, "formtemplate", "qbxviewconfigured", "BOOL DEFAULT 0 NOT NULL", kIfTable},
        {1.0235, kColumn, "customerorder", "shippingnotes", "LONGTEXT", kIfTable},
        {1.0236, kColumn, "formtemplatefield", "groupby", "VARCHAR(20) DEFAULT '' NOT NULL", kIfTable},
        {1.0236, kColumn, "formtemplateinstancefield", "applyto", "VARCHAR(20) DEFAULT '' NOT NULL", kIfTable, "formtemplatefield"},
        {1.0236, kColumn, "image", "title", "VARCHAR(255) NOT NULL DEFAULT ''"},
        {1.0237, kColumn, "formfield", "directurlreplacementchar", "CHAR(1) DEFAULT '-' NOT NULL", kIfTable},
        {1.0237, kColumn, "formfield", "directurlreplacedotandq", "BOOL DEFAULT 0 NOT NULL", kIfTable},
        {1.0237, kColumn, "formfield", "maxlength", "INT DEFAULT 0 NOT NULL", kIfTable},
        {1.0237, kColumn, "formtemplatefield", "replacedotandq", "BOOL DEFAULT 0 NOT NULL", kIfTable},
        {1.0237, kColumn, "chargegroup", "validfrom", "DATETIME DEFAULT '1000-01-01 00:00' NOT NULL", kIfTable},
        {1.0237, kColumn, "chargegroup", "validuntil", "DATETIME DEFAULT '3000-01-01 00:00' NOT NULL", kIfTable},
        {1.0237, kColumn, "image", "title", "VARCHAR(255) NOT NULL DEFAULT ''"},
        {1.0238, kColumn, "formfield", "linkoutreftype", "INT DEFAULT 0 NOT NULL", kIfTable},
        {1.0238, kColumn, "formfield", "linkinreftype", "INT DEFAULT 0 NOT NULL", kIfTable},
        {1.0238, kIndex, "formfield", "featureid_idx", "featureid", kIfTable},
        {1.0241, kColumn, "textembed", "major", "INT DEFAULT -1 NOT NULL"},
        {1.0241, kColumn, "textembed", "minor", "INT DEFAULT -1 NOT NULL"},
        {1.0241, kIndex, "textembed", "major_idx", "major"},
        {1.0243, kColumn, "formtemplateinstance", "recurse", "INT DEFAULT 0 NOT NULL", kIfTable},
        {1.0244, kColumn, "setting", "textlen", "INT DEFAULT 0 NOT NULL"},
        {1.0246, kColumn, "formtemplateinstance", "initialrecordstype", "INT DEFAULT 0 NOT NULL", kIfTable},
        {1.0246, kColumn, "formtemplateinstance", "initialajaxcalltype", "INT DEFAULT 0 NOT NULL", kIfTable},
        {1.0246, kColumn, "formtemplateinstance", "initialajaxcallelementid", "VARCHAR(50) DEFAULT '' NOT NULL", kIfTable},
        {1.0247, kColumn, "textembedproperty", "double_value", "DOUBLE DEFAULT 0 NOT NULL"},
        // 1.0250 repeats the additions of 1.0249.
        {1.0249, kColumn, "formtemplatefield", "regexid", "INT DEFAULT 0 NOT NULL", kIfTable},
        {1.0249, kColumn, "regularexpression", "patternlen", "INT DEFAULT 0 NOT NULL"},
        {1.0249, kColumn, "regularexpression", "replacestrlen", "INT DEFAULT 0 NOT NULL"},
        {1.0250, kColumn, "formtemplatefield", "regexid", "INT DEFAULT 0 NOT NULL", kIfTable},
        {1.0250, kColumn, "regularexpression", "patternlen", "INT DEFAULT 0 NOT NULL"},
        {1.0250, kColumn, "regularexpression", "replacestrlen", "INT DEFAULT 0 NOT NULL"},
        {1.0251, kColumn, "oauthconsumer", "callbackusernameparam", "VARCHAR(255) DEFAULT '' NOT NULL", kIfTable},
        {1.0251, kColumn, "queryfieldsrc", "subtype", "INT DEFAULT 0 NOT NULL", kIfTable},
        {1.0251, kColumn, "queryjoin", "srcfieldsubtype", "INT DEFAULT 0 NOT NULL", kIfTable},
        {1.0251, kColumn, "queryjoin", "objfieldsubtype", "INT DEFAULT 0 NOT NULL", kIfTable},
        {1.0252, kColumn, "textcache", "ref3", "INT DEFAULT 0 NOT NULL"},
        {1.0252, kIndex, "textcache", "ref3_idx", "ref3"},
        // A FLOAT: the conversion of floats to doubles lies before this version.
        {1.0257, kColumn, "formtemplateviewfield", "float_value", "FLOAT DEFAULT 0 NOT NULL", kIfTable},
        // 1.0260 repeats the additions of 1.0259 and indexes the basket's order.
        {1.0259, kColumn, "formtemplatefield", "outputtype", "INT DEFAULT -1 NOT NULL", kIfTable},
        {1.0259, kColumn, "formtemplatefield", "urlencode", "BOOL DEFAULT 0 NOT NULL", kIfTable},
        {1.0259, kIndex, "formtemplatefield", "featureid_idx", "featureid", kIfTable},
        {1.0260, kColumn, "formtemplatefield", "outputtype", "INT DEFAULT -1 NOT NULL", kIfTable},
        {1.0260, kColumn, "formtemplatefield", "urlencode", "BOOL DEFAULT 0 NOT NULL", kIfTable},
        {1.0260, kIndex, "formtemplatefield", "featureid_idx", "featureid", kIfTable},
        {1.0260, kIndex, "basket", "orderid_idx", "orderid", kIfTable},
        {1.0262, kColumn, "textembedproperty", "longstring_value", "LONGTEXT"},
        {1.0264, kColumn, "formtemplateinstance", "cachettl", "INT DEFAULT -1 NOT NULL", kIfTable},
        // The stock reads of sale views find a record's basket lines by the record.
        {1.0273, kIndex, "orderitemquantity", "quantityrecordid_idx", "quantityrecordid, quantityformfieldid", kIfTable},
    };
    // clang-format on
    return additions;
}

// Brings one site's database up through the selected versions. Step functions and table rows go
// through a single merged run because they can depend on each other: a function that fills or
// converts a column needs the row that adds it to have run first, and a later row may need a table
// that a function creates. Running all functions and then all rows would break this. The selection
// is passed on untouched, so this function doesn't itself decide which versions apply. Nothing is
// caught here: an exception leaves at once, with the steps already run still applied and the later
// ones not started.
void RunSiteSchemaSteps(Schema& schema, long siteId, const StepSelection& selection) {
    // Built once, before the merge, so that every row goes to the same database name. The second
    // callback below holds it by reference, so it has to live until the merge returns. Step
    // functions don't receive it; they get the site's id and work from that.
    const SiteDatabase site(schema, siteId);
    // The merge chooses the next entry and calls the callback that fits its type: the first runs a
    // step function, the second hands a table row to the generic step. A step function for 1.0100,
    // for instance, comes after the rows of 1.0097 and before the row of 1.0200. How a function
    // and a row with the same version are ordered is settled inside the merge, not here. Both
    // callbacks return nothing, so they can signal a failure to it only by throwing. The arguments
    // around the row are the same for each call, so whatever differs between two additions has to
    // be expressed in the rows themselves.
    InThresholdOrder(
        SiteSchemaSteps(), SiteSchemaAdditions(), selection, [&](const SiteStep& step) { step.run(schema, siteId); },
        [&](const SchemaAddition& addition) { AddIfMissing(schema, site.Name(), "", addition, false); });
}

} // namespace wq::update
