// The page tree of FeatureTreeTest with forms inserted through the feature life cycle (InsertFeature2 of a form
// page) and fields written by the field-row writer. Every test starts without form tables.
//
// A form page also calls the query, view and data-feed table makers: the visit's features manager stands in for
// those not in this build (FormPageFeatures).
#pragma once

#include "tests/support/ErrorNumberOf.h"
#include "tests/support/FeatureTreeFixture.h"
#include "tests/support/FormFieldRows.h"
#include "tests/support/FormPageFeatures.h"
#include "tests/support/SchemaProbe.h"

#include "core/features/Features.h"
#include "core/forms/wqForms.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

namespace wq::test {

class FormsTest : public FeatureTreeTest {
protected:
    static constexpr std::string_view kFormTables[] = {
        "formfield",           "formlink",       "formfieldoption",     "form",           "formfieldexpression",
        "formfieldexpressionfield", "formlinkfilter", "formmappingproperty", "formrecorddelete"};

    void SetUp() override {
        FeatureTreeTest::SetUp();
        DropFormTables();
    }
    void TearDown() override { DropFormTables(); }

    // The nine shared tables and every record table form_<id>; the site's other tables stay.
    static void DropFormTables() {
        for (const std::string_view table : kFormTables) {
            Admin().Exec("DROP TABLE IF EXISTS " + Db() + "." + std::string(table));
        }
        for (const std::string& table :
             Admin().Rows("SELECT table_name FROM information_schema.tables WHERE table_schema = '" + Db() +
                          "' AND table_name REGEXP '^form_[0-9]+$'")) {
            Admin().Exec("DROP TABLE " + Db() + "." + table);
        }
    }

    // A visit of the tree's site whose features manager inserts form pages.
    static ScopedVisit FormsVisit(long siteId = kSite) {
        auto visit = SiteDatabaseFixture::SiteVisit(siteId);
        visit->SetFeaturesFactory([] { return std::make_shared<FormPageFeatures>(); });
        return visit;
    }
    // A form page inserted at the top of the tree; its feature id.
    static long InsertForm(wq::Visit& visit, const std::string& name = "Form") {
        const long id = visit.Features()->InsertFeature2(FormComponent, name, 0, 0, false);
        EXPECT_GT(id, 0) << ErrorLog();
        return id;
    }
    static std::shared_ptr<wqForms> Forms(wq::Visit& visit) { return visit.Features()->Forms(); }
    static std::string N(long value) { return std::to_string(value); }
    static std::string Table(long formId) { return "form_" + N(formId); }
};

} // namespace wq::test
