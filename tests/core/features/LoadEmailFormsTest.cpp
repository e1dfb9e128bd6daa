// The stored-mail load on its schedule: a loading feature's schedule (its setting "LoadingSchedule") makes a task of
// type 1 that the background pass runs through the installation's script "LoadEmailForms" (a link to the script
// program), which loads the feature's folder of stored mail into records of the mapped form and marks the task
// complete; arguments that name no site or feature, and a feature that loads nothing, leave everything as it was.
// The mail archive's task (type 2) says it is not part of this system.
#include "tests/support/FormFixture.h"

#include "core/features/Feature.h"
#include "core/forms/FormTypes.h"
#include "core/request/installation/Installation.h"
#include "core/sites/BackgroundService.h"
#include "jobs/LoadEmailForms.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Variant.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace wq::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class LoadEmailFormsTest : public FormFixtureTest {
protected:
    void SetUp() override {
        FormFixtureTest::SetUp();
        store_ = fs::path(Installation::MailStoreRoot()) / N(site);
        fs::remove_all(store_);
        fs::create_directories(store_ / "inbox");
        Admin().Exec("DELETE FROM wq_wendquill.schedule");
    }
    void TearDown() override {
        fs::remove_all(store_);
        Admin().Exec("DELETE FROM wq_wendquill.schedule");
    }
    // Waits up to twenty seconds for the condition (the script runs as a program of its own).
    template <class Condition> static bool Eventually(Condition condition) {
        for (int i = 0; i < 400; ++i) {
            if (condition()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return condition();
    }
    static long Status(long featureId, long type) {
        return std::stol(Admin().Scalar("SELECT COALESCE(MAX(status), 0) FROM " + Db() +
                                        ".taskstatus WHERE featureid = " + N(featureId) + " AND type = " + N(type)));
    }
    static void Write(const fs::path& file, const std::string& bytes) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }
    fs::path store_;
};

TEST_F(LoadEmailFormsTest, AScheduledLoadingFeatureLoadsItsStoredMailIntoRecords) {
    auto visit = FormVisit();
    const long messages = InsertForm(*visit, "Mail");
    const long subject = AddField(*visit, messages, "text", "Subject");
    const long from = AddField(*visit, messages, "text", "From");
    const long date = AddField(*visit, messages, "date", "Date");
    const long loader = visit->Features()->InsertFeature2(EmailFormLoaderComponent, "Inbox", 0, 0, false);
    ASSERT_GT(loader, 0) << SiteDatabaseFixture::ErrorReports();
    Admin().Exec("INSERT INTO " + Db() + ".formmappingproperty(featureid, propertytype, type, value) VALUES(" +
                 N(loader) + ", 0, 0, " + N(messages) + "), (" + N(loader) + ", 1, " + N(FormMappingEmailSubjectField) +
                 ", " + N(subject) + "), (" + N(loader) + ", 1, " + N(FormMappingEmailFromField) + ", " + N(from) +
                 "), (" + N(loader) + ", 1, " + N(FormMappingEmailDateField) + ", " + N(date) + ")");
    auto feature = visit->Features()->GetFeature(loader);
    feature->SetSetting("LoadingPath", "text", platform::Variant((store_ / "inbox").string()));
    feature->SetSetting("LoadingSchedule", "text", platform::Variant("0 0 0 6 30"));
    feature->UpdateSettings();
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    // The settings are applied, and the schedule set from them, when they are next read.
    EXPECT_EQ(platform::CStr(FormVisit()->Features()->GetFeature(loader)->GetSetting("LoadingPath")),
              (store_ / "inbox").string());
    // The schedule made the feature's task; it is made due now.
    ASSERT_EQ(Admin().Scalar("SELECT COUNT(*) FROM wq_wendquill.schedule WHERE siteid = " + N(site) +
                             " AND featureid = " + N(loader) + " AND tasktype = 1"),
              "1");
    Admin().Exec("UPDATE wq_wendquill.schedule SET nextruntime = '2000-01-01 00:00:00' WHERE featureid = " + N(loader));
    Write(store_ / "inbox/0001/rfc822.qmsg", "From: ada@example.org\r\n"
                                             "To: bob@example.org\r\n"
                                             "Subject: Scheduled hello\r\n"
                                             "Message-ID: <one@example.org>\r\n"
                                             "Date: Tue, 5 Mar 2024 10:00:00 +0000\r\n"
                                             "Content-Type: text/plain\r\n\r\n");
    Write(store_ / "inbox/0001/text_plain_1.txt", "Hello");

    auto background = SiteDatabaseFixture::MasterVisit();
    background->PerformScheduledTasks();
    ASSERT_FALSE(background->IsShutDown()) << SiteDatabaseFixture::ErrorReports();

    const auto rows = [&] {
        return Admin().Rows("SELECT CONCAT_WS('|', field_" + N(subject) + ", field_" + N(from) + ", field_" + N(date) +
                            ") FROM " + Table(messages));
    };
    ASSERT_TRUE(Eventually([&] { return !rows().empty(); })) << SiteDatabaseFixture::ErrorReports();
    EXPECT_THAT(rows(), ElementsAre("Scheduled hello|ada@example.org|2024-03-05 10:00:00"));
    EXPECT_TRUE(Eventually([&] { return Status(loader, 1) == FeatureTaskStatusComplete; }));
    EXPECT_TRUE(Eventually([&] { return !fs::exists(store_ / "inbox/0001"); }));
    // The row moved on to its next time.
    EXPECT_EQ(Admin().Scalar("SELECT nextruntime > NOW() FROM wq_wendquill.schedule WHERE featureid = " + N(loader)),
              "1");
    EXPECT_EQ(SiteDatabaseFixture::ErrorReports(), "");

    // Arguments that name nothing, and a feature that is no loading feature, load nothing.
    Write(store_ / "inbox/0002/rfc822.qmsg", "Subject: waits\r\nDate: Tue, 5 Mar 2024 11:00:00 +0000\r\n\r\n");
    EXPECT_EQ(jobs::RunLoadEmailForms({"/siteid", N(site)}), 2);
    EXPECT_EQ(jobs::RunLoadEmailForms({"/siteid", "x", "/featureid", N(loader)}), 2);
    EXPECT_EQ(jobs::RunLoadEmailForms({"/siteid", N(site), "/featureid", N(messages)}), 0);
    EXPECT_TRUE(fs::exists(store_ / "inbox/0002/rfc822.qmsg"));
    EXPECT_EQ(rows().size(), 1u);
    // Run in this process, the script loads the waiting message.
    EXPECT_EQ(jobs::RunLoadEmailForms({"/featureid", N(loader), "/siteid", N(site)}), 0);
    EXPECT_EQ(rows().size(), 2u);
    EXPECT_FALSE(fs::exists(store_ / "inbox/0002"));
    Admin().Exec("DELETE FROM " + Db() + ".formmappingproperty WHERE featureid = " + N(loader));
}

TEST_F(LoadEmailFormsTest, TheMailArchiveTaskSaysItIsNotPartOfThisSystem) {
    const long archive = 4712;
    Admin().Exec("DELETE FROM " + Db() + ".taskstatus WHERE featureid = " + N(archive));
    Admin().Exec("INSERT INTO wq_wendquill.schedule(siteid, featureid, tasktype, schedule, nextruntime, text) VALUES(" +
                 N(site) + ", " + N(archive) + ", 2, '0 0 0 6 30', '2000-01-01 00:00:00', '')");
    auto background = SiteDatabaseFixture::MasterVisit();
    background->PerformScheduledTasks();
    ASSERT_FALSE(background->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    EXPECT_EQ(Status(archive, 2), FeatureTaskStatusCancelled);
    const std::string reports = SiteDatabaseFixture::ErrorReports();
    EXPECT_THAT(reports, HasSubstr("Location:BackgroundService.RunScript"));
    EXPECT_THAT(reports, HasSubstr("The script LoadDorrimetBase.wsf is not part of this system"));
    EXPECT_THAT(reports, HasSubstr("feature " + N(archive) + " of site " + N(site)));
}

} // namespace
} // namespace wq::test
