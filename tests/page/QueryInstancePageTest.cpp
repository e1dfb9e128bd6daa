// What a user sees of a page whose text places a query instance, on the set-up's root site served by the host: the
// text is saved (the instance now belongs to it) and the page copied (the copy's text names an instance of its own),
// and the page goes on through the query engine to the view that shows its records: the page answers with its text,
// the tag replaced by the view's output (nothing for a query without records), never a refused save.

#include "tests/page/RootSiteHostFixture.h"

#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/request/visit/Visit.h"
#include "core/templates/FormTemplateInstances.h"
#include "core/texts/Text.h"
#include "core/texts/Texts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace wq::host::testing {
namespace {

using test::SiteDatabaseFixture;
using ::testing::HasSubstr;
using ::testing::Not;

class QueryInstancePageTest : public RootSiteHostTest {};

TEST_F(QueryInstancePageTest, APagePlacingAnInstanceIsSavedAndCopiedAndGoesOnToTheQueryEngine) {
    ASSERT_NO_FATAL_FAILURE(StartRootSite());
    auto& admin = SiteDatabaseFixture::Admin();
    const long siteId = std::stol(site);
    const std::string db = "wq_" + site;
    long page = 0;
    long copy = 0;
    long instance = 0;
    {
        auto visit = SiteDatabaseFixture::SiteVisit(siteId);
        const auto features = visit->Features();
        const long query = features->InsertFeature2(FormTemplateComponent, "Query", 0, 0, false);
        const long section = features->InsertFeature2(SectionComponent, "Section", 0, 0, false);
        page = features->InsertFeature2(SecurePageComponent, "Page", 0, 0, false);
        ASSERT_GT(query * section * page, 0) << SiteDatabaseFixture::ErrorReports();
        // The editor's new instance (base -1 until the text that places it is saved).
        instance = features->FormTemplateInstances()->UpdateInstanceWithXml(
            page, 2, -1,
            "<TemplateInstance instanceid=\"-1\" name=\"List\" view=\"table\" templateid=\"" + std::to_string(query) +
                "\" searchview=\"0\" recordstoreturn=\"0\" firstrecordtoreturn=\"1\" "
                "applycriteriaparameterstring=\"1\" applyinitialparameterstring=\"0\" SurroundType=\"0\" "
                "PagerPosition=\"0\" Surround=\"0\" emailfieldid=\"0\" addqxxtolinks=\"0\" "
                "standalonetriggered=\"0\" logsearchdetails=\"0\" paramstrtype=\"0\" enableajax=\"0\" "
                "ajaxchannels=\"\" ajaxinitialrecords=\"1\" ajaxhideonmouseout=\"0\" "
                "shownocriteriatext=\"0\" recurse=\"1\" InitialAjaxCallElementId=\"\"/>");
        ASSERT_GT(instance, 0) << SiteDatabaseFixture::ErrorReports();
        auto text = features->Texts()->GetTextByFeatureId(page, 0);
        ASSERT_EQ(text->UpdateCurrentText2("<p>Records</p><#Embed.12." + std::to_string(instance) + "#>", 1), "Updated")
            << SiteDatabaseFixture::ErrorReports();
        EXPECT_EQ(admin.Scalar("SELECT CONCAT(type, '/', baseid) FROM " + db +
                               ".formtemplateinstance WHERE formtemplateinstanceid = " + std::to_string(instance)),
                  "2/" + std::to_string(text->textId()));
        const long pageNav = std::stol(
            admin.Scalar("SELECT navigationid FROM " + db + ".navigation WHERE featureid = " + std::to_string(page)));
        const long sectionNav = std::stol(admin.Scalar("SELECT navigationid FROM " + db +
                                                       ".navigation WHERE featureid = " + std::to_string(section)));
        copy = features->CopyFeature2(pageNav, sectionNav, 0, "withdata", false);
        ASSERT_GT(copy, 0) << SiteDatabaseFixture::ErrorReports();
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    const std::string copied = admin.Scalar("SELECT formtemplateinstanceid FROM " + db +
                                            ".formtemplateinstance WHERE featureid = " + std::to_string(copy));
    ASSERT_FALSE(copied.empty());
    EXPECT_NE(copied, std::to_string(instance));
    EXPECT_THAT(admin.Scalar("SELECT text FROM " + db + ".text WHERE featureid = " + std::to_string(copy) +
                             " AND subfeatureid = 0"),
                HasSubstr("<#Embed.12." + copied + "#>"));
    for (long feature : {page, copy}) {
        SCOPED_TRACE(feature);
        const std::string path =
            "/" + std::to_string(feature) + "/" +
            admin.Scalar("SELECT componentfile FROM " + db + ".feature WHERE featureid = " + std::to_string(feature));
        const std::string answer = RawGet(path);
        EXPECT_THAT(answer, HasSubstr("HTTP/1.1 200"));
        EXPECT_THAT(answer, HasSubstr("<p>Records</p>"));
        EXPECT_THAT(answer, Not(HasSubstr("not built")));
        EXPECT_THAT(answer, Not(HasSubstr("Embed.12")));
    }
}

} // namespace
} // namespace wq::host::testing
