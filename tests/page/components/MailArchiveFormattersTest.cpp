// The mail-archive search form and results texts of a page on the set-up's root site, with the values a search
// page hands in (a stand-in of that outside page's parameter object): each criterion in its field, encoded; the
// two date inputs, empty for an empty criterion; the button; the results' values; a tag the formatters do not own
// left to the feature core formatter; and a member the object lacks, or a helper of another kind, failing the
// formatting with 438.

#include "core/features/Features.h"
#include "core/texts/Text.h"
#include "core/texts/Texts.h"
#include "page/components/MailArchiveSearchValues.h"
#include "platform/automation/Date.h"
#include "tests/page/text/TextSiteFixture.h"
#include "tests/support/ErrorNumberOf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace wq::page::test {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using wq::test::ErrorNumberOf;

constexpr long kDorrimetSearchComponent = 4100;

// What an outside mail-archive search page hands in: its values by name, 438 for any other name.
class ArchiveValues : public MailArchiveSearchValues {
public:
    explicit ArchiveValues(std::map<std::string, platform::Variant, std::less<>> values) : values_(std::move(values)) {}
    platform::Variant Value(std::string_view name) override {
        const auto found = values_.find(name);
        if (found == values_.end()) {
            RaiseMissingMember("ArchiveValues", name);
        }
        return found->second;
    }

private:
    std::map<std::string, platform::Variant, std::less<>> values_;
};

class OtherObject : public platform::Object {};

class MailArchiveFormattersTest : public TextSiteTest {
protected:
    static void SetUpTestSuite() {
        TextSiteTest::SetUpTestSuite();
        archive = AddBareFeature(kDorrimetSearchComponent, "Archive");
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        const auto texts = visit->Features()->Texts();
        std::string form;
        for (int minor = 0; minor <= 10; ++minor) {
            form += "[<#Embed.37." + std::to_string(minor) + (minor == 9 ? "/Look#>]" : "#>]");
        }
        texts->GetOrCreateTextByFeatureId2(archive, 0, "", "", "", DorrimetSearchFormTextType)
            ->UpdateCurrentText2(form + "<#Embed.10.1#>", 0);
        std::string results;
        for (int minor = 0; minor <= 8; ++minor) {
            results += "[<#Embed.38." + std::to_string(minor) + "#>]";
        }
        texts->GetOrCreateTextByFeatureId2(archive, 1, "", "", "", DorrimetSearchResultsTextType)
            ->UpdateCurrentText2(results + "<#Embed.37.0#>", 0);
    }
    static std::map<std::string, platform::Variant, std::less<>> Criteria() {
        return {{"SubjectCriteria", platform::Variant("<b>Tea</b> & \"cakes\" <#Embed.10.1#>")},
                {"FromCriteria", platform::Variant("ann@example.org")},
                {"ToCriteria", platform::Variant("")},
                {"CcCriteria", platform::Variant(12)},
                {"DateFromCriteria", platform::Variant(platform::Date::FromParts(2026, 3, 5))},
                {"DateUntilCriteria", platform::Variant("")},
                {"AllWordsCriteria", platform::Variant("a")},
                {"ExactPhraseCriteria", platform::Variant("b c")},
                {"AnyWordsCriteria", platform::Variant("d")},
                {"WithoutWordsCriteria", platform::Variant("e")}};
    }
    static std::string Format(long subFeatureId, std::shared_ptr<platform::Object> helper) {
        Request request(top, "");
        return request.Facade().GetFeatureTextHtml(request.visit->Features()->GetFeature(archive), subFeatureId, "",
                                                   std::move(helper));
    }
    static std::string Field(const std::string& name, const std::string& value) {
        return "<input name=\"" + name + "\" value=\"" + value +
               "\" type=\"text\" maxlength=\"50\" class=\"inputfield\">";
    }

    static inline long archive = 0;
};

TEST_F(MailArchiveFormattersTest, TheFormPlacesEachCriterionInItsFieldEncoded) {
    const std::string html = Format(0, std::make_shared<ArchiveValues>(Criteria()));
    EXPECT_THAT(html,
                HasSubstr("[" +
                          Field("f503", "&lt;b&gt;Tea&lt;/b&gt; &amp; &quot;cakes&quot; &lt;&#35;Embed.10.1&#35;&gt;") +
                          "][" + Field("f504", "ann@example.org") + "][" + Field("f505", "") + "][" +
                          Field("f506", "12") + "]["));
    EXPECT_THAT(html, HasSubstr("][" + Field("f507", "a") + "][" + Field("f508", "b c") + "][" + Field("f509", "d") +
                                "][" + Field("f510", "e") + "]["));
    // the dates: the criterion's date shown, the empty one left empty, today the date at hand for both
    EXPECT_THAT(html, AllOf(HasSubstr("name=\"datefrom_Year_ID\" id=\"datefrom_Year_ID\" size=\"4\" maxlength=\"4\" "
                                      "value=\"2026\""),
                            HasSubstr("name=\"dateuntil_Year_ID\" id=\"dateuntil_Year_ID\" size=\"4\" maxlength=\"4\" "
                                      "value=\"\""),
                            HasSubstr("class=\"datefield\""),
                            HasSubstr("</script> - <input type=\"hidden\" name=\"dateuntil_Present\"")));
    const platform::Date today = platform::Today();
    EXPECT_THAT(html, HasSubstr("wqDateInput('dateuntil', '" + std::to_string(platform::Day(today))));
    // the button with the tag's caption; a minor above 9 and the core tags are the feature core formatter's
    EXPECT_THAT(html, AllOf(HasSubstr("value=\"Look\""), HasSubstr("class=\"SubmitButton\""), HasSubstr("[]Archive")));
}

TEST_F(MailArchiveFormattersTest, TheResultsPlaceTheSearchPagesValuesAndCarryTheForm) {
    auto values = Criteria();
    values.insert({{"ResultsList", platform::Variant("<ul><li>One</li></ul>")},
                   {"WordPortrait", platform::Variant("<i>w</i>")},
                   {"PhrasePortrait", platform::Variant("p")},
                   {"Pager", platform::Variant("<div>1 2</div>")},
                   {"searchString", platform::Variant("tea <b>&#x")},
                   {"FirstResult", platform::Variant(1)},
                   {"LastResult", platform::Variant(10)},
                   {"TotalResults", platform::Variant(42)}});
    EXPECT_EQ(Format(1, std::make_shared<ArchiveValues>(values)),
              "[<ul><li>One</li></ul>][<i>w</i>][p][<div>1 2</div>][tea &lt;b&gt;&amp;&#35;x][1][10][42][]" +
                  Field("f503", "&lt;b&gt;Tea&lt;/b&gt; &amp; &quot;cakes&quot; &lt;&#35;Embed.10.1&#35;&gt;"));
}

TEST_F(MailArchiveFormattersTest, AMissingMemberFailsTheFormattingWith438) {
    auto values = Criteria();
    values.erase("CcCriteria");
    EXPECT_EQ(ErrorNumberOf([&] { Format(0, std::make_shared<ArchiveValues>(values)); }), 438);
    EXPECT_EQ(ErrorNumberOf([&] { Format(1, std::make_shared<ArchiveValues>(Criteria())); }), 438); // no ResultsList
    EXPECT_EQ(ErrorNumberOf([&] { Format(0, std::make_shared<OtherObject>()); }), 438);
    EXPECT_EQ(ErrorNumberOf([&] { Format(1, nullptr); }), 438);
}

} // namespace
} // namespace wq::page::test
