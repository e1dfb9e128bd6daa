// Group access codes: the code entity read once and written, found for a user (skipped when it
// would give nothing new, stepped on by the last code tried, never under group 0), measured,
// flushed with its texts, given condition texts, and applied to users old and new, with the
// registration event fired after the work is stored and the accounts of the code made.

#include "tests/core/users/UsersFixture.h"

#include "core/billing/Account.h"
#include "core/billing/Accounts.h"
#include "core/common/NotBuilt.h"
#include "core/users/GroupAccessCode.h"
#include "core/users/UserTypes.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/StatementLog.h"

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Writes its calls to a log that it shares with the accounts double, so one list shows the order
// across both. The log is not owned and must outlive the object. Percentages are cut to whole
// numbers, so tests that use it should stick to whole ones.
struct RecordingAccount : Account {
    std::vector<std::string>* log;
    explicit RecordingAccount(std::vector<std::string>* l) : log(l) {}
    void AssociatePercentage(double percentage) override {
        log->push_back("percentage " + std::to_string(static_cast<int>(percentage)));
    }
    void Update() override { log->push_back("account update"); }
};
// Stands in for the billing side: it logs each request with site, user, currency and the limit as
// its scaled integer, and hands out accounts that write to the same log.
struct RecordingAccounts : Accounts {
    std::vector<std::string>* log;
    explicit RecordingAccounts(std::vector<std::string>* l) : log(l) {}
    std::shared_ptr<Account> GetOrCreateAccount(long siteId, long userId, long currencyId, platform::Currency limit,
                                                bool& created) override {
        log->push_back("account " + std::to_string(siteId) + " " + std::to_string(userId) + " " +
                       std::to_string(currencyId) + " " + std::to_string(limit.scaled));
        // The flag tells the caller whether the account is new. Reporting currency 2 as already
        // present lets a test check that an existing account is not changed.
        created = currencyId != 2; // currency 2: the user had that account already
        return std::make_shared<RecordingAccount>(log);
    }
};

// Fails on the first account request, to test what happens to work already begun. The method needs
// no return statement because the helper it calls raises.
struct RaisingAccounts : Accounts {
    std::shared_ptr<Account> GetOrCreateAccount(long, long, long, platform::Currency, bool&) override {
        RaiseNotBuilt("Accounts", "GetOrCreateAccount");
    }
};

class AccessCodesTest : public UsersTest {
protected:
    // A code row; its id.
    static long AddCode(const std::string& code, long source, long object) {
        Admin().Exec("INSERT INTO wq_91001.groupaccesscode(accesscode, sourcegroupid, objectgroupid) VALUES('" + code +
                     "', " + Id(source) + ", " + Id(object) + ")");
        // The row just inserted has the highest id, which holds as long as nothing else adds codes
        // during the test.
        return std::stol(Scalar("SELECT MAX(codeid) FROM wq_91001.groupaccesscode"));
    }
    static long AddText(long featureId, long subFeatureId) {
        Admin().Exec("INSERT INTO wq_91001.text(featureid, subfeatureid, text) VALUES(" + Id(featureId) + ", " +
                     Id(subFeatureId) + ", 'terms')");
        return std::stol(Scalar("SELECT MAX(textid) FROM wq_91001.text"));
    }
    // A search without a result gives a null pointer. Mapping it to -1 lets the tests compare ids
    // without reading through null.
    static long CodeIdOf(const std::shared_ptr<GroupAccessCode>& code) { return code ? code->codeId() : -1; }
};

TEST_F(AccessCodesTest, ACodeIsMadeReadOnceWrittenAndDeletedWithItsTextsAndAccounts) {
    const long club = AddGroup("club");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    // The new code has its id before Update is called, so there is something to refer to before
    // the values are stored.
    auto code = visit->UserGroups()->CreateAccessCode();
    ASSERT_NE(code, nullptr);
    EXPECT_GT(code->codeId(), 0);
    code->AccessCode("it's open");
    code->SourceGroupId(GroupId("registeredvisitor"));
    code->ObjectGroupId(club);
    // The setter drops this value without an error, so the object group stays the club set on the
    // line before, as the stored row below shows.
    code->ObjectGroupId(GroupId("owner")); // a fixed top group is never given by a code
    code->RequireConditionAgreement(true);
    code->Update();
    const std::string id = Id(code->codeId());
    // The agreement flag is stored as -1 for true, and the apostrophe in the code must arrive
    // unchanged.
    EXPECT_EQ(Scalar("SELECT CONCAT_WS('|', accesscode, sourcegroupid, objectgroupid, requireconditionagreement) "
                     "FROM wq_91001.groupaccesscode WHERE codeid = " +
                     id),
              "it's open|" + Id(GroupId("registeredvisitor")) + "|" + Id(club) + "|-1");
    code->AddAccount(1, 12.5);
    code->AddAccount(3, 0);
    EXPECT_EQ(code->GetAccountRs()->RecordCount(), 2);

    // Read once: another object sees the row, and its lets are not overwritten by a later read.
    auto same = visit->UserGroups()->GetAccessCode(code->codeId());
    // The value is set before anything has been read. AccessCode() then needs the stored row, and
    // that read must not put the old source group back over the 4.
    same->SourceGroupId(4);
    EXPECT_EQ(same->AccessCode(), "it's open");
    EXPECT_EQ(same->SourceGroupId(), 4);

    // All three texts have the same feature and sub-feature. Only the links in the code row tell
    // them apart, so a delete by feature or sub-feature would also take the unrelated one.
    const long condition = AddText(7, 500);
    const long reject = AddText(7, 500);
    const long unrelated = AddText(7, 500);
    Admin().Exec("UPDATE wq_91001.groupaccesscode SET conditiontextid = " + Id(condition) +
                 ", rejectconditiontextid = " + Id(reject));
    // The entity is fetched again because the text ids were written past the objects already read,
    // which would not know about them.
    auto doomed = visit->UserGroups()->GetAccessCode(code->codeId());
    doomed->Delete();
    EXPECT_EQ(doomed->codeId(), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wq_91001.groupaccesscode"), "0");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wq_91001.accesscodeaccount"), "0");
    EXPECT_THAT(Admin().Rows("SELECT textid FROM wq_91001.text"), ElementsAre(Id(unrelated)));

    // The entity takes any id and reads nothing at first, so codeId() still gives the number asked
    // for. Reading AccessCode() looks for the row, finds none and sets the id to 0. Code that
    // tests for existence has to read a value first.
    auto unknown = visit->UserGroups()->GetAccessCode(424242);
    EXPECT_EQ(unknown->codeId(), 424242);
    EXPECT_EQ(unknown->AccessCode(), "");
    EXPECT_EQ(unknown->codeId(), 0);
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(AccessCodesTest, AUserFindsTheFirstCodeThatGivesHimSomethingNew) {
    const long club = AddGroup("club");
    const long team = AddGroup("team");
    const long registered = GroupId("registeredvisitor");
    // The two codes share their text and source group and differ in what they give. The lower id
    // comes first in the search, which the stepping below relies on.
    const long first = AddCode("open", registered, club);
    const long second = AddCode("open", registered, team);
    AddCode("open", 0, club);  // just made: no source group yet
    AddCode("open", -4, club); // under an unsaved group
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto groups = visit->UserGroups();
    const std::string mine = "0," + Id(registered);
    // The first list holds the groups a code may be used from and the second the groups the user
    // already has. The last argument is the id of the last code tried, with 0 for a fresh search.
    EXPECT_EQ(CodeIdOf(groups->GetFirstAccessCodeForUser(mine, mine, "open", 0)), first);
    // The search goes on with ids above the one given, so it passes over the first code. Upper and
    // lower case do not matter.
    EXPECT_EQ(CodeIdOf(groups->GetFirstAccessCodeForUser(mine, mine, "OPEN", first)), second);
    // The user has the club already, so the first code would give nothing new and the search moves
    // on to the one for the team.
    EXPECT_EQ(CodeIdOf(groups->GetFirstAccessCodeForUser(mine, mine + "," + Id(club), "open", 0)), second);
    EXPECT_EQ(CodeIdOf(groups->GetFirstAccessCodeForUser(mine, mine, "open", second)), -1);
    EXPECT_EQ(CodeIdOf(groups->GetFirstAccessCodeForUser("0", "0", "open", 0)), -1); // group 0 never serves
    // A negative source group belongs to a group not yet saved. Its codes are not found even when
    // that number is in the user's list.
    EXPECT_EQ(CodeIdOf(groups->GetFirstAccessCodeForUser("0,-4", "0", "open", 0)), -1);
    // The quotes are compared as part of the code, so the text matches no row.
    EXPECT_EQ(CodeIdOf(groups->GetFirstAccessCodeForUser(mine, mine, "op' OR '1'='1", 0)), -1);

    // Here the id is known and the code text must match it as well: the right id with the wrong
    // text finds nothing.
    EXPECT_EQ(CodeIdOf(groups->GetAccessCodeForUser(mine, "open", second)), second);
    EXPECT_EQ(CodeIdOf(groups->GetAccessCodeForUser(mine, "shut", second)), -1);
    // The ids run on from the first insert, so first + 2 is the third row, the one with source
    // group 0. It is refused even though 0 is in the list.
    EXPECT_EQ(CodeIdOf(groups->GetAccessCodeForUser("0", "open", first + 2)), -1);

    // The editing page sees the codes of a group, with those of unsaved groups.
    EXPECT_THAT(RowsOf(groups->GetSourceGroupAccessCodeRs(SiteId(), Id(registered), club), {"sourcegroupid"}),
                ElementsAre(Id(registered), "-4"));
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(AccessCodesTest, TheLongestCodeIsCountedInCharacters) {
    const long club = AddGroup("club");
    const long team = AddGroup("team");
    const long registered = GroupId("registeredvisitor");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto groups = visit->UserGroups();
    // No codes at all gives -1, which a caller can tell from any real length.
    EXPECT_EQ(groups->GetLongestAccessCodeLength(SiteId(), Id(registered), ""), -1);
    AddCode("\xC3\xA9t\xC3\xA9", registered, club); // été: 3 characters, 5 bytes
    AddCode("open", registered, team);
    // The answer comes from "open". Counting bytes would give 5, from the accented code.
    EXPECT_EQ(groups->GetLongestAccessCodeLength(SiteId(), Id(registered), ""), 4);
    // The last argument lists the groups whose codes are left out. Without the team's code only
    // the accented one remains, with 3 characters.
    EXPECT_EQ(groups->GetLongestAccessCodeLength(SiteId(), Id(registered), Id(team)), 3);
    // With no source groups there is nothing to measure, so the result is again -1 and not an
    // error from an empty list.
    EXPECT_EQ(groups->GetLongestAccessCodeLength(SiteId(), "", ""), -1);
}

TEST_F(AccessCodesTest, AConditionTextIsAttachedOnlyWhenItIsAnUnattachedTextOfTheFeature) {
    const long code = AddCode("open", 4, 5);
    // Sub-feature 501 marks a text not yet attached and 500 one that is. The two refused texts
    // each break one condition: the wrong feature, or already attached.
    const long loose = AddText(7, 501);
    const long foreign = AddText(8, 501);
    const long attached = AddText(7, 500);
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto groups = visit->UserGroups();
    EXPECT_FALSE(groups->SetAccessCodeConditionTextId(7, code, foreign));
    EXPECT_FALSE(groups->SetAccessCodeConditionTextId(7, code, attached));
    EXPECT_TRUE(groups->SetAccessCodeConditionTextId(7, code, loose));
    EXPECT_EQ(Scalar("SELECT CONCAT(conditiontextid, '|', rejectconditiontextid) FROM wq_91001.groupaccesscode"),
              Id(loose) + "|0");
    // Attaching also moves the text from 501 to 500. That change is what makes a later attempt to
    // attach the same text fail.
    EXPECT_EQ(Scalar("SELECT subfeatureid FROM wq_91001.text WHERE textid = " + Id(loose)), "500");
    const long rejectText = AddText(7, 501);
    // The reject text follows the same rule but goes into its own column, and the condition text
    // set before stays.
    EXPECT_TRUE(groups->SetAccessCodeRejectConditionTextId(7, code, rejectText));
    EXPECT_EQ(Scalar("SELECT CONCAT(conditiontextid, '|', rejectconditiontextid) FROM wq_91001.groupaccesscode"),
              Id(loose) + "|" + Id(rejectText));
}

TEST_F(AccessCodesTest, FlushingRemovesTheCodesOfUnsavedGroupsWithTheirTexts) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    {
        // With only saved groups present, the flush sends its one delete for the codes but none
        // for texts, as there are no texts to collect. The block closes the log before the second
        // part.
        AddCode("kept", 4, 5);
        StatementLog log(Admin());
        visit->UserGroups()->FlushAccessCodes();
        EXPECT_THAT(log.Statements("DELETE FROM text"), IsEmpty());
        EXPECT_EQ(log.Count("DELETE FROM groupaccesscode"), 1U);
    }
    const long text = AddText(7, 500);
    const long kept = AddText(7, 500);
    // A negative number on either side, source or object, is enough for a code to be removed. One
    // row tests each side.
    AddCode("unsaved source", -2, 5);
    AddCode("unsaved object", 4, -2);
    // Only one of the two doomed codes has a text, so the flush also has to deal with a code that
    // has none. The other text is linked to nothing and must stay.
    Admin().Exec("UPDATE wq_91001.groupaccesscode SET conditiontextid = " + Id(text) + " WHERE sourcegroupid = -2");
    visit->UserGroups()->FlushAccessCodes();
    EXPECT_THAT(Admin().Rows("SELECT accesscode FROM wq_91001.groupaccesscode"), ElementsAre("kept"));
    EXPECT_THAT(Admin().Rows("SELECT textid FROM wq_91001.text"), ElementsAre(Id(kept)));
}

// Adds a registered user and a visit whose events are recorded, for the tests that apply a code.
// Every visit of a test writes to the same log.
class ApplyAccessCodeTest : public AccessCodesTest {
protected:
    void SetUp() override {
        AccessCodesTest::SetUp();
        club = AddGroup("club");
        ann = AddUser("ann@example.com", "pw");
        AddMember(ann, "registeredvisitor");
    }
    ScopedVisit Visit(bool hasEvent = true) {
        auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
        // The factory keeps a pointer to the fixture and writes to its log, so a visit must not
        // live longer than the test. With hasEvent false it stands for a site where no
        // registration event is set up.
        visit->SetEventsFactory([this, hasEvent] { return std::make_shared<RecordingEvents>(&log, hasEvent); });
        return visit;
    }
    // A visitor without an account who registers.
    std::shared_ptr<User> Newcomer(ScopedVisit& visit) {
        // A negative id stands for a user who is not stored yet. The tests check for an id above 0
        // to see that the user was saved, and for one still below 0 to see that he was not.
        auto user = visit->Users()->GetUser(SiteId(), -9);
        user->userName("new@example.com");
        user->Password("New-pass1");
        return user;
    }
    long club = 0;
    long ann = 0;
    std::vector<std::string> log;
    SettingsFeature feature;
};

TEST_F(ApplyAccessCodeTest, AMemberOfTheSourceGroupGetsTheObjectGroup) {
    const long code = AddCode("open", GroupId("registeredvisitor"), club);
    auto visit = Visit();
    auto user = visit->Users()->GetUser(SiteId(), ann);
    // The result 1 means success. Failures give one of the UserUpdateError values.
    EXPECT_EQ(user->ApplyAccessCode(*visit->UserGroups()->GetAccessCode(code), feature, 0), 1);
    EXPECT_THAT(GroupsOf(ann), ElementsAre("registeredvisitor", "club"));
    // The user object has to show the new group at once, not only the database, since the same
    // visit goes on using its list.
    EXPECT_EQ(user->UserGroups(), "0," + Id(GroupId("registeredvisitor")) + "," + Id(club));
    EXPECT_THAT(log, IsEmpty()); // no event for a user who had an account
}

TEST_F(ApplyAccessCodeTest, ACodeOfAnotherGroupOrOfGroupZeroChangesNothing) {
    const long other = AddCode("open", GroupId("owner"), club);
    const long zero = AddCode("open", 0, club);
    auto visit = Visit();
    auto user = visit->Users()->GetUser(SiteId(), ann);
    // The three codes fail for different reasons: the user is not in the source group, the source
    // is group 0, or no such code exists. The L suffix is needed so that all three values in the
    // list are of type long.
    for (long code : {other, zero, 424242L}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(user->ApplyAccessCode(*visit->UserGroups()->GetAccessCode(code), feature, 0), UserUpdateErrorOther);
    }
    EXPECT_THAT(GroupsOf(ann), ElementsAre("registeredvisitor"));
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(ApplyAccessCodeTest, ANewUserIsStoredThenTheRegistrationEventFires) {
    // The visitor group needs no membership row: a user without an account counts as in it, so a
    // code with this source serves newcomers.
    const long code = AddCode("join", GroupId("visitor"), GroupId("registeredvisitor"));
    auto visit = Visit();
    auto user = Newcomer(visit);
    ASSERT_EQ(user->ApplyAccessCode(*visit->UserGroups()->GetAccessCode(code), feature, 33), 1);
    const long id = user->UserId();
    ASSERT_GT(id, 0);
    // The stored password is a hash, which WithHashOf turns into readable text if it belongs to
    // the password given. The 33 passed to ApplyAccessCode ends up as the referral id.
    EXPECT_EQ(WithHashOf(Scalar("SELECT CONCAT_WS('|', username, password, referalid, validationstate) FROM "
                                "wq_91001.security WHERE userid = " +
                                Id(id)),
                         "New-pass1"),
              "new@example.com|hash(New-pass1)|33|0");
    EXPECT_THAT(GroupsOf(id), ElementsAre("registeredvisitor"));
    // The line with the variables ends in a space because no password is passed on when the user
    // has chosen one himself.
    EXPECT_THAT(log, ElementsAre("event 7 3", "vars new@example.com ", "fire"));
}

TEST_F(ApplyAccessCodeTest, ARegistrationToValidateGetsAPasswordOnlyWhenAnEventSendsIt) {
    const long code = AddCode("join", GroupId("visitor"), GroupId("registeredvisitor"));
    feature.settings["RequireRegistrationValidation"] = true;
    feature.settings["ResetPasswordType"] = 0L;
    {
        // A password generated for validation reaches the user only through the event. Without one
        // he could never log in, so the registration is refused before anything is stored, and the
        // id stays negative.
        auto visit = Visit(false);
        auto user = Newcomer(visit);
        EXPECT_EQ(user->ApplyAccessCode(*visit->UserGroups()->GetAccessCode(code), feature, 0), UserUpdateErrorOther);
        EXPECT_LT(user->UserId(), 0);
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wq_91001.security WHERE username = 'new@example.com'"), "0");
    }
    // The log belongs to the fixture and may hold entries from the refused attempt, which would
    // spoil the count of three below.
    log.clear();
    auto visit = Visit();
    auto user = Newcomer(visit);
    ASSERT_EQ(user->ApplyAccessCode(*visit->UserGroups()->GetAccessCode(code), feature, 0), 1);
    ASSERT_EQ(log.size(), 3U);
    // The generated password is the last word of the variables line. It differs on each run, so it
    // is taken from the log and then compared with the stored hash.
    const std::string password = log[1].substr(log[1].rfind(' ') + 1);
    EXPECT_THAT(password, ::testing::MatchesRegex("[a-z]{6,8}"));
    // Validation state 1 marks a registration still to be confirmed, where the test without this
    // setting expects 0.
    EXPECT_EQ(WithHashOf(Scalar("SELECT CONCAT(password, '|', validationstate) FROM wq_91001.security WHERE userid = " +
                                Id(user->UserId())),
                         password),
              "hash(" + password + ")|1");
}

TEST_F(ApplyAccessCodeTest, TheCodesAccountsAreMadeWithTheUpdateOrNothingIsStored) {
    const long code = AddCode("paid", GroupId("registeredvisitor"), club);
    // One account is for currency 1, which the recording double reports as new, and one for
    // currency 2, which it reports as already there.
    Admin().Exec("INSERT INTO wq_91001.accesscodeaccount(codeid, currencyid, associatepercentage) VALUES(" + Id(code) +
                 ", 1, 12), (" + Id(code) + ", 2, 30)");
    {
        // An account that cannot be made rolls the work back.
        auto visit = Visit();
        visit->SetAccountsFactory([] { return std::make_shared<RaisingAccounts>(); });
        auto user = visit->Users()->GetUser(SiteId(), ann);
        // The error has to come through to the caller and not be turned into a result value.
        EXPECT_EQ(ErrorNumberOf([&] { user->ApplyAccessCode(*visit->UserGroups()->GetAccessCode(code), feature, 0); }),
                  ErrorNotSupported);
        // Neither the stored membership nor the list in the user object may show the club. An
        // object changed before the failure would otherwise disagree with the database.
        EXPECT_THAT(GroupsOf(ann), ElementsAre("registeredvisitor"));
        EXPECT_EQ(user->UserGroups(), "0," + Id(GroupId("registeredvisitor")));
    }
    // Declared before the visit so that it is destroyed after it, as the doubles write to this
    // list through a plain pointer.
    std::vector<std::string> accounts;
    auto visit = Visit();
    visit->SetAccountsFactory([&accounts] { return std::make_shared<RecordingAccounts>(&accounts); });
    auto user = visit->Users()->GetUser(SiteId(), ann);
    ASSERT_EQ(user->ApplyAccessCode(*visit->UserGroups()->GetAccessCode(code), feature, 0), 1);
    EXPECT_THAT(GroupsOf(ann), ElementsAre("registeredvisitor", "club"));
    // Currency 1 gets its percentage and is then saved. For currency 2 only the request appears,
    // with no "percentage 30", because an account the user already had keeps its own terms.
    EXPECT_THAT(accounts, ElementsAre("account 91001 " + Id(ann) + " 1 0", "percentage 12", "account update",
                                      "account 91001 " + Id(ann) + " 2 0"));
}

TEST_F(ApplyAccessCodeTest, ANewUserGetsTheCodesAccountsWithTheirPercentages) {
    const long code = AddCode("paid", GroupId("visitor"), GroupId("registeredvisitor"));
    // The currencies are in the database shared by all sites, so their ids are looked up by code
    // and not written into the test.
    const std::string euro = Scalar("SELECT currencyid FROM wq_wendquill.currency WHERE currencycode = 'EUR'");
    const std::string dollar = Scalar("SELECT currencyid FROM wq_wendquill.currency WHERE currencycode = 'USD'");
    Admin().Exec("INSERT INTO wq_91001.accesscodeaccount(codeid, currencyid, associatepercentage) VALUES(" + Id(code) +
                 ", " + euro + ", 12.5), (" + Id(code) + ", " + dollar + ", 30)");
    // No accounts factory is set here, so the real billing code runs and the result is read from
    // the account table.
    auto visit = Visit();
    auto user = Newcomer(visit);
    ASSERT_EQ(user->ApplyAccessCode(*visit->UserGroups()->GetAccessCode(code), feature, 0), 1);
    ASSERT_GT(user->UserId(), 0);
    // This checks what the recording double cannot show: the fraction of 12.5 is kept, and a new
    // account starts with credit limit 0 and a cookie life of its own. The expected order relies
    // on the euro having the lower currency id.
    EXPECT_EQ(Admin().Rows("SELECT CONCAT_WS('|', siteid, currencyid, associatepercentage, creditlimit, "
                           "associatecookielife) FROM wq_wendquill.account WHERE userid = " +
                           Id(user->UserId()) + " ORDER BY currencyid"),
              (std::vector<std::string>{"91001|" + euro + "|12.5|0.00|0-0-30 0:0:0",
                                        "91001|" + dollar + "|30|0.00|0-0-30 0:0:0"}));
}

} // namespace
} // namespace wq::test
