#pragma once
// The page tree of the property-layer tests for the tests of the texts folder: its section (500)
// and its page A (400, named Offers) each get a main text row, written in SQL. Visits get a
// features manager whose SetFeatureLastUpdated is recorded (the feature life cycle stands behind it),
// and every test starts from empty text, embed, URL and expression tables and no site folder.

#include "tests/support/FeatureTreeFixture.h"
#include "tests/support/SiteDatabaseFixture.h"

#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/templates/FormTemplateInstances.h"
#include "core/templates/FormTemplateViews.h"
#include "core/texts/Text.h"
#include "core/texts/Texts.h"
#include "platform/asp/FakeScriptingContext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace wq::test {

// A feature whose settings are given by the test.
class FeatureWithSettings : public wq::Feature {
public:
    platform::Variant GetSetting(std::string_view name) override {
        const platform::Variant* value = settings.Lookup(platform::Variant(std::string(name)));
        return value ? *value : platform::Variant();
    }
    platform::Dictionary settings;
};

// Records the features whose last-updated time was set; hands out the test's feature for its id.
class RecordingFeatures : public wq::Features {
public:
    void SetFeatureLastUpdated(long featureId) override { updated.push_back(featureId); }
    std::shared_ptr<wq::Feature> GetFeature(long featureId) override {
        if (featureWithSettings && featureId == settingsFeatureId) {
            return featureWithSettings;
        }
        return Features::GetFeature(featureId);
    }
    std::vector<long> updated;
    std::shared_ptr<FeatureWithSettings> featureWithSettings;
    long settingsFeatureId = 0;
};

// The placed-instance calls of the form-template subsystem, recorded; a copied instance gets 500 + its id.
class RecordingInstances : public wq::FormTemplateInstances {
public:
    void DeleteUnreferencedInstances(std::string_view table, std::string_view memoColumn, std::string_view idColumn,
                                     long rowId, long featureId, long instanceType, long baseId, bool, bool) override {
        calls.push_back("DeleteUnreferenced " + std::string(table) + " " + std::string(memoColumn) + " " +
                        std::string(idColumn) + " " + std::to_string(rowId) + " " + std::to_string(featureId) + " " +
                        std::to_string(instanceType) + " " + std::to_string(baseId));
    }
    long CopyInstance(long instanceId, long featureId, long type, long baseId) override {
        calls.push_back("Copy " + std::to_string(instanceId) + " " + std::to_string(featureId) + " " +
                        std::to_string(type) + " " + std::to_string(baseId));
        return 500 + instanceId;
    }
    void DeleteInstanceList(std::string_view idList) override { calls.push_back("DeleteList " + std::string(idList)); }
    void CopyInstancesOfCopiedBases(long source, long target, long type, long baseId) override {
        calls.push_back("CopyOfCopiedBases " + std::to_string(source) + " " + std::to_string(target) + " " +
                        std::to_string(type) + " " + std::to_string(baseId));
    }
    void RemapCopiedInstanceRefs(long target, std::string_view table, std::string_view idColumn,
                                 std::string_view textColumns, std::string_view featureColumn) override {
        calls.push_back("Remap " + std::to_string(target) + " " + std::string(table) + " " + std::string(idColumn) +
                        " " + std::string(textColumns) + " " + std::string(featureColumn));
    }
    bool IsBuilt(std::string_view) const override { return true; }
    std::vector<std::string> calls;
};

// The sale-view update of the views manager, recorded.
class RecordingViews : public wq::FormTemplateViews {
public:
    void UpdateSaleViewTextFields(wq::Text& text) override { updated.push_back(text.textId()); }
    bool IsBuilt(std::string_view) const override { return true; }
    std::vector<long> updated;
};

// A features manager that also hands out the form-template doubles.
class TemplateFeatures : public RecordingFeatures {
public:
    Service<wq::FormTemplateInstances> FormTemplateInstances() override { return instances; }
    Service<wq::FormTemplateViews> FormTemplateViews() override { return views; }
    std::shared_ptr<RecordingInstances> instances = std::make_shared<RecordingInstances>();
    std::shared_ptr<RecordingViews> views = std::make_shared<RecordingViews>();
};

class TextsTest : public FeatureTreeTest {
protected:
    void SetUp() override {
        FeatureTreeTest::SetUp();
        for (const char* table : {"text", "textembed", "textembedproperty", "directurl", "regularexpression"}) {
            Admin().Exec("DELETE FROM " + Db() + "." + table);
        }
        for (const char* table : {"formfield", "formtemplateinstance", "form_1"}) {
            Admin().Exec("DROP TABLE IF EXISTS " + Db() + "." + table);
        }
        page = pageA;
        pageNav = pageANav;
        Admin().Exec("UPDATE " + Db() +
                     ".feature SET featurename = 'Offers', componentfile = 'page.wq' WHERE "
                     "featureid = " +
                     std::to_string(page));
        Admin().Exec("UPDATE " + Db() +
                     ".feature SET componentfile = 'section.wq' WHERE featureid = " + std::to_string(section));
        sectionText = AddText(section, 0, "<p>Section</p>");
        pageText = AddText(page, 0, "<p>Page</p>");
    }

    // A visit of the site whose features manager records the last-updated calls.
    ScopedVisit Visit() {
        ScopedVisit visit = SiteDatabaseFixture::SiteVisit(kSite);
        features = std::make_shared<RecordingFeatures>();
        visit->SetFeaturesFactory([f = features] { return f; });
        return visit;
    }
    // The same for a web request.
    ScopedVisit WebVisit() {
        SiteDatabaseFixture::UseTestInstallation();
        auto visit = std::make_shared<wq::Visit>();
        auto context = std::make_shared<platform::asp::FakeScriptingContext>();
        context->Request().SetServerVariable("HTTP_HOST", "localhost");
        context->Request().SetServerVariable("URL", "/sites/" + std::to_string(kSite) + "/default.wq");
        visit->OnStartPage(context);
        visit->Configure2(kSite);
        features = std::make_shared<RecordingFeatures>();
        visit->SetFeaturesFactory([f = features] { return f; });
        return ScopedVisit(std::move(visit));
    }
    // A visit with the form-template doubles, on a site that keeps placed query instances.
    ScopedVisit TemplateVisit() {
        Admin().Exec("CREATE TABLE IF NOT EXISTS " + Db() + ".formtemplateinstance(instanceid INT)");
        ScopedVisit visit = SiteDatabaseFixture::SiteVisit(kSite);
        templateFeatures = std::make_shared<TemplateFeatures>();
        features = templateFeatures;
        visit->SetFeaturesFactory([f = templateFeatures] { return f; });
        return visit;
    }
    static std::shared_ptr<wq::Texts> TextsOf(ScopedVisit& visit) { return visit->Features()->Texts(); }

    // A text row with further "column = value" assignments; its id.
    static long AddText(long featureId, long subFeatureId, const std::string& html,
                        const std::string& assignments = {}) {
        Admin().Exec("INSERT INTO " + Db() +
                     ".text(featureid, subfeatureid, text, previoustext, unpublishedtext) "
                     "VALUES(" +
                     std::to_string(featureId) + ", " + std::to_string(subFeatureId) + ", '" + html + "', '', '')");
        const long id = std::stol(Admin().Scalar("SELECT MAX(textid) FROM " + Db() + ".text"));
        if (!assignments.empty()) {
            Admin().Exec("UPDATE " + Db() + ".text SET " + assignments + " WHERE textid = " + std::to_string(id));
        }
        return id;
    }
    static std::string TextColumn(long textId, const std::string& column) {
        return Admin().Scalar("SELECT " + column + " FROM " + Db() + ".text WHERE textid = " + std::to_string(textId));
    }
    // The folder of one version of a text: <site>/<feature>/text/<text>/<name>.
    static std::filesystem::path TextFolder(long featureId, long textId, const std::string& name) {
        return SiteFolder() / std::to_string(featureId) / "text" / std::to_string(textId) / name;
    }
    static void WriteFile(const std::filesystem::path& path, const std::string& content) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    static std::string ReadFile(const std::filesystem::path& path) { return FileContents(path); }
    // The file names of a folder, sorted ("" for none or a missing folder), joined by ",".
    static std::string FileNames(const std::filesystem::path& folder) {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        std::string joined;
        for (const auto& name : names) {
            joined += (joined.empty() ? "" : ",") + name;
        }
        return joined;
    }
    // The relative path of a text's folder as the HTML refers to it.
    static std::string HtmlPath(long featureId, long textId, const std::string& name) {
        return "../" + std::to_string(featureId) + "/text/" + std::to_string(textId) + "/" + name + "/";
    }

    long page = 0; // page A of the tree, named Offers
    long pageNav = 0;
    long sectionText = 0;
    long pageText = 0;
    std::shared_ptr<RecordingFeatures> features;
    std::shared_ptr<TemplateFeatures> templateFeatures;
};

} // namespace wq::test
