// A features manager whose form pages insert while the query, view and data-feed table makers are not in this build:
// it hands out stand-ins whose CreateTables does nothing, and the real makers once they are built. Optional doubles
// stand in for the placed-instance service and OAuth, the seams the forms reach.
#pragma once

#include "core/features/Features.h"
#include "core/feeds/DataFeeds.h"
#include "core/feeds/OAuth.h"
#include "core/templates/FormTemplateInstances.h"
#include "core/templates/FormTemplateViews.h"
#include "core/templates/FormTemplates.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
    std::shared_ptr<wq::FormTemplates> FormTemplates() override {
        return Features::IsBuilt(kStoodIn[0]) ? Features::FormTemplates() : StandIn(templates);
    }
    std::shared_ptr<wq::FormTemplateViews> FormTemplateViews() override {
        return Features::IsBuilt(kStoodIn[1]) ? Features::FormTemplateViews() : StandIn(views);
    }
    std::shared_ptr<wq::DataFeeds> DataFeeds() override {
        return Features::IsBuilt(kStoodIn[2]) ? Features::DataFeeds() : StandIn(feeds);
    }
    std::shared_ptr<wq::FormTemplateInstances> FormTemplateInstances() override {
        return instances ? Configured(instances) : Features::FormTemplateInstances();
    }
    std::shared_ptr<wq::OAuth> OAuth() override { return oauth ? Configured(oauth) : Features::OAuth(); }

    // Doubles handed out in place of the real services when set.
    std::shared_ptr<wq::FormTemplateInstances> instances;
    std::shared_ptr<wq::OAuth> oauth;

private:
    template <class T> std::shared_ptr<T> StandIn(std::shared_ptr<T>& slot) {
        if (!slot) {
            slot = std::make_shared<T>();
            slot->Configure(Utility());
        }
        return slot;
    }
    template <class T> std::shared_ptr<T> Configured(const std::shared_ptr<T>& service) {
        service->Configure(Utility());
        return service;
    }
    std::shared_ptr<FormTemplatesStandIn> templates;
    std::shared_ptr<FormTemplateViewsStandIn> views;
    std::shared_ptr<DataFeedsStandIn> feeds;
};

} // namespace wq::test
