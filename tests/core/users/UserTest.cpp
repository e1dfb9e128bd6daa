// The user entity: the row read once, memberships by their dates and the flags they give, the
// webmaster's login, the result codes of Update and Delete and what each writes, the permission
// dictionary through a permissions double, and the validity dates of memberships.

#include "tests/core/users/UsersFixture.h"

#include "core/common/ColumnLimits.h"
#include "core/common/NotBuilt.h"
#include "core/features/Features.h"
#include "core/request/data/CachedReadsOnly.h"
#include "core/request/data/QueryCache.h"
#include "core/request/visit/Visit.h"
#include "core/users/UserTypes.h"
#include "platform/asp/FakeScriptingContext.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/LocalTime.h"
#include "tests/support/StatementLog.h"

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Load goes through the visit under test, while Row reads the table by a query of its own. An
// expectation on Row therefore shows what was stored and not what the entity still holds in
// memory.
class UserTest : public UsersTest {
protected:
    std::shared_ptr<User> Load(ScopedVisit& visit, long userId) { return visit->Users()->GetUser(SiteId(), userId); }
    // CONCAT_WS keeps the place of an empty string but skips a NULL, which would shift the later
    // fields. A removed user with no password and no first name therefore reads "name|||0|0|-1".
    std::string Row(long userId) {
        return Scalar("SELECT CONCAT_WS('|', username, password, firstname, validated, validationstate, removed) FROM "
                      "wq_91001.security WHERE userid = " +
                      Id(userId));
    }
};

TEST_F(UserTest, TheRowIsReadOnceOnFirstUse) {
    const long ann = AddUser("ann@example.com", "pw",
                             "title = 'Dr', firstname = 'Ann', lastname = 'Able', town = 'Leeds', countryid = 4, "
                             "receiveemails = -1, validated = -1, validationstate = 2");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    // The log starts after the visit is made, so the counts below take in only what the user
    // itself causes.
    StatementLog log(Admin());
    auto user = Load(visit, ann);
    // GetUser alone sends no select for the row. The first getter loads it and the later ones
    // share it, so the count goes from 0 to 1 and stays there however many fields are read.
    EXPECT_EQ(log.Count("SELECT * FROM wq_91001.security"), 0U);
    EXPECT_EQ(user->userName(), "ann@example.com");
    EXPECT_EQ(user->FullName(), "Dr Ann Able");
    EXPECT_EQ(user->Town(), "Leeds");
    EXPECT_EQ(user->CountryId(), 4);
    EXPECT_TRUE(user->ReceiveEmails());
    EXPECT_TRUE(user->Validated());
    EXPECT_EQ(user->ValidationState(), UserValidationStateValid);
    EXPECT_EQ(user->Password(), Hash("pw"));
    EXPECT_EQ(log.Count("SELECT * FROM wq_91001.security"), 1U);

    // The setter changes the loaded copy at once, without Update. FullName leaves an empty part
    // out together with its space: "Dr", "" and "Able" give "Dr Able" with a single space.
    user->FirstName("");
    EXPECT_EQ(user->FullName(), "Dr Able");
}

TEST_F(UserTest, AMissingOrRemovedUserReadsAsUserZeroWithoutGroups) {
    const long gone = AddUser("gone@example.com", "pw", "removed = -1");
    // The membership belongs to a removed user. IsOwner must still be false below, so the flag
    // cannot rest on the membership row alone.
    AddMember(gone, "owner");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    for (long id : {gone, 99999L}) {
        SCOPED_TRACE(id);
        auto user = Load(visit, id);
        EXPECT_EQ(user->UserId(), 0);
        EXPECT_EQ(user->userName(), "");
        // A group list starts with the entry 0, so "0" is the list of a user without groups. The
        // lists passed to the setter in the later tests have the same form.
        EXPECT_EQ(user->UserGroups(), "0");
        EXPECT_FALSE(user->IsOwner());
        // With no live row behind it the user is refused by a return code. The stored row must
        // keep its name, its hash and its removed flag, which is checked after the loop.
        EXPECT_EQ(user->Update(), UserUpdateErrorOther);
    }
    EXPECT_EQ(Row(gone), "gone@example.com|" + Hash("pw") + "||0|0|-1");
}

TEST_F(UserTest, OnlyCurrentMembershipsAreGroupsAndMakeTheFlags) {
    // The clock is frozen before any date is compared, because the memberships below lie within
    // one second of 12:00:00. On a running clock the one that ends now would already be over.
    FrozenClock clock(2026, 3, 4, 12, 0, 0);
    const long ann = AddUser("ann@example.com", "pw");
    const long team = AddGroup("team");
    AddMember(ann, "owner", "1000-01-01", "2026-03-04 11:59:59");    // ended a second ago
    AddMember(ann, "reseller", "2026-03-04 12:00:01", "3000-01-01"); // starts in a second
    // The end of a membership is inclusive: until 12:00:00 still counts at 12:00:00, while until
    // 11:59:59 does not. That is why team is in the expected list and owner is not.
    AddMember(ann, "team", "2026-03-01", "2026-03-04 12:00:00");     // ends now
    AddMember(ann, "registeredvisitor");
    AddMember(webmasterId, "webmaster", "1000-01-01", "2000-01-01");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto user = Load(visit, ann);
    // The list does not follow the order of insertion: team was added before registeredvisitor and
    // comes after it.
    EXPECT_EQ(user->UserGroups(), "0," + Id(GroupId("registeredvisitor")) + "," + Id(team));
    EXPECT_FALSE(user->IsOwner());
    EXPECT_FALSE(user->IsReseller());
    EXPECT_FALSE(user->IsInFixedTopGroup());
    // 0 means that no fixed top group is current. The owner and reseller rows exist, but one has
    // ended and the other has not begun.
    EXPECT_EQ(user->TopGroupId(), 0);

    // The webmaster of the fixture has a current membership besides the expired one.
    EXPECT_TRUE(Load(visit, webmasterId)->IsWebmaster());
    // This takes away the current row, known by its end date, and leaves the one that ended in
    // 2000. An ended webmaster membership gives neither the flag nor an entry in the list.
    Admin().Exec("DELETE FROM wq_91001.usergroup WHERE userid = " + Id(webmasterId) + " AND validuntil = '3000-01-01'");
    auto former = Load(visit, webmasterId);
    EXPECT_FALSE(former->IsWebmaster());
    EXPECT_EQ(former->UserGroups(), "0");
}

// A cached page's try keeps the memberships it read, but holds their dates against the time of each visit: one that
// ends between two visits is gone from the second, without a statement.
TEST_F(UserTest, KeptMembershipsAreHeldAgainstTheTimeOfEachVisit) {
    const long ann = AddUser("ann@example.com", "pw");
    const long team = AddGroup("team");
    AddMember(ann, "registeredvisitor");
    AddMember(ann, "team", "2026-03-01", "2026-03-04 12:00:30");
    // The query cache is one shared instance, and it has to be on before the first web visit for
    // that visit's read to be kept.
    QueryCache::Instance().Configure(1 << 20, std::chrono::seconds(30));
    // The destructor sets the cache's size back to 0 however the test body is left, an exception
    // included. Otherwise later tests in this process could be answered from rows kept here.
    struct CacheOff {
        ~CacheOff() { QueryCache::Instance().Configure(0, std::chrono::seconds(30)); }
    } cacheOff;
    // Each call builds a new web visit and loads the user again, so nothing held by an earlier
    // visit or user object can give the answer. What carries over from one call to the next is the
    // query cache.
    const auto groupsOfAWebVisit = [&] {
        auto visit = std::make_shared<wq::Visit>();
        visit->OnStartPage(std::make_shared<platform::asp::FakeScriptingContext>());
        visit->Configure2(SiteId());
        ScopedVisit scoped(std::move(visit));
        return Load(scoped, ann)->UserGroups();
    };
    const std::string both = "0," + Id(GroupId("registeredvisitor")) + "," + Id(team);
    {
        FrozenClock clock(2026, 3, 4, 12, 0, 0);
        EXPECT_EQ(groupsOfAWebVisit(), both); // read from the server, kept by the query cache
        // The guard stands only after the first visit, because that one has to reach the server to
        // fill the cache. Refused() staying false then shows that the second visit asked for
        // nothing beyond the cached reads.
        CachedReadsOnly guard;
        EXPECT_EQ(groupsOfAWebVisit(), both);
        EXPECT_FALSE(guard.Refused());
    }
    // 12:01:00 is 30 seconds past the end of the team membership at 12:00:30. No row has changed
    // in between, so team can drop out only by a comparison with the clock made when the kept rows
    // are used.
    FrozenClock later(2026, 3, 4, 12, 1, 0);
    test::StatementLog log(Admin());
    CachedReadsOnly guard;
    EXPECT_EQ(groupsOfAWebVisit(), "0," + Id(GroupId("registeredvisitor")));
    EXPECT_FALSE(guard.Refused());
    EXPECT_THAT(log.Statements(), IsEmpty());
}

TEST_F(UserTest, TheTopGroupIsTheFirstCurrentFixedTopGroupByRank) {
    const long boss = AddUser("boss@example.com", "pw");
    AddMember(boss, "owner");
    AddMember(boss, "reseller");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto user = Load(visit, boss);
    EXPECT_TRUE(user->IsInFixedTopGroup());
    EXPECT_TRUE(user->IsOwner());
    EXPECT_TRUE(user->IsReseller());
    // Owner was added first, yet reseller is the answer, so rank decides and not the order of
    // insertion. Both flags stay true, which means that TopGroupId alone does not tell whether a
    // user is the owner.
    EXPECT_EQ(user->TopGroupId(), GroupId("reseller"));
}

TEST_F(UserTest, AWebmasterRowWithoutALoginTakesTheInstallations) {
    // Only the login is emptied. The webmaster membership stays, and IsWebmaster rests on that and
    // not on the name.
    Admin().Exec("UPDATE wq_91001.security SET username = '', password = '' WHERE userid = " + Id(webmasterId));
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto user = Load(visit, webmasterId);
    EXPECT_EQ(user->userName(), kWebmasterName);
    EXPECT_EQ(user->Password(), Hash(kWebmasterPassword));
    EXPECT_TRUE(user->IsWebmaster());
}

// Success is 1, the neutral factor, so each error can multiply its code into the result. A caller
// can then tell from one number that both the name and the password are missing.
TEST_F(UserTest, UpdateGivesTheProductOfItsErrorsAndThenWritesNothing) {
    const long team = AddGroup("team");
    const long taken = AddUser("taken@example.com", "pw");
    (void)taken;
    // An empty groups field means that the group list is not set at all. The text "0,webmaster"
    // stands for the webmaster group's id, which is filled in when the case runs.
    struct Case {
        const char* what;
        std::string name, password, groups;
        long expected;
    };
    // A group list is reduced before it is judged: 0 is no group, 424242 does not exist and the
    // webmaster group cannot be asked for. If nothing is left the update is refused, so the user
    // is not stripped of his last group.
    const Case cases[] = {
        {"no name", "", "pw", "", UserUpdateErrorNoUserName},
        {"no password", "ann@example.com", "", "", UserUpdateErrorNoPassword},
        {"neither", "", "", "", UserUpdateErrorNoUserName * UserUpdateErrorNoPassword},
        {"no known group left", "ann@example.com", "pw", "0,424242", UserUpdateErrorNoUserGroups},
        {"only the webmaster group asked", "ann@example.com", "pw", "0,webmaster", UserUpdateErrorNoUserGroups},
        {"a name another live user has", "TAKEN@example.com", "pw", "", UserUpdateErrorDuplicateUserName},
        {"the webmaster's name", kWebmasterName, "pw", "", UserUpdateErrorDuplicateUserName},
        {"all well", "ann2@example.com", "pw2", "0," + Id(team), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Admin().Exec("DELETE FROM wq_91001.security WHERE username LIKE 'ann%'");
        const long ann = AddUser("ann@example.com", "pw");
        AddMember(ann, "registeredvisitor");
        const std::string before = Row(ann);
        auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
        auto user = Load(visit, ann);
        user->userName(c.name);
        // Password takes the plain text and what is stored is its hash, as the last case shows.
        // The case without a password therefore empties the hash itself.
        if (c.password.empty()) {
            user->SetPasswordHash("");
        } else {
            user->Password(c.password);
        }
        if (!c.groups.empty()) {
            user->UserGroups(c.groups == "0,webmaster" ? "0," + Id(GroupId("webmaster")) : c.groups);
        }
        EXPECT_EQ(user->Update(), c.expected);
        // These refusals are ordinary results: the visit stays usable after them.
        EXPECT_FALSE(visit->IsShutDown());
        // A refusal is whole. Even where only the group list is at fault the new name and password
        // are not stored, and where only the name is at fault the memberships stay.
        if (c.expected != 1) {
            EXPECT_EQ(Row(ann), before);
            EXPECT_THAT(GroupsOf(ann), ElementsAre("registeredvisitor"));
        } else {
            EXPECT_EQ(WithHashOf(Row(ann), "pw2"), "ann2@example.com|hash(pw2)||0|0|0");
            // The list that was set replaces the memberships instead of adding to them, so
            // registeredvisitor is gone.
            EXPECT_THAT(GroupsOf(ann), ElementsAre("team"));
        }
        // Memberships are tied to the id, which is new in each round, so they are cleared here
        // while the id is still known.
        Admin().Exec("DELETE FROM wq_91001.usergroup WHERE userid = " + Id(ann));
    }
}

TEST_F(UserTest, ATypedValueLongerThanItsColumnIsRefusedWholeNamingTheField) {
    // The limit counts characters, not bytes. 49 letters and this one make 50 characters in 51
    // bytes and are kept; 50 letters and this one make 51 characters and are refused.
    const std::string accent = "\xC3\xA9"; // one character, two bytes
    struct Case {
        const char* what;
        std::string name, firstName, town;
        const char* refusedField; // nullptr: kept
    };
    // Each refused case has exactly one value that is too long, so the message can be held against
    // one field name. In the last case 39 letters and the 12 characters of "@example.com" make 51.
    const Case cases[] = {
        {"a first name of 50 characters", "ann@example.com", std::string(50, 'f'), "Leeds", nullptr},
        {"49 letters and a two-byte one", "ann@example.com", std::string(49, 'f') + accent, "Leeds", nullptr},
        {"a first name of 51 characters", "ann@example.com", std::string(51, 'f'), "Leeds", "\"First name\""},
        {"50 letters and a two-byte one", "ann@example.com", std::string(50, 'f') + accent, "Leeds",
         "\"First name\""},
        {"a town of 101 characters", "ann@example.com", "Ann", std::string(101, 't'), "\"Town\""},
        {"a new user name of 51 characters", std::string(39, 'a') + "@example.com", "Ann", "Leeds",
         "\"User name\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Admin().Exec("DELETE FROM wq_91001.security WHERE username LIKE 'a%'");
        const long ann = AddUser("ann@example.com", "pw", "firstname = 'Ann', town = 'Leeds'");
        AddMember(ann, "registeredvisitor");
        auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
        auto user = Load(visit, ann);
        user->userName(c.name);
        user->FirstName(c.firstName);
        user->Town(c.town);
        // The telephone number fits in every case. Where another field is refused it must not be
        // stored either, which is why the expected row there ends with an empty field.
        user->Telephone("0113 496 0000");
        const std::string row = "SELECT CONCAT_WS('|', username, firstname, town, telephone) FROM wq_91001.security "
                                "WHERE userid = " + Id(ann);
        if (!c.refusedField) {
            EXPECT_EQ(user->Update(), 1);
            EXPECT_EQ(Scalar(row), c.name + "|" + c.firstName + "|" + c.town + "|0113 496 0000");
        } else {
            // The message stays empty if Update does not throw, and the checks on its text then
            // fail. An exception of another type is not caught here and fails the test as well.
            std::string message;
            try {
                user->Update();
            } catch (const ValueTooLong& e) {
                message = e.Description();
            }
            EXPECT_THAT(message, HasSubstr(c.refusedField));
            EXPECT_THAT(message, HasSubstr("Nothing was saved."));
            EXPECT_EQ(Scalar(row), "ann@example.com|Ann|Leeds|");
        }
        Admin().Exec("DELETE FROM wq_91001.usergroup WHERE userid = " + Id(ann));
    }
}

TEST_F(UserTest, ARenameIsNotValidatedAndAnUnchangedNameKeepsItsState) {
    const long ann = AddUser("ann@example.com", "pw", "validated = -1, validationstate = 2");
    AddMember(ann, "registeredvisitor");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto user = Load(visit, ann);
    // A change to another field leaves both validation fields as they were, -1 and 2. The same
    // update with a new name sets them to 0, in the row and in the loaded user.
    user->Telephone("0113 496 0000");
    ASSERT_EQ(user->Update(), 1);
    EXPECT_EQ(Row(ann), "ann@example.com|" + Hash("pw") + "||-1|2|0");

    user->userName("anne@example.com");
    ASSERT_EQ(user->Update(), 1);
    EXPECT_EQ(Row(ann), "anne@example.com|" + Hash("pw") + "||0|0|0");
    EXPECT_FALSE(user->Validated());
    // The new name is the one loaded now: a second update checks nothing.
    StatementLog log(Admin());
    // The check for a duplicate name is recognised by its GET_LOCK statement. None may be sent
    // here, because the name is compared with the one just saved and not with the one first read.
    ASSERT_EQ(user->Update(), 1);
    EXPECT_THAT(log.Statements("SELECT GET_LOCK"), IsEmpty());
}

TEST_F(UserTest, AUserWithANegativeIdIsInsertedWithHisGroups) {
    // The creation time is compared to the second further down, so the clock must stand still
    // before Update writes it.
    FrozenClock clock(2026, 3, 4, 12, 0, 0);
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    // A negative id stands for a user who is not stored yet. Update inserts him and the object
    // takes on the new positive id, whereas an unknown positive id such as 99999 reads as user
    // zero and is refused.
    auto user = Load(visit, -5);
    user->userName("new@example.com");
    user->Password("New-pass1");
    user->FirstName("Nia");
    user->UserGroups("0," + Id(GroupId("registeredvisitor")));
    ASSERT_EQ(user->Update(), 1);
    const long id = user->UserId();
    EXPECT_GT(id, 0);
    EXPECT_EQ(WithHashOf(Row(id), "New-pass1"), "new@example.com|hash(New-pass1)|Nia|0|0|0");
    EXPECT_EQ(Scalar("SELECT CONCAT(referalid, '|', created) FROM wq_91001.security WHERE userid = " + Id(id)),
              "0|2026-03-04 12:00:00");
    EXPECT_THAT(GroupsOf(id), ElementsAre("registeredvisitor"));
    EXPECT_EQ(visit->Users()->GetUserId(SiteId(), "new@example.com", "New-pass1", true), id);
}

TEST_F(UserTest, MembershipChangesKeepFixedTopGroupsAndMoveTheOwnership) {
    const long team = AddGroup("team");
    const long former = AddUser("former@example.com", "pw");
    // Owner is the only group this user has. When the ownership moves to ann he would be left with
    // none, so he is given the visitor group.
    AddMember(former, "owner");
    const long ann = AddUser("ann@example.com", "pw");
    AddMember(ann, "registeredvisitor");
    AddMember(ann, "reseller");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    // The user starts with registeredvisitor and reseller and asks for team and owner. He ends
    // with reseller, owner and team: fixed top groups can be gained through this list but are not
    // lost by leaving them out.
    auto user = Load(visit, ann);
    // Asked: team and owner. The reseller membership is not removed this way; registeredvisitor is.
    user->UserGroups("0," + Id(team) + "," + Id(GroupId("owner")));
    ASSERT_EQ(user->Update(), 1);
    EXPECT_THAT(GroupsOf(ann), ElementsAre("reseller", "owner", "team"));
    EXPECT_THAT(GroupsOf(former), ElementsAre("visitor")); // the earlier owner has nowhere else to go
    EXPECT_TRUE(user->IsOwner());                          // the memberships are read again

    // The webmaster's groups are not set this way.
    auto webmaster = Load(visit, webmasterId);
    webmaster->UserGroups("0," + Id(team));
    // The list is passed over without an error: Update still gives 1, and only the memberships
    // show that it had no effect.
    ASSERT_EQ(webmaster->Update(), 1);
    EXPECT_THAT(GroupsOf(webmasterId), ElementsAre("webmaster"));
}

TEST_F(UserTest, TheWebmastersLoginGoesToTheInstallationAndEverySitesCopy) {
    SiteDatabaseFixture::CreateSite(91002);
    // The second site gets a user with the installation's login, but no membership is added for
    // him here. His row must follow the change all the same.
    AddUser(kWebmasterName, kWebmasterPassword, {}, 91002);
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto webmaster = Load(visit, webmasterId);
    webmaster->userName("chief@example.com");
    webmaster->Password("Chief-1");
    webmaster->Company("Acme");
    ASSERT_EQ(webmaster->Update(), 1);
    // The hash is read once and compared as text with the row of each site below. The sites must
    // hold the very hash of the installation, not merely one that fits the same password.
    const std::string hash = Scalar("SELECT webmasterpassword FROM wq_wendquill.installation");
    EXPECT_EQ(
        WithHashOf(Scalar("SELECT CONCAT(webmasterusername, '|', webmasterpassword) FROM wq_wendquill.installation"),
                   "Chief-1"),
        "chief@example.com|hash(Chief-1)");
    for (long site : {91001L, 91002L}) {
        SCOPED_TRACE(site);
        EXPECT_EQ(Scalar("SELECT CONCAT(username, '|', password) FROM wq_" + Id(site) +
                         ".security WHERE username LIKE 'chief%'"),
                  "chief@example.com|" + hash);
    }
    EXPECT_EQ(Scalar("SELECT company FROM wq_91001.security WHERE userid = " + Id(webmasterId)), "Acme");
    SiteDatabaseFixture::DropSite(91002);
}

TEST_F(UserTest, DeleteRefusesOwnerResellerAndWebmasterAndRemovesOthers) {
    struct Case {
        const char* group;
        long expected;
    };
    // The webmaster has no code of his own and gets the general one, which is also the answer for
    // a user who does not exist.
    const Case cases[] = {{"owner", UserDeleteErrorIsOwner},
                          {"reseller", UserDeleteErrorIsReseller},
                          {"webmaster", UserDeleteErrorOther},
                          {"registeredvisitor", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        const long id = AddUser(std::string(c.group) + "@example.com", "pw");
        AddMember(id, c.group);
        Admin().Exec("INSERT INTO wq_91001.updatenotification(featureid, userid) VALUES(5, " + Id(id) + ")");
        // The log is declared before the visit, because the events factory keeps a reference to
        // it. Locals are destroyed in reverse order, so the log outlives the visit.
        std::vector<std::string> log;
        auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
        visit->SetEventsFactory([&log] { return std::make_shared<RecordingEvents>(&log, false); });
        const std::string before = Row(id);
        EXPECT_EQ(Load(visit, id)->Delete(), c.expected);
        EXPECT_FALSE(visit->IsShutDown());
        if (c.expected != 1) {
            EXPECT_EQ(Row(id), before);
            EXPECT_THAT(GroupsOf(id), ElementsAre(c.group));
            EXPECT_THAT(log, IsEmpty());
        } else {
            // A deleted user keeps his row and his name, but the hash is emptied and removed
            // becomes -1. His memberships and notifications are really deleted, and the events
            // service is told his id once.
            EXPECT_EQ(Row(id), std::string(c.group) + "@example.com|||0|0|-1");
            EXPECT_THAT(GroupsOf(id), IsEmpty());
            EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wq_91001.updatenotification WHERE userid = " + Id(id)), "0");
            EXPECT_THAT(log, ElementsAre("wake-ups " + Id(id)));
        }
    }
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    EXPECT_EQ(Load(visit, 99999)->Delete(), UserDeleteErrorOther); // no such user
}

TEST_F(UserTest, DeleteWaitsForTheEventsServiceAndStoresNothingWithoutIt) {
    const long ann = AddUser("ann@example.com", "pw");
    AddMember(ann, "registeredvisitor");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto user = Load(visit, ann);
    // No events factory is set on this visit, so the call throws instead of giving a code. The row
    // and the membership must be as before, which means that no half of the deletion may stay
    // behind.
    EXPECT_EQ(ErrorNumberOf([&] { user->Delete(); }), ErrorNotSupported);
    EXPECT_EQ(Row(ann), "ann@example.com|" + Hash("pw") + "||0|0|0");
    EXPECT_THAT(GroupsOf(ann), ElementsAre("registeredvisitor"));
}

TEST_F(UserTest, PermissionsAreFilledOncePerFeatureAndComponent) {
    // Feature 12 belongs to component 400 and any other feature to 500, so the expected fills show
    // which component was looked up when the caller named none.
    struct KnownComponents : Features {
        long GetFeatureComponentId(long featureId) override { return featureId == 12 ? 400 : 500; }
    };
    const long ann = AddUser("ann@example.com", "pw");
    AddMember(ann, "registeredvisitor");
    std::vector<std::string> fills;
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    visit->SetFeaturesFactory([] { return std::make_shared<KnownComponents>(); });
    visit->SetPermissionsFactory([&fills] {
        return std::make_shared<GrantingPermissions>(&fills, std::vector<std::string>{"View Page", "Edit Text"});
    });
    auto user = Load(visit, ann);
    const std::string groups = user->AllUserGroups();
    EXPECT_TRUE(user->HasPermission(12, "View Page"));
    EXPECT_TRUE(user->HasPermission(12, "Edit Text"));
    EXPECT_FALSE(user->HasPermission(12, "Delete Page"));
    EXPECT_TRUE(user->HasComponentPermission(12, "View Page", 900));
    EXPECT_TRUE(user->HasPermission(13, "View Page"));
    EXPECT_FALSE(user->HasPermission(0, "View Page"));
    EXPECT_FALSE(user->HasPermission(-4, "View Page"));
    // Seven questions lead to three fills. The first three share the dictionary for 12 and 400,
    // the named component 900 needs its own, and feature 13 brings 500. Features 0 and -4 are
    // refused without a fill, and a permission that is not found, such as "Delete Page", does not
    // cause another.
    EXPECT_THAT(fills, ElementsAre("12-400 for " + groups, "12-900 for " + groups, "13-500 for " + groups));

    // The webmaster passes without a dictionary.
    fills.clear();
    auto webmaster = Load(visit, webmasterId);
    EXPECT_TRUE(webmaster->HasPermission(0, "Anything"));
    EXPECT_TRUE(webmaster->HasComponentPermission(12, "Anything", 400));
    EXPECT_THAT(fills, IsEmpty());
}

TEST_F(UserTest, AFillThatShutsTheVisitDownGrantsNothing) {
    // a permission set that cannot be built reports and shuts the visit down, and the user with it
    struct ShuttingPermissions : Permissions {
        // A plain pointer is enough, since the visit outlives the call. It must be set before the
        // first fill, which the factory below does.
        wq::Visit* visit = nullptr;
        void FillPermissionDict(platform::Dictionary&, std::string_view, long, long) override { visit->ShutDown(); }
    };
    struct KnownComponents : Features {
        long GetFeatureComponentId(long) override { return 400; }
    };
    const long ann = AddUser("ann@example.com", "pw");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto* raw = visit.get();
    visit->SetFeaturesFactory([] { return std::make_shared<KnownComponents>(); });
    visit->SetPermissionsFactory([raw] {
        auto permissions = std::make_shared<ShuttingPermissions>();
        permissions->visit = raw;
        return permissions;
    });
    // The test holds the user itself, so the object is still there when the visit shuts down in
    // the middle of its call. HasPermission must then answer false.
    auto user = Load(visit, ann);
    EXPECT_FALSE(user->HasPermission(12, "View Page"));
}

TEST_F(UserTest, MembershipDatesAreReadAndWritten) {
    FrozenClock clock(2026, 3, 4, 12, 0, 0);
    const long ann = AddUser("ann@example.com", "pw");
    const long team = AddGroup("team");
    AddMember(ann, "team", "2020-01-01", "2026-01-01");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto user = Load(visit, ann);
    // For an ended membership the range comes back reversed, from 3000 until 1000, so no moment
    // can lie inside it and a caller who compares dates needs no special case.
    auto dates = user->GetGroupValidDates(team);
    EXPECT_EQ(Common::SqlDateTime(dates.validFrom), "3000-01-01 00:00:00"); // only an ended membership
    EXPECT_EQ(Common::SqlDateTime(dates.validUntil), "1000-01-01 00:00:00");
    EXPECT_EQ(user->UserGroups(), "0");

    // The row exists although it has ended, so its dates are changed in place. The group list was
    // already read as "0" and has to be read again for team to appear.
    user->SetGroupValidDates(team, platform::Date::FromParts(2026, 1, 1), platform::Date::FromParts(2027, 1, 1));
    EXPECT_EQ(user->UserGroups(), "0," + Id(team)); // read again
    dates = user->GetGroupValidDates(team);
    EXPECT_EQ(Common::SqlDateTime(dates.validUntil), "2027-01-01 00:00:00");

    const long other = AddGroup("other");
    user->SetGroupValidDates(other, platform::Date::FromParts(2026, 1, 1), platform::Date::FromParts(2027, 1, 1));
    EXPECT_THAT(GroupsOf(ann), ElementsAre("team")); // without insertion nothing is made
    // The last argument allows a missing membership to be inserted. Without it the call for the
    // same group and dates changed nothing and reported no error.
    user->SaveGroupValidDates(other, platform::Date::FromParts(2026, 1, 1), platform::Date::FromParts(2027, 1, 1),
                              true);
    EXPECT_THAT(GroupsOf(ann), ElementsAre("team", "other"));
}

} // namespace
} // namespace wq::test
