// The charge system of a shop feature: groups of mutually exclusive options, their charges, item types, the links
// between them, regions and their countries. A row made but not yet assigned has owner -1 (an option's group, a
// charge's option) until AssignChargeOptions or AssignCharges moves it; the purges remove what is left.
//
// Each purge and delete with more than one statement runs in one transaction, so that a failure leaves no charge
// without its group's link removed, or the other way round.

#include "core/shop/OrderProcessorFeatures.h"

#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/visit/IUtility.h"
#include "core/shop/CartCharge.h"
#include "core/shop/CartChargeRegion.h"
#include "core/shop/CartItemType.h"
#include "core/shop/ChargeGroup.h"
#include "core/shop/ShopSql.h"
#include "platform/ado/Recordset.h"

namespace wq {

using shopsql::Id;
using shopsql::Ids;
using shopsql::Text;

namespace {

// The ids the query lists, as comma-separated text ("" for none).
std::string ListOf(IUtility& utility, const std::string& query, std::string_view field) {
    // The shared pointer is held in a local so that the raw pointer from db.get() stays valid for
    // the whole call below.
    auto db = utility.SiteDB();
    return utility.DataBases()->GetCommaSeparatedListFromQuery(query, field, db.get());
}

// Builds an empty T and has it fill itself from the id through Configure, so T needs a default
// constructor and a Configure(IUtility*, long). The pointer handed back is never null, and no
// check is made here that the id names a row, so a caller can't use null as a test for a missing
// group, item type, charge or region.
template <class T> std::shared_ptr<T> Configured(IUtility* utility, long id) {
    auto object = std::make_shared<T>();
    object->Configure(utility, id);
    return object;
}

} // namespace

// One row for each charge, with the group and option repeated beside it. The left joins keep
// groups without options and options without charges, with nulls in the empty columns: a group
// with two options, one holding three charges and the other none, gives 3 + 1 = 4 rows. Options
// still at group -1 don't show, because the query starts from chargegroup. Charges are sorted by
// name here, not by their sequence column.
std::shared_ptr<platform::Recordset> OrderProcessorFeatures::GetChargeSystemRs(long featureId) {
    return Utility()->SiteDB()->RunQuery(
        "SELECT cg.name AS groupname, cg.groupid, cg.validfrom, cg.validuntil, co.name AS optionname, co.password, "
        "co.optionid, c.name AS chargename, c.chargeid FROM chargegroup cg LEFT JOIN chargeoption co ON cg.groupid = "
        "co.groupid LEFT JOIN charge c ON co.optionid = c.chargeoptionid WHERE cg.featureid = " +
        Id(featureId) + " ORDER BY cg.sequence, co.sequence, c.name;");
}

std::shared_ptr<platform::Recordset> OrderProcessorFeatures::GetChargeGroupRs(long featureId) {
    return Utility()->SiteDB()->RunQuery("SELECT * FROM chargegroup WHERE featureid = " + Id(featureId) +
                                         " ORDER BY sequence;");
}

// The new group goes to the end of the feature's list. validfrom and validuntil are not given, so
// they take the table's defaults of the years 1000 and 3000, which leaves the group's dates wide
// open until someone sets them.
std::shared_ptr<ChargeGroup> OrderProcessorFeatures::CreateChargeGroup2(long featureId) {
    auto db = Utility()->SiteDB();
    // MAX without GROUP BY gives one row even when the feature has no group yet, so the INSERT ...
    // SELECT still inserts. MAX is then NULL and COALESCE turns it into 1; with sequences 1, 2 and
    // 5 the new group gets 6, so gaps are not filled.
    db->ExecuteQuery("INSERT INTO chargegroup(featureid, name, sequence) SELECT " + Id(featureId) +
                     ", 'New Charge Group', COALESCE(MAX(sequence) + 1, 1) FROM chargegroup WHERE featureid = " +
                     Id(featureId) + ";");
    // The id is asked of the same db object that ran the insert, since a last insert id belongs to
    // its connection.
    return GetChargeGroup(static_cast<long>(db->GetLastInsertId()));
}

std::shared_ptr<ChargeGroup> OrderProcessorFeatures::GetChargeGroup(long groupId) {
    return Configured<ChargeGroup>(Utility(), groupId);
}

// Removes the feature's groups that are not on the keep list, then their links, their options and
// the options' charges. The feature is checked only in the first query; the later statements go by
// the ids it found.
void OrderProcessorFeatures::PurgeChargeGroups(long featureId, std::string_view groupIdsToKeep) {
    auto& utility = *Utility();
    const std::string groups = ListOf(utility,
                                      "SELECT groupid FROM chargegroup WHERE featureid = " + Id(featureId) +
                                          " AND groupid NOT IN(" + Ids(groupIdsToKeep) + ");",
                                      "groupid");
    // With nothing to remove it leaves before a transaction is opened, and no IN list is built
    // from an empty text.
    if (groups.empty()) {
        return;
    }
    auto db = utility.SiteDB();
    DbTransaction transaction(db, Utility());
    const std::string in = Ids(groups);
    db->ExecuteQuery("DELETE FROM chargegroup WHERE groupid IN(" + in + ");");
    // A group can stand on either side of a link, so both columns are checked; otherwise other
    // groups would keep links that apply to a group that is gone.
    db->ExecuteQuery("DELETE FROM chargegrouptochargegroup WHERE groupid IN(" + in + ") OR applytogroupid IN(" + in +
                     ");");
    db->ExecuteQuery("DELETE FROM chargegrouptoitemtype WHERE groupid IN(" + in + ");");
    // The group rows are already deleted, but each option carries its own groupid and can still be
    // found. The ids must be read before the options go, because the charges below are known only
    // by their option's id.
    const std::string options =
        ListOf(utility, "SELECT optionid FROM chargeoption WHERE groupid IN(" + in + ");", "optionid");
    if (!options.empty()) {
        db->ExecuteQuery("DELETE FROM chargeoption WHERE optionid IN(" + Ids(options) + ");");
        db->ExecuteQuery("DELETE FROM charge WHERE chargeoptionid IN(" + Ids(options) + ");");
    }
    transaction.Commit();
}

// Reads the ids first, so that no delete is sent when the keep list covers all the feature's item
// types.
void OrderProcessorFeatures::PurgeItemTypes(long featureId, std::string_view itemTypeIdsToKeep) {
    auto& utility = *Utility();
    const std::string types = ListOf(utility,
                                     "SELECT itemtypeid FROM itemtype WHERE featureid = " + Id(featureId) +
                                         " AND itemtypeid NOT IN(" + Ids(itemTypeIdsToKeep) + ");",
                                     "itemtypeid");
    if (!types.empty()) {
        utility.SiteDB()->ExecuteQuery("DELETE FROM itemtype WHERE itemtypeid IN(" + Ids(types) + ");");
    }
}

// The inner join leaves out unassigned options, as no chargegroup row has the id -1.
std::shared_ptr<platform::Recordset> OrderProcessorFeatures::GetChargeOptionRs(long featureId, long chargeGroupId) {
    std::string sql = "SELECT co.* FROM chargegroup cog INNER JOIN chargeoption co ON cog.groupid = co.groupid WHERE "
                      "cog.featureid = " +
                      Id(featureId) + " ";
    // Zero or a negative id means the options of all the feature's groups. The sort is by option
    // sequence alone, so the groups' options then come mixed: the first of each group, then the
    // second of each, and so on.
    if (chargeGroupId > 0) {
        sql += "AND cog.groupid = " + Id(chargeGroupId) + " ";
    }
    return Utility()->SiteDB()->RunQuery(sql + "ORDER BY co.sequence;");
}

// Passing -1 as groupId makes an unassigned option, to be moved later by AssignChargeOptions.
// Unlike UpdateChargeOption, it does not turn away an empty name.
long OrderProcessorFeatures::CreateChargeOption(long featureId, long groupId, std::string_view name,
                                                std::string_view password) {
    auto db = Utility()->SiteDB();
    // The next sequence is counted within the group id, as for groups: the first option gets 1. An
    // option made under -1 is numbered among the unassigned ones and keeps that number when it is
    // assigned, until UpdateChargeOptionSequence changes it.
    db->ExecuteQuery("INSERT INTO chargeoption(featureid, groupid, name, password, sequence) SELECT " + Id(featureId) +
                     ", " + Id(groupId) + ", '" + Text(name) + "', '" + Text(password) +
                     "', COALESCE(MAX(sequence) + 1, 1) AS sequence FROM chargeoption WHERE groupid = " + Id(groupId) +
                     ";");
    return static_cast<long>(db->GetLastInsertId());
}

// False means either an empty name, for which no statement is sent, or no row counted by the
// update. All three ids must match, so an option named with the wrong group or feature is left
// alone. An empty password is accepted and stored.
bool OrderProcessorFeatures::UpdateChargeOption(long featureId, long groupId, long optionId, std::string_view name,
                                                std::string_view password) {
    if (name.empty()) {
        return false;
    }
    return Utility()->SiteDB()->ExecuteQuery("UPDATE chargeoption SET name = '" + Text(name) + "', password = '" +
                                             Text(password) + "' WHERE featureid = " + Id(featureId) +
                                             " AND groupid = " + Id(groupId) + " AND optionid = " + Id(optionId) +
                                             ";") > 0;
}

// Writes the one option's number and does not shift its neighbours, so a caller that reorders a
// group has to write each option whose place changes.
bool OrderProcessorFeatures::UpdateChargeOptionSequence(long featureId, long groupId, long optionId, long sequence) {
    return Utility()->SiteDB()->ExecuteQuery("UPDATE chargeoption SET sequence = " + Id(sequence) +
                                             " WHERE featureid = " + Id(featureId) + " AND groupid = " + Id(groupId) +
                                             " AND optionid = " + Id(optionId) + ";") > 0;
}

// The test for group -1 means an option that already has a group is never taken from it, even when
// its id is in the list. Calling it twice with the same ids therefore moves nothing the second
// time.
void OrderProcessorFeatures::AssignChargeOptions(long featureId, long groupId, std::string_view optionIds) {
    Utility()->SiteDB()->ExecuteQuery("UPDATE chargeoption SET groupid = " + Id(groupId) + " WHERE featureid = " +
                                      Id(featureId) + " AND groupid = -1 AND optionid IN(" + Ids(optionIds) + ");");
}

// Removes the group's options that are not on the keep list. In contrast to PurgeChargeGroups,
// their charges are kept and only detached.
void OrderProcessorFeatures::PurgeChargeOptions(long groupId, std::string_view optionIdsToKeep) {
    auto& utility = *Utility();
    const std::string options = ListOf(utility,
                                       "SELECT optionid FROM chargeoption WHERE groupid = " + Id(groupId) +
                                           " AND optionid NOT IN(" + Ids(optionIdsToKeep) + ");",
                                       "optionid");
    if (options.empty()) {
        return;
    }
    auto db = utility.SiteDB();
    DbTransaction transaction(db, Utility());
    // The group is tested again because the ids were read before the transaction began: an option
    // moved to another group in between is not deleted.
    db->ExecuteQuery("DELETE FROM chargeoption WHERE groupid = " + Id(groupId) + " AND optionid IN(" + Ids(options) +
                     ");");
    // Detached charges get 0, not -1, so AssignCharges and PurgeChargeSystem, which look for -1,
    // pass them by.
    db->ExecuteQuery("UPDATE charge SET chargeoptionid = 0 WHERE chargeoptionid IN(" + Ids(options) + ");");
    transaction.Commit();
}

std::shared_ptr<platform::Recordset> OrderProcessorFeatures::GetChargeGroupToChargeGroupRs(long featureId) {
    return Utility()->SiteDB()->RunQuery("SELECT cgtcg.* FROM chargegroup cg INNER JOIN chargegrouptochargegroup "
                                         "cgtcg ON cg.groupid = cgtcg.groupid WHERE cg.featureid = " +
                                         Id(featureId) + ";");
}

// Clears only the links that start at this group; links of other groups that apply to it stay.
void OrderProcessorFeatures::ClearChargeGroupToChargeGroupLinks(long srcChargeGroupId) {
    Utility()->SiteDB()->ExecuteQuery("DELETE FROM chargegrouptochargegroup WHERE groupid = " + Id(srcChargeGroupId) +
                                      ";");
}

// The table's primary key is the pair of ids, so the same link can't be inserted twice. To rewrite
// a group's links, clear them first and then add each pair once. The item type links below work
// the same way.
void OrderProcessorFeatures::CreateChargeGroupToChargeGroupLink(long srcChargeGroupId, long objChargeGroupId) {
    Utility()->SiteDB()->ExecuteQuery("INSERT INTO chargegrouptochargegroup(groupid, applytogroupid) VALUES(" +
                                      Id(srcChargeGroupId) + "," + Id(objChargeGroupId) + ");");
}

std::shared_ptr<platform::Recordset> OrderProcessorFeatures::GetChargeGroupToItemTypeRs(long featureId) {
    return Utility()->SiteDB()->RunQuery("SELECT cgtit.* FROM chargegroup cg INNER JOIN chargegrouptoitemtype cgtit "
                                         "ON cg.groupid = cgtit.groupid WHERE cg.featureid = " +
                                         Id(featureId) + ";");
}

void OrderProcessorFeatures::ClearChargeGroupToItemTypeLinks(long srcChargeGroupId) {
    Utility()->SiteDB()->ExecuteQuery("DELETE FROM chargegrouptoitemtype WHERE groupid = " + Id(srcChargeGroupId) +
                                      ";");
}

void OrderProcessorFeatures::CreateChargeGroupToItemTypeLink(long srcChargeGroupId, long objItemTypeId) {
    Utility()->SiteDB()->ExecuteQuery("INSERT INTO chargegrouptoitemtype(groupid, applytoitemtypeid) VALUES(" +
                                      Id(srcChargeGroupId) + "," + Id(objItemTypeId) + ");");
}

// The left join keeps item types that have no terms feature, and COALESCE gives those an empty
// name instead of NULL.
std::shared_ptr<platform::Recordset> OrderProcessorFeatures::GetItemTypeRs(long featureId) {
    return Utility()->SiteDB()->RunQuery("SELECT it.*, COALESCE(f.featurename, '') AS termsfeaturename FROM itemtype "
                                         "it LEFT JOIN feature f ON it.termsfeatureid = f.featureid WHERE "
                                         "it.featureid = " +
                                         Id(featureId) + " ORDER BY it.name;");
}

// Returns null for an empty name, so callers must check the result. The columns not named in the
// insert take their defaults, which require neither registration nor terms.
std::shared_ptr<CartItemType> OrderProcessorFeatures::CreateItemType(long featureId, std::string_view name) {
    if (name.empty()) {
        return nullptr;
    }
    auto db = Utility()->SiteDB();
    db->ExecuteQuery("INSERT INTO itemtype(featureid, name) VALUES(" + Id(featureId) + ", '" + Text(name) + "');");
    return GetItemType(static_cast<long>(db->GetLastInsertId()));
}

void OrderProcessorFeatures::DeleteItemType(long featureId, long itemTypeId) {
    auto db = Utility()->SiteDB();
    DbTransaction transaction(db, Utility());
    // The links hold no feature id, so they are removed only if the delete found the item type
    // under this feature. An id of another feature's item type thus loses nothing, and the commit
    // then closes an empty transaction.
    if (db->ExecuteQuery("DELETE FROM itemtype WHERE featureid = " + Id(featureId) +
                         " AND itemtypeid = " + Id(itemTypeId) + ";") > 0) {
        db->ExecuteQuery("DELETE FROM chargegrouptoitemtype WHERE applytoitemtypeid = " + Id(itemTypeId) + ";");
    }
    transaction.Commit();
}

std::shared_ptr<CartItemType> OrderProcessorFeatures::GetItemType(long itemTypeId) {
    return Configured<CartItemType>(Utility(), itemTypeId);
}

// Returns null for an empty name. With -1 as chargeOptionId the charge waits for AssignCharges.
std::shared_ptr<CartCharge> OrderProcessorFeatures::CreateCharge2(long featureId, long chargeOptionId,
                                                                  std::string_view name) {
    if (name.empty()) {
        return nullptr;
    }
    auto db = Utility()->SiteDB();
    // The sequence is counted within the feature and the option together, so each feature numbers
    // its own unassigned charges from 1.
    db->ExecuteQuery("INSERT INTO charge(featureid, chargeoptionid, name, sequence) SELECT " + Id(featureId) + ", " +
                     Id(chargeOptionId) + ", '" + Text(name) +
                     "', COALESCE(MAX(sequence) + 1, 1) FROM charge WHERE featureid = " + Id(featureId) +
                     " AND chargeoptionid = " + Id(chargeOptionId) + ";");
    return GetCharge(static_cast<long>(db->GetLastInsertId()));
}

// Only charges still at option -1 move, so a charge that already has an option stays there
// although its id is listed.
void OrderProcessorFeatures::AssignCharges(long featureId, long chargeOptionId, std::string_view chargeIds) {
    Utility()->SiteDB()->ExecuteQuery("UPDATE charge SET chargeoptionid = " + Id(chargeOptionId) +
                                      " WHERE featureid = " + Id(featureId) +
                                      " AND chargeoptionid = -1 AND chargeid IN(" + Ids(chargeIds) + ");");
}

// Works within one option of one feature. The charge ids are collected first because both deletes
// need them, and after the first delete the charge rows could no longer tell which regions were
// theirs.
void OrderProcessorFeatures::PurgeCharges2(long featureId, long chargeOptionId, std::string_view chargeIdsToKeep) {
    auto& utility = *Utility();
    const std::string charges = ListOf(utility,
                                       "SELECT chargeid FROM charge WHERE featureid = " + Id(featureId) +
                                           " AND chargeoptionid = " + Id(chargeOptionId) + " AND chargeid NOT IN(" +
                                           Ids(chargeIdsToKeep) + ");",
                                       "chargeid");
    if (charges.empty()) {
        return;
    }
    auto db = utility.SiteDB();
    DbTransaction transaction(db, Utility());
    db->ExecuteQuery("DELETE FROM charge WHERE chargeid IN(" + Ids(charges) + ");");
    db->ExecuteQuery("DELETE FROM chargeregion WHERE chargeid IN(" + Ids(charges) + ");");
    transaction.Commit();
}

void OrderProcessorFeatures::DeleteCharge2(long featureId, long chargeId) {
    auto db = Utility()->SiteDB();
    DbTransaction transaction(db, Utility());
    // As with item types, the regions carry no feature id, so the row count of the first delete
    // decides whether they may go.
    if (db->ExecuteQuery("DELETE FROM charge WHERE chargeid = " + Id(chargeId) + " AND featureid = " + Id(featureId) +
                         ";") > 0) {
        db->ExecuteQuery("DELETE FROM chargeregion WHERE chargeid = " + Id(chargeId) + ";");
    }
    transaction.Commit();
}

std::shared_ptr<CartCharge> OrderProcessorFeatures::GetCharge(long chargeId) {
    return Configured<CartCharge>(Utility(), chargeId);
}

std::shared_ptr<CartChargeRegion> OrderProcessorFeatures::GetChargeRegion(long chargeRegionId) {
    return Configured<CartChargeRegion>(Utility(), chargeRegionId);
}

// Rows flagged allregionentry are left out, so the result can be empty for a charge that does have
// a chargeregion row.
std::shared_ptr<platform::Recordset> OrderProcessorFeatures::GetChargeRegionRs(long chargeId) {
    return Utility()->SiteDB()->RunQuery("SELECT chargeregionid, name FROM chargeregion WHERE chargeid = " +
                                         Id(chargeId) + " AND allregionentry = 0 ORDER BY name;");
}

namespace {

// Lists the countries that are in no region of this charge. The charge id is tested in the join,
// not in a WHERE, so that countries without a region, or only in other charges' regions, stay with
// a NULL. Take charge 7: a country in regions of charges 7 and 9 yields 7 and NULL, MAX is 7 and
// it drops out; a country only in charge 9's region yields NULL and is listed.
std::string AvailableCountriesSql(long chargeId, const std::string* countryIds) {
    std::string sql = "SELECT c.countryid, c.country, MAX(cr.chargeid) AS maxchargeid FROM wq_wendquill.country c "
                      "LEFT JOIN chargeregioncountry crc ON c.countryid = crc.countryid LEFT JOIN chargeregion cr ON "
                      "crc.chargeregionid = cr.chargeregionid AND cr.chargeid = " +
                      Id(chargeId) + " ";
    // Null means no filter. A pointer to an empty list is still a filter, so the two are not
    // interchangeable.
    if (countryIds) {
        sql += "WHERE c.countryid IN(" + Ids(*countryIds) + ") ";
    }
    return sql + "GROUP BY c.countryid HAVING maxchargeid IS NULL ORDER BY c.country;";
}

} // namespace

std::shared_ptr<platform::Recordset> OrderProcessorFeatures::GetAvailableChargeCountryRs(long chargeId) {
    return Utility()->SiteDB()->RunQuery(AvailableCountriesSql(chargeId, nullptr));
}

std::shared_ptr<platform::Recordset> OrderProcessorFeatures::GetAvailableChargeCountries(long chargeId,
                                                                                         std::string_view countryIds) {
    // The helper takes a pointer to a std::string, so the view is copied into a local that lives
    // until the statement is built.
    const std::string list(countryIds);
    return Utility()->SiteDB()->RunQuery(AvailableCountriesSql(chargeId, &list));
}

std::shared_ptr<platform::Recordset> OrderProcessorFeatures::GetChargeRegionCountryRs(long chargeRegionId) {
    return Utility()->SiteDB()->RunQuery(
        "SELECT c.countryid, c.country FROM wq_wendquill.country c INNER JOIN chargeregioncountry crc ON c.countryid "
        "= crc.countryid WHERE crc.chargeregionid = " +
        Id(chargeRegionId) + " ORDER BY c.country;");
}

// Clears what was made for the feature but never assigned: options at group -1, charges at option
// -1, and the charges of those options. Run it after the Assign calls, or it removes rows that
// were about to be assigned.
void OrderProcessorFeatures::PurgeChargeSystem(long featureId) {
    auto& utility = *Utility();
    auto db = utility.SiteDB();
    DbTransaction transaction(db, Utility());
    // The ids are kept in a local because they are needed twice: for the delete, and afterwards to
    // find the charges under options that no longer exist.
    const std::string options =
        ListOf(utility, "SELECT optionid FROM chargeoption WHERE featureid = " + Id(featureId) + " AND groupid = -1;",
               "optionid");
    if (!options.empty()) {
        db->ExecuteQuery("DELETE FROM chargeoption WHERE optionid IN(" + Ids(options) + ");");
    }
    // The bracket opened here is closed where the query is run. It keeps the OR inside the feature
    // test; without it, the second condition would stand outside that test. With options 12 and 15
    // the end reads AND (chargeoptionid = -1 OR chargeoptionid IN(12,15)); and with none it reads
    // AND (chargeoptionid = -1);
    std::string sql = "SELECT chargeid FROM charge WHERE featureid = " + Id(featureId) + " AND (chargeoptionid = -1";
    if (!options.empty()) {
        sql += " OR chargeoptionid IN(" + Ids(options) + ")";
    }
    const std::string charges = ListOf(utility, sql + ");", "chargeid");
    if (!charges.empty()) {
        db->ExecuteQuery("DELETE FROM charge WHERE chargeid IN(" + Ids(charges) + ");");
        db->ExecuteQuery("DELETE FROM chargeregion WHERE chargeid IN(" + Ids(charges) + ");");
    }
    transaction.Commit();
}

// Resets the flag on every siteflags row. None of the methods above calls it, so code that changes
// charges through them has to call it as a separate step.
void OrderProcessorFeatures::NotifyOfChargeSystemUpdate() {
    Utility()->SiteDB()->ExecuteQuery("UPDATE siteflags SET chargesystemsnapshotted = 0;");
}

long OrderProcessorFeatures::LockCharges(long, long, bool) {
    return 0;
}

void OrderProcessorFeatures::UnlockCharges(long, long) {}

} // namespace wq
