// Firing an event and walking its tree: a web request stores a wake-up row due now (with its schedule row and the
// marker) and sends nothing; the background pass resumes it, walks siblings by sequence, tests conditions, suspends
// at future delays, descends at due ones, sends the e-mail actions with their tags expanded and stops everywhere
// after a record's deletion; the fire data of each type, the password only ever stored protected; a walk that
// raises is reported and its row is gone.
#include "tests/core/events/EventsFixture.h"

#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include "core/events/wqEventsConfigUtils.h"
#include "core/features/FeatureTypes.h"
#include "core/feeds/DataFeeds.h"
#include "core/feeds/ExternalLookup.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "platform/crypto/DataProtection.h"
#include "tests/support/HostileValues.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

// Adds nothing to the shared fixture. The tests use two kinds of visit: a form visit walks the
// tree inside Fire, while a web visit leaves a wake-up row for the next background visit.
class EventFiringTest : public EventsTest {};

TEST_F(EventFiringTest, AWebRequestStoresAWakeUpThatTheBackgroundPassRuns) {
    SmtpSinkFixture sink;
    sink.SaveIntoInstallation(Admin());
    // Declared outside the blocks because the form is built in one visit and the event fired in
    // another. Each visit ends with its block, before the next one starts.
    ContactForm c;
    long record = 0;
    {
        auto visit = FormVisit();
        c = MakeContactForm(*visit, "Contact");
        ASSERT_GT(c.event, 0) << SiteDatabaseFixture::ErrorReports();
        // One recipient is a fixed address and the other comes from the record. The sender's tag
        // 15 turns into the fire parameters, which are checked in the sent text below.
        ASSERT_GT(AddMailAction(*visit, c, 0, 1, "Hello " + Tag(13, c.name), "to@example.org," + Tag(13, c.email),
                                "From " + Tag(13, c.name) + " " + Tag(15, 0)),
                  0);
        record = AddRecord(*visit, c.form, {{c.name, "Ada"}, {c.email, "ada@example.org"}});
    }
    {
        // An address of 39 characters, written out in full, so that a column too short for it
        // would show in the row.
        auto visit = WebVisit("2001:0db8:85a3:0000:0000:8a2e:0370:7334");
        // Emptied first, so that the one entry counted below can only come from this Fire.
        std::filesystem::remove_all(ScheduleFolder(*visit));
        // Finds the event by form and type, without knowing its id.
        auto event = visit->Events()->GetEventByType(c.form, FormRecordChangeEventType);
        event->SetFormRecordChangeFireVars(c.form, record, true);
        event->Fire();
        EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        // The distance between the two iterators is the number of entries: one marker for one
        // wake-up.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(ScheduleFolder(*visit)),
                                std::filesystem::directory_iterator()),
                  1);
    }
    // The part id 0 means that the walk starts at the top of the tree. The form and record ids
    // stand twice, inside the XML for resuming and in the key columns, by which pending rows can
    // be deleted.
    const auto rows = Admin().Rows("SELECT CONCAT_WS('|', eventid, eventpartid, dataxml, userip, keydataid1, "
                                   "keydataid2, domain, LENGTH(guid)) FROM " +
                                   Db() + ".eventwakeup");
    EXPECT_THAT(rows, ElementsAre(N(c.event) + "|0|<data formid=\"" + N(c.form) + "\" recordid=\"" + N(record) +
                                  "\" newrecord=\"1\"/>|2001:0db8:85a3:0000:0000:8a2e:0370:7334|" + N(c.form) + "|" +
                                  N(record) + "|forms.example|32"));
    const std::string guid = Admin().Scalar("SELECT guid FROM " + Db() + ".eventwakeup");
    // The schedule row carries the wake-up's guid as its text, and that is the link between the
    // two databases' rows. The comparison with NOW() shows that it is due already.
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT_WS('|', siteid, featureid, tasktype, nextruntime <= NOW()) FROM "
                             "wq_wendquill.schedule WHERE text = '" +
                             guid + "'"),
              N(site) + "|" + N(c.form) + "|8|1");
    // The sink is looked at without waiting: the web request hands the sending to the background
    // pass.
    EXPECT_THAT(sink.Messages(), IsEmpty());

    // The background pass runs the due task: one mail, its tags expanded, to both; the rows are gone.
    { auto background = SiteDatabaseFixture::BackgroundVisit(); }
    const auto messages = sink.WaitForMessages(1);
    ASSERT_THAT(messages, SizeIs(1)) << SiteDatabaseFixture::ErrorReports();
    EXPECT_THAT(messages[0].rcptTo, ElementsAre("to@example.org", "ada@example.org"));
    EXPECT_EQ(Subjects(messages), "Hello Ada");
    // The "&" after the record's id also closes the number, so record 5 would not pass for record
    // 50.
    EXPECT_THAT(messages[0].data, HasSubstr("From Ada form_" + N(c.form) + ".replyids=" + N(record) + "&"));
    EXPECT_EQ(Count(Db() + ".eventwakeup"), 0);
    EXPECT_EQ(Count("wq_wendquill.schedule WHERE text = '" + guid + "'"), 0);
}

TEST_F(EventFiringTest, TheWalkTestsConditionsSuspendsAtFutureDelaysAndFollowsTheSequence) {
    SmtpSinkFixture sink;
    sink.SaveIntoInstallation(Admin());
    auto visit = FormVisit();
    const ContactForm c = MakeContactForm(*visit, "Walked");
    ASSERT_GT(c.event, 0);
    auto events = visit->Events();
    // The last argument picks the branch: 1 holds for a new record, 0 for a changed one.
    const long isNew = AddPart(*visit, c.event, 0, ConditionEventPartType, FormRecordCreatedConditionType, 1, 1);
    AddMailAction(*visit, c, isNew, 1, "new");
    const long isChanged = AddPart(*visit, c.event, 0, ConditionEventPartType, FormRecordCreatedConditionType, 2, 0);
    AddMailAction(*visit, c, isChanged, 1, "changed");
    // Sequence 0 keeps a part out of the walk, so this subject must appear in neither list below.
    AddMailAction(*visit, c, 0, 0, "never: sequence 0");
    auto later = events->CreateDelay(c.form);
    // Due one day after the event, so the walk has to stop at this part while its siblings go on.
    later->AdjustByTimespan("0-0-1 0:0:0");
    later->Update();
    const long laterPart = AddPart(*visit, c.event, 0, DelayEventPartType, 0, 3, later->DelayId());
    AddMailAction(*visit, c, laterPart, 1, "tomorrow");
    // No time is set on this delay, so it is due at once and the walk goes straight down to its
    // mail.
    auto now = events->CreateDelay(c.form);
    const long nowPart = AddPart(*visit, c.event, 0, DelayEventPartType, 0, 4, now->DelayId());
    AddMailAction(*visit, c, nowPart, 1, "now");
    const long ada =
        AddPart(*visit, c.event, 0, ConditionEventPartType, FormFieldCriteriaConditionType, 5, c.name, "=/Ada");
    ASSERT_GT(ada, 0);
    // Added before its sibling with sequence 1, so an order by id would send the two the wrong way
    // round.
    AddMailAction(*visit, c, ada, 2, "ada second");
    AddMailAction(*visit, c, ada, 1, "ada first");
    // The record's name is Ada, so this criterion fails and the mail below it is not sent.
    const long grace =
        AddPart(*visit, c.event, 0, ConditionEventPartType, FormFieldCriteriaConditionType, 6, c.name, "=/Grace");
    AddMailAction(*visit, c, grace, 1, "grace");
    // The temporary delays and e-mails were taken over: none is left to purge.
    EXPECT_EQ(Count(Db() + ".tempassign WHERE ownerid = " + N(c.form)), 0);

    const long record = AddRecord(*visit, c.form, {{c.name, "Ada"}});
    auto event = events->GetEvent(c.event);
    event->SetFormRecordChangeFireVars(c.form, record, true);
    event->Fire();
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    // Six mails hang in the tree on parts that take part in the walk, apart from the one at
    // sequence 0. "changed", "tomorrow" and "grace" are held back, which leaves four.
    const auto messages = sink.WaitForMessages(4);
    EXPECT_EQ(Subjects(messages), "new,now,ada first,ada second");
    // The later delay waits as a wake-up row of its own part, due tomorrow, its fire data with it.
    EXPECT_THAT(Admin().Rows("SELECT CONCAT_WS('|', eventpartid, keydataid2) FROM " + Db() + ".eventwakeup"),
                ElementsAre(N(laterPart) + "|" + N(record)));
    // The inner select gives the guid of the one wake-up row, so this also fails if a second row
    // exists. DATEDIFF counts calendar days, so the time of day plays no part.
    EXPECT_EQ(Admin().Scalar("SELECT DATEDIFF(nextruntime, NOW()) FROM wq_wendquill.schedule WHERE tasktype = 8 AND "
                             "text = (SELECT guid FROM " +
                             Db() + ".eventwakeup)"),
              "1");

    // A changed record takes the other branch.
    auto changed = events->GetEvent(c.event);
    changed->SetFormRecordChangeFireVars(c.form, record, false);
    changed->Fire();
    // The sink keeps the first four messages, so the wait is for eight and the list holds both
    // walks one after the other.
    EXPECT_EQ(Subjects(sink.WaitForMessages(8)), "new,now,ada first,ada second,changed,now,ada first,ada second");
    // The record's deletion takes its pending wake-ups with it.
    visit->Events()->DeleteRecordWakeUps(0, c.form, record);
    EXPECT_EQ(Count(Db() + ".eventwakeup"), 0);
}

TEST_F(EventFiringTest, DeletingTheRecordStopsTheWalkAtEveryLevel) {
    SmtpSinkFixture sink;
    sink.SaveIntoInstallation(Admin());
    auto visit = FormVisit();
    const ContactForm c = MakeContactForm(*visit, "Deleting");
    // Two conditions that both hold for a new record, one inside the other, give the walk three
    // levels to leave.
    const long outer = AddPart(*visit, c.event, 0, ConditionEventPartType, FormRecordCreatedConditionType, 1, 1);
    const long inner = AddPart(*visit, c.event, outer, ConditionEventPartType, FormRecordCreatedConditionType, 1, 1);
    AddMailAction(*visit, c, inner, 1, "before");
    // The deletion stands between two siblings. What follows it at the inner, the outer and the
    // top level would run if the stop reached only the loop it happened in.
    ASSERT_GT(AddPart(*visit, c.event, inner, ActionEventPartType, ActionType_TableRecUD_Delete, 2), 0);
    AddMailAction(*visit, c, inner, 3, "after, same level");
    AddMailAction(*visit, c, outer, 2, "after, outer level");
    AddMailAction(*visit, c, 0, 2, "after, top level");
    const long record = AddRecord(*visit, c.form, {{c.name, "Gone"}});
    auto event = visit->Events()->GetEvent(c.event);
    event->SetFormRecordChangeFireVars(c.form, record, true);
    event->Fire();
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    EXPECT_EQ(Subjects(sink.WaitForMessages(1)), "before");
    // WaitForMessages was asked for one message and has it already. The pause gives a wrong later
    // mail time to arrive before the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_THAT(sink.Messages(), SizeIs(1));
    EXPECT_EQ(Count(Table(c.form) + " WHERE replyid = " + N(record)), 0);
}

TEST_F(EventFiringTest, EachTypesFireDataAndTheProtectedPassword) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Fire data");
    Admin().Exec("INSERT INTO " + Db() + ".security(username, firstname) VALUES('reset@example.org', 'Rita')");
    const long userId = std::stol(Admin().Scalar("SELECT MAX(userid) FROM " + Db() + ".security"));
    auto user = visit->Users()->GetUser(site, userId, "", "");
    // The passwords hold quotes, angle brackets and an ampersand, which would break the XML if
    // written raw, besides a plain word and a hostile value.
    struct Case {
        long type;
        std::string password;
    } const cases[] = {
        {LoginResetPasswordEventType, "s3cret & <\"'>"},
        {LoginRegistrationRequiringValidationEventType, "registered"},
        {LoginResetPasswordEventType, HostileValues()[0]},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.type);
        Admin().Exec("INSERT INTO " + Db() + ".event(featureid, eventtype, name) VALUES(" + N(form) + ", " +
                     N(test.type) + ", 'Login')");
        const long eventId = std::stol(Admin().Scalar("SELECT MAX(eventid) FROM " + Db() + ".event"));
        // The event row is put in by SQL for each case and deleted at the end of the turn, so the
        // highest id is the one just made.
        auto event = visit->Events()->GetEvent(eventId);
        event->SetLoginPasswordChangeVars(user, test.password);
        // For the login types the first key is the user's id; for a record change, at the end of
        // this test, it is the form's.
        EXPECT_EQ(event->KeyId1(), userId);
        const std::string xml = event->BuildFireDataXml();
        // The prefix "wqp1:" marks a protected text. It tells a reader of the row to open the text
        // instead of taking it as it stands.
        EXPECT_THAT(xml, HasSubstr("resetuserid=\"" + N(userId) + "\" password=\"wqp1:"));
        EXPECT_THAT(xml, Not(HasSubstr(test.password)));
        // A new object that knows the event's id alone, so the password and the user checked next
        // must come from the XML, as they do when a stored row is resumed.
        auto resumed = visit->Events()->GetEvent(eventId);
        ASSERT_TRUE(resumed->SetFireVarsFromXml(xml));
        EXPECT_EQ(resumed->NewPassword(), test.password);
        ASSERT_TRUE(resumed->ResetUser());
        EXPECT_EQ(resumed->ResetUser()->UserId(), userId);
        // A row written before passwords were protected is read as it stands.
        auto older = visit->Events()->GetEvent(eventId);
        // Without the prefix the text is the password itself.
        ASSERT_TRUE(older->SetFireVarsFromXml("<data resetuserid=\"" + N(userId) + "\" password=\"plain\"/>"));
        EXPECT_EQ(older->NewPassword(), "plain");
        // A text that does not parse sets nothing.
        auto broken = visit->Events()->GetEvent(eventId);
        // The text ends in the middle of an attribute. The call answers false and does not raise,
        // and the user stays unset.
        EXPECT_FALSE(broken->SetFireVarsFromXml("<data resetuserid="));
        EXPECT_FALSE(broken->ResetUser());
        Admin().Exec("DELETE FROM " + Db() + ".event WHERE eventid = " + N(eventId));
    }
    // A record change: form, record and the new-record flag, and the fire parameters they give.
    Admin().Exec("INSERT INTO " + Db() + ".event(featureid, eventtype, name) VALUES(" + N(form) + ", 1, 'Change')");
    const long eventId = std::stol(Admin().Scalar("SELECT MAX(eventid) FROM " + Db() + ".event"));
    auto resumed = visit->Events()->GetEvent(eventId);
    // The two numbers belong to no form or record made here: reading the fire data and building
    // the parameters from them works on the text alone.
    ASSERT_TRUE(resumed->SetFireVarsFromXml("<data formid=\"12\" recordid=\"34\" newrecord=\"1\"/>"));
    EXPECT_EQ(resumed->FireParameters(), "form_12.replyids=34");
    EXPECT_EQ(resumed->KeyId1(), 12);
    EXPECT_EQ(resumed->KeyId2(), 34);
    EXPECT_TRUE(resumed->IsNewRecord());
    Admin().Exec("DELETE FROM " + Db() + ".event WHERE eventid = " + N(eventId));
}

TEST_F(EventFiringTest, AResumedRegistrationSendsThePasswordAndNoRowKeepsIt) {
    SmtpSinkFixture sink;
    sink.SaveIntoInstallation(Admin());
    ContactForm c;
    long userId = 0;
    {
        auto visit = FormVisit();
        c.form = InsertForm(*visit, "Registration");
        Admin().Exec("INSERT INTO " + Db() + ".event(featureid, eventtype, name) VALUES(" + N(c.form) + ", " +
                     N(LoginRegistrationRequiringValidationEventType) + ", 'Register')");
        c.event = std::stol(Admin().Scalar("SELECT MAX(eventid) FROM " + Db() + ".event"));
        // The tags of kind 16 are filled from the user the event is about. As the checks on the
        // message show, 1 gives the user name as recipient, 3 the first name and 0 the new
        // password.
        const long email = AddEmail(*visit, c.form, Tag(16, 1), "Welcome " + Tag(16, 3), "Password: " + Tag(16, 0));
        ASSERT_GT(AddPart(*visit, c.event, 0, ActionEventPartType, LoginRegisterUserEmailActionType, 1, email), 0);
        Admin().Exec("INSERT INTO " + Db() +
                     ".security(username, firstname, lastname) VALUES('new@example.org', "
                     "'Nina', 'New')");
        userId = std::stol(Admin().Scalar("SELECT MAX(userid) FROM " + Db() + ".security"));
    }
    {
        auto visit = WebVisit();
        auto event = visit->Events()->GetEventByType(c.form, LoginRegistrationRequiringValidationEventType);
        // The password is handed over in memory here. From Fire on it exists for the background
        // pass only in the stored fire data, protected.
        event->SetLoginPasswordChangeVars(visit->Users()->GetUser(site, userId, "", ""), "pa55word");
        event->Fire();
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    // Has to be read before the background visit, which removes the row.
    EXPECT_THAT(Admin().Scalar("SELECT dataxml FROM " + Db() + ".eventwakeup"), Not(HasSubstr("pa55word")));
    { auto background = SiteDatabaseFixture::BackgroundVisit(); }
    const auto messages = sink.WaitForMessages(1);
    ASSERT_THAT(messages, SizeIs(1)) << SiteDatabaseFixture::ErrorReports();
    EXPECT_THAT(messages[0].rcptTo, ElementsAre("new@example.org"));
    EXPECT_EQ(Subjects(messages), "Welcome Nina");
    // The mail holds the plain password, so the protected text from the row was opened again on
    // the way.
    EXPECT_THAT(messages[0].data, HasSubstr("Password: pa55word"));
    EXPECT_EQ(Count(Db() + ".eventwakeup"), 0);
    // The user's deletion removes what is pending for him.
    Admin().Exec("INSERT INTO " + Db() + ".eventwakeup(guid, eventid, keydataid1) VALUES('x', " + N(c.event) + ", " +
                 N(userId) + ")");
    auto visit = FormVisit();
    // Clears by the first key column, which for this event holds the user's id. The row put in
    // above has no schedule row, and the deletion has to manage without one.
    visit->Events()->DeleteUserWakeUps(userId);
    EXPECT_EQ(Count(Db() + ".eventwakeup"), 0);
}

TEST_F(EventFiringTest, AWalkThatRaisesIsReportedAndItsRowIsGone) {
    SmtpSinkFixture sink;
    sink.SaveIntoInstallation(Admin());
    ContactForm c;
    long record = 0;
    {
        auto visit = FormVisit();
        c = MakeContactForm(*visit, "Raising");
        // Sequence 1 comes before the failing part and the mail added below at sequence 3 after
        // it. Together they show where the walk broke off.
        AddMailAction(*visit, c, 0, 1, "first");
        // A lookup action whose stored password is protected text this installation cannot open (as a site moved
        // from another installation may hold): running it raises.
        const long lookup = visit->Features()->InsertFeature2(ExternalLookupFeedComponent, "Feed", 0, 0, false);
        visit->Features()->DataFeeds()->GetExternalLookupFeed(lookup)->AddUrl("https://feed.invalid/", "", "", 1);
        const long action = AddPart(*visit, c.event, 0, ActionEventPartType, ExternalLookupActionType, 2);
        ASSERT_GT(action, 0);
        auto utils = visit->Events()->GetEventsConfigUtils();
        // Ties the action to the feed made above.
        utils->SetLongProperty(action, 3, lookup);
        auto password = platform::XmlDocument::Create();
        ASSERT_TRUE(password->loadXML(
            "<Property propertytype=\"2\" currentvaluetype=\"0\"><Text>secret</Text></Property>"));
        // Stores an ordinary password first, so that the value row exists for the UPDATE to
        // overwrite.
        utils->SetPropertyFromEl(action, password->documentElement(), true);
        // The prefix makes the reader take the text as protected and try to open it. A text
        // without it would be used as a plain password and raise nothing.
        Admin().Exec("UPDATE " + Db() + ".eventpartpropertyvalue v INNER JOIN " + Db() +
                     ".eventpartproperty p ON p.propertyid = v.propertyid SET v.text = 'wqp1:AAAA' WHERE "
                     "p.eventpartid = " + N(action) + " AND p.propertytype = 2 AND v.valuetype = 0");
        // Makes sure that the UPDATE met exactly one row. Otherwise the action would run with a
        // password that opens, and the test would show nothing.
        ASSERT_EQ(Count(Db() + ".eventpartpropertyvalue WHERE text = 'wqp1:AAAA'"), 1);
        AddMailAction(*visit, c, 0, 3, "never");
        record = AddRecord(*visit, c.form, {{c.name, "Ray"}});
    }
    {
        auto visit = WebVisit();
        auto event = visit->Events()->GetEventByType(c.form, FormRecordChangeEventType);
        event->SetFormRecordChangeFireVars(c.form, record, false);
        event->Fire();
    }
    // The web visit has only stored the wake-up. The failure comes later, in the background visit.
    ASSERT_EQ(Count(Db() + ".eventwakeup"), 1);
    { auto background = SiteDatabaseFixture::BackgroundVisit(); }
    // The mail before the failing part was sent, and the one after it was not.
    EXPECT_EQ(Subjects(sink.WaitForMessages(1)), "first");
    // The row must go although the walk failed. If it stayed, the next pass would start again at
    // the top and send "first" a second time.
    EXPECT_EQ(Count(Db() + ".eventwakeup"), 0);
    // The report names the routine that ran the wake-up as well as the cause, so both texts are
    // looked for.
    EXPECT_THAT(SiteDatabaseFixture::ErrorReports(), HasSubstr("RunWakeUp"));
    EXPECT_THAT(SiteDatabaseFixture::ErrorReports(), HasSubstr("cannot be unprotected"));
    // A second pass sends nothing again.
    { auto background = SiteDatabaseFixture::BackgroundVisit(); }
    // Time for a wrong second mail to arrive, since nothing else here would wait for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_THAT(sink.Messages(), SizeIs(1));
}

} // namespace
} // namespace wq::test
