// Link values from texts on the real server: the targets whose text matches (one for a single link), records made
// for missing texts when asked, text fields of other kinds never matching, the navigation text as the match without
// a text field, stored link values read back as request parameters, and hostile texts and values reaching SQL only
// escaped or as cleaned ids.
#include "tests/support/FormFixture.h"
#include "tests/support/HostileValues.h"
#include "tests/support/StatementLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wq::test {
namespace {

class LinkValuesTest : public FormFixtureTest {};

TEST_F(LinkValuesTest, TextsFindTheirTargetsAndMissingOnesAreMadeWhenAsked) {
    auto visit = FormVisit();
    auto forms = Forms(*visit);
    const long people = InsertForm(*visit, "People");
    const long name = AddField(*visit, people, "text", "Name");
    const long age = AddField(*visit, people, "integer", "Age");
    UseAsNavigationField(*visit, people, name);
    const long ada = AddRecord(*visit, people, {{name, "Ada"}, {age, "36"}});
    const long grace = AddRecord(*visit, people, {{name, "Grace"}, {age, "85"}});
    const long form = InsertForm(*visit, "Feed");
    const auto link = [&](std::string_view type, long textField) {
        return forms->GetField2(AddField(*visit, form, type, "Link", [&](wqFormField& f) {
            f.SetTargetFormFeatureId(people);
            f.TargetFormTextFieldId(textField);
        }));
    };
    auto single = link("formlink", name);
    auto multi = link("multiformlink", name);
    auto byAge = link("multiformlink", age);
    auto byNavigation = link("multiformlink", 0);
    const std::string p = N(people) + "_";

    EXPECT_EQ(forms->GetLinkRecordIdsForValues(*single, {"Grace", "Ada"}, false), p + N(ada));
    EXPECT_EQ(forms->GetLinkRecordIdsForValues(*multi, {"Grace", "Ada", "Nobody"}, false),
              p + N(ada) + "," + p + N(grace));
    EXPECT_EQ(forms->GetLinkRecordIdsForValues(*byAge, {"36"}, true), "") << "only text fields match";
    EXPECT_EQ(forms->GetLinkRecordIdsForValues(*byNavigation, {"Grace", "Hopper"}, true), p + N(grace));
    {
        StatementLog log(Admin());
        EXPECT_EQ(forms->GetLinkRecordIdsForValues(*multi, {}, true), "");
        EXPECT_EQ(log.Count("SELECT"), 0u);
    }
    EXPECT_THAT(Admin().Rows("SELECT COUNT(*) FROM " + Table(people)), testing::ElementsAre("2"));

    // Creation: the missing text becomes a record holding it; the next call finds that record.
    const std::string made = forms->GetLinkRecordIdsForValues(*multi, {"Ada", "Hopper"}, true);
    const auto hopper =
        Admin().Rows("SELECT replyid FROM " + Table(people) + " WHERE field_" + N(name) + " = 'Hopper'");
    ASSERT_EQ(hopper.size(), 1u);
    EXPECT_EQ(made, p + N(ada) + "," + p + hopper[0]);
    EXPECT_EQ(forms->GetLinkRecordIdsForValue(*single, "Hopper", true), p + hopper[0]);
    EXPECT_THAT(Admin().Rows("SELECT COUNT(*) FROM " + Table(people)), testing::ElementsAre("3"));

    // Hostile texts are escaped: none matches; a text with both quote kinds is made and found as it is.
    const std::vector<std::string>& hostile = HostileValues();
    EXPECT_EQ(forms->GetLinkRecordIdsForValues(*multi, hostile, false), "");
    const std::string quotes = "O'Brien \"x\" \\";
    const std::string madeQuotes = forms->GetLinkRecordIdsForValue(*multi, quotes, true);
    EXPECT_THAT(madeQuotes, testing::StartsWith(p));
    EXPECT_EQ(forms->GetLinkRecordIdsForValue(*multi, quotes, false), madeQuotes);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(LinkValuesTest, StoredValuesReadBackAsRequestParameters) {
    auto visit = FormVisit();
    auto forms = Forms(*visit);
    auto field = forms->GetField2(AddField(*visit, InsertForm(*visit, "Lookup"), "multiformlink", "Customers",
                                           [](wqFormField& f) { f.SetTargetFormFeatureId(target); }));
    auto loose = forms->GetField2(AddField(*visit, InsertForm(*visit, "Loose"), "multiformlink", "Nothing"));
    const std::string t = N(target), a = N(targetRecords[0]), g = N(targetRecords[1]);
    struct Case {
        std::vector<std::string> stored;
        std::string text;
    } const cases[] = {
        {{t + ":" + g + "," + a}, "&the%20name=Ada&the%20name=Grace"},
        {{t + ":" + a, t + ":" + g}, "&the%20name=Ada"}, // only the first value
        {{"13:" + a}, ""},
        {{t + ":" + a + ") OR (1=1"}, ""},
        {{t + ":" + a + ",'"}, ""},
        {{t + ":123456789012345678901234567890"}, ""},
        {{""}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.empty() ? "none" : c.stored[0]);
        EXPECT_EQ(forms->GetLinkRecordText(*field, "the name", c.stored), c.text);
    }
    EXPECT_EQ(forms->GetLinkRecordText(*loose, "n", {t + ":" + a}), "");
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::test
