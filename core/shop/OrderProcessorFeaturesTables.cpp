// The shop tables of a site database: baskets, orders and their lines, payments, gateway dumps, the charge system
// and associate commission, each made when missing (CREATE TABLE IF NOT EXISTS), so that a second run changes
// nothing. Every table is named with the site's database, so that a visit whose connection points at another
// database (a visit bound to another site) still makes them in the right one.

#include "core/shop/OrderProcessorFeatures.h"

#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"

#include <array>
#include <string>
#include <string_view>

namespace wq {

namespace {

// Each table's name and the rest of its statement after "wq_<siteId>.".
struct ShopTable {
    // Both members are views of string literals, which live as long as the program, so no copy is
    // needed and the array can be constexpr.
    std::string_view name;
    // Starts with the table's name, because the prefix built in CreateTables ends in a dot and is
    // joined to it directly, and ends with its own closing bracket and semicolon. The name in the
    // SQL is the one given here: changing the name member alone does not rename the table.
    std::string_view definition;
};

// The count is part of the type. An entry too many does not compile, but a count too high leaves
// an empty definition, and CreateTables would send a bare prefix that is no valid statement.
// Changing a definition reaches only databases that lack the table, since existing ones are
// skipped; a new column needs its own ALTER TABLE, as the stock index below has its own statement.
// No foreign keys are declared, so links between rows, such as charge to chargeoption, are kept by
// the code that deletes them. The default basket expiry, in the year 1000, holds no stock in
// GetQuantityInCarts.
constexpr std::array<ShopTable, 22> kShopTables{{
    {"basket", "basket(basketid INT AUTO_INCREMENT, featureid INT DEFAULT 0 NOT NULL, "
               "orderid INT DEFAULT 0 NOT NULL, userid INT DEFAULT 0 NOT NULL, "
               "created DATETIME DEFAULT '1000-01-01 00:00:00' NOT NULL, currencyid INT DEFAULT 0 NOT NULL, "
               "expires DATETIME DEFAULT '1000-01-01 00:00:00' NOT NULL, lastreferer VARCHAR(255), "
               "PRIMARY KEY(basketid), INDEX expires_idx(expires), INDEX featureid_idx(featureid), "
               "INDEX orderid_idx(orderid) );"},
    {"customerorder",
     "customerorder(orderid INT AUTO_INCREMENT, featureid INT DEFAULT 0 NOT NULL, "
     "userid INT DEFAULT 0 NOT NULL, customerpurchasenumber VARCHAR(100) DEFAULT '' NOT NULL, "
     "customervatnumber VARCHAR(100) DEFAULT '' NOT NULL, "
     "billingname VARCHAR(255) DEFAULT '' NOT NULL, "
     "billingorganization VARCHAR(100) DEFAULT '' NOT NULL, "
     "billingaddress1 VARCHAR(100) DEFAULT '' NOT NULL, "
     "billingaddress2 VARCHAR(100) DEFAULT '' NOT NULL, billingtown VARCHAR(100) DEFAULT '' NOT NULL, "
     "billingcounty VARCHAR(100) DEFAULT '' NOT NULL, billingpostcode VARCHAR(20) DEFAULT '' NOT NULL, "
     "billingcountryid INT DEFAULT 0 NOT NULL, billingemail VARCHAR(100) DEFAULT '' NOT NULL, "
     "billingtelephone VARCHAR(50) DEFAULT '' NOT NULL, billingfax VARCHAR(50) DEFAULT '' NOT NULL, "
     "shippingname VARCHAR(255) DEFAULT '' NOT NULL, "
     "shippingorganization VARCHAR(100) DEFAULT '' NOT NULL, "
     "shippingaddress1 VARCHAR(100) DEFAULT '' NOT NULL, "
     "shippingaddress2 VARCHAR(100) DEFAULT '' NOT NULL, "
     "shippingtown VARCHAR(100) DEFAULT '' NOT NULL, shippingcounty VARCHAR(100) DEFAULT '' NOT NULL, "
     "shippingpostcode VARCHAR(20) DEFAULT '' NOT NULL, shippingcountryid INT DEFAULT 0 NOT NULL, "
     "shippingemail VARCHAR(100) DEFAULT '' NOT NULL, "
     "shippingtelephone VARCHAR(50) DEFAULT '' NOT NULL, shippingfax VARCHAR(50) DEFAULT '' NOT NULL, "
     "shippingnotes LONGTEXT, accountamount DECIMAL(17,2) NOT NULL DEFAULT '0.00', "
     "accountamountsetmax BOOL DEFAULT 0 NOT NULL, "
     "created DATETIME DEFAULT '1000-01-01 00:00:00' NOT NULL, locked BOOL DEFAULT 0 NOT NULL, "
     "currencyid INT DEFAULT 0 NOT NULL, completed DATETIME DEFAULT '1000-01-01 00:00:00' NOT NULL, "
     "fullypaid BOOL DEFAULT 0 NOT NULL, "
     "chargecalculationtime DATETIME DEFAULT '1000-01-01 00:00:00' NOT NULL, "
     "grossamount DECIMAL(17,2) NOT NULL DEFAULT '0.00', "
     "chargetotal DECIMAL(17,2) NOT NULL DEFAULT '0.00', referalid INT DEFAULT 0 NOT NULL, "
     "live BOOL DEFAULT -1 NOT NULL, legacyvalidate BOOL DEFAULT 0 NOT NULL, "
     "grossamountcalculated BOOL DEFAULT 0 NOT NULL, chargetotalcalculated BOOL DEFAULT 0 NOT NULL, "
     "accountamountverified BOOL DEFAULT 0 NOT NULL, PRIMARY KEY(orderid), INDEX userid_idx(userid), "
     "INDEX referalid_idx(referalid), INDEX featureid_idx(featureid), INDEX completed_idx(completed), "
     "INDEX live_idx(live), INDEX locked_idx(locked) );"},
    {"orderitem",
     "orderitem(orderitemid INT AUTO_INCREMENT, basketid INT DEFAULT 0 NOT NULL, "
     "orderid INT DEFAULT 0 NOT NULL, salefeatureid INT DEFAULT 0 NOT NULL, "
     "quantity INT DEFAULT 0 NOT NULL, orderitemtype MEDIUMINT DEFAULT 0 NOT NULL, "
     "itemquantity INT DEFAULT 0 NOT NULL, itemtypeid INT DEFAULT 0 NOT NULL, "
     "itemid VARCHAR(255) DEFAULT '' NOT NULL, title VARCHAR(255) DEFAULT '' NOT NULL, "
     "description LONGTEXT, descriptionstylesheetids VARCHAR(50) DEFAULT '' NOT NULL, "
     "detailsxml LONGTEXT, selectionpage VARCHAR(255) DEFAULT '' NOT NULL, "
     "price DECIMAL(17,2) DEFAULT 0.00 NOT NULL, deliveryfeatureid INT DEFAULT 0 NOT NULL, "
     "deliverycomment LONGTEXT, deliveryactioned BOOL DEFAULT 0 NOT NULL, "
     "deliveryfailed BOOL DEFAULT 0 NOT NULL, formrecordid INT DEFAULT 0 NOT NULL, "
     "quantityformfieldid INT DEFAULT 0 NOT NULL, lifespan VARCHAR(35) DEFAULT '' NOT NULL, "
     "expirydate DATETIME DEFAULT '1000-01-01 00:00:00' NOT NULL, usergroupid INT DEFAULT 0 NOT NULL, "
     "availabilitydelay VARCHAR(35) DEFAULT '' NOT NULL,availablefrom DATETIME DEFAULT '1000-01-01 00:00' NOT NULL, "
     "expirystacktype INT DEFAULT 0 NOT NULL, PRIMARY KEY(orderitemid), INDEX itemid_ix(itemid(10)), "
     "INDEX basketid_idx(basketid), INDEX orderid_idx(orderid));"},
    {"orderitemquantity", "orderitemquantity(orderitemid INT DEFAULT 0 NOT NULL, "
                          "quantityformfieldid INT DEFAULT 0 NOT NULL, quantityrecordid INT DEFAULT 0 NOT NULL, "
                          "INDEX orderitemid_idx(orderitemid), INDEX quantityformfieldid_idx(quantityformfieldid));"},
    {"ordertermsagreed", "ordertermsagreed(orderid INT DEFAULT 0 NOT NULL, termsfeatureid INT DEFAULT 0 NOT NULL, "
                         "PRIMARY KEY(orderid, termsfeatureid));"},
    {"orderpayment", "orderpayment(orderpaymentid INT AUTO_INCREMENT, orderid INT DEFAULT 0 NOT NULL, "
                     "amount DECIMAL(17,2) DEFAULT 0.00 NOT NULL, transactionid VARCHAR(20) DEFAULT '' NOT NULL, "
                     "created DATETIME DEFAULT '1000-01-01 00:00:00' NOT NULL, "
                     "currency VARCHAR(5) DEFAULT '' NOT NULL, live BOOL DEFAULT 0 NOT NULL, "
                     "paymenttype MEDIUMINT DEFAULT 0 NOT NULL, PRIMARY KEY(orderpaymentid), "
                     "INDEX orderid_idx(orderid), INDEX UniqueTransaction(transactionid, paymenttype));"},
    {"transactiondump", "transactiondump(transactiondumpid INT AUTO_INCREMENT, orderid INT DEFAULT 0 NOT NULL, "
                        "valid BOOL DEFAULT 0 NOT NULL, postdata LONGTEXT, getdata LONGTEXT, "
                        "dumptime DATETIME DEFAULT '1000-01-01 00:00:00' NOT NULL, "
                        "paymenttype MEDIUMINT DEFAULT 0 NOT NULL, PRIMARY KEY(transactiondumpid));"},
    {"chargesystemsnapshot", "chargesystemsnapshot(shottime DATETIME, PRIMARY KEY(shottime));"},
    {"ordercharge", "ordercharge(orderid INT DEFAULT 0 NOT NULL, chargeid INT DEFAULT 0 NOT NULL, "
                    "chargeoptionid INT DEFAULT 0 NOT NULL, chargeamount DECIMAL(17,2) DEFAULT 0.00 NOT NULL, "
                    "chargetype INT DEFAULT 0 NOT NULL, chargecat INT DEFAULT 0 NOT NULL, "
                    "name VARCHAR(255) DEFAULT '' NOT NULL, PRIMARY KEY(orderid, chargeid) );"},
    {"orderchargeregion", "orderchargeregion(orderid INT DEFAULT 0 NOT NULL, chargeregionid INT DEFAULT 0 NOT NULL, "
                          "PRIMARY KEY(orderid, chargeregionid) );"},
    {"itemtype", "itemtype(itemtypeid INT AUTO_INCREMENT, featureid INT DEFAULT 0 NOT NULL, "
                 "name VARCHAR(255) DEFAULT '' NOT NULL, requirereg BOOL DEFAULT 0 NOT NULL, "
                 "requireterms BOOL DEFAULT 0 NOT NULL, termsfeatureid INT DEFAULT 0 NOT NULL, "
                 "PRIMARY KEY(itemtypeid) );"},
    {"charge", "charge(chargeid INT AUTO_INCREMENT, featureid INT DEFAULT 0 NOT NULL, "
               "name VARCHAR(255) DEFAULT '' NOT NULL, type MEDIUMINT DEFAULT 0 NOT NULL, "
               "regiontype MEDIUMINT DEFAULT 0 NOT NULL, regionprompt VARCHAR(50) DEFAULT '' NOT NULL, "
               "baseregionsoncountries BOOL DEFAULT 0 NOT NULL, sequence INT DEFAULT 0 NOT NULL, "
               "chargecat INT DEFAULT 0 NOT NULL, chargeoptionid INT DEFAULT 0 NOT NULL, PRIMARY KEY(chargeid), "
               "INDEX chargeoptionid_idx(chargeoptionid) );"},
    {"chargegroup", "chargegroup(groupid INT NOT NULL AUTO_INCREMENT, featureid INT DEFAULT 0 NOT NULL, "
                    "name VARCHAR(100) DEFAULT '' NOT NULL, validfrom DATETIME DEFAULT '1000-01-01 00:00' NOT NULL, "
                    "validuntil DATETIME DEFAULT '3000-01-01 00:00' NOT NULL, sequence INT DEFAULT 0 NOT NULL, "
                    "PRIMARY KEY(groupid), INDEX featureid_idx(featureid) );"},
    {"chargeoption", "chargeoption(optionid INT NOT NULL AUTO_INCREMENT, groupid INT NOT NULL, "
                     "featureid INT DEFAULT 0 NOT NULL, name VARCHAR(100) DEFAULT '' NOT NULL, "
                     "password VARCHAR(20) DEFAULT '' NOT NULL, sequence INT DEFAULT 0 NOT NULL, "
                     "PRIMARY KEY(optionid), INDEX groupid_idx(groupid) );"},
    {"chargegrouptoitemtype",
     "chargegrouptoitemtype(groupid INT NOT NULL, applytoitemtypeid INT NOT NULL, PRIMARY KEY(groupid, "
     "applytoitemtypeid) );"},
    {"chargegrouptochargegroup",
     "chargegrouptochargegroup(groupid INT NOT NULL, applytogroupid INT NOT NULL, PRIMARY KEY(groupid, "
     "applytogroupid) );"},
    {"orderchargeoption",
     "orderchargeoption(orderid INT NOT NULL, chargeoptionid INT NOT NULL, "
     "name VARCHAR(255) DEFAULT '' NOT NULL, sequence INT DEFAULT 0 NOT NULL, PRIMARY KEY(orderid, "
     "chargeoptionid), INDEX chargeoptionid_idx(chargeoptionid) );"},
    {"orderpasswordchargeoption",
     "orderpasswordchargeoption(orderid INT DEFAULT 0 NOT NULL,optionid INT DEFAULT 0 NOT NULL, "
     "password VARCHAR(20) DEFAULT '' NOT NULL, PRIMARY KEY(orderid, optionid) );"},
    {"chargeregion", "chargeregion(chargeregionid INT AUTO_INCREMENT, chargeid INT DEFAULT 0 NOT NULL, "
                     "name VARCHAR(50) DEFAULT '' NOT NULL, price DECIMAL(17,2) DEFAULT 0.00 NOT NULL, "
                     "allregionentry BOOL DEFAULT 0 NOT NULL, itemthreshhold INT DEFAULT 0 NOT NULL, "
                     "PRIMARY KEY(chargeregionid));"},
    {"chargeregionvalueband",
     "chargeregionvalueband(chargeregionid INT DEFAULT 0 NOT NULL, "
     "bandstart DECIMAL(17,2) DEFAULT 0.00 NOT NULL, price DECIMAL(17,2) DEFAULT 0.00 NOT NULL, "
     "PRIMARY KEY(chargeregionid, bandstart));"},
    {"chargeregioncountry",
     "chargeregioncountry(chargeregionid INT DEFAULT 0 NOT NULL, countryid INT DEFAULT 0 NOT NULL, "
     "PRIMARY KEY(chargeregionid, countryid));"},
    {"commission", "commission(commissionid INT AUTO_INCREMENT, associateid INT DEFAULT 0 NOT NULL, "
                   "referalid INT DEFAULT 0 NOT NULL, orderid INT DEFAULT 0 NOT NULL, "
                   "percentage DOUBLE DEFAULT 0 NOT NULL, commission DECIMAL(17,2) DEFAULT 0.00 NOT NULL, "
                   "currencyid INT DEFAULT 0 NOT NULL, PRIMARY KEY(commissionid), "
                   "INDEX associateid_idx(associateid), INDEX orderid_idx(orderid), "
                   "INDEX currencyid_idx(currencyid) );"},
}};

// The database looks for an existing index by this name only. If the columns change while the name
// stays, a site that already has the index keeps the old one, so a new set of columns needs a new
// name or a DROP INDEX first. IF NOT EXISTS on CREATE INDEX is MariaDB syntax.
const std::string kStockRecordIndex = "quantityrecordid_idx";
// GetQuantityInCarts compares both columns with fixed values, so the pair narrows the search to
// the lines of one stock record. The record comes first because the table already has an index
// that starts with the form field, and one field can cover many records. It is kept out of the
// table's definition so that databases whose orderitemquantity table already exists receive it as
// well.
const std::string kStockRecordIndexColumns = "quantityrecordid, quantityformfieldid";

} // namespace

// Makes the tables one by one and then the stock index. There is no transaction around them, and
// one would not help: in MySQL and MariaDB a CREATE TABLE commits by itself and can't be rolled
// back. A run that stops halfway is completed by running it again, as the tables already made are
// skipped. Nothing is returned, so a caller learns of a failure from the visit's shut-down state.
void OrderProcessorFeatures::CreateTables(long siteId) {
    // One handle serves all the statements. The database it is connected to does not matter,
    // because each statement names its target in full.
    auto db = Utility()->SiteDB();
    // For site 12 this gives CREATE TABLE IF NOT EXISTS wq_12. and, with the first definition
    // added, wq_12.basket(basketid and so on. The database itself must already exist, since only
    // tables are made here. The id is a number turned into digits, so no other text can get into
    // the name.
    const std::string prefix = "CREATE TABLE IF NOT EXISTS wq_" + std::to_string(siteId) + ".";
    // The order of the entries is free, since no definition refers to another table. Only the
    // index after the loop depends on it being finished, because orderitemquantity must exist by
    // then.
    for (const ShopTable& table : kShopTables) {
        // The first failure raises (the visit shuts down); the tables made before it stay.
        db->ExecuteQuery(prefix + std::string(table.definition));
        // The result of ExecuteQuery is not used, so this flag is what tells that a statement
        // failed. Without the test the loop would go on sending the remaining statements for a
        // visit that is already shut down. It is read after each statement, so a visit that was
        // shut down before the call still gets as far as the first one.
        if (Utility()->IsShutDown()) {
            // Leaves the whole method, not just the loop, so the index is not attempted on a table
            // that may not have been made.
            return;
        }
    }
    // The stock a sale view shows reads the basket lines of each stock record: without an index on the record every
    // read walks the lines of all unexpired baskets.
    db->ExecuteQuery("CREATE INDEX IF NOT EXISTS " + kStockRecordIndex + " ON wq_" + std::to_string(siteId) +
                     ".orderitemquantity(" + kStockRecordIndexColumns + ");");
}

// The feature id is not needed, because the tables belong to the site: all its shop features share
// them, and rows are told apart by columns such as featureid. Setting up a second shop on the same
// site therefore finds the tables in place and adds nothing.
void OrderProcessorFeatures::InitializeFeature(long siteId, long /*featureId*/) {
    // Only the structure is made and no rows are inserted, so a new shop starts without charge
    // groups or item types; the first group comes from CreateChargeGroup2.
    CreateTables(siteId);
}

} // namespace wq
