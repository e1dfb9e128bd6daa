// Two visits on two connections registering one name at the same moment, again and again: the check
// of the name and its write are one step for each site, so every name ends with one live row, for
// CreateUser against CreateUser and against ApplyAccessCode of a new user. While another visit
// holds the site's user names, a registration waits for them and then gives up with nothing written.

#include "tests/core/users/UsersFixture.h"

#include "core/users/GroupAccessCode.h"
#include "core/users/UserTypes.h"
#include "platform/automation/Error.h"

#include <barrier>
#include <chrono>
#include <thread>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr int kRounds = 60;

class RegistrationRaceTest : public UsersTest {
protected:
    void SetUp() override {
        UsersTest::SetUp();
        Admin().Exec("INSERT INTO wq_91001.groupaccesscode(accesscode, sourcegroupid, objectgroupid) VALUES('join', " +
                     Id(GroupId("visitor")) + ", " + Id(GroupId("registeredvisitor")) + ")");
        codeId = std::stol(Scalar("SELECT MAX(codeid) FROM wq_91001.groupaccesscode"));
    }

    // Registers each name of the rounds, in step with the other thread; the errors it met.
    std::string Register(bool byCode, std::barrier<>& step, const std::string& prefix) {
        std::string errors;
        try {
            auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
            std::vector<std::string> log;
            visit->SetEventsFactory([&log] { return std::make_shared<RecordingEvents>(&log, false); });
            SettingsFeature feature;
            for (int i = 0; i < kRounds; ++i) {
                const std::string name = prefix + std::to_string(i) + "@example.com";
                auto user = visit->Users()->GetUser(SiteId(), -1000 - i);
                auto code = visit->UserGroups()->GetAccessCode(codeId);
                if (byCode) {
                    // What can be read before the two meet is read, so that both reach the name at once.
                    user->userName(name);
                    user->Password("pw");
                    user->AllUserGroups();
                    code->SourceGroupId();
                }
                step.arrive_and_wait();
                if (byCode) {
                    const long result = user->ApplyAccessCode(*code, feature, 0);
                    if (result != 1 && result != UserUpdateErrorDuplicateUserName) {
                        errors += " result " + std::to_string(result);
                    }
                } else {
                    visit->Users()->CreateUser(SiteId(), name, "pw", true);
                }
            }
            if (visit->IsShutDown()) {
                errors += " visit shut down";
            }
        } catch (const Error& e) {
            errors += " " + e.Description();
        }
        return errors;
    }

    void Race(bool secondByCode, const std::string& prefix) {
        std::barrier<> step(2);
        std::string first, second;
        std::thread a([&] { first = Register(false, step, prefix); });
        std::thread b([&] { second = Register(secondByCode, step, prefix); });
        a.join();
        b.join();
        EXPECT_EQ(first, "");
        EXPECT_EQ(second, "");
        EXPECT_THAT(Admin().Rows("SELECT username FROM wq_91001.security WHERE removed = 0 AND username LIKE '" +
                                 prefix + "%' GROUP BY username HAVING COUNT(*) > 1"),
                    IsEmpty());
        EXPECT_EQ(
            Scalar("SELECT COUNT(DISTINCT username) FROM wq_91001.security WHERE username LIKE '" + prefix + "%'"),
            Id(kRounds));
    }

    long codeId = 0;
};

TEST_F(RegistrationRaceTest, CreateUserAgainstCreateUserLeavesOneLiveRow) {
    Race(false, "twin");
}

TEST_F(RegistrationRaceTest, CreateUserAgainstARegistrationByCodeLeavesOneLiveRow) {
    Race(true, "code");
}

TEST_F(RegistrationRaceTest, WhileTheNamesStayLockedNothingIsRegistered) {
    AdminConnection holder;
    ASSERT_EQ(holder.Scalar("SELECT GET_LOCK('wq_user_91001', 0)"), "1");
    std::string created;
    long applied = 0;
    // Both wait their ten seconds at once.
    std::thread byCode([&] {
        auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
        std::vector<std::string> log;
        visit->SetEventsFactory([&log] { return std::make_shared<RecordingEvents>(&log, false); });
        auto user = visit->Users()->GetUser(SiteId(), -77);
        user->userName("late@example.com");
        user->Password("pw");
        SettingsFeature feature;
        applied = user->ApplyAccessCode(*visit->UserGroups()->GetAccessCode(codeId), feature, 0);
    });
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    const auto start = std::chrono::steady_clock::now();
    try {
        visit->Users()->CreateUser(SiteId(), "late@example.com", "pw", true);
    } catch (const Error& e) {
        created = std::to_string(e.Number()) + " " + e.Description();
    }
    byCode.join();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(9));
    EXPECT_THAT(created, HasSubstr("5 The user names of site 91001 are locked"));
    EXPECT_EQ(applied, UserUpdateErrorOther);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wq_91001.security WHERE username = 'late@example.com'"), "0");
    EXPECT_FALSE(visit->IsShutDown());
}

} // namespace
} // namespace wq::test
