// The charge system's rows as objects on the root site's shop: groups and item types keep their names from blanking,
// charges make their regions and one all-regions entry, regions hold countries no other region of the charge holds
// and value bands of distinct starts, and deletes leave no row of what they delete behind.

#include "tests/support/HostileValues.h"
#include "tests/support/ShopFixture.h"
#include "tests/support/StatementLog.h"

#include "core/shop/CartCharge.h"
#include "core/shop/CartChargeRegion.h"
#include "core/shop/CartItemType.h"
#include "core/shop/ChargeGroup.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <gmock/gmock.h>

namespace wq::test {
namespace {

using platform::Currency;

// The tests refer to three made-up countries by id, 901 to 903, which exist while a test runs.
// Each test makes its own groups, types and charges on the fixture's shop.
class ChargeSystemTest : public ShopFixtureTest {
protected:
    void SetUp() override {
        ShopFixtureTest::SetUp();
        // INSERT IGNORE skips a row whose key is already there, so countries left by an
        // interrupted run do not stop the set-up.
        Admin().Exec("INSERT IGNORE INTO wq_wendquill.country(countryid, country, acronym) VALUES(901, 'Avalon', "
                     "'AV'), (902, 'Lyonesse', 'LY'), (903, 'Ys', 'YS')");
    }
    void TearDown() override {
        // The bands are cleared for the whole table, whichever region they belong to. The
        // countries go by id, because their table also holds rows that are not the test's.
        Admin().Exec("DELETE FROM " + Db() + ".chargeregionvalueband");
        Admin().Exec("DELETE FROM wq_wendquill.country WHERE countryid IN(901, 902, 903)");
        ShopFixtureTest::TearDown();
    }
    // Gives the ids as text in ascending order, so a result can be compared with a literal list
    // whatever order the rows were written in. A region without countries gives an empty vector.
    static std::vector<std::string> CountriesOf(long region) {
        return Admin().Rows("SELECT countryid FROM " + Db() + ".chargeregioncountry WHERE chargeregionid = " +
                            N(region) + " ORDER BY countryid");
    }
};

TEST_F(ChargeSystemTest, GroupsAndItemTypesKeepTheirNamesFromBlankingAndWriteTheirFields) {
    auto visit = ShopVisit();
    auto manager = Manager(*visit);
    // An id without a row still gives an object that can be called. It shows itself as missing by
    // its id of 0 and its empty name, not by a null pointer.
    auto missing = manager->GetChargeGroup(987654);
    EXPECT_EQ(missing->GroupId(), 0);
    EXPECT_EQ(missing->Name(), "");

    auto group = manager->CreateChargeGroup2(shop);
    const long g = group->GroupId();
    // The edits go through an object loaded by id, not the one that made the row, so loading is
    // exercised along with writing.
    auto fresh = manager->GetChargeGroup(g);
    fresh->Name("Shipping");
    fresh->Name(""); // ignored
    fresh->Sequence(7);
    fresh->Update();
    // Reading both columns in one text shows that the empty name left "Shipping" in place while
    // the sequence set after it was still written.
    EXPECT_EQ(Column("SELECT CONCAT(name, '|', sequence) FROM " + Db() + ".chargegroup WHERE groupid = " + N(g)),
              "Shipping|7");
    auto blanks = manager->GetChargeGroup(g);
    blanks->Name("   "); // a text of blanks is a name for a group
    blanks->Update();
    EXPECT_EQ(manager->GetChargeGroup(g)->Name(), "   ");

    auto type = manager->CreateItemType(shop, "Hosting");
    const long t = type->ItemTypeId();
    // The two terms columns are set by SQL, behind the objects' backs. The edit below changes just
    // the name, and 70 and -1 must still be there after Update.
    Admin().Exec("UPDATE " + Db() + ".itemtype SET termsfeatureid = 70, requireterms = -1 WHERE itemtypeid = " +
                 N(t));
    auto edited = manager->GetItemType(t);
    edited->Name("   "); // ignored
    edited->Name("Web hosting");
    edited->Update();
    EXPECT_EQ(Column("SELECT CONCAT(name, '|', termsfeatureid, '|', requireterms) FROM " + Db() +
                     ".itemtype WHERE itemtypeid = " + N(t)),
              "Web hosting|70|-1");

    const long g2 = manager->CreateChargeGroup2(shop)->GroupId();
    // The type is linked to two groups, so its delete has to remove links by item type. A delete
    // that cleared one group's link would leave a count of 1.
    Admin().Exec("INSERT INTO " + Db() + ".chargegrouptoitemtype(groupid, applytoitemtypeid) VALUES(" + N(g) + ", " +
                 N(t) + "), (" + N(g2) + ", " + N(t) + ")");
    manager->GetItemType(t)->Delete();
    EXPECT_EQ(Count("itemtype WHERE itemtypeid = " + N(t)), 0);
    EXPECT_EQ(Count("chargegrouptoitemtype WHERE applytoitemtypeid = " + N(t)), 0);
}

TEST_F(ChargeSystemTest, ChargesMakeRegionsAndOneAllRegionsEntryAndDeleteLeavesNothingBehind) {
    auto visit = ShopVisit();
    auto manager = Manager(*visit);
    auto charge = manager->CreateCharge2(shop, 0, "Postage");
    const long c = charge->ChargeId();
    auto global = charge->GetGlobalRegion();
    // A second call must find the existing entry. The equal ids here and the count of 1 below show
    // that asking again adds no row.
    EXPECT_EQ(charge->GetGlobalRegion()->ChargeRegionId(), global->ChargeRegionId());
    EXPECT_EQ(global->Name(), "AllRegionEntry");
    EXPECT_EQ(Count("chargeregion WHERE chargeid = " + N(c) + " AND allregionentry = -1"), 1);
    EXPECT_EQ(charge->CreateChargeRegion(""), nullptr);
    EXPECT_EQ(manager->GetCharge(987654)->CreateChargeRegion("North"), nullptr);
    // The one row is the all-regions entry. Charge id 0 is counted too, because a region made on
    // the missing charge could have been stored under that id.
    EXPECT_EQ(Count("chargeregion WHERE chargeid IN(0, " + N(c) + ")"), 1);

    auto north = charge->CreateChargeRegion("North");
    auto south = charge->CreateChargeRegion("South");
    north->Price(Currency::FromWhole(4));
    north->ItemThreshhold(2);
    north->Update();
    EXPECT_EQ(Column("SELECT CONCAT(price, '|', itemthreshhold) FROM " + Db() + ".chargeregion WHERE chargeregionid = " +
                     N(north->ChargeRegionId())),
              "4.00|2");

    // countries are exclusive within a charge
    south->UpdateCountries("902");
    // The text given to UpdateCountries and the country ids that the north region must hold
    // afterwards, in id order.
    struct Case {
        const char* what;
        const char* list;
        std::vector<std::string> kept;
    };
    // The cases run in order on the same region, and a call replaces the earlier list: 901 and 903
    // from the first case are gone after the empty one. In the first case 902 drops out because
    // south holds it, and the blank before 903 does no harm.
    const Case cases[] = {
        {"a country of another region is dropped", "901,902, 903", {"901", "903"}},
        {"an empty list", "", {}},
        {"no whole number", "x,y", {}},
        {"blanks", "  ,  ", {}},
        {"hostile text: only its whole numbers count", "901) OR (1=1", {"901"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        north->UpdateCountries(k.list);
        EXPECT_EQ(CountriesOf(north->ChargeRegionId()), k.kept);
        // South is looked at after every list, because clearing or refilling north must not reach
        // the rows of another region.
        EXPECT_EQ(CountriesOf(south->ChargeRegionId()), (std::vector<std::string>{"902"}));
        EXPECT_FALSE(visit->IsShutDown());
    }

    // bands of distinct starts
    EXPECT_TRUE(north->AddValueBand(Currency::FromWhole(10), Currency::FromWhole(5)));
    // The start alone decides: a second band from 10 is refused although its price differs, and
    // the rows read below still show 5.00 for it.
    EXPECT_FALSE(north->AddValueBand(Currency::FromWhole(10), Currency::FromWhole(6)));
    // The scaled amount counts ten-thousandths, so 100500 / 10000 = 10.05. It is a different start
    // from 10 even though the whole part is the same.
    EXPECT_TRUE(north->AddValueBand(Currency::FromScaled(100500), Currency::FromWhole(7))); // 10.05
    EXPECT_FALSE(north->AddValueBand(Currency::FromScaled(100500), Currency::FromWhole(7)));
    EXPECT_EQ(Admin().Rows("SELECT CONCAT(bandstart, '=', price) FROM " + Db() +
                           ".chargeregionvalueband WHERE chargeregionid = " + N(north->ChargeRegionId()) +
                           " ORDER BY bandstart"),
              (std::vector<std::string>{"10.00=5.00", "10.05=7.00"}));
    // Before the delete, north has a country and two bands, and south has country 902 and one
    // band. Without such rows the zero counts below would prove nothing.
    north->UpdateCountries("901");
    south->AddValueBand(Currency::FromWhole(1), Currency::FromWhole(1));

    manager->GetCharge(c)->Delete();
    EXPECT_EQ(Count("charge WHERE chargeid = " + N(c)), 0);
    EXPECT_EQ(Count("chargeregion WHERE chargeid = " + N(c)), 0);
    // The ids come from the objects still held in memory. The region rows are gone by now, so the
    // child tables could no longer be searched through them.
    for (const long r : {global->ChargeRegionId(), north->ChargeRegionId(), south->ChargeRegionId()}) {
        EXPECT_EQ(Count("chargeregioncountry WHERE chargeregionid = " + N(r)), 0);
        EXPECT_EQ(Count("chargeregionvalueband WHERE chargeregionid = " + N(r)), 0);
    }
}

TEST_F(ChargeSystemTest, HostileNamesAndPromptsAreEscaped) {
    auto visit = ShopVisit();
    auto manager = Manager(*visit);
    for (const auto& value : HostileValues()) {
        auto charge = manager->CreateCharge2(shop, 0, "Charge");
        charge->Name(value);
        charge->RegionPrompt(value);
        charge->Update();
        // For an empty value this returns null, as an empty region name is refused, so the region
        // is used further down only when the value is not empty.
        auto region = charge->CreateChargeRegion(value);
        auto type = manager->CreateItemType(shop, "Type");
        type->Name(value);
        type->Update();
        auto group = manager->CreateChargeGroup2(shop);
        group->Name(value);
        group->Update();
        if (!value.empty()) {
            EXPECT_EQ(manager->GetChargeGroup(group->GroupId())->Name(), value);
        }
        EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        auto again = manager->GetCharge(charge->ChargeId());
        // The prompt has no rule against blanking, so it is compared for every value, the empty
        // one included. The names are compared only when the value is not empty, as an empty name
        // is ignored.
        EXPECT_EQ(again->RegionPrompt(), value);
        if (!value.empty()) {
            EXPECT_EQ(again->Name(), value);
            EXPECT_EQ(region->Name(), value);
        }
    }
}

} // namespace
} // namespace wq::test
