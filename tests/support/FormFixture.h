// The root site as the installation set-up makes it (Sites.InitializeServer on an empty server), with forms made as
// a user's pages are: form pages inserted through the feature life cycle, fields as their formfield row and record
// columns (FormFieldRows, until field editing comes) set through wqFormField.Update, records by CreateRecord3 with
// their values saved through UpdateWithDictionary (which rebuilds their navigation texts).
//
// The suite's site has a target form for link fields: "Customers", whose text field "Name" gives its records'
// navigation texts, with the records "Ada" and "Grace" (target, targetName, targetRecords). Each test makes forms
// of its own; the site lives as long as the suite.
//
//   auto visit = FormVisit();
//   const long form = InsertForm(*visit, "Orders");
//   const long customer = AddField(*visit, form, "formlink", "Customer",
//                                  [](wqFormField& f) { f.SetTargetFormFeatureId(target); });
//   const long order = AddRecord(*visit, form, {{customer, std::to_string(targetRecords[0])}});
#pragma once

#include "tests/support/FormFieldRows.h"
#include "tests/support/FormPageFeatures.h"
#include "tests/support/RootSite.h"
#include "tests/support/SiteDatabaseFixture.h"

#include "core/common/Common.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/forms/wqForm.h"
#include "core/forms/wqFormField.h"
#include "core/forms/wqFormRecord.h"
#include "core/forms/wqForms.h"
#include "core/request/data/DB.h"
#include "core/request/visit/Visit.h"
#include "platform/automation/Dictionary.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace wq::test {

class FormFixtureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A failure here would only skip the suite's tests: it is kept and reported by every test instead.
        try {
            MakeSite();
        } catch (const std::exception& e) {
            setUpFailure = e.what();
        }
    }
    static void TearDownTestSuite() {
        RootSite::Drop(site);
        site = target = targetName = 0;
        targetRecords.clear();
    }
    void SetUp() override {
        ASSERT_EQ(setUpFailure, "");
        ASSERT_GT(target, 0) << SiteDatabaseFixture::ErrorReports();
    }

    static AdminConnection& Admin() { return SiteDatabaseFixture::Admin(); }
    static std::string N(long value) { return std::to_string(value); }
    static std::string Db() { return "wq_" + N(site); }
    static std::string Table(long formId) { return Db() + ".form_" + N(formId); }

    // A visit of the root site whose features manager inserts form pages; the doubles set on FeaturesOf(visit)
    // stand in for the placed-instance service and OAuth.
    static ScopedVisit FormVisit() {
        auto visit = SiteDatabaseFixture::SiteVisit(site);
        visit->SetFeaturesFactory([] { return std::make_shared<FormPageFeatures>(); });
        return visit;
    }
    static FormPageFeatures& FeaturesOf(wq::Visit& visit) { return dynamic_cast<FormPageFeatures&>(*visit.Features()); }
    static std::shared_ptr<wqForms> Forms(wq::Visit& visit) { return visit.Features()->Forms(); }

    // A form page at the top of the site's navigation; its feature id (0 when the insert failed).
    static long InsertForm(wq::Visit& visit, const std::string& name) {
        return visit.Features()->InsertFeature2(FormComponent, name, 0, 0, false);
    }
    // A field at the end of the form's sequence, then set by `set` and written through wqFormField.Update with the
    // update type; its id (0 when the visit failed).
    static long AddField(wq::Visit& visit, long formId, std::string_view type, std::string_view prompt,
                         const std::function<void(wqFormField&)>& set = {},
                         DefaultValueUpdateTypeEnum updateType = DefaultValueUpdateTypeNone) {
        const long fieldId = FormFieldRows(visit).Add(formId, type, prompt);
        if (fieldId < 1) {
            return 0;
        }
        if (set) {
            auto field = Forms(visit)->GetField2(fieldId);
            set(*field);
            field->Update(updateType);
        }
        return visit.IsShutDown() ? 0 : fieldId;
    }
    // A record made by CreateRecord3 for the owner, its fields' values (field id -> posted text; a whole number for a
    // formlink field names a record of its target form) saved through UpdateWithDictionary; its id.
    static long AddRecord(wq::Visit& visit, long formId, const std::map<long, std::string>& values = {},
                          long userId = 0) {
        auto form = Forms(visit)->GetForm(formId);
        auto record = form->CreateRecord3(userId, "", "192.0.2.1", "", 0, "192.0.2.2");
        if (!record) {
            return 0;
        }
        const long recordId = record->replyId();
        if (!values.empty()) {
            platform::Dictionary posted;
            for (const auto& [fieldId, value] : values) {
                std::string text = value;
                auto field = Forms(visit)->GetField2(fieldId);
                if (field->FieldType() == "formlink" && !text.empty() &&
                    text.find_first_not_of("0123456789") == std::string::npos) {
                    text = N(field->targetFormFeatureId()) + "_" + text;
                }
                posted.Set(platform::Variant("Field_" + N(fieldId)), platform::Variant(text));
                posted.Set(platform::Variant("Field_" + N(fieldId) + "_Present"), platform::Variant("1"));
            }
            record->UpdateWithDictionary(posted, false, 0);
        } else {
            form->UpdateNavigationFieldData(recordId);
        }
        return visit.IsShutDown() ? 0 : recordId;
    }
    // Makes the field the form's navigation field (the texts of its records are rebuilt).
    static void UseAsNavigationField(wq::Visit& visit, long formId, long fieldId) {
        auto form = Forms(visit)->GetForm(formId);
        form->NavigationFieldFormFieldId(fieldId);
        form->Update();
    }
    // A column of a record, as text.
    static std::string RecordColumn(long formId, long recordId, const std::string& column) {
        return Admin().Scalar("SELECT " + column + " FROM " + Table(formId) + " WHERE replyid = " + N(recordId));
    }

    static inline std::string setUpFailure;
    static inline long site = 0;
    static inline long target = 0;
    static inline long targetName = 0;
    static inline std::vector<long> targetRecords;

private:
    static void MakeSite() {
        site = RootSite::Make();
        if (site <= 0) {
            setUpFailure = "the root site was not made: " + SiteDatabaseFixture::ErrorReports();
            return;
        }
        auto visit = FormVisit();
        const long form = InsertForm(*visit, "Customers");
        const long name = form > 0 ? AddField(*visit, form, "text", "Name") : 0;
        if (name < 1) {
            setUpFailure = "the target form was not made: " + SiteDatabaseFixture::ErrorReports();
            return;
        }
        UseAsNavigationField(*visit, form, name);
        for (const char* customer : {"Ada", "Grace"}) {
            targetRecords.push_back(AddRecord(*visit, form, {{name, customer}}));
        }
        if (visit->IsShutDown() || targetRecords.front() < 1 || targetRecords.back() < 1) {
            setUpFailure = "the target form's records were not made: " + SiteDatabaseFixture::ErrorReports();
            return;
        }
        target = form;
        targetName = name;
    }
};

} // namespace wq::test
