// A form copied with its records (the feature copy "withdata", which copies the form through wqForms.CopyForm) on
// the set-up's root site served by the host: a query over the copy, with its list view, placed on a page of its own,
// lists the copied records and the copy's own, and not what the original form gains after the copy.

#include "tests/page/RootSiteHostFixture.h"

#include "tests/browser/ViewPages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace wq::host::testing {
namespace {

using test::SiteDatabaseFixture;
using ::testing::HasSubstr;
using ::testing::Not;

class CopiedFormListPageTest : public RootSiteHostTest {};

TEST_F(CopiedFormListPageTest, TheListPageOfACopiedFormShowsTheCopiedRecords) {
    ASSERT_NO_FATAL_FAILURE(StartRootSite());
    auto& admin = SiteDatabaseFixture::Admin();
    const std::string db = "wq_" + site;
    const auto N = [](long value) { return std::to_string(value); };
    std::string originalPath, copyPath;
    {
        auto visit = SiteDatabaseFixture::SiteVisit(std::stol(site));
        auto features = visit->Features();
        test::view::ViewPages pages;
        ASSERT_NO_THROW(pages = test::view::MakeViewPages(*visit, test::view::ViewRecordValues(25)))
            << SiteDatabaseFixture::ErrorReports();
        originalPath = test::view::PagePath(*visit, pages.listPage);

        // the form copied with its records into a section
        const long section = features->InsertFeature2(SectionComponent, "Copies", 0, 0, false);
        ASSERT_GT(section, 0) << SiteDatabaseFixture::ErrorReports();
        const auto navigationOf = [&](long feature) {
            return std::stol(
                admin.Scalar("SELECT navigationid FROM " + db + ".navigation WHERE featureid = " + N(feature)));
        };
        const long copy = features->CopyFeature2(navigationOf(pages.form), navigationOf(section), 0, "withdata", false);
        ASSERT_GT(copy, 0) << SiteDatabaseFixture::ErrorReports();
        ASSERT_NE(copy, pages.form);
        const auto copiedField = [&](long field) {
            return std::stol(admin.Scalar("SELECT formfieldid FROM " + db + ".formfield WHERE featureid = " + N(copy) +
                                          " AND copiedformfieldid = " + N(field)));
        };
        const long title = copiedField(pages.titleField);
        ASSERT_EQ(admin.Scalar("SELECT COUNT(*) FROM " + db + ".form_" + N(copy)), "25");

        // its query (the title column, sorted), list view and list page, made as for the original
        const long query = features->InsertFeature2(FormTemplateComponent, "Copy query", 0, 0, false);
        ASSERT_GT(query, 0) << SiteDatabaseFixture::ErrorReports();
        auto group = features->FormTemplates()->GetFormTemplate(query)->CreateTableGroup();
        group->Sequence(1);
        group->Update();
        const long table = group->CreateTable(QuerySrcTableTypeForm, copy, 1);
        ASSERT_GT(table, 0) << SiteDatabaseFixture::ErrorReports();
        const long column = test::view::detail::AddColumn(*visit, query, group->GroupId(), table, title, "Title", 1,
                                                          [](QueryMasterField& f) { f.Sort("ASC"); });
        const long view = features->InsertFeature2(5900, "Copy list", 0, 0, false);
        ASSERT_GT(view, 0) << SiteDatabaseFixture::ErrorReports();
        test::view::detail::Exec(*visit, "UPDATE formtemplateview SET formtemplatefeatureid = " + N(query) +
                                             " WHERE formtemplateviewfeatureid = " + N(view) + ";");
        test::view::detail::Exec(*visit, "INSERT INTO formtemplateviewfield(formtemplateviewfeatureid, "
                                         "formtemplateviewfieldtype, formtemplatefieldid) VALUES(" +
                                             N(view) + ", " + N(FormTemplateViewTitleField) + ", " + N(column) + ");");
        const long page = features->InsertFeature2(SecurePageComponent, "Copied products", 0, 0, false);
        ASSERT_GT(page, 0) << SiteDatabaseFixture::ErrorReports();
        test::view::detail::PlaceQuery(*visit, page, query,
                                       "view = '" + N(view) +
                                           "', pagesize = 20, cachettl = 0, ajaxinitialrecords = -1, "
                                           "initialrecordstype = 0");
        copyPath = test::view::PagePath(*visit, page);

        // after the copy each form gains a record of its own
        test::view::detail::AddRecord(*visit, copy, {{title, "Item 00 of the copy"}});
        test::view::detail::AddRecord(*visit, pages.form, {{pages.titleField, "Item 00 of the original"}});
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    const HttpResult copied = Get(copyPath, RootHost());
    ASSERT_EQ(copied.status, 200) << copied.body;
    EXPECT_THAT(copied.body, HasSubstr("Item 00 of the copy"));
    EXPECT_THAT(copied.body, Not(HasSubstr("Item 00 of the original")));
    // the copied records in name order, 20 a page: Item 01 to Item 19 after the copy's own
    EXPECT_THAT(copied.body, HasSubstr("Item 01"));
    EXPECT_THAT(copied.body, HasSubstr("Item 19"));
    EXPECT_THAT(copied.body, Not(HasSubstr("Item 20")));
    EXPECT_LT(copied.body.find("Item 00 of the copy"), copied.body.find("Item 01"));
    const HttpResult original = Get(originalPath, RootHost());
    ASSERT_EQ(original.status, 200);
    EXPECT_THAT(original.body, HasSubstr("Item 00 of the original"));
    EXPECT_THAT(original.body, Not(HasSubstr("Item 00 of the copy")));
}

} // namespace
} // namespace wq::host::testing
