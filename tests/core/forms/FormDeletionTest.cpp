// Removing form pages through the feature life cycle (Features.RemoveFeature) on the real server: the record table
// by information_schema, the field rows, the links into and out of the form (another form's multiple links to its
// records included), the other definitions naming it, a form without fields, and the removals refused before
// anything goes (events whose parts may name the fields, data-feed fields pointing at them). A form page is also a
// data feed, whose removal this build lacks: the features manager of these tests takes it from a double.
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/FormFixture.h"
#include "tests/support/StatementLog.h"

#include "core/events/wqEvents.h"
#include "core/feeds/DataFeeds.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace wq::test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Events that remove themselves with their feature.
struct RemovableEvents : wqEvents {
    void DeleteFeatureEvents(long featureId) override {
        Utility()->SiteDB()->ExecuteQuery("DELETE FROM event WHERE featureid = " + std::to_string(featureId));
    }
};

// The data feeds of a form page remove its feed with it; their clean-up of pointer fields is not built.
struct RemovableFeeds : DataFeeds {
    void DeleteFeature(Feature&) override {}
    bool IsBuilt(std::string_view member) const override { return member != "DeleteFormPointerFields"; }
};

// The features manager of the form pages, with the data feeds above (a form page is also a data feed).
struct DeletingFeatures : FormPageFeatures {
    DeletingFeatures() { feeds = std::make_shared<RemovableFeeds>(); }
    bool IsBuilt(std::string_view member) const override {
        return member == "DataFeeds.DeleteFeature" || Features::IsBuilt(member);
    }
};

class FormDeletionTest : public FormFixtureTest {
protected:
    static ScopedVisit DeletingVisit() {
        auto visit = SiteDatabaseFixture::SiteVisit(site);
        visit->SetFeaturesFactory([] { return std::make_shared<DeletingFeatures>(); });
        return visit;
    }
    static long Save(wqForm& form, const std::string& type, const std::string& prompt, long targetForm = 0) {
        return form.SaveFieldXml(0, "<Field Type=\"" + type +
                                        "\" ModeratorOnly=\"0\" RestrictToOwnedRecords=\"0\" Indexed=\"0\" "
                                        "TargetFormFeatureId=\"" +
                                        N(targetForm) + "\"><Prompt>" + prompt + "</Prompt></Field>");
    }
    static long Count(const std::string& tableAndCondition) {
        return std::stol(Admin().Scalar("SELECT COUNT(*) FROM " + Db() + "." + tableAndCondition));
    }
    static bool TableExists(long formId) {
        return Admin().Scalar("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = '" + Db() +
                              "' AND table_name = 'form_" + N(formId) + "'") == "1";
    }
    static std::string Removed(wq::Visit& visit, long featureId) {
        auto response = visit.Features()->RemoveFeature(featureId, false);
        return response ? response->xml() : std::string();
    }
};

TEST_F(FormDeletionTest, ARemovedFormTakesItsTableFieldsLinksAndTheReferencesToIt) {
    auto visit = DeletingVisit();
    const long doomedId = InsertForm(*visit, "Doomed");
    auto doomed = Forms(*visit)->GetForm(doomedId);
    const long name = Save(*doomed, "text", "Name");
    const long tags = Save(*doomed, "multiformlink", "Tags", target);
    const long pick = Save(*doomed, "radiooption", "Pick");
    ASSERT_GT(name * tags * pick, 0) << SiteDatabaseFixture::ErrorReports();
    Forms(*visit)->CreateFieldOption(pick, "One");
    UseAsNavigationField(*visit, doomedId, name);
    const std::string ada = N(target) + "_" + N(targetRecords[0]);
    const long record = AddRecord(*visit, doomedId, {{name, "Gone"}, {tags, ada}});
    // Another form links to the doomed form's records, once and several times.
    const long pointingId = InsertForm(*visit, "Pointing");
    auto pointing = Forms(*visit)->GetForm(pointingId);
    const long single = Save(*pointing, "formlink", "One", doomedId);
    const long multiple = Save(*pointing, "multiformlink", "Many", doomedId);
    const long kept = AddRecord(*visit, pointingId, {{single, N(record)}, {multiple, N(doomedId) + "_" + N(record)}});
    ASSERT_GT(kept, 0) << SiteDatabaseFixture::ErrorReports();
    ASSERT_EQ(Count("formlink WHERE formfieldid = " + N(multiple)), 1);
    // Definitions that name the form: a mapping, a setting naming it as its table, a query table reading it.
    const long query = visit->Features()->InsertFeature2(FormTemplateComponent, "Over Doomed", 0, 0, false);
    ASSERT_GT(query, 0) << SiteDatabaseFixture::ErrorReports();
    Admin().Exec("INSERT INTO " + Db() + ".formmappingproperty(featureid, propertytype, type, value) VALUES(" +
                 N(query) + ", 0, 1, " + N(doomedId) + ")");
    Admin().Exec("INSERT INTO " + Db() + ".featuresetting(featureid, type, integer_value) VALUES(" + N(query) +
                 ", 0, " + N(doomedId) + ")");
    Admin().Exec("INSERT INTO " + Db() + ".querytable(queryid, srcid, type) VALUES(" + N(query) + ", " + N(doomedId) +
                 ", 2)");
    const std::string fields = N(name) + "," + N(tags) + "," + N(pick);

    EXPECT_THAT(Removed(*visit, doomedId), HasSubstr("ok=\"1\""));
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    EXPECT_FALSE(TableExists(doomedId));
    EXPECT_EQ(Count("formfield WHERE featureid = " + N(doomedId)), 0);
    EXPECT_EQ(Count("formfieldoption WHERE formfieldid IN (" + fields + ")"), 0);
    EXPECT_EQ(Count("formlink WHERE formfieldid IN (" + fields + ")"), 0);
    EXPECT_EQ(Count("formlink WHERE formfieldid = " + N(multiple)), 0) << "the other form's links to its records";
    EXPECT_EQ(Count("formlink WHERE objformid = " + N(doomedId)), 0);
    EXPECT_EQ(Count("formfield WHERE targetformfeatureid = " + N(doomedId)), 0);
    EXPECT_EQ(Count("formmappingproperty WHERE propertytype = 0 AND value = " + N(doomedId)), 0);
    EXPECT_EQ(Count("featuresetting WHERE type = 0 AND integer_value = " + N(doomedId)), 0);
    EXPECT_EQ(Count("querytable WHERE srcid = " + N(doomedId) + " AND type = 2"), 0);
    // The other forms keep their fields and records.
    EXPECT_EQ(Count("formfield WHERE featureid = " + N(pointingId)), 2);
    EXPECT_EQ(Count("form_" + N(pointingId)), 1);
    EXPECT_EQ(Count("form_" + N(target)), static_cast<long>(targetRecords.size()));
}

TEST_F(FormDeletionTest, AFormWithoutFieldsLosesItsTableAndNothingElse) {
    auto visit = DeletingVisit();
    const long bare = InsertForm(*visit, "Bare");
    ASSERT_TRUE(TableExists(bare));
    StatementLog log(Admin());
    EXPECT_THAT(Removed(*visit, bare), HasSubstr("ok=\"1\""));
    EXPECT_FALSE(TableExists(bare));
    EXPECT_THAT(log.Statements("DELETE FROM formfield"), IsEmpty());
    EXPECT_THAT(log.Statements("DELETE FROM formmappingproperty WHERE propertytype = 1"), IsEmpty());
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(FormDeletionTest, EventsAndFeedFieldsWithoutTheirCleanUpKeepTheFormWhole) {
    const auto folder = [](wq::Visit& visit, long id) {
        return std::filesystem::exists(std::filesystem::path(visit.SitePath()) / N(id));
    };
    auto visit = DeletingVisit();
    visit->SetEventsFactory([] { return std::make_shared<RemovableEvents>(); });
    const long guarded = InsertForm(*visit, "Guarded");
    const long name = Save(*Forms(*visit)->GetForm(guarded), "text", "Name");
    ASSERT_GT(name, 0) << SiteDatabaseFixture::ErrorReports();
    struct Case {
        const char* what;
        std::string setUp;
        std::string tearDown;
        const char* member;
    } const cases[] = {
        {"a data-feed field pointing at a field",
         "INSERT INTO " + Db() + ".datafeedfield(featureid, datatype, pointer) VALUES(5, 12, " + N(name) + ")",
         "DELETE FROM " + Db() + ".datafeedfield WHERE pointer = " + N(name), "DataFeeds.DeleteFormPointerFields"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Admin().Exec(c.setUp);
        EXPECT_THAT(ErrorDescriptionOf([&] { visit->Features()->RemoveFeature(guarded, false); }), HasSubstr(c.member));
        EXPECT_EQ(Count("feature WHERE featureid = " + N(guarded)), 1);
        EXPECT_TRUE(folder(*visit, guarded));
        EXPECT_TRUE(TableExists(guarded));
        EXPECT_EQ(Count("formfield WHERE featureid = " + N(guarded)), 1);
        EXPECT_EQ(Count("event WHERE featureid = " + N(guarded)), c.member[0] == 'w' ? 1 : 0);
        Admin().Exec(c.tearDown);
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    EXPECT_THAT(Removed(*visit, guarded), HasSubstr("ok=\"1\""));
    EXPECT_FALSE(TableExists(guarded));
}

} // namespace
} // namespace wq::test
