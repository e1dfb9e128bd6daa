// The site-schema steps of 1.0001 to 1.0097 that are more than the addition of a column or an index
// (those are rows of SiteSchemaAdditions): the tables these versions added to a site's database, the
// conversions and renames, and the data statements that fill new columns from old ones. Every step
// is safe to run again: columns and indexes are added only when missing, tables are created IF NOT
// EXISTS, and the data statements set values from other columns.

#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Error.h"
#include "platform/scripting/Paths.h"
#include "update/Schema.h"
#include "update/Steps.h"

#include <filesystem>
#include <string>
#include <vector>

namespace wq::update {

namespace {

namespace fs = std::filesystem;

std::string Str(long n) {
    return std::to_string(n);
}

// Skips the whole step for a site without a charge table. Create leaves a table that already
// exists untouched, so a second run adds nothing.
void ChargeTables(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    if (!site.Has("charge")) {
        return;
    }
    site.Create("chargegroup(groupid INT NOT NULL AUTO_INCREMENT, featureid INT DEFAULT 0 NOT NULL, name VARCHAR(100) "
                "DEFAULT '' NOT NULL, sequence INT DEFAULT 0 NOT NULL, PRIMARY KEY(groupid), INDEX "
                "featureid_idx(featureid) );");
    site.Create("chargeoption(optionid INT NOT NULL AUTO_INCREMENT, groupid INT NOT NULL, featureid INT DEFAULT 0 NOT "
                "NULL, name VARCHAR(100) DEFAULT '' NOT NULL, password VARCHAR(20) DEFAULT '' NOT NULL, sequence INT "
                "DEFAULT 0 NOT NULL, PRIMARY KEY(optionid), INDEX groupid_idx(groupid) );");
    // The key pairs order and option, so an order holds an option at most once. The extra index
    // serves lookups by option alone, which the key cannot, because orderid comes first in it.
    site.Create("orderchargeoption(orderid INT NOT NULL, chargeoptionid INT NOT NULL, name VARCHAR(255) DEFAULT '' NOT "
                "NULL, sequence INT DEFAULT 0 NOT NULL, PRIMARY KEY(orderid, chargeoptionid), INDEX "
                "chargeoptionid_idx(chargeoptionid) );");
    // A pure link table, like the next one: the two ids together are the key, so a pair can be
    // stored only once.
    site.Create("chargegrouptoitemtype(groupid INT NOT NULL, applytoitemtypeid INT NOT NULL, PRIMARY KEY(groupid, "
                "applytoitemtypeid) );");
    site.Create("chargegrouptochargegroup(groupid INT NOT NULL, applytogroupid INT NOT NULL, PRIMARY KEY(groupid, "
                "applytogroupid) );");
    site.Create("orderpasswordchargeoption(orderid INT DEFAULT 0 NOT NULL,optionid INT DEFAULT 0 NOT NULL, password "
                "VARCHAR(20) DEFAULT '' NOT NULL, PRIMARY KEY(orderid, optionid) );");
    // One row per order and charge. DECIMAL(17,2) keeps amounts exact, with up to 15 digits before
    // the point. An ordercharge that is already there keeps its old columns.
    site.Create("ordercharge(orderid INT DEFAULT 0 NOT NULL, chargeid INT DEFAULT 0 NOT NULL, chargeoptionid INT "
                "DEFAULT 0 NOT NULL, chargeamount DECIMAL(17,2) DEFAULT 0.00 NOT NULL, chargetype INT DEFAULT 0 NOT "
                "NULL, chargecat INT DEFAULT 0 NOT NULL, name VARCHAR(255) DEFAULT '' NOT NULL, PRIMARY KEY(orderid, "
                "chargeid) );");
    // The table may be the one made just above, so the column stays with the step (the additions
    // of a threshold run before its step).
    site.Add("ordercharge", "chargeoptionid", "INT DEFAULT 0 NOT NULL");
}

// type, ref1 and ref2 have plain indexes and no unique key, so the database itself accepts several
// rows with the same three values.
void TextCache(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    site.Create("textcache(type INT DEFAULT 0 NOT NULL, ref1 INT DEFAULT 0 NOT NULL, ref2 INT DEFAULT 0 NOT NULL, "
                "checksum VARCHAR(15) DEFAULT '' NOT NULL, text LONGTEXT DEFAULT '' NOT NULL, INDEX type_idx(type), "
                "INDEX ref1_idx(ref1), INDEX ref2_idx(ref2) );");
}

void AttributeValue(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    // MODIFY COLUMN replaces the entire column definition, so DEFAULT and NOT NULL are stated
    // again; left out, they would be dropped from the column. Running it twice gives the same
    // column.
    site.Run("ALTER TABLE wq_<siteid>.attribute MODIFY COLUMN value VARCHAR(255) DEFAULT '' NOT NULL;");
}

// The four timings are added together, when the first is missing.
void LayoutZoneTimings(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    if (!site.HasColumn("layoutzone", "startshowdelay")) {
        for (const char* column : {"startshowdelay", "startfadein", "starthidedelay", "startfadeout"}) {
            // FLOAT is only the first type of these columns: FloatsToDoubles, at 1.0035, turns the
            // same four into DOUBLE.
            schema.AddColumn(site.Name(), "layoutzone", column, "FLOAT DEFAULT 0 NOT NULL");
        }
    }
}

// The index on searchstring covers just its first 10 characters, so longer searches with the same
// beginning share an index entry and are told apart by reading the rows. A searchlog that already
// exists stays as it is; SearchLogKey gives it the id column.
void SearchLogTable(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    site.Create("searchlog(searchlogid INT AUTO_INCREMENT, userid INT DEFAULT 0 NOT NULL, featureid INT DEFAULT 0 NOT "
                "NULL, subfeatureid INT DEFAULT 0 NOT NULL, resultcount INT DEFAULT 0 NOT NULL, searchlink "
                "VARCHAR(255) DEFAULT '' NOT NULL, searchstring VARCHAR(255) DEFAULT '' NOT NULL, created DATETIME "
                "DEFAULT '1000-01-01' NOT NULL, clientip VARCHAR(255) DEFAULT '' NOT NULL, serverip VARCHAR(255) "
                "DEFAULT '' NOT NULL, sitereferer VARCHAR(255) DEFAULT '' NOT NULL, pagereferer VARCHAR(255) DEFAULT "
                "'' NOT NULL, PRIMARY KEY(searchlogid), INDEX userid_idx(userid), INDEX featureid_idx(featureid), "
                "INDEX resultcount_idx(resultcount), INDEX created_idx(created), INDEX "
                "searchstring_idx(searchstring(10)) );");
}

// Gives an older searchlog its numbered key and does nothing to one made by SearchLogTable, which
// has the column from the start. Called from the steps at 1.0020 and 1.0021; whichever comes
// second finds the column and leaves the table alone.
void SearchLogKey(const SiteDatabase& site) {
    if (!site.HasColumn("searchlog", "searchlogid")) {
        // Column and key go into one statement because MySQL refuses an AUTO_INCREMENT column that
        // is not part of a key. The rows already present are numbered as the column is added.
        site.Run("ALTER TABLE wq_<siteid>.searchlog ADD COLUMN searchlogid INT AUTO_INCREMENT FIRST, ADD PRIMARY KEY "
                 "(searchlogid);");
    }
}

void SearchLogId(Schema& schema, long siteId) {
    SearchLogKey(SiteDatabase(schema, siteId));
}

void FeatureHidden(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    if (!site.HasColumn("feature", "hidden")) {
        // The index is added in the same statement as the column, so testing for the column is
        // enough to cover both.
        site.Run("ALTER TABLE wq_<siteid>.feature ADD COLUMN hidden BOOL DEFAULT 0 NOT NULL, ADD INDEX "
                 "hidden_idx(hidden);");
    }
    SearchLogKey(site);
}

// The two day tables have no primary key, so nothing in the schema stops two rows for the same
// day, route and link. The route indexes cover the first 20 characters only.
void PerformanceTables(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    site.Create("performanceblock(blockid INT AUTO_INCREMENT, datefrom DATETIME NOT NULL, dateto DATETIME NOT NULL, "
                "pageroute VARCHAR(255) NOT NULL, type INT NOT NULL, locked BOOL NOT NULL, PRIMARY KEY(blockid), INDEX "
                "datefrom_idx(datefrom), INDEX dateto_idx(dateto), INDEX pageroute_idx(pageroute(20)) );");
    site.Create("featureperformanceday(hitday DATETIME NOT NULL, pageroute VARCHAR(255) NOT NULL, navigationid INT NOT "
                "NULL, linktext VARCHAR(50), linkquerystring VARCHAR(255), hitcount INT NOT NULL, INDEX "
                "hitday_idx(hitday), INDEX pageroute_idx(pageroute(20)), INDEX navigationid_idx(navigationid) );");
    site.Create("userperformanceday(hitday DATETIME NOT NULL, pageroute VARCHAR(255) NOT NULL, navigationid INT NOT "
                "NULL, linktext VARCHAR(50), linkquerystring VARCHAR(255), hitcount INT NOT NULL, userid INT NOT NULL, "
                "INDEX hitday_idx(hitday), INDEX pageroute_idx(pageroute(20)), INDEX navigationid_idx(navigationid), "
                "INDEX userid_idx(userid) );");
}

// Runs at 1.0028 and again at 1.0030.
void SiteMap(Schema& schema, long siteId) {
    // At the second run the columns and tables of the first are found and kept, so only what is
    // missing gets added.
    SiteDatabase site(schema, siteId);
    // Rows already in navigation take the column defaults: priority 0.5, frequency weekly and not
    // ignored.
    site.Add("navigation", "xmlmappriority", "FLOAT DEFAULT 0.5 NOT NULL");
    site.Add("navigation", "xmlmaplastmod", "INT DEFAULT 0 NOT NULL");
    site.Add("navigation", "xmlmapchangefreq", "VARCHAR(10) DEFAULT 'weekly' NOT NULL");
    site.Add("navigation", "xmlmaplastmodspec", "VARCHAR(100) DEFAULT '' NOT NULL");
    site.Add("navigation", "xmlmapignore", "BOOL DEFAULT 0 NOT NULL");
    // This key allows one status row per feature and type. TaskStatusIndexes lifts that limit at
    // 1.0038.
    site.Create("taskstatus(featureid INT NOT NULL, type INT NOT NULL, status INT NOT NULL, statustime DATETIME NOT "
                "NULL, PRIMARY KEY(featureid, type) );");
    site.Create("plaintext(featureid INT NOT NULL, subfeatureid INT NOT NULL, text LONGTEXT, PRIMARY KEY(featureid, "
                "subfeatureid));");
}

// After the rename the old name is gone, so a repeated run finds nothing to do. The test also
// spares sites that never had the table, where RENAME TABLE would fail.
void RenameFormLoadingProperty(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    if (site.Has("formloadingproperty")) {
        site.Run("RENAME TABLE wq_<siteid>.formloadingproperty TO wq_<siteid>.formmappingproperty;");
    }
}

// Converts fixed columns first, then the columns that forms define at run time. setting,
// navigation and layoutzone are taken as present; the tables tested with Has are not on every
// site. The navigation and layoutzone columns come from SiteMap and LayoutZoneTimings, so this
// step has to follow them.
void FloatsToDoubles(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    const std::string& db = site.Name();
    schema.ConvertFloatColumnToDouble(db, "setting", "float_value");
    schema.ConvertFloatColumnToDouble(db, "navigation", "xmlmappriority");
    for (const char* column : {"startshowdelay", "startfadein", "starthidedelay", "startfadeout"}) {
        schema.ConvertFloatColumnToDouble(db, "layoutzone", column);
    }
    if (site.Has("commission")) {
        schema.ConvertFloatColumnToDouble(db, "commission", "percentage");
    }
    if (site.Has("accesscodeaccount")) {
        schema.ConvertFloatColumnToDouble(db, "accesscodeaccount", "associatepercentage");
    }
    if (site.Has("formfield")) {
        // Each float field is a column of its own form's table. For example, feature 12 with field
        // 34 converts field_34 in form_12. The list is complete and its recordset closed before
        // the first table is altered.
        for (const FormField& field :
             FormFields(site, "SELECT featureid, formfieldid FROM wq_<siteid>.formfield WHERE type = 'float';")) {
            schema.ConvertFloatColumnToDouble(db, FormTable(field), FieldColumn(field));
        }
    }
}

// Several rows of one feature and type: the key goes, two plain indexes take its place.
void TaskStatusIndexes(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    // MySQL names the index of a primary key PRIMARY, so this asks whether the key is still there.
    // Dropping a key that is gone would be an error, which a second run would hit without the
    // test.
    if (site.HasIndex("taskstatus", "PRIMARY")) {
        site.Run("ALTER TABLE wq_<siteid>.taskstatus DROP PRIMARY KEY;");
    }
    site.Index("taskstatus", "featureid_idx", "featureid");
    site.Index("taskstatus", "type_idx", "type");
}

// Where RenameFormLoadingProperty has already produced this table, Create keeps it with its rows.
// Other sites with forms get an empty one, and sites without formfield get none.
void FormMappingProperty(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    if (site.Has("formfield")) {
        site.Create("formmappingproperty(featureid INT DEFAULT 0 NOT NULL, propertytype INT DEFAULT 0 NOT NULL, type "
                    "INT DEFAULT 0 NOT NULL, value INT DEFAULT 0 NOT NULL, PRIMARY KEY (featureid, propertytype, "
                    "type));");
    }
}

void MoneyColumns(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    const std::string& db = site.Name();
    struct Money {
        const char* table;
        const char* column;
    };
    // A table with several amounts has a row for each column. To bring in another fixed amount,
    // add a row here; currency fields of forms are found by query below.
    static constexpr Money kMoneyColumns[] = {
        {"formlink", "productlinkprice"},   {"customerorder", "grossamount"},
        {"customerorder", "chargetotal"},   {"orderitem", "price"},
        {"orderpayment", "amount"},         {"ordercharge", "chargeamount"},
        {"chargeregion", "price"},          {"chargeregionvalueband", "bandstart"},
        {"chargeregionvalueband", "price"}, {"commission", "commission"},
    };
    // The table is looked up for every row of the list, so a site lacking one of them still has
    // the others converted. Only the table is tested, not the column.
    for (const Money& money : kMoneyColumns) {
        if (site.Has(money.table)) {
            schema.ModifyColumnToMoney(db, money.table, money.column);
        }
    }
    if (site.Has("formfield")) {
        for (const FormField& field :
             FormFields(site, "SELECT featureid, formfieldid FROM wq_<siteid>.formfield WHERE type = 'currency';")) {
            schema.ModifyColumnToMoney(db, FormTable(field), FieldColumn(field));
        }
    }
}

void AccountProportionTable(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    // threshold is part of the key, so a group can have several proportions for one feature and
    // currency, one for each threshold. The key begins with featureid, hence the separate indexes
    // for lookups by group or currency.
    site.Create("accountproportion(featureid INT DEFAULT 0 NOT NULL, groupid INT DEFAULT 0 NOT NULL, proportion DOUBLE "
                "NOT NULL DEFAULT '0.00', threshold DECIMAL(17,2) NOT NULL DEFAULT '0.00', currencyid INT DEFAULT 0 "
                "NOT NULL, PRIMARY KEY(featureid, currencyid, groupid, threshold), INDEX groupid_idx(groupid), INDEX "
                "currencyid_idx(currencyid) );");
}

// Form links: the target form of every link field, on the link rows or on the form's records.
void FormLinksOf(const SiteDatabase& site) {
    if (!site.Has("formfield")) {
        return;
    }
    site.Add("formfield", "targetqueryfeatureid", "INT DEFAULT 0 NOT NULL");
    site.Add("formfield", "targetqueryvaluefieldid", "INT DEFAULT 0 NOT NULL");
    site.Add("formfield", "targetquerytextfieldid", "INT DEFAULT 0 NOT NULL");
    site.Add("formlink", "objformid", "INT DEFAULT 0 NOT NULL");
    site.Index("formlink", "objformid_idx", "objformid");
    // The definitions are read completely before the loop, so no recordset is open on formfield
    // while the form tables are altered.
    for (const FormField& field :
         FormFields(site, "SELECT formfieldid, featureid, type, targetformfeatureid FROM wq_<siteid>.formfield WHERE "
                          "type IN('formlink', 'multiformlink', 'productfamily');")) {
        const std::string target = Str(field.targetFormFeatureId);
        // A formlink field keeps its target beside the value in the form's own table. With feature
        // 12, field 34 and target 56, form_12 gets the column field_34_targetformid and an index
        // of that name plus _idx.
        if (field.type == "formlink") {
            const std::string column = FieldColumn(field) + "_targetformid";
            site.Add(FormTable(field), column, "INT DEFAULT 0 NOT NULL");
            site.Index(FormTable(field), column + "_idx", column);
            // There is no WHERE, so every record of the form receives the target now set on the
            // field, overwriting what the column held.
            site.Run("UPDATE wq_<siteid>." + FormTable(field) + " SET " + column + " = " + target + ";");
        } else {
            // The other two types keep their links as rows of formlink, so only the rows belonging
            // to this field are given the target.
            site.Run("UPDATE wq_<siteid>.formlink SET objformid = " + target +
                     " WHERE formfieldid = " + Str(field.formFieldId) + ";");
        }
    }
}

void FormLinks(Schema& schema, long siteId) {
    FormLinksOf(SiteDatabase(schema, siteId));
}

void FormLinksAgainAndPageParams(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    FormLinksOf(site);
    // Needs its own test, since FormLinksOf returns quietly when formfield is missing and the
    // statements here would then fail.
    if (site.Has("formfield")) {
        site.Add("formfield", "pageparamcompletion", "INT DEFAULT 0 NOT NULL");
        // Fields whose option bit 3 (value 8) is set.
        site.Run("UPDATE wq_<siteid>.formfield SET pageparamcompletion = 1 WHERE MOD(options, 16) >=8;");
    }
}

// Touches files only, so the schema argument goes unnamed. It keeps the signature the step list
// requires.
void GsTemplateFiles(Schema&, long siteId) {
    CopySiteTemplateFiles(siteId, "gs");
}

void SettingCountry(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    // The key already serves lookups by setting; the additional index serves those by country.
    site.Create("settingcountry(settingid INT DEFAULT 0 NOT NULL, countryid INT DEFAULT 0 NOT NULL, PRIMARY "
                "KEY(settingid, countryid), INDEX countryid_idx(countryid) );");
}

void EventDelayAndWakeUp(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    site.Create("eventdelay (delayid INT NOT NULL AUTO_INCREMENT, delayuntiltype INT DEFAULT 0 NOT NULL, "
                "delayuntildate DATETIME DEFAULT '1000-01-01 00:00:00' NOT NULL, delayuntilnexttype INT DEFAULT 0 NOT "
                "NULL, delayuntilformfieldid INT DEFAULT 0 NOT NULL, delayuntilqueryinstanceid INT DEFAULT 0 NOT NULL, "
                "delayuntilqueryfieldid INT DEFAULT 0 NOT NULL, adjustbytype INT DEFAULT 0 NOT NULL, adjustbytimespan "
                "VARCHAR(35) DEFAULT '' NOT NULL, adjustbyformfieldid INT DEFAULT 0 NOT NULL, adjustbyqueryinstanceid "
                "INT DEFAULT 0 NOT NULL, adjustbyqueryfieldid INT DEFAULT 0 NOT NULL, subtractadjustby BOOL DEFAULT 0 "
                "NOT NULL, copieddelayid INT DEFAULT 0 NOT NULL, PRIMARY KEY (delayid) );");
    // The guid index holds the first 15 of up to 32 characters, which narrows a lookup, and the
    // full value is then compared in the row. Neither the index nor the table enforces unique
    // guids.
    site.Create("eventwakeup (guid VARCHAR(32), protocol VARCHAR(20) DEFAULT 'http://' NOT NULL, domain VARCHAR(255) "
                "DEFAULT '' NOT NULL, port INT DEFAULT 80 NOT NULL, eventid INT DEFAULT 0 NOT NULL, eventpartid INT "
                "DEFAULT 0 NOT NULL, dataxml LONGTEXT DEFAULT '' NOT NULL, userid INT DEFAULT 0 NOT NULL, userip "
                "VARCHAR(15) DEFAULT '' NOT NULL, keydataid1 INT DEFAULT 0 NOT NULL, keydataid2 INT DEFAULT 0 NOT "
                "NULL, created DATETIME DEFAULT '1000-01-01 00:00:00' NOT NULL, INDEX guid_idx(guid(15)), INDEX "
                "keydataid1_idx(keydataid1), INDEX keydataid2_idx(keydataid2));");
}

void EventPartProperties(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    site.Create("eventpartproperty (propertyid INT NOT NULL AUTO_INCREMENT, eventpartid INT DEFAULT 0 NOT NULL, "
                "propertytype INT DEFAULT 0 NOT NULL, currentvaluetype INT DEFAULT 0 NOT NULL, copiedpropertyid INT "
                "DEFAULT 0 NOT NULL, PRIMARY KEY (propertyid), INDEX eventpartid_idx(eventpartid) );");
    // propertyid refers to the numbered rows of eventpartproperty. With valuetype in the key, a
    // property can hold one value of each type side by side, as text or as integer.
    site.Create("eventpartpropertyvalue (propertyid INT DEFAULT 0 NOT NULL, valuetype INT DEFAULT 0 NOT NULL, text "
                "VARCHAR(255) DEFAULT '' NOT NULL, integer_value INT DEFAULT 0 NOT NULL, PRIMARY KEY (propertyid, "
                "valuetype) );");
}

// LENGTH counts bytes. The prefix a&nbsp;b of 8 bytes becomes "a b" with length 3. The length is
// computed from the replaced text, so it fits what is stored, and a second run finds no entity
// left and changes nothing. featuresetting is created even on sites without expression fields.
void ExpressionFieldLengths(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    if (site.Has("formfieldexpressionfield")) {
        // Every "&nbsp;" becomes one blank; the lengths are those of the new texts.
        site.Run("UPDATE wq_<siteid>.formfieldexpressionfield SET prefixlen = LENGTH(REPLACE(prefix, '&nbsp;', ' ')), "
                 "prefix = REPLACE(prefix, '&nbsp;', ' '), suffixlen = LENGTH(REPLACE(suffix, '&nbsp;', ' ')), suffix "
                 "= REPLACE(suffix, '&nbsp;', ' ');");
    }
    site.Create("featuresetting (featureid INT DEFAULT 0 NOT NULL, type INT DEFAULT 0 NOT NULL, integer_value INT "
                "DEFAULT 0 NOT NULL, PRIMARY KEY(featureid, type));");
}

// The stored length is deliberately shorter than the stored text wherever a marker occurs. For
// example, the prefix |~|Total: without a trailing blank has 9 bytes but gets length 6. Code that
// reads these lengths must not take them as the length of the raw column.
void TemplateFieldLengths(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    if (site.Has("formtemplatefield")) {
        // The lengths without the marker "|~|"; the texts stay.
        site.Run("UPDATE wq_<siteid>.formtemplatefield SET prefixlen = LENGTH(REPLACE(prefix, '|~|', '')), suffixlen "
                 "= LENGTH(REPLACE(suffix, '|~|', ''));");
    }
}

// The key allows one row for each order and terms feature, so an order can record several terms
// but each of them once.
void OrderTermsAgreed(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    if (site.Has("customerorder")) {
        site.Create("ordertermsagreed(orderid INT DEFAULT 0 NOT NULL, termsfeatureid INT DEFAULT 0 NOT NULL, PRIMARY "
                    "KEY(orderid, termsfeatureid));");
    }
}

void PageParamTypes(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    if (site.Has("formfield")) {
        // Only integer fields are changed; fields of other types keep the value they have.
        site.Run("UPDATE wq_<siteid>.formfield SET pageparamtype = 1 WHERE type = 'integer';");
    }
}

} // namespace

// Runs a query on formfield and returns its rows as plain values, with the recordset closed before
// returning, so callers can alter tables while they loop. The statement must select featureid and
// formfieldid. type and targetformfeatureid are optional and become an empty string and 0 when not
// selected.
std::vector<FormField> FormFields(const SiteDatabase& site, std::string_view statement) {
    std::vector<FormField> fields;
    auto rs = site.Primitives().Query(site.Sql(statement));
    // A recordset that is not open has no rows to read, so the caller gets an empty list and its
    // loop does nothing.
    if (rs->State() != platform::adStateOpen) {
        return fields;
    }
    const long count = rs->Fields().Count();
    // Looks for a column by its exact name, case included, so statements must spell the optional
    // columns in lower case as below.
    auto has = [&](std::string_view name) {
        for (long k = 0; k < count; ++k) {
            if (rs->Fields()[std::size_t(k)].Name() == name) {
                return true;
            }
        }
        return false;
    };
    // Tested once before the loop, since the columns are the same for every row, and asking a
    // recordset for a field it does not have is an error.
    const bool withType = has("type");
    const bool withTarget = has("targetformfeatureid");
    while (!rs->Eof()) {
        auto& f = rs->Fields();
        fields.push_back({ToLongOr(f["featureid"].Value(), 0), ToLongOr(f["formfieldid"].Value(), 0),
                          withType ? FieldText(f["type"]) : std::string(),
                          withTarget ? ToLongOr(f["targetformfeatureid"].Value(), 0) : 0});
        rs->MoveNext();
    }
    rs->Close();
    return fields;
}

// Form records live in one table per feature: feature 12 gives form_12. The name carries no
// database, so raw SQL must put the site's database in front, as FormLinksOf does.
std::string FormTable(const FormField& field) {
    return "form_" + std::to_string(field.featureId);
}
// Field 34 gives field_34. FormLinksOf also uses this as the stem of its target column.
std::string FieldColumn(const FormField& field) {
    return "field_" + std::to_string(field.formFieldId);
}

// Copies the regular files directly inside the template folder, or inside one subfolder of it, to
// the same place under the site's folder. Nested folders are not entered. Files of the same name
// are replaced, and other files of the site stay. An empty subfolder means the template folder
// itself.
void CopySiteTemplateFiles(long siteId, std::string_view subfolder) {
    const std::string root = platform::Paths::WQPath();
    std::string from = root + "/templates/site";
    std::string to = root + "/wwwroot/sites/" + std::to_string(siteId);
    if (!subfolder.empty()) {
        from += "/" + std::string(subfolder);
        to += "/" + std::string(subfolder);
    }
    const fs::path source = platform::Paths::Resolve(from);
    std::error_code error;
    // The overload with an error code does not throw, so a template folder that is missing or
    // cannot be examined ends the copy quietly instead of failing the update.
    if (!fs::is_directory(source, error)) {
        return;
    }
    try {
        const fs::path target = platform::Paths::Resolve(to);
        // Makes all missing parent folders too and accepts a folder that already exists, so it
        // also works for a site that has no folder yet.
        fs::create_directories(target);
        for (const fs::directory_entry& entry : fs::directory_iterator(source)) {
            if (entry.is_regular_file()) {
                // An existing file of the same name in any case is the one to overwrite.
                const std::string name = platform::Paths::Resolve((target / entry.path().filename()).string());
                // Written under a temporary name beside it and renamed, so that a killed copy
                // never leaves half a file under the page's name.
                const fs::path temporary =
                    fs::path(name).parent_path() / ("." + fs::path(name).filename().string() + ".wqcopy");
                // A temporary file left by an interrupted run is overwritten; without the option
                // its presence would make the copy fail.
                fs::copy_file(entry.path(), temporary, fs::copy_options::overwrite_existing);
                // The temporary file is in the same folder, so the rename stays within one file
                // system, where it can replace the old file in one move.
                fs::rename(temporary, name);
            }
        }
    } catch (const fs::filesystem_error& e) {
        // Turns file system failures into the Error type, with the system's message kept in the
        // text. Files renamed before the failure stay in place, and a later run copies the whole
        // set again.
        throw Error(ErrorNumber::InvalidProcedureCall, "wqUpdate.Update",
                    "Copying the site template files failed: " + std::string(e.what()));
    }
}

// Pairs each version with its step, in ascending order. The order matters, because later steps
// work on what earlier ones made: TaskStatusIndexes needs the table from SiteMap, for instance.
// The list is built at the first call and lives until the program ends, so the returned reference
// stays valid.
const std::vector<SiteStep>& SiteSchemaStepsFirstHalf() {
    static const std::vector<SiteStep> steps = {
        {1.0007, ChargeTables},
        {1.0013, TextCache},
        {1.0014, AttributeValue},
        {1.0018, LayoutZoneTimings},
        {1.0019, SearchLogTable},
        {1.0020, SearchLogId},
        {1.0021, FeatureHidden},
        {1.0023, PerformanceTables},
        {1.0028, SiteMap},
        {1.0030, SiteMap},
        {1.0032, RenameFormLoadingProperty},
        {1.0035, FloatsToDoubles},
        {1.0038, TaskStatusIndexes},
        {1.0040, FormMappingProperty},
        {1.0047, MoneyColumns},
        {1.0069, AccountProportionTable},
        {1.0075, FormLinks},
        {1.0077, FormLinksAgainAndPageParams},
        {1.0079, GsTemplateFiles},
        {1.0081, SettingCountry},
        {1.0084, EventDelayAndWakeUp},
        {1.0085, EventPartProperties},
        {1.0091, ExpressionFieldLengths},
        {1.0092, TemplateFieldLengths},
        {1.0094, OrderTermsAgreed},
        {1.0095, PageParamTypes},
    };
    return steps;
}

} // namespace wq::update
