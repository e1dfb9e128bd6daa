// The user service: log-in by name and password, user rows and the uniqueness of names, the first user of
// a group, generated passwords, the user search through a
// parser double, and whether one user may edit another.

#include "tests/core/users/UsersFixture.h"

#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "tests/support/StatementLog.h"

#include <cctype>
#include <set>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// Each row of the table gives the id that GetUserId should return, 0 for a refusal, and whether
// the call may reach the database at all. The users made here have a password hash of the older
// form, so this also covers log-in with such rows.
TEST_F(UsersTest, TheRightNameAndPasswordLogInAndNothingElseDoes) {
    const long ann = AddUser("ann@example.com", "secret1");
    // The flag for a removed user is -1 and a live row holds 0, so the right password alone does
    // not let this user in.
    AddUser("rob@example.com", "secret1", "removed = -1");
    struct Case {
        const char* what;
        std::string name, password;
        bool crypt;
        long expected;
        // This separates two kinds of refusal: a wrong password costs one query, while an empty
        // name or a password passed without hashing is turned down before any.
        bool statement;
    };
    const Case cases[] = {
        {"right name and password", "ann@example.com", "secret1", true, ann, true},
        {"the name in other letter case", "ANN@Example.COM", "secret1", true, ann, true},
        {"a wrong password", "ann@example.com", "secret2", true, 0, true},
        {"a removed user", "rob@example.com", "secret1", true, 0, true},
        {"the stored hash without hashing", "ann@example.com", Hash("secret1"), false, 0, false},
        {"an empty name", "", "secret1", true, 0, false},
        {"an empty hash", "ann@example.com", "", false, 0, false},
    };
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto users = visit->Users();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log is made anew for each case, so the count below covers just this one call.
        StatementLog log(Admin());
        EXPECT_EQ(users->GetUserId(SiteId(), c.name, c.password, c.crypt), c.expected);
        // The statement reads the password column, and a wrong password still counts 1: the row is
        // fetched by its name and the password is compared afterwards.
        EXPECT_EQ(log.Count("SELECT userid, password FROM security"), c.statement ? 1U : 0U);
    }
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(UsersTest, UserNamesAreUniqueAmongLiveUsersAndTheWebmaster) {
    AddUser("ann@example.com", "pw1");
    AddUser("gone@example.com", "pw1", "removed = -1");
    SiteDatabaseFixture::CreateSite(91002);
    // This name lives in the second site alone, so it is free in the first site and taken when all
    // sites are searched. The empty braces stand for no further assignments and are there to reach
    // the site parameter.
    AddUser("other@example.com", "pw1", {}, 91002);
    // The installation's webmaster name that no site row has.
    Admin().Exec("UPDATE wq_wendquill.installation SET webmasterusername = 'boss@example.com'");
    struct Case {
        const char* name;
        bool allSites;
        bool unique;
    };
    const Case cases[] = {
        {"ann@example.com", false, false},  {"ANN@example.com", false, false},  {"gone@example.com", false, true},
        {"new@example.com", false, true},   {"Boss@Example.com", false, false}, {"other@example.com", false, true},
        {"other@example.com", true, false}, {"boss@example.com", true, true},   {"new@example.com", true, true},
    };
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.allSites ? " in all sites" : " in the site"));
        EXPECT_EQ(visit->Users()->UserNameIsUnique(SiteId(), c.name, c.allSites), c.unique);
    }
    EXPECT_FALSE(visit->IsShutDown());
    // The checks above are of the EXPECT kind, which go on after a failure, so the extra site is
    // dropped even when a case does not hold.
    SiteDatabaseFixture::DropSite(91002);
}

// The last argument of CreateUser tells whether the password is plain text to be hashed (true) or
// a finished hash to be stored as it stands (false).
TEST_F(UsersTest, CreateUserMakesOneLiveUserOfANameWhoLogsIn) {
    AddUser("old@example.com", "pw", "removed = -1");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto users = visit->Users();

    auto made = users->CreateUser(SiteId(), "old@example.com", "Pass-word9", true);
    ASSERT_NE(made, nullptr); // a removed user of the name is no obstacle
    EXPECT_GT(made->UserId(), 0);
    EXPECT_EQ(users->GetUserId(SiteId(), "old@example.com", "Pass-word9", true), made->UserId());
    EXPECT_EQ(users->CreateUser(SiteId(), "OLD@example.com", "x", true), nullptr);
    EXPECT_EQ(users->CreateUser(SiteId(), "", "x", true), nullptr);
    // Two rows have this name by now, the removed one and the new one. Counting those with removed
    // = 0 shows that the refused call in capitals added no second live user.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wq_91001.security WHERE username = 'old@example.com' AND removed = 0"), "1");

    auto copied = users->CreateUser(SiteId(), "hash@example.com", Hash("given"), false);
    ASSERT_NE(copied, nullptr);
    // Comparing the strings works because the older hash form gives the same result for the same
    // password; a yescrypt hash has a fresh salt and would have to be verified instead.
    EXPECT_EQ(copied->Password(), Hash("given"));

    // GetOrCreateUser hands out the live user, or makes one.
    EXPECT_EQ(users->GetOrCreateUser(SiteId(), "old@example.com", "other")->UserId(), made->UserId());
    // The live user above was handed out although "other" is not his password. For a name without
    // a live user the password does matter: it becomes that of the new user, who can log in with
    // it.
    auto fresh = users->GetOrCreateUser(SiteId(), "fresh@example.com", "Fresh-1");
    EXPECT_EQ(users->GetUserId(SiteId(), "fresh@example.com", "Fresh-1", true), fresh->UserId());
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(UsersTest, TheFirstUserOfAGroupIsTheLowestLiveMember) {
    const long gone = AddUser("gone@example.com", "pw", "removed = -1");
    const long first = AddUser("first@example.com", "pw");
    const long second = AddUser("second@example.com", "pw");
    // The removed user has the lowest id and the memberships are added with the second user first.
    // Neither the lowest id alone nor the order of joining would therefore give the expected
    // answer.
    for (long id : {second, gone, first}) {
        AddMember(id, "owner");
    }
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    EXPECT_EQ(visit->Users()->GetFirstUserInGroup(SiteId(), "owner")->UserId(), first);
    // A group without members yields a user object with id 0, not a null pointer, so the result
    // can be used without a check.
    EXPECT_EQ(visit->Users()->GetFirstUserInGroup(SiteId(), "reseller")->UserId(), 0);
    EXPECT_EQ(visit->Users()->GetFirstUserInGroup(SiteId(), "owner")->userName(), "first@example.com");
}

// A validationstate of 1 moves to 2 at the log-in and sets validated to -1. A user in state 0 logs
// in with both columns unchanged.
TEST_F(UsersTest, ALoginAfterAResetValidatesOnlyThatUser) {
    const long reset = AddUser("reset@example.com", "pw", "validationstate = 1");
    const long plain = AddUser("plain@example.com", "pw");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    visit->Users()->RegisterUserLogin(reset);
    visit->Users()->RegisterUserLogin(plain);
    EXPECT_THAT(Admin().Rows("SELECT userid, validated, validationstate FROM wq_91001.security WHERE userid IN(" +
                             Id(reset) + ", " + Id(plain) + ") ORDER BY userid"),
                ElementsAre(Id(reset) + "|-1|2", Id(plain) + "|0|0"));
}

TEST_F(UsersTest, GeneratedPasswordsAreLettersWithoutLookAlikes) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto users = visit->Users();
    std::set<char> seen;
    // 300 passwords of 10 letters are 3000 draws from 47 letters, about 64 for each if all are
    // equally likely, so a letter missing from the set points to the generator and not to chance.
    for (int i = 0; i < 300; ++i) {
        const std::string password = users->RandomPassword();
        // The pattern allows 23 small letters (a to z without i, l and o) and the 24 capitals from
        // C to Z, the two numbers summed below.
        ASSERT_THAT(password, MatchesRegex("[a-hjkmnp-zC-Z]{10}"));
        seen.insert(password.begin(), password.end());
    }
    EXPECT_EQ(seen.size(), 23U + 24U); // every letter that may come up did
    EXPECT_EQ(users->GetRandomString(0), "");

    std::set<std::string> words;
    for (int i = 0; i < 20; ++i) {
        const std::string word = users->GetFriendlyEnglishPassword();
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wq_wendquill.englishword WHERE word = '" + word +
                         "' AND LENGTH(word) BETWEEN 6 AND 8"),
                  "1")
            << word;
        words.insert(word);
    }
    // Repeats among the 20 words are allowed; it is enough that the words are not all the same.
    EXPECT_GT(words.size(), 1U);
}

// Ann is in one group, Bob in two and Cat in a fixed one. The webmaster from the fixture has no
// group but "webmaster" and so is missing from every result, which makes 3 the full count.
TEST_F(UsersTest, TheSearchJoinsTheParsersConditionWithTheGroupsAndIds) {
    const long ann = AddUser("ann@example.com", "pw", "firstname = 'Ann'");
    const long bob = AddUser("bob@example.com", "pw");
    const long cat = AddUser("cat@example.com", "pw");
    const long team = AddGroup("team");
    // Bob's place in this second group gives him partcontrolled 1 in the search limited to "team",
    // where Ann, who is in "team" alone, has 0.
    const long other = AddGroup("other");
    AddMember(ann, "team");
    AddMember(bob, "team");
    AddMember(bob, "other");
    AddMember(cat, "registeredvisitor");
    // The parser doubles keep a pointer to this vector, so it is declared before the visit and
    // outlives it.
    std::vector<std::string> calls;
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    // The double answers with the same condition for any phrase, so the phrase "a" selects Ann
    // through this SQL and not through its text. The alias s has to be the one the search gives
    // the user table.
    visit->DataBases()->SetSearchStringFactory(
        [&calls] { return std::make_shared<RecordingSearchString>(&calls, "s.username LIKE 'a%'"); });
    auto users = visit->Users();

    // Every user with a group other than "webmaster", by name.
    EXPECT_THAT(RowsOf(users->GetSearchUserRs(SiteId(), "", "", "", "", 0, 0, 0), {"username"}),
                ElementsAre("ann@example.com", "bob@example.com", "cat@example.com"));
    EXPECT_EQ(users->GetSearchUserCount(SiteId(), "", "", "", 0), 3);
    EXPECT_TRUE(calls.empty());
    // A phrase or user ids narrow it; the ids widen the phrase's match.
    EXPECT_THAT(RowsOf(users->GetSearchUserRs(SiteId(), "a", "", "", "", 0, 0, 0), {"username"}),
                ElementsAre("ann@example.com"));
    EXPECT_THAT(calls, ElementsAre("field firstname s.firstname regexp 0 []", "field lastname s.lastname regexp 0 []",
                                   "field username s.username regexp 0 []", "phrase a"));
    // The condition brings Ann and the id list adds Cat, which makes 2; Bob matches neither.
    EXPECT_EQ(users->GetSearchUserCount(SiteId(), "a", Id(cat), "", 0), 2);
    // Without a phrase the ids alone decide. The entry "x" is no number and is passed over,
    // leaving Bob.
    EXPECT_EQ(users->GetSearchUserCount(SiteId(), "", Id(bob) + ",x", "", 0), 1);
    // A page of the rows, and the restriction to groups with one user let in.
    EXPECT_THAT(RowsOf(users->GetSearchUserRs(SiteId(), "", "", "", "", 1, 1, 0), {"username"}),
                ElementsAre("bob@example.com"));
    // Ann and Bob are in "team", which gives 2; the next line lets Cat in by her id although she
    // is outside it, which gives 3.
    EXPECT_EQ(users->GetSearchUserCount(SiteId(), "", "", Id(team), 0), 2);
    EXPECT_EQ(users->GetSearchUserCount(SiteId(), "", "", Id(team), cat), 3);
    // With the groups the editor controls: who also belongs elsewhere.
    EXPECT_THAT(
        RowsOf(users->GetSearchUserRs(SiteId(), "", "", Id(team), Id(team), 0, 0, 0), {"username", "partcontrolled"}),
        ElementsAre("ann@example.com|0", "bob@example.com|1"));
    (void)other;

    // A phrase the parser makes no condition of narrows nothing, and a page cannot start before the first row.
    visit->DataBases()->SetSearchStringFactory(
        [&calls] { return std::make_shared<RecordingSearchString>(&calls, ""); });
    EXPECT_EQ(users->GetSearchUserCount(SiteId(), "the", "", "", 0), 3);
    // The two numbers are the row count and the start, counted from 0. Above, 1 and 1 gave Bob,
    // the second name; here a start of -5 works like 0 and gives Ann.
    EXPECT_THAT(RowsOf(users->GetSearchUserRs(SiteId(), "", "", "", "", 1, -5, 0), {"username"}),
                ElementsAre("ann@example.com"));
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(UsersTest, AnEditorMayEditUsersWhollyInsideTheGroupsHeControls) {
    const long editor = AddUser("editor@example.com", "pw");
    const long inside = AddUser("inside@example.com", "pw");
    const long outside = AddUser("outside@example.com", "pw");
    const long loner = AddUser("loner@example.com", "pw");
    const long editors = AddGroup("editors");
    const long team = AddGroup("team");
    AddMember(editor, "editors");
    AddMember(inside, "team");
    AddMember(outside, "team");
    AddMember(outside, "registeredvisitor");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto users = visit->Users();
    auto editing = users->GetUser(SiteId(), editor);
    EXPECT_FALSE(users->CanEditUser(*editing, inside)); // no control rule yet: he controls nothing

    // The first column is the group that gets the control and the second the group it controls:
    // members of "editors" may now edit those of "team".
    Admin().Exec("INSERT INTO wq_91001.controlgroup(groupid, overgroupid) VALUES(" + Id(editors) + ", " + Id(team) +
                 ")");
    // The editor is fetched again after the rule is stored, so the checks below do not depend on
    // anything the earlier object may hold.
    editing = users->GetUser(SiteId(), editor);
    EXPECT_TRUE(users->CanEditUser(*editing, inside));
    // One membership outside the controlled groups is enough to refuse: this user is in "team" but
    // also among the registered visitors. The next user has no group at all, so nothing stands in
    // the way.
    EXPECT_FALSE(users->CanEditUser(*editing, outside));
    EXPECT_TRUE(users->CanEditUser(*editing, loner));
    // The webmaster needs no control rule, and the question is put here through the user object
    // itself.
    EXPECT_TRUE(users->GetUser(SiteId(), webmasterId)->CanEditUser(outside));
}

TEST_F(UsersTest, DummyIdsAreNewNegativeNumbersAndCountriesAreLookedUp) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto users = visit->Users();
    const long first = users->GetDummyUserId();
    const long second = users->GetDummyUserId();
    EXPECT_LT(first, 0);
    EXPECT_LT(second, first);

    // The expected values are read from whichever country comes first, so the test does not depend
    // on particular ids or names.
    const std::string id = Scalar("SELECT countryid FROM wq_wendquill.country ORDER BY countryid LIMIT 1");
    const std::string name = Scalar("SELECT country FROM wq_wendquill.country WHERE countryid = " + id);
    const std::string acronym = Scalar("SELECT acronym FROM wq_wendquill.country WHERE countryid = " + id);
    EXPECT_EQ(users->GetCountryName(std::stol(id)), name);
    EXPECT_EQ(users->GetCountryName(-1), "");
    EXPECT_EQ(users->GetCountryIdFromAcronym(acronym), std::stol(id));
    // The quote has to reach the database as part of the value. The answer is 0, as for an unknown
    // acronym, and the visit is still running at the end.
    EXPECT_EQ(users->GetCountryIdFromAcronym("it's"), 0);
    EXPECT_EQ(users->GetCountryRs()->RecordCount(), std::stol(Scalar("SELECT COUNT(*) FROM wq_wendquill.country")));
    EXPECT_FALSE(visit->IsShutDown());
}

} // namespace
} // namespace wq::test
