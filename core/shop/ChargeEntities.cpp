// The rows of a shop's charge system as objects: charge groups, item types, charges and charge regions, each read
// on first use and written back by Update; deletes that touch several tables run in one transaction.
#include "core/common/FieldValues.h"
#include "core/common/Utilities.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "core/request/data/queryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "core/shop/CartCharge.h"
#include "core/shop/CartChargeRegion.h"
#include "core/shop/CartItemType.h"
#include "core/shop/ChargeGroup.h"
#include "core/shop/OrderProcessorFeatures.h"
#include "core/shop/ShopSql.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

#include <vector>

namespace wq {

using shopsql::Id;

namespace {

// A NULL column reads as zero money, so a region whose price was never filled in has Price() 0 and
// Update then writes that 0 back.
platform::Currency FieldMoney(const platform::Field& field) {
    const platform::Variant& value = field.Value();
    return value.IsNull() ? platform::Currency{} : platform::CCur(value);
}

// True for "", "  " and "\t" alike, since the search finds no other character in them. Only blanks
// and tabs count: a text holding just a line break is not blank here.
bool BlankOnly(std::string_view text) {
    return text.find_first_not_of(" \t") == std::string_view::npos;
}

// The site database of the visit; a visit that has shut down (a failed statement ends it) sends nothing more.
std::shared_ptr<DB> SiteDbOf(IUtility* utility, const char* className) {
    // A null utility takes the same path as an ended visit, so an object that was never
    // configured, or a charge group after its ShutDown, raises this error at its first read. The
    // class name given is the one the error reports.
    std::shared_ptr<DB> db = utility ? utility->SiteDB() : nullptr;
    if (!db) {
        throw Error(ErrorNumber::ObjectVariableNotSet, className, "No database: the visit has ended");
    }
    return db;
}

// Flags are stored as -1 for true and 0 for false. GetGlobalRegion searches and inserts
// allregionentry with the same -1, so the two must stay in step.
const char* Flag(bool value) {
    return value ? "-1" : "0";
}

} // namespace

// ---- ChargeEntity

void ChargeEntity::EnsureLoaded() {
    // Later calls return here, which keeps values changed by setters until Update writes them.
    // Only Configure clears the flag and makes the next member read again.
    if (loaded_) {
        return;
    }
    // The table and column names come from the constructor of the derived class and the id is a
    // number. For a charge with id 12 the text is "SELECT * FROM charge WHERE chargeid = 12;".
    auto rs = SiteDbOf(utility_, className_)
                  ->RunQuery(std::string("SELECT * FROM ") + tableName_ + " WHERE " + idColumn_ + " = " + Id(id_) +
                             ";");
    if (rs && !rs->Eof()) {
        ReadRow(rs->Fields());
    } else {
        // A null recordset is treated like a missing row. With id 0 the later statements of the
        // object address id 0 instead of the id it was configured with.
        id_ = 0;
    }
    if (rs) {
        rs->Close();
    }
    // Set last, so an exception from the database or from ReadRow leaves the object unloaded and
    // the next member tries the read again.
    loaded_ = true;
}

// ---- ChargeGroup

void ChargeGroup::ReadRow(platform::Fields& f) {
    featureId_ = FieldLong(f["featureid"]);
    name_ = FieldText(f["name"]);
    sequence_ = FieldLong(f["sequence"]);
    validFrom_ = FieldDate(f["validfrom"]);
    validUntil_ = FieldDate(f["validuntil"]);
}

// The id is answered only after the read, as the read decides it: configured with 7 and no row 7,
// the group answers 0. The id getters of the other three classes work the same way.
long ChargeGroup::GroupId() {
    EnsureLoaded();
    return id_;
}
long ChargeGroup::FeatureId() {
    EnsureLoaded();
    return featureId_;
}
std::string ChargeGroup::Name() {
    EnsureLoaded();
    return name_;
}
// Only the empty text is refused here. A name of blanks is taken, unlike in CartItemType and
// CartCharge, which test with BlankOnly.
void ChargeGroup::Name(std::string_view value) {
    EnsureLoaded();
    if (!value.empty()) {
        name_ = std::string(value);
    }
}
long ChargeGroup::Sequence() {
    EnsureLoaded();
    return sequence_;
}
void ChargeGroup::Sequence(long value) {
    EnsureLoaded();
    sequence_ = value;
}
platform::Date ChargeGroup::ValidFrom() {
    EnsureLoaded();
    return validFrom_;
}
void ChargeGroup::ValidFrom(platform::Date value) {
    EnsureLoaded();
    validFrom_ = value;
}
platform::Date ChargeGroup::ValidUntil() {
    EnsureLoaded();
    return validUntil_;
}
void ChargeGroup::ValidUntil(platform::Date value) {
    EnsureLoaded();
    validUntil_ = value;
}

// All four columns are written, changed or not, with the values of the first read or of the
// setters since. Setters alone store nothing; a change is lost unless this is called.
void ChargeGroup::Update() {
    EnsureLoaded();
    auto builder = utility_->DataBases()->GetQueryBuilder();
    builder->AddStringField("name", name_);
    builder->AddLongField("sequence", sequence_);
    builder->AddDateField("validfrom", validFrom_);
    builder->AddDateField("validuntil", validUntil_);
    builder->ExecuteUpdate(*SiteDbOf(utility_, "ChargeGroup"), "chargegroup", "groupid = " + Id(id_));
}

// ---- CartItemType

void CartItemType::ReadRow(platform::Fields& f) {
    featureId_ = FieldLong(f["featureid"]);
    name_ = FieldText(f["name"]);
    requireTerms_ = FieldFlag(f["requireterms"]);
    requireReg_ = FieldFlag(f["requirereg"]);
    termsFeatureId_ = FieldLong(f["termsfeatureid"]);
}

long CartItemType::ItemTypeId() {
    EnsureLoaded();
    return id_;
}
long CartItemType::FeatureId() {
    EnsureLoaded();
    return featureId_;
}
std::string CartItemType::Name() {
    EnsureLoaded();
    return name_;
}
// The blank test looks at the whole text but the text is stored as given: "  " keeps the old name,
// while " Book " is stored with both blanks.
void CartItemType::Name(std::string_view value) {
    EnsureLoaded();
    if (!BlankOnly(value)) {
        name_ = std::string(value);
    }
}
bool CartItemType::RequireTerms() {
    EnsureLoaded();
    return requireTerms_;
}
void CartItemType::RequireTerms(bool value) {
    EnsureLoaded();
    requireTerms_ = value;
}
bool CartItemType::RequireReg() {
    EnsureLoaded();
    return requireReg_;
}
void CartItemType::RequireReg(bool value) {
    EnsureLoaded();
    requireReg_ = value;
}
long CartItemType::TermsFeatureId() {
    EnsureLoaded();
    return termsFeatureId_;
}
void CartItemType::TermsFeatureId(long value) {
    EnsureLoaded();
    termsFeatureId_ = value;
}

// Writes the four columns that have setters; the feature id is left alone. With registration
// required and terms not, the text holds "requirereg = -1, requireterms = 0". The name is the one
// free text and goes through shopsql::Text, since it stands between quotes.
void CartItemType::Update() {
    EnsureLoaded();
    SiteDbOf(utility_, "CartItemType")->ExecuteQuery(std::string("UPDATE itemtype SET name = '") + shopsql::Text(name_) + "', " +
                                     "requirereg = " + Flag(requireReg_) + ", " + "requireterms = " +
                                     Flag(requireTerms_) + ", " + "termsfeatureid = " + Id(termsFeatureId_) + " " +
                                     "WHERE itemtypeid = " + Id(id_) + ";");
}

// The object keeps its id and values after the delete, as nothing resets them; ItemTypeId still
// answers the old id.
void CartItemType::Delete() {
    EnsureLoaded();
    auto db = SiteDbOf(utility_, "CartItemType");
    DbTransaction transaction(db, utility_);
    db->ExecuteQuery("DELETE FROM itemtype WHERE itemtypeid = " + Id(id_) + ";");
    // A failed statement shows only as a visit that has shut down, so this is asked after each
    // one. Returning here leaves the transaction uncommitted.
    if (utility_->IsShutDown()) {
        return;
    }
    db->ExecuteQuery("DELETE FROM chargegrouptoitemtype WHERE applytoitemtypeid = " + Id(id_) + ";");
    if (!utility_->IsShutDown()) {
        transaction.Commit();
    }
}

// ---- CartCharge

void CartCharge::ReadRow(platform::Fields& f) {
    featureId_ = FieldLong(f["featureid"]);
    name_ = FieldText(f["name"]);
    sequence_ = FieldLong(f["sequence"]);
    chargeType_ = FieldLong(f["type"]);
    chargeCategory_ = FieldLong(f["chargecat"]);
    regionType_ = FieldLong(f["regiontype"]);
    regionPrompt_ = FieldText(f["regionprompt"]);
    baseRegionsOnCountries_ = FieldFlag(f["baseregionsoncountries"]);
    chargeOptionId_ = FieldLong(f["chargeoptionid"]);
}

long CartCharge::ChargeId() {
    EnsureLoaded();
    return id_;
}
long CartCharge::FeatureId() {
    EnsureLoaded();
    return featureId_;
}
std::string CartCharge::Name() {
    EnsureLoaded();
    return name_;
}
void CartCharge::Name(std::string_view value) {
    EnsureLoaded();
    if (!BlankOnly(value)) {
        name_ = std::string(value);
    }
}
long CartCharge::chargeType() {
    EnsureLoaded();
    return chargeType_;
}
void CartCharge::chargeType(long value) {
    EnsureLoaded();
    chargeType_ = value;
}
long CartCharge::ChargeCategory() {
    EnsureLoaded();
    return chargeCategory_;
}
void CartCharge::ChargeCategory(long value) {
    EnsureLoaded();
    chargeCategory_ = value;
}
long CartCharge::regionType() {
    EnsureLoaded();
    return regionType_;
}
void CartCharge::regionType(long value) {
    EnsureLoaded();
    regionType_ = value;
}
std::string CartCharge::RegionPrompt() {
    EnsureLoaded();
    return regionPrompt_;
}
// An empty text is accepted, unlike for the name, so a prompt can be cleared again.
void CartCharge::RegionPrompt(std::string_view value) {
    EnsureLoaded();
    regionPrompt_ = std::string(value);
}
long CartCharge::Sequence() {
    EnsureLoaded();
    return sequence_;
}
bool CartCharge::baseRegionsOnCountries() {
    EnsureLoaded();
    return baseRegionsOnCountries_;
}
void CartCharge::baseRegionsOnCountries(bool value) {
    EnsureLoaded();
    baseRegionsOnCountries_ = value;
}
long CartCharge::ChargeOptionId() {
    EnsureLoaded();
    return chargeOptionId_;
}

// The sequence, feature id and charge option id are read from the row but have no setter and are
// not written, so changing a charge never moves it to another place or feature.
void CartCharge::Update() {
    EnsureLoaded();
    SiteDbOf(utility_, "CartCharge")->ExecuteQuery(std::string("UPDATE charge SET name = '") + shopsql::Text(name_) + "', " +
                                     "type = " + Id(chargeType_) + ", regiontype = " + Id(regionType_) + ", " +
                                     "chargecat = " + Id(chargeCategory_) + ", " + "regionprompt = '" +
                                     shopsql::Text(regionPrompt_) + "', " + "baseregionsoncountries = " +
                                     Flag(baseRegionsOnCountries_) + " " + "WHERE chargeid = " + Id(id_) + ";");
}

void CartCharge::Delete() {
    EnsureLoaded();
    auto db = SiteDbOf(utility_, "CartCharge");
    DbTransaction transaction(db, utility_);
    // the regions first (the all-regions entry too), then the charge
    std::vector<long> regions;
    // The region ids are collected and the recordset closed before the first delete, because each
    // region's Delete runs its own statements on the site database.
    auto rs = db->RunQuery("SELECT chargeregionid FROM chargeregion WHERE chargeid = " + Id(id_) + ";");
    while (rs && !rs->Eof()) {
        regions.push_back(FieldLong(rs->Fields()["chargeregionid"]));
        rs->MoveNext();
    }
    if (rs) {
        rs->Close();
    }
    db->ExecuteQuery("DELETE FROM charge WHERE chargeid = " + Id(id_) + ";");
    // Each region deletes itself, which also removes its countries and value bands. Its row must
    // still exist at that point: a region reads its row first and falls back to id 0 when there is
    // none, which would leave its countries and bands behind.
    for (const long region : regions) {
        if (utility_->IsShutDown()) {
            return;
        }
        RegionOf(region)->Delete();
    }
    // A region's Delete returns nothing, even when it stopped halfway. This test catches a failure
    // in the last region, which the test at the head of the loop no longer sees.
    if (!utility_->IsShutDown()) {
        transaction.Commit();
    }
}

// The shop manager supplies the region object; creating, finding and deleting regions in this
// class all go through here.
std::shared_ptr<CartChargeRegion> CartCharge::RegionOf(long regionId) {
    return utility_->Features()->OrderProcessorFeatures()->GetChargeRegion(regionId);
}

// Only the charge id and the name are written; price and item threshold are set on the returned
// region and stored by its Update. The row is read before the id test, so a charge whose row is
// missing is refused as well.
std::shared_ptr<CartChargeRegion> CartCharge::CreateChargeRegion(std::string_view name) {
    EnsureLoaded();
    if (id_ < 1 || name.empty()) {
        return nullptr;
    }
    auto db = SiteDbOf(utility_, "CartCharge");
    db->ExecuteQuery(std::string("INSERT INTO chargeregion(chargeid, name) ") + "VALUES(" + Id(id_) + ", '" +
                     shopsql::Text(name) + "');");
    if (utility_->IsShutDown()) {
        return nullptr;
    }
    // The new id is asked for directly after the insert and on the same DB object; another insert
    // in between would give the id of the wrong row.
    return RegionOf(static_cast<long>(db->GetLastInsertId()));
}

std::shared_ptr<CartChargeRegion> CartCharge::GetGlobalRegion() {
    EnsureLoaded();
    auto db = SiteDbOf(utility_, "CartCharge");
    long regionId = utility_->DataBases()->GetLongFromQuery("SELECT chargeregionid FROM chargeregion WHERE chargeid = " +
                                                                Id(id_) + " " + "AND allregionentry = -1;",
                                                            "chargeregionid", db.get(), 0);
    // A failed lookup can also end in 0, so the visit is tested too: an entry is inserted only
    // when the lookup ran and found none.
    if (regionId == 0 && !utility_->IsShutDown()) {
        db->ExecuteQuery(std::string("INSERT INTO chargeregion(chargeid, name, allregionentry) ") + "VALUES(" +
                         Id(id_) + ", 'AllRegionEntry', -1);");
        regionId = utility_->IsShutDown() ? 0 : static_cast<long>(db->GetLastInsertId());
    }
    return RegionOf(regionId);
}

// ---- CartChargeRegion

void CartChargeRegion::ReadRow(platform::Fields& f) {
    chargeId_ = FieldLong(f["chargeid"]);
    name_ = FieldText(f["name"]);
    price_ = FieldMoney(f["price"]);
    itemThreshhold_ = FieldLong(f["itemthreshhold"]);
}

long CartChargeRegion::ChargeId() {
    EnsureLoaded();
    return chargeId_;
}
long CartChargeRegion::ChargeRegionId() {
    EnsureLoaded();
    return id_;
}
std::string CartChargeRegion::Name() {
    EnsureLoaded();
    return name_;
}
void CartChargeRegion::Name(std::string_view value) {
    EnsureLoaded();
    if (!value.empty()) {
        name_ = std::string(value);
    }
}
platform::Currency CartChargeRegion::Price() {
    EnsureLoaded();
    return price_;
}
void CartChargeRegion::Price(platform::Currency value) {
    EnsureLoaded();
    price_ = value;
}
long CartChargeRegion::ItemThreshhold() {
    EnsureLoaded();
    return itemThreshhold_;
}
void CartChargeRegion::ItemThreshhold(long value) {
    EnsureLoaded();
    itemThreshhold_ = value;
}

// The charge id is not among the columns, so a region stays with its charge. The where clause
// limits the update to this one row.
void CartChargeRegion::Update() {
    EnsureLoaded();
    InsertUpdateQueryBuilder builder;
    builder.Configure(utility_);
    builder.AddStringUpdateParam("name", name_);
    builder.AddCurrencyUpdateParam("price", price_);
    builder.AddLongUpdateParam("itemthreshhold", itemThreshhold_);
    builder.TableName("chargeregion");
    builder.WhereClause("chargeregionid = " + Id(id_));
    builder.ExecuteUpdateQuery(*SiteDbOf(utility_, "CartChargeRegion"));
    builder.ShutDown();
}

// The list replaces the old countries, it does not add to them. A list that comes out of
// shopsql::Ids as "0" or empty skips the insert but still commits, which leaves the region without
// countries.
void CartChargeRegion::UpdateCountries(std::string_view countryIds) {
    EnsureLoaded();
    const std::string list = shopsql::Ids(countryIds);
    auto db = SiteDbOf(utility_, "CartChargeRegion");
    DbTransaction transaction(db, utility_);
    // The old rows go first, so that a country which stays in the list is not stored twice.
    db->ExecuteQuery("DELETE FROM chargeregioncountry WHERE chargeregionid = " + Id(id_) + ";");
    if (utility_->IsShutDown()) {
        return;
    }
    if (list != "0" && !list.empty()) {
        auto rs = utility_->Features()->OrderProcessorFeatures()->GetAvailableChargeCountries(chargeId_, list);
        std::string values;
        while (rs && !rs->Eof()) {
            // All pairs go into one insert: region 5 with the available countries 3 and 8 gives
            // "(5,3),(5,8)".
            values += (values.empty() ? "" : ",") + std::string("(") + Id(id_) + "," +
                      Id(FieldLong(rs->Fields()["countryid"])) + ")";
            rs->MoveNext();
        }
        if (rs) {
            rs->Close();
        }
        // When other regions hold every country of the list there are no pairs, and an insert
        // without values would be a syntax error.
        if (!values.empty() && !utility_->IsShutDown()) {
            db->ExecuteQuery(std::string("INSERT INTO chargeregioncountry(chargeregionid, countryid) ") + "VALUES " +
                             values + ";");
        }
    }
    if (!utility_->IsShutDown()) {
        transaction.Commit();
    }
}

void CartChargeRegion::Delete() {
    EnsureLoaded();
    auto db = SiteDbOf(utility_, "CartChargeRegion");
    DbTransaction transaction(db, utility_);
    // The rows that refer to the region go before the region itself. The loop returns at the first
    // failure, so the commit below is reached only when all three deletes went through.
    for (const char* table : {"chargeregioncountry", "chargeregionvalueband", "chargeregion"}) {
        db->ExecuteQuery("DELETE FROM " + std::string(table) + " WHERE chargeregionid = " + Id(id_) + ";");
        if (utility_->IsShutDown()) {
            return;
        }
    }
    transaction.Commit();
}

// The bands come in rising order of their start, and the recordset is handed over open.
std::shared_ptr<platform::Recordset> CartChargeRegion::GetValueBandRs() {
    EnsureLoaded();
    return SiteDbOf(utility_, "CartChargeRegion")->RunQuery(std::string("SELECT crvb.bandstart, crvb.price FROM chargeregionvalueband crvb ") +
                                        "WHERE crvb.chargeregionid = " + Id(id_) + " " + "ORDER BY crvb.bandstart;");
}

void CartChargeRegion::DeleteValueBands() {
    EnsureLoaded();
    SiteDbOf(utility_, "CartChargeRegion")->ExecuteQuery("DELETE FROM chargeregionvalueband WHERE chargeregionid = " + Id(id_) + ";");
}

// An existing band is never changed: with a band starting at 10, adding 10 again with another
// price gives false and keeps the old price. To change a price, the bands are deleted and added
// anew.
bool CartChargeRegion::AddValueBand(platform::Currency bandStart, platform::Currency price) {
    EnsureLoaded();
    auto db = SiteDbOf(utility_, "CartChargeRegion");
    // The start as invariant text, which the server reads back as the same number.
    const std::string start = Utilities().GetUsCurrStr(bandStart);
    auto rs = db->RunQuery("SELECT * FROM chargeregionvalueband WHERE chargeregionid = " + Id(id_) + " " +
                           "AND bandstart = '" + shopsql::Text(start) + "';");
    const bool found = rs && !rs->Eof();
    if (rs) {
        rs->Close();
    }
    // False also stands for a failed lookup, so a caller that must tell it from a duplicate has to
    // ask whether the visit has shut down.
    if (found || utility_->IsShutDown()) {
        return false;
    }
    InsertUpdateQueryBuilder builder;
    builder.Configure(utility_);
    builder.TableName("chargeregionvalueband");
    builder.AddLongUpdateParam("chargeregionid", id_);
    builder.AddCurrencyUpdateParam("bandstart", bandStart);
    builder.AddCurrencyUpdateParam("price", price);
    builder.ExecuteInsertQuery(*db);
    builder.ShutDown();
    return !utility_->IsShutDown();
}

} // namespace wq
