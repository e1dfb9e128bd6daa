#pragma once
// The root site with an OAuth consumer page inserted through the feature life cycle (which makes the oauthconsumer
// and oauthtoken tables) and two users of the site, "ann" and "bob"; consumers and tokens are made by each test
// through the OAuth manager.

#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/feeds/OAuth.h"
#include "tests/support/FormFixture.h"

#include <memory>
#include <string>

namespace wq::test {

class OAuthFixtureTest : public FormFixtureTest {
protected:
    static void SetUpTestSuite() {
        FormFixtureTest::SetUpTestSuite();
        if (site <= 0) {
            return;
        }
        auto visit = FormVisit();
        page = visit->Features()->InsertFeature2(OAuthConsumerComponent, "Services", 0, 0, false);
        for (const char* name : {"ann", "bob"}) {
            Admin().Exec("INSERT INTO " + Db() + ".security(username) VALUES('" + std::string(name) + "')");
        }
        ann = std::stol(Admin().Scalar("SELECT userid FROM " + Db() + ".security WHERE username = 'ann'"));
        bob = std::stol(Admin().Scalar("SELECT userid FROM " + Db() + ".security WHERE username = 'bob'"));
    }
    void SetUp() override {
        FormFixtureTest::SetUp();
        ASSERT_GT(page, 0) << SiteDatabaseFixture::ErrorReports();
    }

    static std::shared_ptr<OAuth> Manager(wq::Visit& visit) { return visit.Features()->OAuth(); }
    // A consumer of the feature with its key and secret written through Update; its id.
    static long MakeConsumer(wq::Visit& visit, long featureId, const std::string& key, const std::string& secret) {
        auto consumer = Manager(visit)->CreateConsumer(featureId);
        consumer->Name("Service " + key);
        consumer->ConsumerKey(key);
        consumer->Secret(secret);
        consumer->Update();
        return consumer->ConsumerId();
    }
    static std::string Column(const std::string& table, const std::string& column, const std::string& idColumn,
                              long id) {
        return Admin().Scalar("SELECT " + column + " FROM " + Db() + "." + table + " WHERE " + idColumn + " = " +
                              N(id));
    }

    static inline long page = 0;
    static inline long ann = 0;
    static inline long bob = 0;
};

} // namespace wq::test
