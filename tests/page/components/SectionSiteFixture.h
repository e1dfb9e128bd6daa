#pragma once
// The text site (tests/page/text/TextSiteFixture.h) with what the section and pager pages need: a sub-section below
// the section (after its two pages), an empty section, a section holding a log-in page and another page, a pager,
// abstracts 1 and 2 of page A and abstract 1 of the section; settings are written through the feature.

#include "tests/page/text/TextSiteFixture.h"

#include <string>
#include <utility>
#include <vector>

namespace wq::page::test {

class SectionSiteTest : public TextSiteTest {
protected:
    static void SetUpTestSuite() {
        TextSiteTest::SetUpTestSuite();
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        const auto features = visit->Features();
        subSection = features->InsertFeature2(SectionComponent, "Sub", sectionNav, 0, false);
        emptySection = features->InsertFeature2(SectionComponent, "Empty", 0, 0, false);
        loginSection = features->InsertFeature2(SectionComponent, "Members", 0, 0, false);
        loginChild = features->InsertFeature2(LoginComponent, "Log-in page", NavId(loginSection), 0, false);
        otherChild = features->InsertFeature2(SecurePageComponent, "Other page", NavId(loginSection), 0, false);
        pager = features->InsertFeature2(PagerComponent, "Pager", 0, 0, false);
        Require(subSection * emptySection * loginSection * loginChild * otherChild * pager > 0,
                "the pages were not inserted");
        WriteAbstract(pageA, 1, "<b>abstract of A</b>");
        WriteAbstract(pageA, 2, "<i>second of A</i>");
        WriteAbstract(section, 1, "<p>section abstract</p>");
    }

    static void WriteAbstract(long featureId, long abstractNumber, const std::string& html) {
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        const auto feature = visit->Features()->GetFeature(featureId);
        EXPECT_EQ(feature->GetOrCreateAbstractText(abstractNumber)->UpdateCurrentText2(html, 0), "Updated");
        feature->ShutDown();
    }
    static void SetSettings(long featureId, const std::vector<std::pair<std::string, std::string>>& settings) {
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        const auto feature = visit->Features()->GetFeature(featureId);
        for (const auto& [name, value] : settings) {
            feature->SetSetting(name, "text", platform::Variant(value));
        }
        feature->UpdateSettings();
        feature->ShutDown();
    }
    static std::size_t Count(const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++n;
        }
        return n;
    }

    static inline long subSection = 0;
    static inline long emptySection = 0;
    static inline long loginSection = 0;
    static inline long loginChild = 0;
    static inline long otherChild = 0;
    static inline long pager = 0;
};

} // namespace wq::page::test
