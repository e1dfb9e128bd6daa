// Override records: one id and one row per feature, component and set, also when two visits ask at
// once; the lock that guarantees it; copying a feature's overrides by set type.
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/FeatureTreeFixture.h"

#include "core/styles/Overrides.h"
#include "core/styles/Permissions.h"
#include "core/styles/style.h"
#include "platform/xml/XmlDocument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace wq::test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;

// Records the permission overrides it is asked to copy.
struct CopyingPermissions : Permissions {
    // Not owned: the vector belongs to the test and must outlive each model that the factory
    // makes.
    std::vector<std::string>* copies;
    explicit CopyingPermissions(std::vector<std::string>* c) : copies(c) {}
    // Copies no rows; it notes the pair as "source>target", so a test can check which ids were
    // handed over and how often.
    void CopyOverride(long source, long target) override {
        copies->push_back(std::to_string(source) + ">" + std::to_string(target));
    }
};

class OverridesTest : public FeatureTreeTest {};

TEST_F(OverridesTest, TwoVisitsAskingAtOnceGetOneRow) {
    constexpr int kVisits = 6;
    // Sized before the threads start, so each thread writes its own element and no lock is needed.
    std::vector<long> ids(kVisits);
    // The count must equal the number of threads: each waits until all have arrived, and one too
    // few would leave the rest waiting for ever.
    std::latch start(kVisits);
    std::vector<std::thread> threads;
    for (int i = 0; i < kVisits; ++i) {
        // The index is captured by value because the loop goes on changing it. The rest is
        // captured by reference, which holds because the threads are joined before those locals go
        // away.
        threads.emplace_back([&, i] {
            auto visit = Visit();
            auto overrides = visit->Overrides();
            // The visit and its model are ready before the wait, so the calls below start as close
            // together as possible.
            start.arrive_and_wait();
            ids[i] = overrides->GetOrCreateOverrideId(kSite, pageA, SecurePageComponent, SettingType::Settings);
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Needed besides the next check, which six zeros would also pass.
    EXPECT_GT(ids[0], 0);
    EXPECT_THAT(ids, Each(ids[0]));
    EXPECT_EQ(Count("override"), 1);
    auto visit = Visit();
    // A visit opened later finds the same row, so the id was stored and not just shared among the
    // threads.
    EXPECT_EQ(visit->Overrides()->GetOverrideId(kSite, pageA, SecurePageComponent, SettingType::Settings), ids[0]);
    // The set type is part of the key, and a plain lookup returns 0 for a missing override without
    // making one.
    EXPECT_EQ(visit->Overrides()->GetOverrideId(kSite, pageA, SecurePageComponent, SettingType::Style), 0);
}

TEST_F(OverridesTest, WhileAnotherVisitHoldsTheLockNoOverrideIsMade) {
    auto visit = Visit();
    // Made before the lock is taken, so it can serve as the override that exists.
    const long existing = visit->Overrides()->GetOrCreateOverrideId(kSite, pageB, 400, SettingType::Style);
    // A MySQL named lock belongs to the connection that takes it, so holding it on the Admin
    // connection makes the visit a competitor. The timeout of 0 means this call does not wait.
    Admin().Exec("DO GET_LOCK('wq_override_" + std::to_string(kSite) + "', 0)");
    // One that exists needs no lock.
    EXPECT_EQ(visit->Overrides()->GetOrCreateOverrideId(kSite, pageB, 400, SettingType::Style), existing);
    // Without the lock the call raises instead of inserting, and the message names the feature
    // concerned.
    EXPECT_THAT(ErrorDescriptionOf(
                    [&] { visit->Overrides()->GetOrCreateOverrideId(kSite, pageA, 400, SettingType::Settings); }),
                HasSubstr("feature " + std::to_string(pageA)));
    // The release has to come from the connection that took the lock; no other can give it up.
    Admin().Exec("DO RELEASE_LOCK('wq_override_" + std::to_string(kSite) + "')");
    // The one row is the override of pageB, so the refused call left none for pageA.
    EXPECT_EQ(Count("override"), 1);
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(OverridesTest, CopyingAFeaturesOverridesCopiesEachSetByItsType) {
    // Declared before the visit, so it is destroyed after it and the recorder's pointer stays
    // valid throughout.
    std::vector<std::string> permissionCopies;
    auto visit = Visit();
    visit->SetPermissionsFactory([&] { return std::make_shared<CopyingPermissions>(&permissionCopies); });
    auto overrides = visit->Overrides();
    // Style overrides of two components, one settings override, one permissions override and a
    // row of a type that is none of them.
    for (const long componentId : {SecurePageComponent, LoginComponent}) {
        const long id = overrides->GetOrCreateOverrideId(kSite, pageA, componentId, SettingType::Style);
        auto document = platform::XmlDocument::Create();
        // The component id goes into the tag name, so .c400 and .c100 show later which override
        // each copied tag came from.
        document->loadXML("<style><tag name=\".c" + std::to_string(componentId) +
                          "\" media=\"1\"><attribute name=\"color\" value=\"red\"/></tag></style>");
        visit->Style()->ImportTagDom(kSite, id, 1, document.get(), "", false, 0);
    }
    // No override is created by hand here: the settings update makes its own row, which appears
    // below as 1/400.
    visit->Settings()->UpdateSettingsDom(kSite, pageA, SecurePageComponent,
                                         "<settings><setting name=\"A\" type=\"integer\">7</setting></settings>");
    const long permissions = overrides->GetOrCreateOverrideId(kSite, pageA, 400, SettingType::Permissions);
    // The row is inserted directly with type 5, and the copy must pass over it.
    Admin().Exec("INSERT INTO " + Db() + ".override(featureid, type, componentid) VALUES(" + std::to_string(pageA) +
                 ", 5, 400)");

    overrides->CopyFeatureOverrides(pageA, pageB);
    // The prefixes are the set types: 0 for style, 1 for settings, 2 for permissions. The four
    // rows are the two styles, the settings and the permissions; type 5 is missing.
    EXPECT_THAT(Admin().Rows("SELECT CONCAT(type, '/', componentid) FROM " + Db() +
                             ".override WHERE featureid = " + std::to_string(pageB)),
                UnorderedElementsAre("0/400", "0/100", "1/400", "2/400"));
    // The join starts at the overrides of pageB, so a tag shows up only if it was copied under the
    // new override id together with its attributes.
    EXPECT_THAT(Admin().Rows("SELECT CONCAT(t.name, ' ', t.media, ' ', a.name, ':', a.value) FROM " + Db() +
                             ".override o INNER JOIN " + Db() + ".tag t ON o.overrideid = t.overrideid INNER JOIN " +
                             Db() + ".attribute a ON t.tagid = a.tagid WHERE o.featureid = " + std::to_string(pageB) +
                             " ORDER BY t.name"),
                ElementsAre(".c100 1 color:red", ".c400 1 color:red"));
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT(s.name, '=', s.integer_value) FROM " + Db() + ".override o INNER JOIN " +
                             Db() +
                             ".setting s ON o.overrideid = s.overrideid WHERE o.featureid = " + std::to_string(pageB)),
              "A=7");
    // Exactly one call, from the permissions override of pageA to the new one of pageB. The style
    // and settings overrides never reach this model.
    EXPECT_THAT(permissionCopies,
                ElementsAre(std::to_string(permissions) + ">" +
                            std::to_string(overrides->GetOverrideId(kSite, pageB, 400, SettingType::Permissions))));

    // A feature without overrides copies nothing.
    overrides->CopyFeatureOverrides(login, pageB);
    // The target keeps its four rows, so copying from a feature without overrides does not clear
    // the target either.
    EXPECT_EQ(Count("override WHERE featureid = " + std::to_string(pageB)), 4);
}

TEST_F(OverridesTest, APermissionsModelThatRaisesLeavesNoCopiedRows) {
    struct RaisingPermissions : Permissions {
        void CopyOverride(long, long) override { throw Error(445, "Permissions", "refused"); }
    };
    auto visit = Visit();
    visit->SetPermissionsFactory([] { return std::make_shared<RaisingPermissions>(); });
    auto overrides = visit->Overrides();
    // Gives the feature a setting that could be copied; without it the zero count at the end would
    // prove nothing.
    visit->Settings()->UpdateSettingsDom(kSite, pageA, SecurePageComponent,
                                         "<settings><setting name=\"A\" type=\"integer\">7</setting></settings>");
    overrides->GetOrCreateOverrideId(kSite, pageA, 400, SettingType::Permissions);
    // The error raised by the permissions model reaches the caller with its number unchanged.
    EXPECT_EQ(ErrorNumberOf([&] { overrides->CopyFeatureOverrides(pageA, pageB); }), 445);
    // Counts setting rows under overrides of pageB. Whether an empty override row remains is not
    // checked here.
    EXPECT_EQ(Count("setting s INNER JOIN " + Db() +
                    ".override o ON s.overrideid = o.overrideid WHERE o.featureid = " + std::to_string(pageB)),
              0);
}

} // namespace
} // namespace wq::test
