// A features manager whose optional doubles stand in for the placed-instance service, OAuth, the template service,
// the forms service and the data feeds, the seams the forms reach; without them it hands out the real services.
#pragma once

#include "core/features/Features.h"
#include "core/feeds/DataFeeds.h"
#include "core/feeds/OAuth.h"
#include "core/forms/wqForms.h"
#include "core/templates/FormTemplateInstances.h"
#include "core/templates/FormTemplates.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wq::test {

// The placed-instance service as the forms reach it: the forms that have instances (all of them with
// `everyFeature`), whether DeleteUnreferencedInstances counts as built, and its calls, each recorded as
// "<table> <memo columns> <id column> <row> <feature> <type> <base>", with " skip" when it deletes nothing.
struct RecordingInstances : FormTemplateInstances {
    bool FeatureHasInstances(long featureId) override {
        return everyFeature || std::find(withInstances.begin(), withInstances.end(), featureId) != withInstances.end();
    }
    void DeleteUnreferencedInstances(std::string_view table, std::string_view memoColumn, std::string_view idColumn,
                                     long rowId, long featureId, long instanceType, long baseId, bool,
                                     bool skipDelete) override {
        calls.push_back(std::string(table) + " " + std::string(memoColumn) + " " + std::string(idColumn) + " " +
                        std::to_string(rowId) + " " + std::to_string(featureId) + " " + std::to_string(instanceType) +
                        " " + std::to_string(baseId) + (skipDelete ? " skip" : ""));
    }
    bool IsBuilt(std::string_view) const override { return built; }

    std::vector<long> withInstances;
    bool everyFeature = false;
    bool built = true;
    std::vector<std::string> calls;
};

struct FormPageFeatures : Features {
    Service<wq::FormTemplateInstances> FormTemplateInstances() override {
        return instances ? Service<wq::FormTemplateInstances>(Configured(instances))
                         : Features::FormTemplateInstances();
    }
    Service<wq::OAuth> OAuth() override { return oauth ? Service<wq::OAuth>(Configured(oauth)) : Features::OAuth(); }
    Service<wq::FormTemplates> FormTemplates() override {
        return templates ? Service<wq::FormTemplates>(Configured(templates)) : Features::FormTemplates();
    }
    Service<wqForms> Forms() override { return forms ? Service<wqForms>(Configured(forms)) : Features::Forms(); }
    Service<wq::DataFeeds> DataFeeds() override {
        return feeds ? Service<wq::DataFeeds>(Configured(feeds)) : Features::DataFeeds();
    }

    // Doubles handed out in place of the real services when set.
    std::shared_ptr<wq::FormTemplateInstances> instances;
    std::shared_ptr<wq::OAuth> oauth;
    std::shared_ptr<wq::FormTemplates> templates;
    std::shared_ptr<wqForms> forms;
    std::shared_ptr<wq::DataFeeds> feeds;

private:
    template <class T> std::shared_ptr<T> Configured(const std::shared_ptr<T>& service) {
        service->Configure(Utility());
        return service;
    }
};

} // namespace wq::test
