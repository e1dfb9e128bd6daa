// The root site of FormFixtureTest with what placed query instances hang off: query pages and pages inserted through
// the feature life cycle (Features.InsertFeature2), their texts through the texts manager, instances through
// CreateInstance, and their criteria, link parameters, query-file lookups and cached output as rows (the editors and
// the views that write them come later). The features manager may hand out a template service double.
#pragma once

#include "tests/support/FormFixture.h"

#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/templates/FormTemplateInstances.h"
#include "core/templates/FormTemplates.h"
#include "core/texts/Text.h"
#include "core/texts/Texts.h"

#include <filesystem>
#include <memory>
#include <string>

namespace wq::test {

// The features manager of FormFixtureTest, with a template service double when one is set.
struct InstanceFeatures : FormPageFeatures {
    Service<wq::FormTemplates> FormTemplates() override {
        if (!templates) {
            return Features::FormTemplates();
        }
        templates->Configure(Utility());
        return Service<wq::FormTemplates>(templates);
    }
    std::shared_ptr<wq::FormTemplates> templates;
};

class InstanceFixtureTest : public FormFixtureTest {
protected:
    static ScopedVisit InstanceVisit() {
        auto visit = SiteDatabaseFixture::SiteVisit(site);
        visit->SetFeaturesFactory([] { return std::make_shared<InstanceFeatures>(); });
        return visit;
    }
    static InstanceFeatures& InstanceFeaturesOf(wq::Visit& visit) {
        return dynamic_cast<InstanceFeatures&>(*visit.Features());
    }
    static FormTemplateInstances& Instances(wq::Visit& visit) { return *visit.Features()->FormTemplateInstances(); }

    static long InsertPage(wq::Visit& visit, const std::string& name) {
        return visit.Features()->InsertFeature2(SecurePageComponent, name, 0, 0, false);
    }
    static long InsertQuery(wq::Visit& visit, const std::string& name) {
        return visit.Features()->InsertFeature2(FormTemplateComponent, name, 0, 0, false);
    }
    // The text id of the feature's main text.
    static long MainText(long featureId) {
        return std::stol(Admin().Scalar("SELECT textid FROM " + Db() + ".text WHERE featureid = " + N(featureId) +
                                        " AND subfeatureid = 0"));
    }
    // A new instance of the template on the feature (type and base), through CreateInstance.
    static long AddInstance(wq::Visit& visit, long featureId, long type, long baseId, long templateId = 0) {
        auto instance = Instances(visit).CreateInstance(type, featureId, baseId, false);
        if (!instance) {
            return 0;
        }
        if (templateId > 0) {
            Admin().Exec("UPDATE " + Db() + ".formtemplateinstance SET formtemplateid = " + N(templateId) +
                         " WHERE formtemplateinstanceid = " + N(instance->InstanceId()));
        }
        return instance->InstanceId();
    }
    // Criteria, link parameters of each family, a query-file lookup and a cached block of the instance.
    static void HangEverythingOff(long instanceId, long featureId) {
        const std::string id = N(instanceId);
        Admin().Exec("INSERT INTO " + Db() +
                     ".formtemplateinstancefield(formtemplateinstanceid, formtemplatefieldid, operator, value, "
                     "valuetype, applyto, requirevalue, saveincookie, criteriatype) VALUES(" +
                     id + ", 1, '=', 'a', 0, 'x', -1, -1, 0), (" + id + ", 2, 'LIKE', 'b', 1, '', 0, 0, 1)");
        Admin().Exec("INSERT INTO " + Db() +
                     ".formtemplatefieldlinkparam(type, baseid, paramfieldid, restrictbypage) VALUES(1, " + id +
                     ", 11, -1), (4, " + id + ", 12, 0), (12, " + id + ", 13, 0), (9, " + id + ", 14, 0), (10, " + id +
                     ", 15, 0)");
        Admin().Exec("INSERT INTO " + Db() +
                     ".rssfilelookup(queryid, viewid, instanceid, pageurl, params, pass, hash, "
                     "dir) VALUES(0, 0, " +
                     id + ", 'p', '', '', '0123456789abcdef0123456789abcdef', 'x')");
        Admin().Exec("INSERT INTO " + Db() + ".htmlcache(featureid, queryinstanceid, filename, expirydate) VALUES(" +
                     N(featureId) + ", " + id + ", 'f.txt', NOW() + INTERVAL 1 DAY)");
        std::filesystem::create_directories(CacheFolder(featureId, instanceId));
    }
    static std::filesystem::path CacheFolder(long featureId, long instanceId) {
        return std::filesystem::path(SiteDatabaseFixture::UseTestInstallation()) / "sites_secure" / "querycache" /
               N(site) / N(featureId) / N(instanceId);
    }
    // How many rows of each kind hang off the instance: "instance criteria params files cache".
    static std::string WhatHangsOff(long instanceId) {
        const std::string id = N(instanceId);
        return Admin().Scalar("SELECT CONCAT_WS(' ', (SELECT COUNT(*) FROM " + Db() +
                              ".formtemplateinstance WHERE formtemplateinstanceid = " + id +
                              "), (SELECT COUNT(*) FROM " + Db() +
                              ".formtemplateinstancefield WHERE formtemplateinstanceid = " + id +
                              "), (SELECT COUNT(*) FROM " + Db() + ".formtemplatefieldlinkparam WHERE baseid = " + id +
                              "), (SELECT COUNT(*) FROM " + Db() + ".rssfilelookup WHERE instanceid = " + id +
                              "), (SELECT COUNT(*) FROM " + Db() + ".htmlcache WHERE queryinstanceid = " + id + "))");
    }
    static std::string InstanceColumn(long instanceId, const std::string& column) {
        return Admin().Scalar("SELECT " + column + " FROM " + Db() +
                              ".formtemplateinstance WHERE formtemplateinstanceid = " + N(instanceId));
    }
    static std::string TextColumn(long textId, const std::string& column = "text") {
        return Admin().Scalar("SELECT " + column + " FROM " + Db() + ".text WHERE textid = " + N(textId));
    }
    // Instances of the feature as "type/base", by id.
    static std::vector<std::string> PlacedOn(long featureId) {
        return Admin().Rows("SELECT CONCAT(type, '/', baseid) FROM " + Db() +
                            ".formtemplateinstance WHERE featureid = " + N(featureId) +
                            " ORDER BY formtemplateinstanceid");
    }
};

} // namespace wq::test
