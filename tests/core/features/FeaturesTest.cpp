// The features manager: its thirteen managers made on first use and released at shut-down, the
// feature look-ups by id and by navigation entry, the first mandatory feature of a branch, the
// installation of mandatory components, images and the search log.
#include "tests/core/features/FeaturesFixture.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/LocalTime.h"

#include "core/common/NotBuilt.h"
#include "core/features/Components.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/feeds/DataFeeds.h"
#include "core/feeds/OAuth.h"
#include "core/forms/FormLoading.h"
#include "core/forms/wqForms.h"
#include "core/layouts/ImageObject.h"
#include "core/layouts/Layout.h"
#include "core/request/visit/SignedCookies.h"
#include "core/search/Forum.h"
#include "core/search/Performance.h"
#include "core/search/Search.h"
#include "core/shop/OrderProcessorFeatures.h"
#include "core/sites/ISiteFeature.h"
#include "core/templates/FormTemplateInstances.h"
#include "core/templates/FormTemplateViews.h"
#include "core/templates/FormTemplates.h"
#include "core/texts/Texts.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/asp/FakeScriptingContext.h"
#include "platform/automation/Conversions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAre;

// The features manager runs here against a real site database: tests write rows in SQL, call the
// manager, and check the objects it returns or read the tables back over the admin connection.
// Most calls go through the visit's own manager; the tests of shut-down and of mandatory
// components configure one by hand, to own its lifetime or to override a member. The search log
// gets its user from a users factory set on the visit. Look-ups that find nothing must leave the
// visit running, hence the closing checks of IsShutDown.
class FeaturesTest : public FeaturesTestBase {};

// Sharing and release are proved by comparing pointers and counting references. The manager under
// test is configured apart from the visit's own, so it can be shut down while the visit is still
// needed.
TEST_F(FeaturesTest, EachManagerIsMadeOnceOnFirstUseAndReleasedAtShutDown) {
    using Getter = std::function<std::shared_ptr<Manager>(Features&)>;
    // The getters return different types; converting to a pointer to Manager lets one table hold
    // them. The converted pointer shares ownership, which the reference counts below rely on.
    const std::pair<const char*, Getter> getters[] = {
        {"OAuth", [](Features& f) { return std::shared_ptr<Manager>(f.OAuth()); }},
        {"DataFeeds", [](Features& f) { return std::shared_ptr<Manager>(f.DataFeeds()); }},
        {"Layout", [](Features& f) { return std::shared_ptr<Manager>(f.Layout()); }},
        {"Search", [](Features& f) { return std::shared_ptr<Manager>(f.Search()); }},
        {"Forum", [](Features& f) { return std::shared_ptr<Manager>(f.Forum()); }},
        {"Forms", [](Features& f) { return std::shared_ptr<Manager>(f.Forms()); }},
        {"FormTemplates", [](Features& f) { return std::shared_ptr<Manager>(f.FormTemplates()); }},
        {"FormTemplateViews", [](Features& f) { return std::shared_ptr<Manager>(f.FormTemplateViews()); }},
        {"FormTemplateInstances", [](Features& f) { return std::shared_ptr<Manager>(f.FormTemplateInstances()); }},
        {"Texts", [](Features& f) { return std::shared_ptr<Manager>(f.Texts()); }},
        {"Performance", [](Features& f) { return std::shared_ptr<Manager>(f.Performance()); }},
        {"OrderProcessorFeatures", [](Features& f) { return std::shared_ptr<Manager>(f.OrderProcessorFeatures()); }},
        {"FormLoading", [](Features& f) { return std::shared_ptr<Manager>(f.FormLoading()); }},
    };
    auto visit = SiteDatabaseFixture::MasterVisit();
    Features features;
    features.Configure(visit.get());
    std::vector<std::shared_ptr<Manager>> held;
    for (const auto& [name, get] : getters) {
        SCOPED_TRACE(name);
        auto manager = get(features);
        ASSERT_NE(manager, nullptr);
        EXPECT_EQ(get(features), manager) << "every caller of the visit shares one";
        // The second call's temporary pointer is gone by now, so the two references are the
        // manager's and the local one. The check has to come before push_back, which adds a third.
        EXPECT_EQ(manager.use_count(), 2) << "held by the features manager and this test only";
        held.push_back(manager);
    }
    // A set drops equal pointers, so the sizes differ if two getters hand out the same object.
    EXPECT_EQ(std::set<std::shared_ptr<Manager>>(held.begin(), held.end()).size(), held.size());

    features.ShutDown();
    // held was filled in the order of getters, so one index serves both. The local pointers of the
    // first loop are gone, which leaves the reference in held as the last one.
    for (std::size_t i = 0; i < held.size(); ++i) {
        SCOPED_TRACE(getters[i].first);
        EXPECT_EQ(held[i].use_count(), 1) << "released";
        EXPECT_EQ(getters[i].second(features), nullptr) << "nothing is made after the shut-down";
    }
    EXPECT_NO_THROW(features.ShutDown());

    // A features manager that never made a manager shuts down twice as well.
    Features unused;
    unused.Configure(visit.get());
    EXPECT_NO_THROW(unused.ShutDown());
    EXPECT_NO_THROW(unused.ShutDown());

    // The visit's own is shut down with it.
    auto layout = visit->Features()->Layout();
    visit->ShutDown();
    // The remaining reference is the one in layout itself.
    EXPECT_EQ(layout.shared().use_count(), 1);
}

TEST_F(FeaturesTest, AFeatureByIdOrBySiteAndIdReadsTheSameRow) {
    const long id = AddFeature(400, "featurename = 'Page', componentfile = 'text.wq'");
    // The id is fixed at 60 so that it can be looked up. No row 50 exists: the parent and the
    // ancestors are read as stored.
    Admin().Exec("INSERT INTO wq_91001.navigation(navigationid, featureid, parentid, ancestors) VALUES(60, " +
                 std::to_string(id) + ", 50, ',0,50,60,')");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto features = visit->Features();
    // The type is spelled out because the list in the loop below needs elements of one type.
    std::shared_ptr<ISiteFeature> byId = features->GetFeature(id);
    auto bySite = features->GetFeature_WithSiteId(SiteId(), id);
    auto byNavigation = features->GetFeatureByNavigationId(SiteId(), 60);
    for (const auto& feature : {byId, bySite, std::shared_ptr<ISiteFeature>(byNavigation)}) {
        EXPECT_EQ(feature->FeatureId(), id);
        EXPECT_EQ(feature->SiteId(), SiteId());
        EXPECT_EQ(feature->FeatureName(), "Page");
        EXPECT_EQ(feature->ComponentId(), 400);
        EXPECT_EQ(feature->ComponentFile(), "text.wq");
        EXPECT_EQ(feature->NavigationId(), 60);
        EXPECT_EQ(feature->ParentId(), 50);
        EXPECT_EQ(feature->Ancestors(), "0,50,60,");
    }
    EXPECT_NE(byId, bySite) << "each look-up makes its own object";

    auto unknown = features->GetFeatureByNavigationId(SiteId(), 61);
    EXPECT_EQ(unknown->FeatureId(), 0);
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(FeaturesTest, TheFeatureRowAndComponentIdOfAFeature) {
    const long id = AddFeature(500, "featurename = 'Section'");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto features = visit->Features();
    auto rs = features->GetFeatureRs_WithSiteId(SiteId(), id);
    ASSERT_NE(rs, nullptr);
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(platform::CStr(rs->Fields()["featurename"].Value()), "Section");
    EXPECT_EQ(features->GetFeatureComponentId(id), 500);
    // The table was empty before this test, so its one feature has the highest id and nothing lies
    // 1000 above it.
    EXPECT_EQ(features->GetFeatureComponentId(id + 1000), 0) << "a feature that does not exist";
    // This is a null pointer and not a recordset at its end, so a caller has to test the pointer
    // before asking for Eof.
    EXPECT_EQ(features->GetFeatureRs_WithSiteId(0, id), nullptr) << "no site database below 1";
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(FeaturesTest, BatchesOfFeaturesWithoutASettingsSetAndTheComponentsInUse) {
    const long a = AddFeature(400);
    const long b = AddFeature(400, "settingcacheid = 9");
    const long c = AddFeature(400);
    AddFeature(500);
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    // Collects the feature ids of one batch for component 400: ids after last, at most size of
    // them. The feature of component 500 must never appear.
    const auto ids = [&](SettingType kind, long last, long size) {
        std::vector<long> found;
        for (auto rs = visit->Features()->GetFeaturesWithoutSettingCacheRs(SiteId(), 400, kind, last, size); !rs->Eof();
             rs->MoveNext()) {
            found.push_back(platform::CLng(rs->Fields()["featureid"].Value()));
        }
        return found;
    };
    // b is left out because its settingcacheid is 9.
    EXPECT_THAT(ids(SettingType::Settings, 0, 20), ElementsAre(a, c));
    // The bound is exclusive: a itself is not returned again, so the last id of one batch can
    // start the next.
    EXPECT_THAT(ids(SettingType::Settings, a, 20), ElementsAre(c));
    EXPECT_THAT(ids(SettingType::Style, 0, 20), ElementsAre(a, b, c)); // other kinds: whatever the set
    EXPECT_THAT(ids(SettingType::Permissions, 0, 2), ElementsAre(a, b));
    std::vector<std::string> used;
    for (auto rs = visit->Features()->GetUsedComponentRs(SiteId()); !rs->Eof(); rs->MoveNext()) {
        used.push_back(platform::CStr(rs->Fields()["componentname"].Value()));
    }
    // Three features of component 400 give one entry. Section is 500 and Secure Page is 400, so
    // the order is not ascending by component id.
    EXPECT_THAT(used, ElementsAre("Section", "Secure Page"));
}

TEST_F(FeaturesTest, TheFirstMandatoryFeatureOfABranchIsTheShallowestWithTheLowestSequence) {
    const long a = AddFeature(400);
    const long b = AddFeature(400, "mandatory = -1");
    const long c = AddFeature(400, "mandatory = -1");
    const long d = AddFeature(400, "mandatory = -1");
    const long e = AddFeature(400, "mandatory = -1");
    const long f = AddFeature(400);
    const long g = AddFeature(400);
    // 101 (a) holds 102 (b, sequence 2) and 103 (c, sequence 1), which holds 104 (d); 105 (e) is
    // another top entry; 106 (f) holds 107 (g), neither mandatory.
    const std::tuple<long, long, long, long, const char*> rows[] = {
        {101, a, 1, 1, ",0,101,"},         {102, b, 2, 2, ",0,101,102,"}, {103, c, 2, 1, ",0,101,103,"},
        {104, d, 3, 1, ",0,101,103,104,"}, {105, e, 1, 2, ",0,105,"},     {106, f, 1, 3, ",0,106,"},
        {107, g, 2, 1, ",0,106,107,"},
    };
    // The navigation ids are fixed, which AddNavigation cannot do, because the ancestors and the
    // cases refer to them.
    for (const auto& [navigationId, featureId, level, sequence, ancestors] : rows) {
        Admin().Exec("INSERT INTO wq_91001.navigation(navigationid, featureid, level, sequence, ancestors) VALUES(" +
                     std::to_string(navigationId) + ", " + std::to_string(featureId) + ", " + std::to_string(level) +
                     ", " + std::to_string(sequence) + ", '" + ancestors + "')");
    }
    struct Case {
        long navigationId;
        long featureId;
    };
    // Level decides before sequence, and the entry itself counts. Under 101, b and c are at level
    // 2 and d at level 3; c wins over b with sequence 1 against 2. 103, 104 and 105 are mandatory
    // themselves and give their own feature. 106 has no mandatory feature and gives 0. Entry 0
    // stands for the whole tree: a is not mandatory, so e, at level 1, is the shallowest. 999 does
    // not exist and gives 0.
    const Case cases[] = {{101, c}, {103, c}, {104, d}, {105, e}, {106, 0}, {0, e}, {999, 0}};
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.navigationId);
        EXPECT_EQ(visit->Features()->GetFirstMandatoryFeatureId(k.navigationId), k.featureId);
    }
}

// A features manager that records the feature rows it is asked to insert.
struct RecordingFeatures : Features {
    std::vector<std::string> inserted;
    // Takes the place of the real insertion and writes no row. The arguments are kept as one text
    // in parameter order, with the name in quotes so that an empty one is visible. The result is a
    // running number from 1 that stands for the new feature's id.
    long InsertFeatureRow(long siteId, long componentId, std::string_view name, long parentNavId, long aboveNavId,
                          long sourceFeatureId) override {
        inserted.push_back(std::to_string(siteId) + "," + std::to_string(componentId) + ",'" + std::string(name) +
                           "'," + std::to_string(parentNavId) + "," + std::to_string(aboveNavId) + "," +
                           std::to_string(sourceFeatureId));
        return static_cast<long>(inserted.size());
    }
};

TEST_F(FeaturesTest, MandatoryComponentsAreInsertedInTheCataloguesOrder) {
    // The catalogue marks 0, 100 and 300; one more marked here shows the rows come from it, by id.
    Admin().Exec("UPDATE wq_wendquill.component SET mandatory = -1 WHERE componentid = 5600");
    auto visit = SiteDatabaseFixture::MasterVisit();
    RecordingFeatures features;
    features.Configure(visit.get());
    features.InstallMandatoryComponents(92005);
    // The catalogue is shared and the base fixture does not reset it, so the mark is taken back
    // here for later tests.
    Admin().Exec("UPDATE wq_wendquill.component SET mandatory = 0 WHERE componentid = 5600");
    EXPECT_THAT(features.inserted,
                ElementsAre("92005,0,'',0,0,0", "92005,100,'',0,0,0", "92005,300,'',0,0,0", "92005,5600,'',0,0,0"));
}

TEST_F(FeaturesTest, ImagesAreCreatedReadAndWrittenBack) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto features = visit->Features();
    const long id = features->CreateImage(77, "");
    ASSERT_GT(id, 0);
    // The middle 0 is the answer of IS NULL, which tells an empty text from NULL.
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT(featureid, '|', editpermission IS NULL, '|', editpermission) FROM "
                             "wq_91001.image WHERE imageid = " +
                             std::to_string(id)),
              "77|0|")
        << "an empty permission is stored as an empty text";
    {
        // The block ends the first object's life, so the values checked afterwards come from a
        // second object.
        auto image = features->GetImage(id);
        EXPECT_TRUE(image->Exists());
        EXPECT_EQ(image->ImageId(), id);
        EXPECT_EQ(image->FeatureId(), 77);
        EXPECT_EQ(image->EditPermission(), "");
        image->Image("pics/a.png");
        image->Href("/sites/91001/5/");
        // This text and the title carry quotes, a backslash and a line break, which have to
        // survive the way into SQL and back.
        image->Alt("It's a \\ picture");
        image->Title("The \"title\"\r\nit's");
        image->NewWindow(true);
        image->Update();
    }
    auto again = features->GetImage(id);
    EXPECT_EQ(again->Image(), "pics/a.png");
    EXPECT_EQ(again->Href(), "/sites/91001/5/");
    EXPECT_EQ(again->Alt(), "It's a \\ picture");
    EXPECT_EQ(again->Title(), "The \"title\"\r\nit's");
    EXPECT_TRUE(again->NewWindow());
    EXPECT_EQ(features->GetImage(features->CreateImage(78, "Edit Layout"))->EditPermission(), "Edit Layout");

    auto missing = features->GetImage(id + 100);
    EXPECT_FALSE(missing->Exists());
    EXPECT_EQ(missing->Image(), "");
    EXPECT_EQ(missing->FeatureId(), 0);
    missing->Image("x.png");
    missing->Update();
    // Update on a missing image must not create one. The count looks for the text as well as the
    // id, since an inserted row could have got another id.
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM wq_91001.image WHERE image = 'x.png' OR imageid = " +
                             std::to_string(id + 100)),
              "0");
    EXPECT_FALSE(visit->IsShutDown());
}

// The user of the search log, from the users seam.
struct KnownUser : User {
    explicit KnownUser(long id) { userId_ = id; }
};
// Whichever user is asked for, the answer is user 42, the first field of the expected rows.
struct KnownUsers : Users {
    std::shared_ptr<User> GetUser(long, long, std::string_view, std::string_view) override {
        return std::make_shared<KnownUser>(42);
    }
};

TEST_F(FeaturesTest, TheSearchLogTakesTheRequestsTextsIntact) {
    struct Case {
        const char* what;
        bool withRequestTexts;
        const char* searchString;
        const char* row;
    };
    // A row is the selected columns joined by bars. The arguments 12, 3 and 7 become featureid,
    // subfeatureid and resultcount. In the second row the four bars after the time stand for empty
    // client address, server address, site referrer and page referrer.
    const Case cases[] = {
        {"every text of the request", true, "it's \"here\" \\ there",
         "42|12|3|/search.wq?q=it's|it's \"here\" \\ there|7|2026-03-04 05:06:07|10.1.2.3|10.9.8.7'|"
         "http://from.example/it's|http://ref.example/?q='x'"},
        {"no cookie, no referrer, an empty search", false, "", "42|12|3|/search.wq?q=it's||7|2026-03-04 05:06:07||||"},
    };
    // Stays in scope for both cases, so that created has a known value.
    const FrozenClock clock(2026, 3, 4, 5, 6, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Admin().Exec("DELETE FROM wq_91001.searchlog");
        auto context = std::make_shared<platform::asp::FakeScriptingContext>();
        if (c.withRequestTexts) {
            context->Request().SetServerVariable("REMOTE_ADDR", "10.1.2.3");
            context->Request().SetServerVariable("LOCAL_ADDR", "10.9.8.7'");
            context->Request().SetServerVariable("HTTP_REFERER", "http://ref.example/?q='x'");
            // Properly signed, but named for site 91002, so site 91001 must not take it as its
            // referrer.
            context->Request().AddCookie("91002-referer", SignedCookies::Sign("91002-referer", "another site's"));
            context->Request().AddCookie("91001-referer",
                                         SignedCookies::Sign("91001-referer", "http://from.example/it's"));
            // An unsigned or altered referrer is no referrer.
            context->Request().AddCookie("91001-referer", "http://unsigned.example/");
            // The signature was made for "x", and the added "y" alters the signed text. This
            // cookie and the unsigned one carry the good cookie's name and are added after it, yet
            // the good one must still be found.
            context->Request().AddCookie("91001-referer", SignedCookies::Sign("91001-referer", "x") + "y");
        }
        // Built by hand, since the fake request has to be handed over in OnStartPage. The users
        // factory is set before that, and Configure2 then binds the visit to the site.
        ScopedVisit visit(std::make_shared<Visit>());
        visit->SetUsersFactory([] { return std::make_shared<KnownUsers>(); });
        visit->OnStartPage(context);
        visit->Configure2(SiteId());
        visit->Features()->LogSearchData("/search.wq?q=it's", c.searchString, 12, 3, 7);
        EXPECT_FALSE(visit->IsShutDown());
        EXPECT_THAT(Admin().Rows("SELECT userid, featureid, subfeatureid, searchlink, searchstring, resultcount, "
                                 "created, clientip, serverip, sitereferer, pagereferer FROM wq_91001.searchlog"),
                    ElementsAre(c.row));
    }
}

// This visit was given no scripting context. The user is supplied all the same, so a missing user
// cannot be the reason for the error.
TEST_F(FeaturesTest, TheSearchLogNeedsAWebRequest) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    visit->SetUsersFactory([] { return std::make_shared<KnownUsers>(); });
    EXPECT_EQ(ErrorDescriptionOf([&] { visit->Features()->LogSearchData("/s", "q", 12, 0, 1); }),
              "LogSearchData needs a web request");
    EXPECT_EQ(ErrorNumberOf([&] { visit->Features()->LogSearchData("/s", "q", 12, 0, 1); }), 5);
    // Covers both calls above: neither left a row behind.
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM wq_91001.searchlog"), "0");
}

} // namespace
} // namespace wq::test
