#pragma once
// An old site for the data migrations: a site made by the system's own site creation, set back to
// version 1.0, with the old columns and tables the migrations read added, and rows for the steps.
// `withOptionalTables` false leaves out every table that only some sites have (charges, the single
// page-hit table, the shop's order tables, the forum, the form and query tables), so that a guarded
// step can be shown to leave such a site as it was.
//
// The shop's tables are made by the shop (OrderProcessorFeatures.CreateTables) with the old
// multi-line addresses added to its orders; where a site has no shop tables (a fixture without the
// shop), the order tables are made here in the old shape the steps read. The forum table is made
// here in the shape the steps read.

#include "tests/support/AdminConnection.h"
#include "tests/support/SiteDatabaseFixture.h"
#include "update/Schema.h"

#include "core/features/Component.h"
#include "core/features/Components.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/features/Templates.h"
#include "core/shop/OrderProcessorFeatures.h"
#include "core/styles/Settings.h"
#include "core/styles/style.h"

#include <string>
#include <vector>

namespace wq::test {

class OldSiteFixture {
public:
    // Makes the site afresh (wq_<siteId> and its master row) and sets it back to 1.0.
    static void Make(long siteId, bool withOptionalTables = true) {
        SiteDatabaseFixture::CreateSite(siteId);
        AdminConnection& admin = SiteDatabaseFixture::Admin();
        const std::string db = "wq_" + std::to_string(siteId);
        admin.Exec("UPDATE wq_wendquill.site SET version = 1.0 WHERE siteid = " + std::to_string(siteId));
        // The site's own feature, with the style and settings templates of the components whose
        // features the steps read.
        admin.Exec("INSERT INTO " + db + ".feature(componentid, mandatory, featurename) VALUES(0, -1, 'Site')");
        const std::string siteFeature = admin.Scalar("SELECT MAX(featureid) FROM " + db + ".feature");
        admin.Exec("UPDATE wq_wendquill.site SET sitefeatureid = " + siteFeature +
                   " WHERE siteid = " + std::to_string(siteId));
        {
            ScopedVisit visit = SiteDatabaseFixture::SiteVisit(siteId);
            for (const long componentId : {100L, 1000L}) {
                auto component = visit->Components()->GetComponent(componentId);
                const long styleId = visit->Style()->CreateTemplate(siteId, *component);
                const long settingsId = visit->Settings()->CreateTemplate(siteId, componentId);
                visit->Templates()->SetFeatureTemplate_WithSiteId(siteId, std::stol(siteFeature), componentId, styleId,
                                                                  SettingType::Style);
                visit->Templates()->SetFeatureTemplate_WithSiteId(siteId, std::stol(siteFeature), componentId,
                                                                  settingsId, SettingType::Settings);
            }
        }
        for (const std::string& sql : OldColumns(db)) {
            admin.Exec(sql);
        }
        if (withOptionalTables) {
            {
                // The shop's tables as the shop makes them; the old columns of its orders and
                // charges are added below.
                ScopedVisit visit = SiteDatabaseFixture::SiteVisit(siteId);
                visit->Features()->OrderProcessorFeatures()->CreateTables(siteId);
            }
            for (const std::string& sql : OptionalTables(db)) {
                admin.Exec(sql);
            }
        } else {
            // The site creation may make some of the optional tables: an old bare site has none.
            for (const char* table : {"formfield",
                                      "formtemplate",
                                      "formtemplatefield",
                                      "formtemplateinstancefield",
                                      "formtemplateviewfield",
                                      "queryfieldsrc",
                                      "querytable",
                                      "datafeedfield",
                                      "externallookupfeedfield",
                                      "forum",
                                      "customerorder",
                                      "orderpayment",
                                      "commission",
                                      "pagehit",
                                      "charge",
                                      "formlink",
                                      "form",
                                      "formtemplateinstance",
                                      "orderitem",
                                      "formloadingproperty",
                                      "basket",
                                      "formfieldexpressionfield",
                                      "oauthconsumer",
                                      "queryjoin",
                                      "chargeregion",
                                      "chargeregionvalueband"}) {
                admin.Exec("DROP TABLE IF EXISTS " + db + "." + table);
            }
        }
    }

    // A feature of the component below the top of the tree; its navigation row is `featureId` + 100000.
    static void AddFeature(long siteId, long featureId, long componentId, const std::string& name) {
        const std::string db = "wq_" + std::to_string(siteId);
        const std::string nav = std::to_string(featureId + 100000);
        AdminConnection& admin = SiteDatabaseFixture::Admin();
        admin.Exec("INSERT INTO " + db + ".feature(featureid, componentid, featurename) VALUES(" +
                   std::to_string(featureId) + ", " + std::to_string(componentId) + ", '" + name + "')");
        admin.Exec("INSERT INTO " + db +
                   ".navigation(navigationid, featureid, parentid, level, sequence, ancestors) "
                   "VALUES(" +
                   nav + ", " + std::to_string(featureId) + ", 0, 1, 1, ',0," + nav + ",')");
    }

    // The site's rows and columns that only old versions have.
    static std::vector<std::string> OldColumns(const std::string& db) {
        return {
            "ALTER TABLE " + db + ".layoutelement ADD COLUMN IF NOT EXISTS showtoall BOOL NOT NULL DEFAULT -1",
            "ALTER TABLE " + db + ".feature ADD COLUMN IF NOT EXISTS navigationstyle VARCHAR(50) NOT NULL DEFAULT ''",
            "ALTER TABLE " + db +
                ".layoutzone ADD COLUMN IF NOT EXISTS navfrom INT NOT NULL DEFAULT 0, ADD COLUMN IF NOT EXISTS "
                "navuntil INT NOT "
                "NULL DEFAULT 0",
            "ALTER TABLE " + db + ".security ADD COLUMN IF NOT EXISTS address LONGTEXT",
        };
    }

    static std::vector<std::string> OptionalTables(const std::string& db) {
        return {
            // Made by the shop where it has run: the one-line addresses came with the multi-line ones
            // and the charges' password with the charge options.
            "ALTER TABLE IF EXISTS " + db +
                ".customerorder ADD COLUMN IF NOT EXISTS billingaddress LONGTEXT, ADD COLUMN IF NOT EXISTS "
                "shippingaddress LONGTEXT",
            "ALTER TABLE IF EXISTS " + db + ".charge ADD COLUMN IF NOT EXISTS password VARCHAR(20) NOT NULL DEFAULT ''",
            // The charges of old versions, linked forwards and backwards.
            "CREATE TABLE IF NOT EXISTS " + db +
                ".charge(chargeid INT NOT NULL AUTO_INCREMENT, featureid INT NOT NULL DEFAULT 0, name VARCHAR(100) "
                "NOT NULL DEFAULT '', password VARCHAR(20) NOT NULL DEFAULT '', sequence INT NOT NULL DEFAULT 0, "
                "chargeoptionid INT NOT NULL DEFAULT 0, PRIMARY KEY(chargeid))",
            "CREATE TABLE IF NOT EXISTS " + db +
                ".chargetocharge(chargeid INT NOT NULL, applytochargeid INT NOT NULL, PRIMARY KEY(chargeid, "
                "applytochargeid))",
            "CREATE TABLE IF NOT EXISTS " + db +
                ".chargetoitemtype(chargeid INT NOT NULL, applytoitemtypeid INT NOT NULL, PRIMARY KEY(chargeid, "
                "applytoitemtypeid))",
            // The single page-hit table of the sites made before the monthly tables.
            "CREATE TABLE IF NOT EXISTS " + db +
                ".pagehit(pagehitid INT NOT NULL AUTO_INCREMENT, eventid INT NOT NULL DEFAULT 0, PRIMARY "
                "KEY(pagehitid))",
            "CREATE TABLE IF NOT EXISTS " + db +
                ".forum(elementid INT NOT NULL AUTO_INCREMENT, featureid INT NOT NULL DEFAULT 0, threadid INT NOT "
                "NULL DEFAULT 0, removed BOOL NOT NULL DEFAULT 0, published BOOL NOT NULL DEFAULT -1, date DATETIME "
                "NOT NULL DEFAULT '2000-01-01 00:00:00', threadroot BOOL NOT NULL DEFAULT 0, latestelementid INT NOT "
                "NULL DEFAULT 0, postings INT NOT NULL DEFAULT 0, latestpublishedelementid INT NOT NULL DEFAULT 0, "
                "publishedpostings INT NOT NULL DEFAULT 0, PRIMARY KEY(elementid))",
            "CREATE TABLE IF NOT EXISTS " + db +
                ".customerorder(orderid INT NOT NULL AUTO_INCREMENT, live BOOL NOT NULL DEFAULT -1, completed "
                "DATETIME NOT NULL DEFAULT '2000-01-01 00:00:00', currencyid INT NOT NULL DEFAULT 0, grossamount "
                "DECIMAL(17,2) NOT NULL DEFAULT 0, chargetotal DECIMAL(17,2) NOT NULL DEFAULT 0, billingaddress "
                "LONGTEXT, billingaddress1 VARCHAR(100) NOT NULL DEFAULT '', billingaddress2 VARCHAR(100) NOT NULL "
                "DEFAULT '', shippingaddress LONGTEXT, shippingaddress1 VARCHAR(100) NOT NULL DEFAULT '', "
                "shippingaddress2 VARCHAR(100) NOT NULL DEFAULT '', locked BOOL NOT NULL DEFAULT 0, PRIMARY "
                "KEY(orderid))",
            "CREATE TABLE IF NOT EXISTS " + db +
                ".commission(orderid INT NOT NULL, associateid INT NOT NULL DEFAULT 0, commission DECIMAL(17,2) NOT "
                "NULL DEFAULT 0, percentage FLOAT NOT NULL DEFAULT 0, PRIMARY KEY(orderid))",
            "CREATE TABLE IF NOT EXISTS " + db +
                ".orderpayment(paymentid INT NOT NULL AUTO_INCREMENT, orderid INT NOT NULL DEFAULT 0, live BOOL NOT "
                "NULL DEFAULT -1, amount FLOAT NOT NULL DEFAULT 0, PRIMARY KEY(paymentid))",
            "CREATE TABLE IF NOT EXISTS " + db +
                ".formfield(formfieldid INT NOT NULL AUTO_INCREMENT, featureid INT NOT NULL DEFAULT 0, type "
                "VARCHAR(50) NOT NULL DEFAULT '', defaultvalue VARCHAR(255) NOT NULL DEFAULT '', blankoptiontext "
                "VARCHAR(255) NOT NULL DEFAULT '', options INT NOT NULL DEFAULT 0, targetformfeatureid INT NOT NULL "
                "DEFAULT 0, "
                "PRIMARY KEY(formfieldid))",
            "CREATE TABLE IF NOT EXISTS " + db +
                ".formtemplateinstancefield(fieldid INT NOT NULL AUTO_INCREMENT, operator VARCHAR(20) NOT NULL "
                "DEFAULT '', valuetype INT NOT NULL DEFAULT 0, value VARCHAR(255) NOT NULL DEFAULT '', PRIMARY "
                "KEY(fieldid))",
            "CREATE TABLE IF NOT EXISTS " + db +
                ".formtemplatefield(formtemplatefieldid INT NOT NULL AUTO_INCREMENT, linktype INT NOT NULL DEFAULT 0, "
                "linkformtemplatefieldid INT NOT NULL DEFAULT 0, featureid INT NOT NULL DEFAULT 0, PRIMARY "
                "KEY(formtemplatefieldid))",
            // The other optional tables, in the least shape the schema steps of old versions touch.
            "CREATE TABLE IF NOT EXISTS " + db +
                ".formlink(formfieldid INT NOT NULL, productlinkprice FLOAT DEFAULT 0 NOT NULL)",
            "CREATE TABLE IF NOT EXISTS " + db +
                ".form(formfeatureid INT NOT NULL, securefiles BOOL DEFAULT 0 NOT NULL, PRIMARY "
                "KEY(formfeatureid))",
            "CREATE TABLE IF NOT EXISTS " + db +
                ".formtemplateinstance(instanceid INT NOT NULL, PRIMARY KEY(instanceid))",
            "CREATE TABLE IF NOT EXISTS " + db +
                ".orderitem(orderitemid INT NOT NULL, basketid INT NOT NULL, orderid INT NOT NULL, "
                "price FLOAT DEFAULT 0 NOT NULL, PRIMARY KEY(orderitemid))",
            "CREATE TABLE IF NOT EXISTS " + db + ".formloadingproperty(featureid INT NOT NULL)",
            "CREATE TABLE IF NOT EXISTS " + db +
                ".formtemplateviewfield(formtemplateviewfieldid INT NOT NULL AUTO_INCREMENT, "
                "formtemplateviewfeatureid INT NOT NULL DEFAULT 0, formtemplatefieldid INT NOT NULL DEFAULT 0, "
                "formtemplateviewfieldtype INT NOT NULL DEFAULT 0, hideitemifnooptions BOOL NOT NULL DEFAULT 0, "
                "float_value "
                "DOUBLE NOT NULL DEFAULT 0, displaytype INT NOT NULL DEFAULT 0, datamodtype INT NOT NULL DEFAULT 0, "
                "PRIMARY "
                "KEY(formtemplateviewfieldid))",
            "CREATE TABLE IF NOT EXISTS " + db +
                ".basket(basketid INT NOT NULL, orderid INT NOT NULL, PRIMARY KEY(basketid))",
            "CREATE TABLE IF NOT EXISTS " + db +
                ".formfieldexpressionfield(fieldid INT NOT NULL, prefix VARCHAR(100) DEFAULT '' NOT "
                "NULL, suffix VARCHAR(100) DEFAULT '' NOT NULL, PRIMARY KEY(fieldid))",
            "CREATE TABLE IF NOT EXISTS " + db +
                ".externallookupfeedfield(fieldid INT NOT NULL, requestparamname VARCHAR(50) "
                "DEFAULT '' NOT NULL, featureid INT NOT NULL DEFAULT 0, formfieldid INT NOT NULL DEFAULT 0, UNIQUE "
                "INDEX "
                "fieldid_idx(fieldid))",
            "CREATE TABLE IF NOT EXISTS " + db +
                ".datafeedfield(fieldid INT NOT NULL AUTO_INCREMENT, featureid INT NOT NULL "
                "DEFAULT 0, fieldtype INT NOT NULL DEFAULT 0, datatype INT NOT NULL DEFAULT 0, prompt VARCHAR(255) NOT "
                "NULL "
                "DEFAULT '', pointer VARCHAR(255) NOT NULL DEFAULT '', PRIMARY KEY(fieldid))",
            "CREATE TABLE IF NOT EXISTS " + db + ".oauthconsumer(consumerid INT NOT NULL, PRIMARY KEY(consumerid))",
            "CREATE TABLE IF NOT EXISTS " + db + ".queryfieldsrc(srcid INT NOT NULL, PRIMARY KEY(srcid))",
            "CREATE TABLE IF NOT EXISTS " + db + ".queryjoin(joinid INT NOT NULL, PRIMARY KEY(joinid))",
            "CREATE TABLE IF NOT EXISTS " + db +
                ".formtemplate(formtemplateid INT NOT NULL AUTO_INCREMENT, featureid INT NOT "
                "NULL DEFAULT 0, customviewconfigured BOOL NOT NULL DEFAULT 0, qbxviewconfigured BOOL NOT NULL DEFAULT "
                "0, "
                "PRIMARY KEY(formtemplateid))",
            "CREATE TABLE IF NOT EXISTS " + db +
                ".chargeregion(regionid INT NOT NULL, price FLOAT DEFAULT 0 NOT NULL, PRIMARY "
                "KEY(regionid))",
            "CREATE TABLE IF NOT EXISTS " + db +
                ".chargeregionvalueband(bandid INT NOT NULL, bandstart FLOAT DEFAULT 0 NOT NULL, "
                "price FLOAT DEFAULT 0 NOT NULL, PRIMARY KEY(bandid))",
        };
    }
};

} // namespace wq::test
