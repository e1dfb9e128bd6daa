// The shop manager on the root site: the shop tables land in the site's database whatever the visit's connection
// points at and a second run changes nothing; the charge system's operations write the rows they say (sequences,
// assignment, the purge cascades, empty names touching nothing); gateway transactions are checked per payment type
// and dumped with their secrets redacted and everything else byte for byte.

#include "tests/support/HostileValues.h"
#include "tests/support/ShopFixture.h"
#include "tests/support/StatementLog.h"

#include "core/shop/CartCharge.h"
#include "core/shop/CartItemType.h"
#include "core/shop/ChargeGroup.h"
#include "core/shop/ShopEnums.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <gmock/gmock.h>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The tests act through the shop manager on a visit's own connection and read the outcome back
// through the admin connection, so what they compare is the stored rows and not the manager's own
// answer. A check that the visit is not shut down closes many of them, with the collected error
// reports as its message.
class ShopServiceTest : public ShopFixtureTest {
protected:
    // The rows of a site table as "a|b|c", ordered by the columns given.
    static std::vector<std::string> RowsOf(const std::string& columns, const std::string& tableAndCondition,
                                           const std::string& order) {
        // The condition is pasted in straight after the table name, so a caller can pass "charge
        // WHERE chargeoptionid = 5" as the table. The order should be a key or otherwise settle
        // ties, because the results are compared position by position.
        return Admin().Rows("SELECT " + columns + " FROM " + Db() + "." + tableAndCondition + " ORDER BY " + order);
    }
    // Reading moves the recordset to its end, so one recordset serves one call. To check a second
    // column of the same rows the caller has to open the reader again.
    static std::vector<std::string> Names(platform::Recordset& rs, const char* field) {
        std::vector<std::string> names;
        for (; !rs.Eof(); rs.MoveNext()) {
            names.push_back(platform::CStr(rs.Fields()[field].Value()));
        }
        return names;
    }
};

// ---------------------------------------------------------------- tables

constexpr const char* kShopTables[] = {"basket",
                                       "customerorder",
                                       "orderitem",
                                       "orderitemquantity",
                                       "ordertermsagreed",
                                       "orderpayment",
                                       "transactiondump",
                                       "chargesystemsnapshot",
                                       "ordercharge",
                                       "orderchargeregion",
                                       "itemtype",
                                       "charge",
                                       "chargegroup",
                                       "chargeoption",
                                       "chargegrouptoitemtype",
                                       "chargegrouptochargegroup",
                                       "orderchargeoption",
                                       "orderpasswordchargeoption",
                                       "chargeregion",
                                       "chargeregionvalueband",
                                       "chargeregioncountry",
                                       "commission"};

TEST_F(ShopServiceTest, TheTablesLandInTheSitesDatabaseAndASecondRunChangesNothing) {
    // The column list is ordered by table and position, so two readings can be compared row by
    // row: a changed type, default, nullability or column order shows up as a difference as much
    // as an added column does.
    const std::string schema = "SELECT TABLE_NAME, COLUMN_NAME, ORDINAL_POSITION, COLUMN_DEFAULT, IS_NULLABLE, "
                               "COLUMN_TYPE, COLUMN_KEY, EXTRA FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" +
                               Db() + "' AND TABLE_NAME IN ('" +
                               [] {
                                   // The names are joined with the inner quotes only, as in
                                   // basket','customerorder','orderitem. The opening and closing
                                   // quotes come from the text around the call, so the IN list is
                                   // complete only with both parts.
                                   std::string list;
                                   for (const char* t : kShopTables) {
                                       list += (list.empty() ? "" : "','") + std::string(t);
                                   }
                                   return list;
                               }() +
                               "') ORDER BY TABLE_NAME, ORDINAL_POSITION";
    const std::string indexes = "SELECT TABLE_NAME, INDEX_NAME, NON_UNIQUE, SEQ_IN_INDEX, COLUMN_NAME, SUB_PART FROM "
                                "information_schema.STATISTICS WHERE TABLE_SCHEMA = '" +
                                Db() + "' ORDER BY TABLE_NAME, INDEX_NAME, SEQ_IN_INDEX";
    // The fixture has already made the tables by now, so these two readings are the state before
    // the second run. They have to be taken ahead of the CreateTables call below.
    const auto columnsBefore = Admin().Rows(schema);
    const auto indexesBefore = Admin().Rows(indexes);
    // This row is there to tell an untouched table from one dropped and made anew: both would have
    // the same columns and indexes, but only the untouched one still counts 1 row at the end.
    Admin().Exec("INSERT INTO " + Db() + ".basket(featureid) VALUES(" + N(shop) + ")");

    // A visit bound to no site: its connection's database is the master database.
    {
        auto visit = SiteDatabaseFixture::MasterVisit();
        OrderProcessorFeatures manager;
        manager.Configure(visit.get());
        // The site is named by the argument alone, as the visit's connection points at the master
        // database. Table names not qualified with the site's database would land in the master
        // database, which the checks below look for.
        manager.CreateTables(site);
        EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    for (const char* table : kShopTables) {
        EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" + Db() +
                                 "' AND TABLE_NAME = '" + table + "'"),
                  "1")
            << table;
    }
    // The counterpart of the loop above: finding the tables in the site's database does not rule
    // out a second set in the master database, so four of the names are looked up there and must
    // be absent.
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = 'wq_wendquill' AND "
                             "TABLE_NAME IN ('itemtype', 'charge', 'commission', 'basket')"),
              "0");
    EXPECT_EQ(Admin().Rows(schema), columnsBefore);
    EXPECT_EQ(Admin().Rows(indexes), indexesBefore);
    EXPECT_EQ(Count("basket"), 1); // the rows stay
}

TEST_F(ShopServiceTest, TheTablesHoldTheirColumnsKeysAndDefaults) {
    // The primary key is written as its column names joined by commas in index order, and as an
    // empty string for a table without one, such as orderitemquantity.
    struct Case {
        const char* table;
        long columns;
        const char* primaryKey;
    };
    const Case cases[] = {{"basket", 8, "basketid"},
                          {"customerorder", 44, "orderid"},
                          {"orderitem", 27, "orderitemid"},
                          {"orderitemquantity", 3, ""},
                          {"ordertermsagreed", 2, "orderid,termsfeatureid"},
                          {"orderpayment", 8, "orderpaymentid"},
                          {"transactiondump", 7, "transactiondumpid"},
                          {"chargesystemsnapshot", 1, "shottime"},
                          {"ordercharge", 7, "orderid,chargeid"},
                          {"orderchargeregion", 2, "orderid,chargeregionid"},
                          {"itemtype", 6, "itemtypeid"},
                          {"charge", 10, "chargeid"},
                          {"chargegroup", 6, "groupid"},
                          {"chargeoption", 6, "optionid"},
                          {"chargegrouptoitemtype", 2, "groupid,applytoitemtypeid"},
                          {"chargegrouptochargegroup", 2, "groupid,applytogroupid"},
                          {"orderchargeoption", 4, "orderid,chargeoptionid"},
                          {"orderpasswordchargeoption", 3, "orderid,optionid"},
                          {"chargeregion", 6, "chargeregionid"},
                          {"chargeregionvalueband", 3, "chargeregionid,bandstart"},
                          {"chargeregioncountry", 2, "chargeregionid,countryid"},
                          {"commission", 7, "commissionid"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const std::string where = " WHERE TABLE_SCHEMA = '" + Db() + "' AND TABLE_NAME = '" + c.table + "'";
        EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM information_schema.COLUMNS" + where), std::to_string(c.columns));
        // GROUP_CONCAT gives null when no row matches, which is what a table without a primary key
        // produces; COALESCE turns that into the empty string the case expects. Ordering by
        // SEQ_IN_INDEX makes the order of the key's columns part of the check, so
        // "chargeid,orderid" would fail for ordercharge.
        EXPECT_EQ(Admin().Scalar("SELECT COALESCE(GROUP_CONCAT(COLUMN_NAME ORDER BY SEQ_IN_INDEX), '') FROM "
                                 "information_schema.STATISTICS" +
                                 where + " AND INDEX_NAME = 'PRIMARY'"),
                  c.primaryKey);
    }
    // A new order is live, a new payment is not; the payment index is an ordinary one, so two payments of one
    // transaction can be stored (only the check keeps them apart).
    Admin().Exec({"INSERT INTO " + Db() + ".customerorder(featureid) VALUES(" + N(shop) + ")",
                  "INSERT INTO " + Db() + ".orderpayment(transactionid, paymenttype) VALUES('T1', 0), ('T1', 0)"});
    // True is stored as -1, as Automation booleans have it, and not as 1. The other flags in these
    // tests follow the same rule.
    EXPECT_EQ(Column("SELECT live FROM " + Db() + ".customerorder"), "-1");
    EXPECT_THAT(RowsOf("live", "orderpayment", "orderpaymentid"), ElementsAre("0", "0"));
    EXPECT_EQ(Column("SELECT DISTINCT NON_UNIQUE FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = '" + Db() +
                     "' AND TABLE_NAME = 'orderpayment' AND INDEX_NAME = 'UniqueTransaction'"),
              "1");
    // The expected text contains the quote marks themselves, because the server reports a literal
    // default as an SQL expression. A server that reports the bare value would fail here although
    // the column is the same.
    EXPECT_EQ(Column("SELECT COLUMN_DEFAULT FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" + Db() +
                     "' AND TABLE_NAME = 'orderitem' AND COLUMN_NAME = 'availablefrom'"),
              "'1000-01-01 00:00:00'");
    // SUB_PART is the number of leading characters an index covers, and null when it covers the
    // whole column; this index holds the first 10 characters of its column.
    EXPECT_EQ(Column("SELECT SUB_PART FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = '" + Db() +
                     "' AND TABLE_NAME = 'orderitem' AND INDEX_NAME = 'itemid_ix'"),
              "10");
    // the stock reads find a record's basket lines by the record
    EXPECT_EQ(Column("SELECT GROUP_CONCAT(COLUMN_NAME ORDER BY SEQ_IN_INDEX) FROM information_schema.STATISTICS WHERE "
                     "TABLE_SCHEMA = '" + Db() + "' AND TABLE_NAME = 'orderitemquantity' AND INDEX_NAME = "
                     "'quantityrecordid_idx'"),
              "quantityrecordid,quantityformfieldid");
}

TEST_F(ShopServiceTest, AShopPageOfTheSiteHasTheTables) {
    // The fixture's shop page was inserted through the life cycle: its set-up made the tables, and the feature row
    // is there.
    EXPECT_EQ(Count("feature WHERE featureid = " + N(shop) + " AND componentid = 1000"), 1);
    // The count proves two things at once: the query can only be answered if the table exists, and
    // a newly made shop starts without item types.
    EXPECT_EQ(Count("itemtype"), 0);
}

// ---------------------------------------------------------------- charge system

TEST_F(ShopServiceTest, GroupsOptionsAndChargesTakeTheNextSequenceAndAssignOnlyUnassignedRows) {
    // The visit is declared before the manager made from it, so it is destroyed after it. The
    // other tests keep the same order.
    auto visit = ShopVisit();
    auto manager = Manager(*visit);
    const long g1 = manager->CreateChargeGroup2(shop)->GroupId();
    const long g2 = manager->CreateChargeGroup2(shop)->GroupId();
    // A second shop id shows that the sequence is counted per shop: the first shop has reached 2,
    // yet this group starts at 1 again.
    const long other = manager->CreateChargeGroup2(shop + 1000)->GroupId();
    EXPECT_THAT(RowsOf("name, sequence, featureid", "chargegroup", "groupid"),
                ElementsAre("New Charge Group|1|" + N(shop), "New Charge Group|2|" + N(shop),
                            "New Charge Group|1|" + N(shop + 1000)));

    // Options are numbered within their group. Group -1 stands for unassigned and has a numbering
    // of its own, so the four options below get 1 and 2 in the group and 1 and 2 among the loose
    // ones. The quotes in the second name and password must come back unchanged.
    const long o1 = manager->CreateChargeOption(shop, g1, "Standard", "");
    const long o2 = manager->CreateChargeOption(shop, g1, "Trade's", "pa'ss");
    const long loose = manager->CreateChargeOption(shop, -1, "Loose", "");
    const long loose2 = manager->CreateChargeOption(shop, -1, "Loose two", "");
    EXPECT_THAT(RowsOf("groupid, name, password, sequence", "chargeoption", "optionid"),
                ElementsAre(N(g1) + "|Standard||1", N(g1) + "|Trade's|pa'ss|2", "-1|Loose||1", "-1|Loose two||2"));
    // Assigning takes only the listed rows that are unassigned; the list is cleaned.
    manager->AssignChargeOptions(shop, g2, N(loose) + "," + N(o1) + ",x);DROP TABLE basket;--");
    // The loose option moves from -1 to the second group, while the first option, listed as well,
    // stays where it was because it already has a group. The text after the two ids in the list
    // must have no effect on either.
    EXPECT_EQ(Column("SELECT groupid FROM " + Db() + ".chargeoption WHERE optionid = " + N(loose)), N(g2));
    EXPECT_EQ(Column("SELECT groupid FROM " + Db() + ".chargeoption WHERE optionid = " + N(o1)), N(g1));

    // An update has to match the shop, the group and the option together, and its result tells
    // whether a row was matched. A wrong group or an unknown option id therefore gives false and
    // not an error.
    EXPECT_TRUE(manager->UpdateChargeOption(shop, g1, o2, "Trade", "secret"));
    EXPECT_FALSE(manager->UpdateChargeOption(shop, g2, o2, "Trade", "secret")); // not its group
    EXPECT_TRUE(manager->UpdateChargeOptionSequence(shop, g1, o2, 7));
    EXPECT_FALSE(manager->UpdateChargeOptionSequence(shop, g1, o2 + 100, 7));
    EXPECT_EQ(Column("SELECT CONCAT(name, '|', password, '|', sequence) FROM " + Db() +
                     ".chargeoption WHERE optionid = " + N(o2)),
              "Trade|secret|7");

    // Charges follow the same scheme one level down: the sequence runs per option, so VAT and
    // Postage get 1 and 2 under the first option and the unassigned charge starts at 1.
    const long c1 = manager->CreateCharge2(shop, o1, "VAT")->ChargeId();
    const long c2 = manager->CreateCharge2(shop, o1, "Postage")->ChargeId();
    const long c3 = manager->CreateCharge2(shop, -1, "Unassigned")->ChargeId();
    EXPECT_THAT(RowsOf("chargeoptionid, name, sequence", "charge", "chargeid"),
                ElementsAre(N(o1) + "|VAT|1", N(o1) + "|Postage|2", "-1|Unassigned|1"));
    // Both listed charges exist, but only the third is unassigned. It moves to the second option,
    // and the first keeps its own, which gives first, first, second option in the order of the
    // charge ids.
    manager->AssignCharges(shop, o2, N(c3) + "," + N(c1));
    EXPECT_THAT(RowsOf("chargeoptionid", "charge", "chargeid"), ElementsAre(N(o1), N(o1), N(o2)));
    (void)c2, (void)other, (void)loose2;
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(ShopServiceTest, EmptyNamesTouchNothing) {
    auto visit = ShopVisit();
    auto manager = Manager(*visit);
    const long g = manager->CreateChargeGroup2(shop)->GroupId();
    const long o = manager->CreateChargeOption(shop, g, "Standard", "");
    // The log starts after the group and the option have been created; started earlier, it would
    // hold their statements too and the emptiness checks below would fail.
    StatementLog log(Admin());
    EXPECT_FALSE(manager->UpdateChargeOption(shop, g, o, "", "x"));
    // An empty name gives a null pointer where a created type or charge would otherwise be
    // returned, so a caller that takes names from outside has to test the result before asking it
    // for an id.
    EXPECT_EQ(manager->CreateItemType(shop, ""), nullptr);
    EXPECT_EQ(manager->CreateCharge2(shop, o, ""), nullptr);
    EXPECT_THAT(log.Containing("chargeoption"), IsEmpty());
    EXPECT_THAT(log.Containing("itemtype"), IsEmpty());
    // The opening bracket keeps the search to text such as an insert into charge(...). Without it,
    // every statement that mentions chargeoption or chargegroup would match as well.
    EXPECT_THAT(log.Containing("charge("), IsEmpty());
}

// The purges run one after another on the same rows, and each step relies on what the one before
// it left behind, so the steps cannot be reordered without changing the expected rows.
TEST_F(ShopServiceTest, ThePurgesRemoveWhatTheySayAndLeaveTheRest) {
    auto visit = ShopVisit();
    auto manager = Manager(*visit);
    // Two groups with an option each, each option with a charge and a region; links between them; an item type.
    const long keep = manager->CreateChargeGroup2(shop)->GroupId();
    const long drop = manager->CreateChargeGroup2(shop)->GroupId();
    const long keepOption = manager->CreateChargeOption(shop, keep, "Kept", "");
    const long dropOption = manager->CreateChargeOption(shop, drop, "Dropped", "");
    const long keepCharge = manager->CreateCharge2(shop, keepOption, "Kept charge")->ChargeId();
    const long dropCharge = manager->CreateCharge2(shop, dropOption, "Dropped charge")->ChargeId();
    const long type = manager->CreateItemType(shop, "Books")->ItemTypeId();
    const long otherType = manager->CreateItemType(shop, "Music")->ItemTypeId();
    // Three links cover the directions: one where the doomed group applies to the other, one where
    // it is applied to, and one that does not involve it. A purge that looked at one column only
    // would leave one of the first two.
    manager->CreateChargeGroupToChargeGroupLink(keep, drop);
    manager->CreateChargeGroupToChargeGroupLink(drop, keep);
    manager->CreateChargeGroupToChargeGroupLink(keep, keep);
    manager->CreateChargeGroupToItemTypeLink(drop, type);
    manager->CreateChargeGroupToItemTypeLink(keep, type);
    Admin().Exec("INSERT INTO " + Db() + ".chargeregion(chargeid, name) VALUES(" + N(keepCharge) + ", 'UK'), (" +
                 N(dropCharge) + ", 'EU')");

    // PurgeChargeGroups: the group, its links both ways, its item-type links, its options and their charges; the
    // regions of those charges stay.
    manager->PurgeChargeGroups(shop, N(keep));
    // The list passed to a purge names the rows to keep, not those to remove: the group in the
    // list survives and the shop's other group goes.
    EXPECT_THAT(RowsOf("groupid", "chargegroup", "groupid"), ElementsAre(N(keep)));
    EXPECT_THAT(RowsOf("groupid, applytogroupid", "chargegrouptochargegroup", "groupid"),
                ElementsAre(N(keep) + "|" + N(keep)));
    EXPECT_THAT(RowsOf("groupid", "chargegrouptoitemtype", "groupid"), ElementsAre(N(keep)));
    EXPECT_THAT(RowsOf("optionid", "chargeoption", "optionid"), ElementsAre(N(keepOption)));
    EXPECT_THAT(RowsOf("chargeid", "charge", "chargeid"), ElementsAre(N(keepCharge)));
    EXPECT_EQ(Count("chargeregion"), 2);

    // PurgeChargeOptions: the option goes, its charge stays with option 0.
    manager->PurgeChargeOptions(keep, "");
    // With an empty list nothing is kept, so the group's remaining option goes. The first argument
    // here is the group, where the other purges take the shop first.
    EXPECT_EQ(Count("chargeoption"), 0);
    // The charge is detached and not deleted. Its option becomes 0, which differs from the -1 that
    // charges created without an option carry.
    EXPECT_EQ(Column("SELECT chargeoptionid FROM " + Db() + ".charge WHERE chargeid = " + N(keepCharge)), "0");

    // PurgeItemTypes and DeleteItemType: the type and its group links.
    manager->PurgeItemTypes(shop, N(type));
    // Books was in the list of types to keep and stays; Music was not and is gone.
    EXPECT_THAT(RowsOf("itemtypeid", "itemtype", "itemtypeid"), ElementsAre(N(type)));
    manager->DeleteItemType(shop + 1, type); // another shop's: nothing
    // One link is left at this point, between the kept group and Books. It must outlast the call
    // with the wrong shop id and vanish with the type in the next call.
    EXPECT_EQ(Count("chargegrouptoitemtype"), 1);
    manager->DeleteItemType(shop, type);
    EXPECT_EQ(Count("itemtype"), 0);
    EXPECT_EQ(Count("chargegrouptoitemtype"), 0);
    (void)otherType;

    // PurgeCharges2 and DeleteCharge2: the charges with their regions.
    const long option = manager->CreateChargeOption(shop, keep, "Again", "");
    const long a = manager->CreateCharge2(shop, option, "A")->ChargeId();
    const long b = manager->CreateCharge2(shop, option, "B")->ChargeId();
    Admin().Exec("INSERT INTO " + Db() + ".chargeregion(chargeid, name) VALUES(" + N(a) + ", 'A1'), (" + N(b) +
                 ", 'B1')");
    // Charge A is in the list and stays, while B goes together with its region. Here the regions
    // are removed with their charges, unlike in the purge of groups above.
    manager->PurgeCharges2(shop, option, N(a));
    // The condition on the option leaves out the charge that was detached to option 0 earlier,
    // which is still in the table.
    EXPECT_THAT(RowsOf("name", "charge WHERE chargeoptionid = " + N(option), "chargeid"), ElementsAre("A"));
    EXPECT_EQ(Count("chargeregion WHERE chargeid = " + N(b)), 0);
    manager->DeleteCharge2(shop + 1, a); // another shop's: nothing
    // The region is counted as well as the charge later on, since a delete that checked the shop
    // only for the charge would already have removed the region here.
    EXPECT_EQ(Count("chargeregion WHERE chargeid = " + N(a)), 1);
    manager->DeleteCharge2(shop, a);
    EXPECT_EQ(Count("charge WHERE chargeid = " + N(a)), 0);
    EXPECT_EQ(Count("chargeregion WHERE chargeid = " + N(a)), 0);

    // PurgeChargeSystem: unassigned options and charges, the charges of those options included.
    const long looseOption = manager->CreateChargeOption(shop, -1, "Loose", "");
    // This charge does have an option, but that option has no group, so the charge must go with
    // it. The next one is unassigned itself, and the third hangs on an option that belongs to a
    // group and must stay.
    const long underLoose = manager->CreateCharge2(shop, looseOption, "Under loose")->ChargeId();
    const long looseCharge = manager->CreateCharge2(shop, -1, "Loose charge")->ChargeId();
    const long kept = manager->CreateCharge2(shop, option, "Kept")->ChargeId();
    manager->PurgeChargeSystem(shop);
    EXPECT_EQ(Count("chargeoption WHERE optionid = " + N(looseOption)), 0);
    EXPECT_EQ(Count("charge WHERE chargeid IN (" + N(underLoose) + "," + N(looseCharge) + ")"), 0);
    EXPECT_EQ(Count("charge WHERE chargeid = " + N(kept)), 1);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(ShopServiceTest, PurgesWithNothingToRemoveRunNoDelete) {
    auto visit = ShopVisit();
    auto manager = Manager(*visit);
    const long g = manager->CreateChargeGroup2(shop)->GroupId();
    StatementLog log(Admin());
    // The only group of the shop is in the list of those to keep, so nothing is left over to
    // remove. The calls after it find nothing either, as no options, item types or charges were
    // created.
    manager->PurgeChargeGroups(shop, N(g));
    manager->PurgeChargeOptions(g, "");
    manager->PurgeItemTypes(shop, "");
    manager->PurgeCharges2(shop, 1, "");
    manager->PurgeChargeSystem(shop);
    // The result of the purges would look the same if they sent deletes that match no row, which
    // is why the statements are checked and not the tables.
    EXPECT_THAT(log.Statements("DELETE"), IsEmpty());
    EXPECT_THAT(log.Statements("UPDATE"), IsEmpty());
}

TEST_F(ShopServiceTest, TheReadersListTheirRows) {
    auto visit = ShopVisit();
    auto manager = Manager(*visit);
    Admin().Exec("INSERT INTO " + Db() + ".feature(featurename, componentid) VALUES('Terms page', 100)");
    // The id is read back as the highest in the table, which holds as long as nothing else adds a
    // feature between the insert and this read.
    const long terms = std::stol(Column("SELECT MAX(featureid) FROM " + Db() + ".feature"));
    const long g = manager->CreateChargeGroup2(shop)->GroupId();
    const long o = manager->CreateChargeOption(shop, g, "Standard", "pw");
    manager->CreateCharge2(shop, o, "VAT");
    manager->CreateCharge2(shop, o, "Delivery");
    const long books = manager->CreateItemType(shop, "Books")->ItemTypeId();
    manager->CreateItemType(shop, "Art");
    Admin().Exec("UPDATE " + Db() + ".itemtype SET termsfeatureid = " + N(terms) + " WHERE itemtypeid = " + N(books));

    auto system = manager->GetChargeSystemRs(shop);
    // The expected order is by name: VAT was created first and has sequence 1, yet Delivery comes
    // before it. The item types below are listed by name in the same way.
    EXPECT_THAT(Names(*system, "chargename"), ElementsAre("Delivery", "VAT"));
    auto options = manager->GetChargeOptionRs(shop, g);
    EXPECT_THAT(Names(*options, "name"), ElementsAre("Standard"));
    // The group is left out here, and the shop id has no options. The reader answers with an open
    // recordset that is already at its end, so callers can loop over it without a special case.
    auto none = manager->GetChargeOptionRs(shop + 1000);
    EXPECT_TRUE(none->Eof());
    auto types = manager->GetItemTypeRs(shop);
    EXPECT_THAT(Names(*types, "name"), ElementsAre("Art", "Books"));
    auto terms2 = manager->GetItemTypeRs(shop);
    // Art was given no terms page and still appears, with an empty name in that column. A join
    // that dropped types without terms would return Books alone.
    EXPECT_THAT(Names(*terms2, "termsfeaturename"), ElementsAre("", "Terms page"));
    EXPECT_EQ(manager->LockCharges(1, shop, true), 0);
    Admin().Exec("UPDATE " + Db() + ".siteflags SET chargesystemsnapshotted = -1");
    manager->NotifyOfChargeSystemUpdate();
    // The flag was set to -1 in all rows just before. DISTINCT leaves one value per different
    // setting, so a lone 0 means that no row kept the old flag.
    EXPECT_EQ(Column("SELECT DISTINCT chargesystemsnapshotted FROM " + Db() + ".siteflags"), "0");
    Admin().Exec("DELETE FROM " + Db() + ".feature WHERE featureid = " + N(terms));
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(ShopServiceTest, AvailableCountriesAreThoseInNoRegionOfTheCharge) {
    auto visit = ShopVisit();
    auto manager = Manager(*visit);
    const auto countries = Admin().Rows("SELECT countryid FROM wq_wendquill.country ORDER BY countryid LIMIT 3");
    ASSERT_EQ(countries.size(), 3u);
    const long all = std::stol(Column("SELECT COUNT(*) FROM wq_wendquill.country"));
    const long g = manager->CreateChargeGroup2(shop)->GroupId();
    const long o = manager->CreateChargeOption(shop, g, "Standard", "");
    const long charge = manager->CreateCharge2(shop, o, "Postage")->ChargeId();
    const long otherCharge = manager->CreateCharge2(shop, o, "Tax")->ChargeId();
    Admin().Exec("INSERT INTO " + Db() + ".chargeregion(chargeid, name) VALUES(" + N(charge) + ", 'Near'), (" +
                 N(otherCharge) + ", 'Other')");
    const auto regions = Admin().Rows("SELECT chargeregionid FROM " + Db() + ".chargeregion ORDER BY chargeregionid");
    // The regions were read in the order of their ids, so the first belongs to the charge under
    // test and the second to the other charge. The first country is thus taken for this charge,
    // and the second only for the other one.
    Admin().Exec("INSERT INTO " + Db() + ".chargeregioncountry(chargeregionid, countryid) VALUES(" + regions[0] + ", " +
                 countries[0] + "), (" + regions[1] + ", " + countries[1] + ")");

    // The list is optional in type, but each case must supply one, as the call in the loop
    // dereferences it without a test. The reading without a list is checked separately after the
    // loop.
    struct Case {
        std::optional<std::string> list;
        std::vector<std::string> ids;
    };
    // In the first case three countries are asked for and two come back: the first is already in a
    // region of this charge, while the second is in a region of the other charge only and remains
    // available. Asking for the first alone therefore gives nothing.
    const Case cases[] = {
        {countries[0] + "," + countries[1] + "," + countries[2], {countries[1], countries[2]}},
        {countries[0], {}},
        {"", {}},           // an empty list matches nothing
        {"1) OR (1=1", {}}, // cleaned to nothing usable
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list.value_or("<all>"));
        auto rs = manager->GetAvailableChargeCountries(charge, *c.list);
        std::vector<std::string> ids = Names(*rs, "countryid");
        // Both sides are sorted, so the test makes no claim about the order in which the countries
        // are returned.
        std::sort(ids.begin(), ids.end());
        std::vector<std::string> expected = c.ids;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(ids, expected);
    }
    auto everything = manager->GetAvailableChargeCountryRs(charge);
    // One country is in a region of this charge, so the full list is one short. The other charge's
    // country must not be subtracted, which would give all - 2.
    EXPECT_EQ(everything->RecordCount(), all - 1);
    auto inRegion = manager->GetChargeRegionCountryRs(std::stol(regions[0]));
    EXPECT_THAT(Names(*inRegion, "countryid"), ElementsAre(countries[0]));
    auto regionRs = manager->GetChargeRegionRs(charge);
    EXPECT_THAT(Names(*regionRs, "name"), ElementsAre("Near"));
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(ShopServiceTest, HostileNamesAndPasswordsAreStoredAsGiven) {
    auto visit = ShopVisit();
    auto manager = Manager(*visit);
    const long g = manager->CreateChargeGroup2(shop)->GroupId();
    for (const std::string& value : HostileValues()) {
        // Empty names are refused, with a null item type as the result, so the checks for a stored
        // row cannot apply to them.
        if (value.empty()) {
            continue;
        }
        SCOPED_TRACE(value);
        const long o = manager->CreateChargeOption(shop, g, value, value.substr(0, 20));
        ASSERT_GT(o, 0) << SiteDatabaseFixture::ErrorReports();
        // An option's name is kept up to 100 characters: a value of 120 would come back as its
        // first 100. The item type's name below is compared in full, so a value added to the list
        // has to fit that column.
        EXPECT_EQ(Column("SELECT name FROM " + Db() + ".chargeoption WHERE optionid = " + N(o)), value.substr(0, 100));
        auto type = manager->CreateItemType(shop, value);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(Column("SELECT name FROM " + Db() + ".itemtype WHERE itemtypeid = " + N(type->ItemTypeId())), value);
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// ---------------------------------------------------------------- transactions

TEST_F(ShopServiceTest, ATransactionIsUniquePerPaymentType) {
    auto visit = ShopVisit();
    auto manager = Manager(*visit);
    // The last id passes through two layers of escaping. C++ turns the four backslashes into two
    // and SQL turns those into one, and the doubled quote becomes a single one, so the stored id
    // is O'Brien followed by one backslash.
    Admin().Exec("INSERT INTO " + Db() +
                 ".orderpayment(orderid, transactionid, paymenttype) VALUES(1, 'T-1', 1), "
                 "(1, 'O''Brien\\\\', 4)");
    struct Case {
        std::string transaction;
        long type;
        bool unique;
    };
    // The transaction id and the payment type count together: T-1 is taken for Paypal but free for
    // Worldpay. O'Brien without the backslash is a different id and so unique, and the id made of
    // quotes and OR has to be compared as plain text, since as a condition it would match the
    // stored rows.
    const Case cases[] = {{"T-1", OrderPaymentTypePaypal, false},     {"T-1", OrderPaymentTypeWorldpay, true},
                          {"T-2", OrderPaymentTypePaypal, true},      {"O'Brien\\", OrderPaymentTypeAccount, false},
                          {"O'Brien", OrderPaymentTypeAccount, true}, {"' OR '1'='1", OrderPaymentTypePaypal, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transaction + " " + N(c.type));
        EXPECT_EQ(manager->CheckUniqueTransaction(c.transaction, c.type), c.unique);
    }
    // No payment of this type was stored, so each value must be reported as unique, whatever
    // characters it holds.
    for (const std::string& value : HostileValues()) {
        EXPECT_TRUE(manager->CheckUniqueTransaction(value, OrderPaymentTypeAuthorize)) << value;
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(ShopServiceTest, ADumpKeepsTheDataButNotTheSecrets) {
    auto visit = ShopVisit();
    auto manager = Manager(*visit);
    struct Case {
        std::string given;
        std::string stored;
    };
    // A value is replaced when its field's name contains a secret word in any letter case, also
    // when the name is percent-encoded: pass%77ord decodes to password but is written back as
    // given. An empty value becomes *** too, so the dump does not show that it was empty. An
    // encoded %26 belongs to the value and does not split the pair.
    const Case cases[] = {
        {"transId=77&amount=12.50&callbackPW=hunter2&x=1", "transId=77&amount=12.50&callbackPW=***&x=1"},
        {"Password=a%26b&SECRET_key=s&user=ann&pwd=&apw=9", "Password=***&SECRET_key=***&user=ann&pwd=***&apw=***"},
        {"pass%77ord=1&name=O%27Brien", "pass%77ord=***&name=O%27Brien"},
        {"flag&password=p", "flag&password=***"},
        {"", ""},
        // Not form-encoded pairs: kept as given.
        {"<xml password=\"p\">x</xml>", "<xml password=\"p\">x</xml>"},
        {"{\"password\": \"p\"}", "{\"password\": \"p\"}"},
        {std::string("a=1\r\nb='\\\"\0z", 14), std::string("a=1\r\nb='\\\"\0z", 14)},
        {"note=caf\xc3\xa9&pw=x", "note=caf\xc3\xa9&pw=***"},
    };
    // Orders are numbered from 1 and even ones are passed as valid, so the first two dumps cover
    // both settings of the flag.
    long order = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        manager->DumpTransaction(order, order % 2 == 0, c.given, "q=" + c.given.substr(0, 3), OrderPaymentTypeINGIdeal);
        ++order;
    }
    // The data is read as hexadecimal, so line breaks, a zero byte and non-ASCII characters are
    // compared byte for byte and cannot be altered or cut on the way back.
    const auto rows = Admin().Rows("SELECT HEX(postdata) FROM " + Db() + ".transactiondump ORDER BY transactiondumpid");
    // The loop below takes the case with the same index as the row, so a differing count has to
    // end the test here.
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(cases[i].given);
        // The expected text is hexed by the server as well, which means it must first become a
        // valid SQL literal. The function puts a backslash before quotes and backslashes, so that
        // a quote followed by a backslash turns into four characters.
        EXPECT_EQ(rows[i], Admin().Scalar("SELECT HEX('" + [](const std::string& s) {
            std::string out;
            for (const char ch : s) {
                if (ch == '\'' || ch == '\\') {
                    out += '\\';
                }
                // A zero byte is written as a backslash and the digit 0, which the server reads
                // back as one zero byte. The continue keeps the raw byte from being added as well.
                if (ch == '\0') {
                    out += "\\0";
                    continue;
                }
                out += ch;
            }
            return out;
        }(cases[i].stored) + "')"));
    }
    EXPECT_THAT(
        RowsOf("orderid, valid, paymenttype, getdata", "transactiondump WHERE orderid <= 2", "transactiondumpid"),
        ElementsAre("1|0|6|q=tra", "2|-1|6|q=Pas"));
    // The condition counts all the dumps, so each must have been stamped with a time close to the
    // database server's present one.
    EXPECT_EQ(Count("transactiondump WHERE dumptime > NOW() - INTERVAL 1 MINUTE"), static_cast<long>(std::size(cases)));
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::test
