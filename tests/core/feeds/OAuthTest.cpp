// The OAuth manager, consumers and tokens on real rows: the tables a consumer page makes and what its removal
// takes with it, consumers found by their ids, lets kept in memory until Update, one load per object, tokens made,
// listed, renamed, marked on error and deleted, with the statements each sends; and the secrets at rest: protected
// text in every row (new at each write), plain rows of before still read and protected at their next write, a value
// of another installation refused without giving it away, an over-long secret refused before any statement, and a
// marker secret in no statement and no error report.

#include "core/feeds/OAuthConsumer.h"
#include "core/feeds/OAuthToken.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/crypto/DataProtection.h"
#include "tests/core/feeds/OAuthFixture.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/StatementLog.h"
#include "tests/support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::UnorderedElementsAre;

// Adds one reader of record sets to the shared fixture; the page, the site and the users ann and
// bob are used here by name and come from the base. The tests write through the manager's objects
// and check through Admin(), so a value kept only in an object cannot pass for a stored one.
class OAuthTest : public OAuthFixtureTest {
protected:
    // Reads from the current position to the end, so a record set can be listed once. A null
    // record set gives the same empty list as one without rows, which means IsEmpty on the result
    // does not tell the two apart.
    static std::vector<std::string> Rows(const std::shared_ptr<platform::Recordset>& rs,
                                         const std::vector<std::string>& columns) {
        std::vector<std::string> rows;
        while (rs && !rs->Eof()) {
            std::string row;
            for (const auto& column : columns) {
                // The bar is put in once the row has text, not by column number: an empty first
                // value would leave no bar, so ask first for a column that is filled, such as an
                // id. An empty last value still shows: onerror 0 and lasterror '' end the row in
                // "0|".
                row += (row.empty() ? "" : "|") + platform::CStr(rs->Fields()[column].Value());
            }
            rows.push_back(row);
            rs->MoveNext();
        }
        return rows;
    }
};

// Runs the life of a page in order: insert, compare the tables, fill them, move, remove. The
// consumer and token on the suite's own page are the control that shows the removal is limited to
// one feature.
TEST_F(OAuthTest, APageMakesTheTablesAndItsRemovalTakesItsConsumersAndTheirTokens) {
    auto visit = FormVisit();
    long second = 0;
    {
        StatementLog log(Admin());
        second = visit->Features()->InsertFeature2(OAuthConsumerComponent, "More services", 0, 0, false);
        // Stops the test here, since every later step needs the id of the new page; the error
        // reports are printed to show why the insert failed.
        ASSERT_GT(second, 0) << SiteDatabaseFixture::ErrorReports();
        const std::string db = "wq_" + N(site);
        // The prefix stops at ".oauth" so that it matches both tables, and ElementsAre fixes their
        // number and order, consumers first. The text is compared whole: a changed column, default
        // or index has to be changed here too. The secret and token columns are 400 wide although
        // the clear text may have 255 bytes at most, because protected text is what they hold.
        EXPECT_THAT(
            log.Statements("CREATE TABLE IF NOT EXISTS " + db + ".oauth"),
            ElementsAre(
                "CREATE TABLE IF NOT EXISTS " + db +
                    ".oauthconsumer(consumerid INT AUTO_INCREMENT, featureid INT DEFAULT 0 NOT NULL, name "
                    "VARCHAR(255) DEFAULT '' NOT NULL, consumerkey VARCHAR(255) DEFAULT '' NOT NULL, secret "
                    "VARCHAR(400) DEFAULT '' NOT NULL, requesttokenurl VARCHAR(255) DEFAULT '' NOT NULL, "
                    "requesttokenmethod INT DEFAULT 0 NOT NULL, authenticateurl VARCHAR(255) DEFAULT '' NOT NULL, "
                    "accesstokenurl VARCHAR(255) DEFAULT '' NOT NULL, accesstokenmethod INT DEFAULT 0 NOT NULL, "
                    "callbackusernameparam VARCHAR(255) DEFAULT '' NOT NULL, windowwidth INT DEFAULT 640 NOT NULL, "
                    "windowheight INT DEFAULT 480 NOT NULL, PRIMARY KEY (consumerid), INDEX "
                    "featureid_idx(featureid))",
                "CREATE TABLE IF NOT EXISTS " + db +
                    ".oauthtoken(tokenid INT AUTO_INCREMENT, consumerid INT DEFAULT 0 NOT NULL, userid INT "
                    "DEFAULT 0 NOT NULL, name VARCHAR(255) DEFAULT '' NOT NULL, token VARCHAR(400) DEFAULT '' NOT "
                    "NULL, secret VARCHAR(400) DEFAULT '' NOT NULL, onerror BOOL DEFAULT 0 NOT NULL, lasterror "
                    "VARCHAR(255) DEFAULT '' NOT NULL, PRIMARY KEY (tokenid), INDEX consumerid_idx(consumerid), "
                    "INDEX userid_idx(userid))"));
    }
    // Checks what the server made of the statement: BOOL is reported as tinyint(1), and a text
    // default comes back with its quotes. COALESCE is needed because tokenid has no default, and
    // CONCAT with a NULL would make the whole row NULL.
    EXPECT_THAT(Admin().Rows("SELECT CONCAT(COLUMN_NAME, ' ', COLUMN_TYPE, ' ', IS_NULLABLE, ' ', "
                             "COALESCE(COLUMN_DEFAULT, '-')) FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = '" +
                             Db() + "' AND TABLE_NAME = 'oauthtoken' ORDER BY ORDINAL_POSITION"),
                ElementsAre("tokenid int(11) NO -", "consumerid int(11) NO 0", "userid int(11) NO 0",
                            "name varchar(255) NO ''", "token varchar(400) NO ''", "secret varchar(400) NO ''",
                            "onerror tinyint(1) NO 0", "lasterror varchar(255) NO ''"));
    EXPECT_THAT(Admin().Rows("SELECT CONCAT(COLUMN_NAME, ' ', COLUMN_TYPE) FROM information_schema.COLUMNS WHERE "
                             "TABLE_SCHEMA = '" +
                             Db() +
                             "' AND TABLE_NAME = 'oauthconsumer' ORDER BY "
                             "ORDINAL_POSITION"),
                ElementsAre("consumerid int(11)", "featureid int(11)", "name varchar(255)", "consumerkey varchar(255)",
                            "secret varchar(400)", "requesttokenurl varchar(255)", "requesttokenmethod int(11)",
                            "authenticateurl varchar(255)", "accesstokenurl varchar(255)", "accesstokenmethod int(11)",
                            "callbackusernameparam varchar(255)", "windowwidth int(11)", "windowheight int(11)"));

    // Two consumers of the new page with a token each, and one of the suite's page that stays.
    const long a = MakeConsumer(*visit, second, "key-a", "secret-a");
    // Two consumers on the page, so that a removal which stops after the first one is noticed.
    const long b = MakeConsumer(*visit, second, "key-b", "secret-b");
    const long kept = MakeConsumer(*visit, page, "key-kept", "secret-kept");
    auto oauth = Manager(*visit);
    // Each consumer is fetched under the feature it was made in. With the wrong feature the object
    // would stand for no row, CreateToken would return null and the chained call would fail.
    const long ta = oauth->GetConsumer(second, a)->CreateToken(ann, "A", "ta", "sa")->TokenId();
    const long tb = oauth->GetConsumer(second, b)->CreateToken(bob, "B", "tb", "sb")->TokenId();
    const long tk = oauth->GetConsumer(page, kept)->CreateToken(ann, "K", "tk", "sk")->TokenId();
    ASSERT_TRUE(ta > 0 && tb > 0 && tk > 0);

    // Moving the page passes its check; removing it takes both consumers and both tokens.
    const std::string nav =
        Admin().Scalar("SELECT navigationid FROM " + Db() + ".navigation WHERE featureid = " + N(second));
    // MoveFeature is given the id of the page's navigation row, not its feature id, hence the
    // query before it.
    visit->Features()->MoveFeature(std::stol(nav), 0, 0);
    EXPECT_THAT(platform::XmlDocumentPtr(visit->Features()->RemoveFeature(second, false))->xml(),
                HasSubstr("ok=\"1\""));
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    // The IN list confines the query to the three ids made here, so consumers left by anything
    // else cannot disturb the exact match.
    EXPECT_THAT(Admin().Rows("SELECT consumerid FROM " + Db() + ".oauthconsumer WHERE consumerid IN (" + N(a) + ", " +
                             N(b) + ", " + N(kept) + ")"),
                ElementsAre(N(kept)));
    // The oauthtoken table has no featureid column; a token belongs to a page only through its
    // consumerid. This is the check that the removal follows that link.
    EXPECT_THAT(Admin().Rows("SELECT tokenid FROM " + Db() + ".oauthtoken WHERE tokenid IN (" + N(ta) + ", " + N(tb) +
                             ", " + N(tk) + ")"),
                ElementsAre(N(tk)));
    // An id below 1 deletes nothing (it would have listed every consumer of the site).
    {
        StatementLog log(Admin());
        oauth->DeleteFeature(0);
        oauth->DeleteFeature(-3);
        EXPECT_THAT(log.Statements(), IsEmpty());
    }
    EXPECT_EQ(Column("oauthconsumer", "consumerkey", "consumerid", kept), "key-kept");
}

// Follows one consumer from lookup through change and record set to deletion. Later steps depend
// on earlier ones: the record sets expect the name and secret that Update stored.
TEST_F(OAuthTest, ConsumersAreFoundByTheirIdsAndLoadOnceAndWriteOnlyOnUpdate) {
    auto visit = FormVisit();
    auto oauth = Manager(*visit);
    // A second page of the same kind that never gets a consumer: it serves as the wrong feature in
    // the lookups and as the feature whose record set is empty.
    const long other = visit->Features()->InsertFeature2(OAuthConsumerComponent, "Other services", 0, 0, false);
    const long c = MakeConsumer(*visit, page, "find-me", "s1");
    // A foundId of 0 means no match, and the loop derives the other expected values from it: empty
    // texts and a width of 0, against the column default of 640 for a real row.
    struct Case {
        const char* what;
        long featureId;
        long consumerId;
        long foundId;
        long foundFeature;
    } cases[] = {
        {"its own feature", page, c, c, page},
        {"another feature", other, c, 0, 0},
        {"feature 0 finds it whatever its feature", 0, c, c, page},
        {"a missing row", page, 999999, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        StatementLog log(Admin());
        auto consumer = oauth->GetConsumer(k.featureId, k.consumerId);
        EXPECT_THAT(log.Statements(), IsEmpty()); // nothing is read before the first use
        // GetConsumer hands out an object even when nothing matches, so callers test ConsumerId()
        // for 0 rather than the pointer for null. This first getter causes the SELECT; the four
        // after it add none, also when no row was found.
        EXPECT_EQ(consumer->ConsumerId(), k.foundId);
        EXPECT_EQ(consumer->FeatureId(), k.foundFeature);
        EXPECT_EQ(consumer->ConsumerKey(), k.foundId ? "find-me" : "");
        EXPECT_EQ(consumer->Secret(), k.foundId ? "s1" : "");
        EXPECT_EQ(consumer->WindowWidth(), k.foundId ? 640 : 0);
        EXPECT_THAT(log.Statements("SELECT"), SizeIs(1));
    }

    // Lets stay in memory until Update; a second object reads the row as stored.
    auto first = oauth->GetConsumer(page, c);
    first->Name("Renamed");
    first->RequestTokenUrl("https://p.example/request");
    first->RequestTokenMethod(OAuthRequestMethodPost);
    first->AuthenticateUrl("https://p.example/authorise");
    first->AccessTokenUrl("https://p.example/access");
    first->AccessTokenMethod(OAuthRequestMethodPut);
    first->CallbackUserNameParam("user");
    first->WindowWidth(800);
    first->WindowHeight(600);
    first->Secret("s2");
    EXPECT_EQ(first->Name(), "Renamed");
    EXPECT_EQ(first->Secret(), "s2");
    // A fresh object still reads the name MakeConsumer gave, which proves that the lets above have
    // not reached the row.
    EXPECT_EQ(oauth->GetConsumer(page, c)->Name(), "Service find-me");
    {
        StatementLog log(Admin());
        first->Update();
        const auto updates = log.Statements("UPDATE");
        ASSERT_THAT(updates, SizeIs(1));
        // The condition names the feature as well as the consumer, so an Update cannot touch a row
        // of the same id under another page.
        EXPECT_THAT(updates[0],
                    AllOf(HasSubstr("oauthconsumer"), HasSubstr("featureid = " + N(page) + " AND consumerid = " + N(c)),
                          Not(HasSubstr("s2"))));
    }
    // Has to be a new object: the first one would answer from memory and prove nothing about the
    // row.
    auto second = oauth->GetConsumer(0, c);
    EXPECT_EQ(second->Name(), "Renamed");
    EXPECT_EQ(second->Secret(), "s2");
    EXPECT_EQ(second->RequestTokenUrl(), "https://p.example/request");
    EXPECT_EQ(second->RequestTokenMethod(), OAuthRequestMethodPost);
    EXPECT_EQ(second->AuthenticateUrl(), "https://p.example/authorise");
    EXPECT_EQ(second->AccessTokenUrl(), "https://p.example/access");
    EXPECT_EQ(second->AccessTokenMethod(), OAuthRequestMethodPut);
    EXPECT_EQ(second->CallbackUserNameParam(), "user");
    EXPECT_EQ(second->WindowWidth(), 800);
    EXPECT_EQ(second->WindowHeight(), 600);

    // The record sets: a feature's consumers, every consumer for 0, none for a feature without; the secret in clear.
    EXPECT_THAT(Rows(oauth->GetConsumerRs(page), {"consumerid", "consumerkey", "secret"}),
                ::testing::Contains(N(c) + "|find-me|s2"));
    EXPECT_THAT(Rows(oauth->GetConsumerRs(other), {"consumerid"}), IsEmpty());
    // Contains rather than ElementsAre, since feature 0 lists the whole site and other consumers
    // may be there.
    EXPECT_THAT(Rows(oauth->GetConsumerRs(0), {"consumerid"}), ::testing::Contains(N(c)));
    EXPECT_THAT(Rows(oauth->GetConsumerRsByConsumerId(c),
                     {"consumerid", "featureid", "name", "secret", "windowheight", "callbackusernameparam"}),
                ElementsAre(N(c) + "|" + N(page) + "|Renamed|s2|600|user"));

    // Delete: the consumer and its tokens; a consumer that no longer exists deletes no tokens.
    const long t = oauth->GetConsumer(page, c)->CreateToken(ann, "T", "tok", "sec")->TokenId();
    // The consumer is fetched afresh, and the name read after Delete can only come from memory, as
    // its row is gone by then.
    auto gone = oauth->GetConsumer(page, c);
    gone->Delete();
    EXPECT_EQ(Column("oauthtoken", "COUNT(*)", "tokenid", t), "0");
    EXPECT_EQ(gone->Name(), "Renamed"); // the object keeps its values
    // Inserted by hand because CreateToken refuses a consumer without a row. The token carries the
    // deleted consumer's id, so a Delete that went by the id asked for, without finding the
    // consumer first, would take it.
    Admin().Exec("INSERT INTO " + Db() + ".oauthtoken(consumerid, userid, name) VALUES(" + N(c) + ", " + N(ann) +
                 ", 'orphan')");
    {
        StatementLog log(Admin());
        oauth->GetConsumer(page, c)->Delete();
        EXPECT_THAT(log.Statements("DELETE FROM oauthtoken"), IsEmpty());
    }
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".oauthtoken WHERE name = 'orphan'"), "1");
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(OAuthTest, TokensAreMadeListedRenamedMarkedAndDeleted) {
    auto visit = FormVisit();
    auto oauth = Manager(*visit);
    const long c = MakeConsumer(*visit, page, "tok-key", "tok-secret");
    // A consumer that does not exist makes no token and writes nothing.
    {
        StatementLog log(Admin());
        EXPECT_EQ(oauth->GetConsumer(page, 999999)->CreateToken(ann, "x", "y", "z"), nullptr);
        // Looks for INSERT only, because finding out that the consumer is missing takes a SELECT.
        EXPECT_THAT(log.Statements("INSERT"), IsEmpty());
    }
    // Quotes and a backslash both have a meaning inside an SQL literal. The name, token and secret
    // must come back character for character, which fails if either is left unescaped or escaped
    // twice.
    const std::string odd = "it's a \\ back'slash";
    auto token = oauth->GetConsumer(page, c)->CreateToken(ann, odd, "tok'en\\1", "sec'ret\\1");
    ASSERT_NE(token, nullptr);
    const long id = token->TokenId();
    // The ids are AUTO_INCREMENT, so the highest one is the row just made; this holds only while
    // nothing else inserts tokens in between.
    EXPECT_EQ(id, std::stol(Admin().Scalar("SELECT MAX(tokenid) FROM " + Db() + ".oauthtoken")));
    auto read = oauth->GetToken(id);
    EXPECT_EQ(read->Name(), odd);
    EXPECT_EQ(read->UserId(), ann);
    EXPECT_EQ(read->ConsumerId(), c);
    EXPECT_EQ(read->Token(), "tok'en\\1");
    EXPECT_EQ(read->Secret(), "sec'ret\\1");
    EXPECT_FALSE(read->OnError());

    // A token of a user without a user row lists as "[visitor]".
    Admin().Exec("INSERT INTO " + Db() + ".oauthtoken(consumerid, userid, name) VALUES(" + N(c) + ", 987654, 'v')");
    EXPECT_THAT(Rows(oauth->GetTokenRs(987654), {"username", "name"}), ElementsAre("[visitor]|v"));
    EXPECT_THAT(Rows(oauth->GetTokenRs(ann), {"username", "tokenid", "name", "onerror", "lasterror"}),
                ::testing::Contains("ann|" + N(id) + "|" + odd + "|0|"));
    EXPECT_THAT(Rows(oauth->GetTokenRsByConsumerId(999999, ann), {"tokenid"}), IsEmpty());
    // The consumer also has the token of user 987654 by now, so the single row shows that the list
    // is narrowed by user as well as by consumer.
    EXPECT_THAT(Rows(oauth->GetTokenRsByConsumerId(c, ann), {"tokenid"}), ElementsAre(N(id)));

    // SetError: clearing a token not on error writes nothing; marking writes, and again while on error.
    struct Case {
        // The cases share one row and must run in this order, each starting from what the last one
        // stored: 0 stays 0 without a write, then two marks, the second replacing the first text,
        // then a clearing that writes and empties the text, then one that finds nothing to clear.
        bool onError;
        std::string text;
        bool writes;
        std::string stored;
    } cases[] = {
        {false, "", false, "0|"},
        {true, "https://p.example: 401 - Unauthorized", true, "1|https://p.example: 401 - Unauthorized"},
        {true, "second refusal", true, "1|second refusal"},
        {false, "", true, "0|"},
        {false, "", false, "0|"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        auto t = oauth->GetToken(id);
        // Called for its effect, not its result: the object has been read once before the log
        // opens, so SetError starts from the row's present state.
        t->TokenId();
        StatementLog log(Admin());
        t->SetError(k.onError, k.text);
        EXPECT_THAT(log.Statements("UPDATE"), SizeIs(k.writes ? 1 : 0));
        EXPECT_EQ(Column("oauthtoken", "CONCAT(onerror <> 0, '|', lasterror)", "tokenid", id), k.stored);
        EXPECT_EQ(t->OnError(), k.onError);
    }

    // Update writes the name only.
    auto renamed = oauth->GetToken(id);
    renamed->Name("New name");
    {
        StatementLog log(Admin());
        renamed->Update();
        const auto updates = log.Statements("UPDATE");
        ASSERT_THAT(updates, SizeIs(1));
        // The pattern is "token =" with a space because the condition may name tokenid: "tokenid
        // =" does not match it, while an assignment to the token column would.
        EXPECT_THAT(updates[0], AllOf(HasSubstr("name"), Not(HasSubstr("secret")), Not(HasSubstr("token ="))));
    }
    EXPECT_EQ(Column("oauthtoken", "name", "tokenid", id), "New name");

    // DeleteToken: the user's own token or one of no user; never another user's.
    Admin().Exec("INSERT INTO " + Db() + ".oauthtoken(consumerid, userid, name) VALUES(" + N(c) + ", -2, 'nobody')");
    const long nobody = std::stol(Admin().Scalar("SELECT MAX(tokenid) FROM " + Db() + ".oauthtoken"));
    // The order matters: bob's attempt on ann's token has to come while the row exists, and ann's
    // second attempt shows that deleting a missing row answers false instead of failing. The row
    // of user -2 is the one that belongs to nobody.
    struct Delete {
        long user;
        long token;
        bool deleted;
    } deletions[] = {{bob, id, false}, {ann, 999999, false}, {bob, nobody, true}, {ann, id, true}, {ann, id, false}};
    for (const Delete& d : deletions) {
        EXPECT_EQ(oauth->DeleteToken(d.user, d.token), d.deleted) << d.user << " " << d.token;
    }
    // An object of a missing token reads as nobody's; one never configured reads without a statement.
    EXPECT_EQ(oauth->GetToken(id)->TokenId(), 0);
    {
        StatementLog log(Admin());
        OAuthToken bare;
        EXPECT_EQ(bare.UserId(), 0);
        EXPECT_EQ(bare.Name(), "");
        EXPECT_THAT(log.Statements(), IsEmpty());
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// Takes one consumer and one token through each state a stored secret can be in: protected, plain,
// protected under another key, and replaced. The marker is the start of each secret, so a single
// search finds any of them.
TEST_F(OAuthTest, SecretsAreStoredProtectedAndNeverShown) {
    const std::string marker = "MARKER-7c1e-secret";
    auto visit = FormVisit();
    auto oauth = Manager(*visit);
    long c = 0;
    long t = 0;
    {
        StatementLog log(Admin());
        c = MakeConsumer(*visit, page, "rest-key", marker + "-consumer");
        t = oauth->GetConsumer(page, c)->CreateToken(ann, "rest", marker + "-token", marker + "-tsecret")->TokenId();
        // Reading stays inside the logged block, so the search below covers the statements of
        // loading as well as those of writing.
        EXPECT_EQ(oauth->GetToken(t)->Secret(), marker + "-tsecret");
        EXPECT_THAT(log.Containing(marker), IsEmpty());
    }
    // Column reads the row as stored, past the objects that would turn it back into clear text.
    const std::string stored = Column("oauthconsumer", "secret", "consumerid", c);
    EXPECT_TRUE(platform::DataProtection::IsProtectedText(stored));
    EXPECT_TRUE(platform::DataProtection::IsProtectedText(Column("oauthtoken", "token", "tokenid", t)));
    EXPECT_TRUE(platform::DataProtection::IsProtectedText(Column("oauthtoken", "secret", "tokenid", t)));
    // Every write protects anew.
    oauth->GetConsumer(page, c)->Update();
    const std::string rewritten = Column("oauthconsumer", "secret", "consumerid", c);
    // The secret is the same and no let was called, yet the stored text differs. Stored values
    // therefore cannot be compared or searched to find equal secrets; compare the clear text, as
    // the next line does.
    EXPECT_NE(rewritten, stored);
    EXPECT_EQ(oauth->GetConsumer(page, c)->Secret(), marker + "-consumer");

    // A plain row of before reads as it stands, and its next Update protects it.
    Admin().Exec("UPDATE " + Db() + ".oauthconsumer SET secret = 'plain old' WHERE consumerid = " + N(c));
    EXPECT_EQ(oauth->GetConsumer(page, c)->Secret(), "plain old");
    oauth->GetConsumer(page, c)->Update();
    const std::string now = Column("oauthconsumer", "secret", "consumerid", c);
    EXPECT_TRUE(platform::DataProtection::IsProtectedText(now));
    // An instance made without a path opens what the consumer wrote, so both use the same key.
    EXPECT_EQ(platform::DataProtection().Unprotect(now), "plain old");

    // A value protected under another key: error 5 naming the table, column and row, never the value.
    TempFolder folder;
    // A key file of its own in the temporary folder gives text that has the protected form but
    // does not open with the installation's key. It must fail rather than be handed out as if it
    // were an old plain value.
    const std::string foreign = platform::DataProtection(folder.At("other.key")).Protect(marker + "-foreign");
    Admin().Exec("UPDATE " + Db() + ".oauthconsumer SET secret = '" + foreign + "' WHERE consumerid = " + N(c));
    Admin().Exec("UPDATE " + Db() + ".oauthtoken SET secret = '" + foreign + "' WHERE tokenid = " + N(t));
    EXPECT_EQ(ErrorNumberOf([&] { oauth->GetConsumer(page, c)->Secret(); }), 5);
    const std::string description = ErrorDescriptionOf([&] { oauth->GetConsumer(page, c)->Secret(); });
    EXPECT_THAT(description, AllOf(HasSubstr("oauthconsumer.secret"), HasSubstr("row " + N(c)), Not(HasSubstr(foreign)),
                                   Not(HasSubstr(marker))));
    EXPECT_THAT(ErrorDescriptionOf([&] { oauth->GetToken(t)->Secret(); }),
                AllOf(HasSubstr("oauthtoken.secret"), HasSubstr("row " + N(t))));
    // One unreadable row fails the whole list; it is not skipped or returned blank.
    EXPECT_EQ(ErrorNumberOf([&] { oauth->GetConsumerRs(page); }), 5);

    // A secret or token over 255 bytes is refused before any statement.
    {
        // One byte over the limit; the 255 further down is the longest that passes, so the two
        // together fix the boundary.
        const std::string longSecret(256, 's');
        auto consumer = oauth->GetConsumer(page, c);
        // The row still holds the value of the other key. Setting a new secret works without
        // opening the old one, which is how such a row becomes usable again once Update succeeds.
        // The let stands before the log so that nothing it may send is counted.
        consumer->Secret(longSecret);
        StatementLog log(Admin());
        EXPECT_EQ(ErrorNumberOf([&] { consumer->Update(); }), 5);
        EXPECT_EQ(ErrorNumberOf([&] { consumer->CreateToken(ann, "n", longSecret, "s"); }), 5);
        EXPECT_EQ(ErrorNumberOf([&] { consumer->CreateToken(ann, "n", "t", longSecret); }), 5);
        EXPECT_THAT(log.Statements(), IsEmpty());
        consumer->Secret(std::string(255, 's'));
        consumer->Update();
        EXPECT_EQ(oauth->GetConsumer(page, c)->Secret(), std::string(255, 's'));
    }
    // Comes last so that it also covers the reports of the refused reads above, whose foreign
    // value contains the marker too.
    EXPECT_THAT(SiteDatabaseFixture::ErrorReports(), Not(HasSubstr(marker)));
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::test
