// The page tree of FeatureTreeTest with forms inserted through the feature life cycle (InsertFeature2 of a form
// page) and fields written by the field-row writer. Every test starts without form tables.
//
// A form page also calls the query, view and data-feed table makers; while one of them is not in this build the
// visit's features manager hands out a stand-in whose CreateTables does nothing, and the real one once it is.
#pragma once

#include "tests/support/ErrorNumberOf.h"
#include "tests/support/FeatureTreeFixture.h"
#include "tests/support/FormFieldRows.h"
#include "tests/support/SchemaProbe.h"

#include "core/features/Features.h"
#include "core/feeds/DataFeeds.h"
#include "core/forms/wqForms.h"
#include "core/templates/FormTemplateViews.h"
#include "core/templates/FormTemplates.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

namespace wq::test {

struct FormTemplatesStandIn : FormTemplates {
    void CreateTables(long) override {}
};
struct FormTemplateViewsStandIn : FormTemplateViews {
    void CreateTables(long) override {}
};
struct DataFeedsStandIn : DataFeeds {
    void CreateTables(long, long) override {}
};

struct FormPageFeatures : Features {
    static constexpr std::string_view kStoodIn[] = {"FormTemplates.CreateTables", "FormTemplateViews.CreateTables",
                                                    "DataFeeds.CreateTables"};

    bool IsBuilt(std::string_view member) const override {
        for (const std::string_view name : kStoodIn) {
            if (member == name) {
                return true;
            }
        }
        return Features::IsBuilt(member);
    }
    Service<wq::FormTemplates> FormTemplates() override {
        return Features::IsBuilt(kStoodIn[0]) ? Features::FormTemplates() : StandIn(templates);
    }
    Service<wq::FormTemplateViews> FormTemplateViews() override {
        return Features::IsBuilt(kStoodIn[1]) ? Features::FormTemplateViews() : StandIn(views);
    }
    Service<wq::DataFeeds> DataFeeds() override {
        return Features::IsBuilt(kStoodIn[2]) ? Features::DataFeeds() : StandIn(feeds);
    }

private:
    template <class T> std::shared_ptr<T> StandIn(std::shared_ptr<T>& slot) {
        if (!slot) {
            slot = std::make_shared<T>();
            slot->Configure(Utility());
        }
        return slot;
    }
    std::shared_ptr<FormTemplatesStandIn> templates;
    std::shared_ptr<FormTemplateViewsStandIn> views;
    std::shared_ptr<DataFeedsStandIn> feeds;
};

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
