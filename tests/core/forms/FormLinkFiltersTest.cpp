// The filter levels of a link field on the real server: which filter fields fit which level, the deeper levels a
// change of form drops, the texts stored with their quotes, and the rows the levels are read back from.
#include "tests/support/FormFixture.h"
#include "tests/support/StatementLog.h"

#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class FormLinkFiltersTest : public FormFixtureTest {
protected:
    // The stored levels of the link field as "level:filterfield:prompt:defaultoptiontext".
    static std::vector<std::string> StoredLevels(long link) {
        return Admin().Rows("SELECT CONCAT(level, ':', filterformfieldid, ':', prompt, ':', defaultoptiontext) FROM " +
                            Db() + ".formlinkfilter WHERE formfieldid = " + N(link) + " ORDER BY level");
    }
    static long LinkTo(wq::Visit& visit, long form, const std::string& prompt, long targetForm) {
        return AddField(visit, form, "formlink", prompt, [&](wqFormField& f) { f.SetTargetFormFeatureId(targetForm); });
    }
};

TEST_F(FormLinkFiltersTest, LevelsFitTheFormsTheyNarrowAndAChangeOfFormDropsTheDeeperOnes) {
    auto visit = FormVisit();
    // Addresses.city -> City; City.country -> Country, City.otherCountry -> Country, City.state -> State;
    // Country.region -> Region, State.region -> Region; Region.zone -> Zone.
    const long zone = InsertForm(*visit, "Zone");
    const long region = InsertForm(*visit, "Region");
    const long country = InsertForm(*visit, "Country");
    const long state = InsertForm(*visit, "State");
    const long city = InsertForm(*visit, "City");
    const long addresses = InsertForm(*visit, "Addresses");
    const long regionZone = LinkTo(*visit, region, "Zone", zone);
    const long countryRegion = LinkTo(*visit, country, "Region", region);
    const long stateRegion = LinkTo(*visit, state, "Region", region);
    const long cityCountry = LinkTo(*visit, city, "Country", country);
    const long cityOtherCountry = LinkTo(*visit, city, "Other country", country);
    const long cityState = LinkTo(*visit, city, "State", state);
    const long cityName = AddField(*visit, city, "text", "Name");
    const long link = LinkTo(*visit, addresses, "City", city);
    const long note = AddField(*visit, addresses, "text", "Note");
    auto form = Forms(*visit)->GetForm(addresses);
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();

    // Refusals that write nothing.
    struct Refusal {
        const char* what;
        long field, level, filter;
    } const refusals[] = {
        {"a level below 0", link, -1, cityCountry},
        {"a field that is no formlink field", note, 0, cityCountry},
        {"a link field of another form", cityCountry, 0, countryRegion},
        {"level 0 with a field outside the target form", link, 0, countryRegion},
        {"level 1 without level 0", link, 1, countryRegion},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE(form->SetFormLinkFilter(r.field, r.level, r.filter, "P", "D"));
    }
    EXPECT_THAT(Admin().Rows("SELECT COUNT(*) FROM " + Db() + ".formlinkfilter"), ElementsAre("0"));

    // Level 0 (stored as 1) with a field of the target form; its prompt keeps its quote.
    EXPECT_TRUE(form->SetFormLinkFilter(link, 0, cityCountry, "Country's", "- \"any\" -"));
    EXPECT_FALSE(form->SetFormLinkFilter(link, 2, regionZone, "Zone", "")) << "no level 1 to join";
    EXPECT_TRUE(form->SetFormLinkFilter(link, 1, countryRegion, "Region", "any"));
    EXPECT_FALSE(form->SetFormLinkFilter(link, 2, cityName, "Zone", "")) << "a field of the wrong form";
    EXPECT_TRUE(form->SetFormLinkFilter(link, 2, regionZone, "Zone", "any"));
    EXPECT_THAT(StoredLevels(link),
                ElementsAre("1:" + N(cityCountry) + ":Country's:- \"any\" -", "2:" + N(countryRegion) + ":Region:any",
                            "3:" + N(regionZone) + ":Zone:any"));

    // Another filter field of the same form keeps the deeper levels.
    EXPECT_TRUE(form->SetFormLinkFilter(link, 0, cityOtherCountry, "Country", "all"));
    EXPECT_THAT(StoredLevels(link),
                ElementsAre("1:" + N(cityOtherCountry) + ":Country:all", "2:" + N(countryRegion) + ":Region:any",
                            "3:" + N(regionZone) + ":Zone:any"));

    // Level 0 now points to State: level 1 takes a field of State, which drops level 2 with it.
    EXPECT_TRUE(form->SetFormLinkFilter(link, 0, cityState, "State", "all"));
    EXPECT_FALSE(form->SetFormLinkFilter(link, 1, countryRegion, "Region", "any")) << "Country no longer fits";
    {
        StatementLog log(Admin());
        EXPECT_TRUE(form->SetFormLinkFilter(link, 1, stateRegion, "Region of the state", "any"));
        EXPECT_EQ(log.Count("DELETE"), 1u);
    }
    EXPECT_THAT(StoredLevels(link),
                ElementsAre("1:" + N(cityState) + ":State:all", "2:" + N(stateRegion) + ":Region of the state:any"));

    // Read back: all levels ascending, descending, or one level by its number from 0.
    const auto levels = [&](long level, bool desc) {
        std::vector<std::string> rows;
        for (auto rs = form->GetFormLinkFilterRs(link, level, desc); rs && !rs->Eof(); rs->MoveNext()) {
            rows.push_back(N(platform::CLng(rs->Fields()["level"].Value())) + ":" +
                           N(platform::CLng(rs->Fields()["formfieldid"].Value())) + ":" +
                           N(platform::CLng(rs->Fields()["featureid"].Value())) + ":" +
                           N(platform::CLng(rs->Fields()["targetformfeatureid"].Value())));
        }
        return rows;
    };
    const std::string level0 = "1:" + N(cityState) + ":" + N(city) + ":" + N(state);
    const std::string level1 = "2:" + N(stateRegion) + ":" + N(state) + ":" + N(region);
    EXPECT_THAT(levels(-1, false), ElementsAre(level0, level1));
    EXPECT_THAT(levels(-1, true), ElementsAre(level1, level0));
    EXPECT_THAT(levels(1, false), ElementsAre(level1));
    EXPECT_THAT(levels(2, false), IsEmpty());
    EXPECT_THAT(form->GetFormLinkFilterValues(link, 0).size(), 4u);
    EXPECT_TRUE(Forms(*visit)->IsBuilt("wqForm.SetFormLinkFilter"));
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::test
