// The events service and its trees: events made once per type and only of their component's types, parts placed
// only under conditions and delays of the same event, siblings moving up when one goes, orphans and temporary
// objects purged, e-mails given only to their feature, criteria cleared only for the deleted fields, the criteria
// split, delays' due times, and a feature's deletion taking its events.
#include "tests/core/events/EventsFixture.h"

#include "core/email/Emails.h"
#include "tests/support/HostileValues.h"
#include "tests/support/LocalTime.h"
#include "tests/support/StatementLog.h"
#include "platform/automation/Strings.h"

#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::test {
namespace {

using ::testing::ElementsAre;

// Drives the events service through a visit and checks the outcome in the database with SQL on the
// separate admin connection, so a wrong row shows even when the service's own objects look right.
// The fixture's helpers build a form, its event and a tree of parts; the tests then change, move,
// delete or purge those parts and compare rows, counts or logged statements. Refusals are proved
// twice where it matters: by the return value and by unchanged rows. Ids are read before a
// deletion, because afterwards nothing leads to the rows that should be gone.
class EventTreesTest : public EventsTest {};

TEST_F(EventTreesTest, EventsAreMadeOncePerTypeOfTheirComponent) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Typed");
    auto feature = visit->Features()->GetFeature(form);
    auto events = visit->Events();
    // A name of blanks only counts as no name, so no event is made.
    EXPECT_FALSE(events->CreateEvent(*feature, FormRecordChangeEventType, "  "));
    // A form's feature does not take the login component's event type, whatever the name.
    EXPECT_FALSE(events->CreateEvent(*feature, LoginResetPasswordEventType, "Reset"));
    // The name is trimmed before it is kept: " Change " comes back as "Change".
    auto event = events->CreateEvent(*feature, FormRecordChangeEventType, " Change ");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->Name(), "Change");
    // The type decides, not the name: a second event of the same type on this feature is refused
    // even as "Again".
    EXPECT_FALSE(events->CreateEvent(*feature, FormRecordChangeEventType, "Again"));
    EXPECT_EQ(Count(Db() + ".event WHERE featureid = " + N(form)), 1);
    // Hostile names reach the row only escaped.
    for (const std::string& value : HostileValues()) {
        // Loaded afresh each round, so every rename starts from the stored row and not from an
        // object left over from the previous value.
        auto renamed = events->GetEvent(event->EventId());
        renamed->Name(value);
        renamed->Update();
        // Values that trim to nothing are still sent through Update, but no expectation is placed
        // on the row for them.
        if (!platform::Trim(value).empty()) {
            EXPECT_EQ(Admin().Scalar("SELECT name FROM " + Db() + ".event WHERE eventid = " + N(event->EventId())),
                      platform::Trim(value));
        }
    }
    EXPECT_EQ(wqEvents::GetEditEventsPermission(LoginComponent), "Edit Events");
    EXPECT_EQ(wqEvents::GetEditEventsPermission(FormComponent), "Edit Form");
    EXPECT_EQ(wqEvents::GetEditEventsPermission(OrderProcessorComponent), "Edit Page");
    // An unknown component yields an empty permission name, not an error.
    EXPECT_EQ(wqEvents::GetEditEventsPermission(400), "");
    // ElementsAre also checks the order, so these lists must come back in exactly this sequence.
    EXPECT_THAT(wqEvents::GetPossibleEventTypes(LoginComponent), ElementsAre(3, 2));
    EXPECT_THAT(wqEvents::GetActionTypes(FormRecordChangeEventType), ElementsAre(0, 4, 5, 6, 7, 8));
    EXPECT_THAT(wqEvents::GetConditionTypes(LoginResetPasswordEventType), ElementsAre());
}

TEST_F(EventTreesTest, PartsArePlacedOnlyUnderConditionsAndDelaysOfTheirEvent) {
    auto visit = FormVisit();
    const ContactForm a = MakeContactForm(*visit, "Tree A");
    const ContactForm b = MakeContactForm(*visit, "Tree B");
    auto events = visit->Events();
    const long condition = AddPart(*visit, a.event, 0, ConditionEventPartType, FormRecordCreatedConditionType, 1, 1);
    const long action = AddPart(*visit, a.event, condition, ActionEventPartType, ActionType_TableRecUD_Delete, 1);
    const long other = AddPart(*visit, b.event, 0, ConditionEventPartType, FormRecordCreatedConditionType, 1, 0);
    // AddPart returns 0 when the part is refused or its Update fails, so this stops the test
    // before the id is used for a lookup.
    ASSERT_GT(action, 0);
    // Ancestors is the path from the root 0 down to and including the part itself. With condition
    // 5 and action 6 it would be "0,5,6". Level starts at 0 for a top part, so the action is at 1.
    EXPECT_EQ(events->GetEventPart(action)->Ancestors(), "0," + N(condition) + "," + N(action));
    EXPECT_EQ(events->GetEventPart(action)->Level(), 1);
    // Counted over the whole table, not just this event, so a refused part that landed under
    // another event would show too.
    const long parts = Count(Db() + ".eventpart");
    struct Case {
        const char* what;
        long parent;
        long type;
        long subType;
    } const refused[] = {
        {"under an action", action, ConditionEventPartType, FormRecordCreatedConditionType},
        {"under a part of another event", other, ActionEventPartType, ActionType_TableRecUD_Delete},
        {"an action the event type does not take", 0, ActionEventPartType, LoginResetPasswordEmailActionType},
        {"a condition the event type does not take", 0, ConditionEventPartType, 7},
        {"no part type", 0, 5, 0},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        // A refusal gives back a part object with id 0 rather than null, which is why the id can
        // be read straight from the result.
        EXPECT_EQ(events->CreateEventPart(a.event, c.parent, c.type, c.subType, "x")->eventPartId(), 0);
    }
    EXPECT_EQ(Count(Db() + ".eventpart"), parts);
    // Moving a part under an action or another event's part, or a created-condition value other than 0 or 1, or a
    // criterion without "/" after its first character: refused, nothing written.
    const long moved = AddPart(*visit, a.event, 0, ConditionEventPartType, FormFieldCriteriaConditionType, 2, a.name,
                               "=/x");
    ASSERT_GT(moved, 0);
    // A snapshot of the columns the refused changes try to touch; the same query is run after them
    // and must give the same text.
    const std::string before = Admin().Scalar("SELECT CONCAT_WS('|', parentid, ancestors, integervalue, "
                                              "longtextvalue) FROM " + Db() + ".eventpart WHERE eventpartid = " +
                                              N(moved));
    // Each change breaks one rule alone, so no refusal can hide behind another. Making the part
    // its own parent would close a loop in the tree. ">/x" has its slash in the right place,
    // unlike "/x" and "=x", so there it is the operator that is refused.
    for (const auto& change : std::vector<std::function<void(wqEventPart&)>>{
             [&](wqEventPart& p) { p.ParentId(action); },
             [&](wqEventPart& p) { p.ParentId(other); },
             [&](wqEventPart& p) { p.ParentId(moved); },
             [](wqEventPart& p) { p.longTextValue("/x"); },
             [](wqEventPart& p) { p.longTextValue("=x"); },
             [](wqEventPart& p) { p.longTextValue(">/x"); },
         }) {
        // Reloaded for each change, because the object still carries the refused value after a
        // failed Update.
        auto part = events->GetEventPart(moved);
        change(*part);
        EXPECT_FALSE(part->Update());
    }
    auto created = events->GetEventPart(condition);
    created->IntegerValue(2);
    EXPECT_FALSE(created->Update());
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT_WS('|', parentid, ancestors, integervalue, longtextvalue) FROM " + Db() +
                             ".eventpart WHERE eventpartid = " + N(moved)),
              before);
    // A move under a condition carries the children along.
    const long child = AddPart(*visit, a.event, moved, ActionEventPartType, ActionType_TableRecUD_Delete, 1);
    // The child was saved while this part was still at the top, so its stored path began "0," and
    // then this part. The move must put the condition between them in the child's row too, though
    // the child itself is never updated here.
    auto part = events->GetEventPart(moved);
    part->ParentId(condition);
    ASSERT_TRUE(part->Update());
    EXPECT_EQ(events->GetEventPart(child)->Ancestors(), "0," + N(condition) + "," + N(moved) + "," + N(child));
}

TEST_F(EventTreesTest, DeletesMoveSiblingsUpAndThePurgeRemovesOrphansAndTemporaryObjects) {
    auto visit = FormVisit();
    const ContactForm c = MakeContactForm(*visit, "Purged");
    auto events = visit->Events();
    const long one = AddPart(*visit, c.event, 0, ConditionEventPartType, FormRecordCreatedConditionType, 1, 1);
    const long two = AddPart(*visit, c.event, 0, ConditionEventPartType, FormRecordCreatedConditionType, 2, 1);
    const long three = AddPart(*visit, c.event, 0, ConditionEventPartType, FormRecordCreatedConditionType, 3, 1);
    // Below the condition to be deleted hangs a chain: this condition, then the mail action, then
    // the e-mail the action refers to. It gives the purge several levels to work through.
    const long child = AddPart(*visit, c.event, two, ConditionEventPartType, FormRecordCreatedConditionType, 1, 1);
    const long grandChild = AddMailAction(*visit, c, child, 1, "deep");
    // An e-mail action keeps the id of its e-mail in integervalue.
    const long email = std::stol(Admin().Scalar("SELECT integervalue FROM " + Db() + ".eventpart WHERE eventpartid = " +
                                                N(grandChild)));
    // A waiting wake-up is written directly for the condition that is about to go, to show that
    // the deletion takes it along.
    Admin().Exec("INSERT INTO " + Db() + ".eventwakeup(guid, eventid, eventpartid) VALUES('w', " + N(c.event) + ", " +
                 N(two) + ")");
    // Removing the middle one of sequences 1, 2, 3 must close the gap: the third moves from 3 to 2
    // and the first stays at 1.
    events->DeleteCondition(two);
    EXPECT_THAT(Admin().Rows("SELECT CONCAT(eventpartid, ':', sequence) FROM " + Db() + ".eventpart WHERE parentid = 0 "
                             "AND eventid = " + N(c.event) + " ORDER BY sequence"),
                ElementsAre(N(one) + ":1", N(three) + ":2"));
    // The whole table can be expected empty because SetUp clears it before each test.
    EXPECT_EQ(Count(Db() + ".eventwakeup"), 0);
    // The children stay until the purge, which repeats until no orphan is left.
    EXPECT_EQ(Count(Db() + ".eventpart WHERE eventpartid IN(" + N(child) + "," + N(grandChild) + ")"), 2);
    // Temporary objects that no part took over.
    auto delay = events->CreateDelay(c.form);
    auto tempPart = events->CreateTempEventPart(c.form, ActionEventPartType, 0);
    const long tempEmail = AddEmail(*visit, c.form, "t@example.org", "temp", "temp");
    // GetEmail gives an e-mail only to its feature.
    EXPECT_TRUE(events->GetEmail(c.form, email));
    // This e-mail is used by no part, yet its feature still gets it, while the other feature below
    // gets neither.
    EXPECT_TRUE(events->GetEmail(c.form, tempEmail));
    const ContactForm other = MakeContactForm(*visit, "Other");
    EXPECT_FALSE(events->GetEmail(other.form, email));
    EXPECT_FALSE(events->GetEmail(other.form, tempEmail));
    // One pass is not enough: the child's parent is gone, but the mail action's parent is the
    // child, so the action becomes an orphan only once the child has been removed.
    events->PurgeData(c.form);
    EXPECT_EQ(Count(Db() + ".eventpart WHERE eventpartid IN(" + N(child) + "," + N(grandChild) + "," +
                    N(tempPart->eventPartId()) + ")"),
              0);
    EXPECT_EQ(Count(Db() + ".eventdelay WHERE delayid = " + N(delay->DelayId())), 0);
    EXPECT_EQ(Count(Db() + ".email WHERE emailid IN(" + N(email) + "," + N(tempEmail) + ")"), 0);
    EXPECT_EQ(Count(Db() + ".tempassign WHERE ownerid = " + N(c.form)), 0);
    // The two remaining top conditions survive, so the purge took only what had lost its parent or
    // was temporary.
    EXPECT_EQ(Count(Db() + ".eventpart WHERE eventid = " + N(c.event)), 2);
}

TEST_F(EventTreesTest, RemovedFieldsClearOnlyTheirOwnCriteria) {
    auto visit = FormVisit();
    const ContactForm c = MakeContactForm(*visit, "Cleared");
    // For a field criterion, integervalue holds the field's id and longtextvalue the operator and
    // value joined by "/".
    const long onName = AddPart(*visit, c.event, 0, ConditionEventPartType, FormFieldCriteriaConditionType, 1, c.name,
                                "=/Ada");
    const long onEmail = AddPart(*visit, c.event, 0, ConditionEventPartType, FormFieldCriteriaConditionType, 2,
                                 c.email, "=/a@example.org");
    ASSERT_GT(onEmail, 0);
    // Hostile criteria values reach the row only escaped, and read back as they were.
    for (const std::string& value : HostileValues()) {
        if (value.size() > 1000) {
            continue;
        }
        auto part = visit->Events()->GetEventPart(onName);
        part->longTextValue("=/" + value);
        ASSERT_TRUE(part->Update()) << value;
        EXPECT_EQ(visit->Events()->GetEventPart(onName)->longTextValue(), "=/" + value);
    }
    // The loop leaves its last value in the row, so the plain criterion is put back for the exact
    // comparison below.
    auto restored = visit->Events()->GetEventPart(onName);
    restored->longTextValue("=/Ada");
    ASSERT_TRUE(restored->Update());
    // Removing the field must reach the event parts without any call to the events service from
    // here.
    visit->Features()->Forms()->GetForm(c.form)->RemoveField(c.email);
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    // The part itself stays, with field id 0 and an empty text. CONCAT_WS skips NULL but keeps
    // empty strings, so the closing "|" also shows that the text is empty and not NULL.
    EXPECT_THAT(Admin().Rows("SELECT CONCAT_WS('|', eventpartid, integervalue, longtextvalue) FROM " + Db() +
                             ".eventpart WHERE eventid = " + N(c.event) + " ORDER BY sequence"),
                ElementsAre(N(onName) + "|" + N(c.name) + "|=/Ada", N(onEmail) + "|0|"));
    // Pasted into a bracketed list of ids, this text would close the bracket and match every row;
    // the criterion on the name field must keep its field.
    visit->Events()->ClearActionParts(c.form, "0) OR (1=1");
    EXPECT_EQ(Admin().Scalar("SELECT integervalue FROM " + Db() + ".eventpart WHERE eventpartid = " + N(onName)),
              N(c.name));
}

TEST_F(EventTreesTest, TheCriteriaSplit) {
    struct Case {
        const char* criteria;
        const char* op;
        const char* value;
    } const cases[] = {
        {"=/Ada", "=", "Ada"}, {"LIKE/a/b", "LIKE", "a/b"}, {"=/", "=", ""},
        {"/Ada", "", ""},     {"Ada", "", ""},              {"", "", ""},
    };
    for (const Case& c : cases) {
        // Filled beforehand, so a split that left its outputs untouched would fail the cases that
        // expect empty strings.
        std::string op = "x";
        std::string value = "y";
        wqEvents::SplitCriteria(c.criteria, op, value);
        EXPECT_EQ(op + "|" + value, std::string(c.op) + "|" + c.value) << c.criteria;
    }
}

TEST_F(EventTreesTest, DueTimesOfDelays) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Delays");
    const long when = AddField(*visit, form, "date", "When");
    auto events = visit->Events();
    // Due times count from the current time, so the clock is held at 31 January 2027, 15:30 for
    // exact results. The month's last day matters: the next month has no 31st.
    const FrozenClock clock(2027, 1, 31, 15, 30, 0);
    using platform::Date;
    // Type 4 goes to midnight at the start of the next day, month or year, by nextType 0, 1 or 2.
    // The period reads days last before the blank, then hours: "0-0-1 2:0:0" from 31 January 15:30
    // gives 1 February 17:30, or 30 January 13:30 when subtracted. A fixed date in the past is
    // returned as it is, while an empty or impossible record date falls back to now.
    struct Case {
        const char* what;
        long untilType;
        long nextType;
        std::string period;
        bool subtract;
        std::string fieldValue;
        Date due;
    } const cases[] = {
        {"now", 0, 0, "", false, "", Date::FromParts(2027, 1, 31, 15, 30, 0)},
        {"a date in the past", 1, 0, "", false, "", Date::FromParts(2020, 5, 6, 7, 8, 9)},
        {"next day", 4, 0, "", false, "", Date::FromParts(2027, 2, 1)},
        {"next month on 31 January", 4, 1, "", false, "", Date::FromParts(2027, 2, 1)},
        {"next year", 4, 2, "", false, "", Date::FromParts(2028, 1, 1)},
        {"a day and two hours on", 0, 0, "0-0-1 2:0:0", false, "", Date::FromParts(2027, 2, 1, 17, 30, 0)},
        {"a day and two hours back", 0, 0, "0-0-1 2:0:0", true, "", Date::FromParts(2027, 1, 30, 13, 30, 0)},
        {"the record's date", 2, 0, "", false, "2027-03-04 05:06", Date::FromParts(2027, 3, 4, 5, 6, 0)},
        {"the record's empty date", 2, 0, "", false, "", Date::FromParts(2027, 1, 31, 15, 30, 0)},
        {"the record's date that is none", 2, 0, "", false, "2027-02-30", Date::FromParts(2027, 1, 31, 15, 30, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto delay = events->CreateDelay(form);
        delay->DelayUntilType(c.untilType);
        delay->DelayUntilNextType(c.nextType);
        // The fixed date and the field are set in every case, so the cases of other types also
        // show that these are ignored there.
        delay->DelayUntilDate(Date::FromParts(2020, 5, 6, 7, 8, 9));
        delay->DelayUntilFormFieldId(when);
        delay->AdjustByTimespan(c.period);
        delay->SubtractAdjustBy(c.subtract);
        delay->Update();
        platform::Dictionary values;
        // The record's value is looked up under "field_", the field's id and "_src".
        values.Set(platform::Variant("field_" + N(when) + "_src"), platform::Variant(c.fieldValue));
        // Computed from a freshly loaded delay, so the settings must also have survived being
        // stored.
        auto stored = events->GetDelay(delay->DelayId());
        EXPECT_EQ(stored->ComputeDueTime("", &values), c.due);
    }
    // A text that is no period keeps the previous one.
    auto delay = events->CreateDelay(form);
    delay->AdjustByTimespan("0-0-1 2:0:0");
    // The last text begins with a valid period, so the whole text has to match and not just its
    // start. The check happens on assignment, before any Update.
    for (const char* text : {"soon", "5", "1-2-3", "0-0-1 2:0:0; DROP TABLE x"}) {
        delay->AdjustByTimespan(text);
        EXPECT_EQ(delay->AdjustByTimespan(), "0-0-1 2:0:0") << text;
    }
    events->PurgeData(form);
    EXPECT_EQ(Count(Db() + ".tempassign WHERE ownerid = " + N(form)), 0);
}

TEST_F(EventTreesTest, AFeaturesDeletionTakesItsEvents) {
    auto visit = FormVisit();
    const ContactForm c = MakeContactForm(*visit, "Deleted");
    const long part = AddMailAction(*visit, c, 0, 1, "bye");
    // Read now, since the part that names the e-mail is about to be deleted.
    const long email = std::stol(
        Admin().Scalar("SELECT integervalue FROM " + Db() + ".eventpart WHERE eventpartid = " + N(part)));
    visit->Events()->DeleteFeatureEvents(c.form);
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    EXPECT_EQ(Count(Db() + ".event WHERE eventid = " + N(c.event)), 0);
    EXPECT_EQ(Count(Db() + ".eventpart WHERE eventid = " + N(c.event)), 0);
    // No purge is called here, so the deletion of the feature's events must remove the e-mail
    // itself.
    EXPECT_EQ(Count(Db() + ".email WHERE emailid = " + N(email)), 0);
}

TEST_F(EventTreesTest, TheCreateMembersStatementsAsTheServerReceivesThem) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Logged");
    auto feature = visit->Features()->GetFeature(form);
    auto events = visit->Events();
    std::vector<std::string> statements;
    long eventId = 0;
    long partId = 0;
    long childId = 0;
    long delayId = 0;
    long tempId = 0;
    {
        // The log lives only in this block, while the ids are declared outside it because the
        // expected texts are built from them.
        StatementLog log(Admin());
        eventId = events->CreateEvent(*feature, FormRecordChangeEventType, "It's")->EventId();
        partId = events->CreateCondition(eventId, 0, FormRecordCreatedConditionType, "Top")->eventPartId();
        childId = events->CreateAction(eventId, partId, ActionType_TableRecUD_Delete, "Child")->eventPartId();
        delayId = events->CreateDelay(form)->DelayId();
        tempId = events->CreateTempEventPart(form, ActionEventPartType, 0)->eventPartId();
        // Collected by prefix, so all inserts come first and the path updates last, whatever their
        // real order on the server.
        for (const char* prefix : {"INSERT", "UPDATE eventpart"}) {
            for (const std::string& statement : log.Statements(prefix)) {
                statements.push_back(statement);
            }
        }
    }
    const std::string e = N(eventId), p = N(partId), c = N(childId);
    // A part's path contains its own id, which exists only after the insert, hence the separate
    // UPDATE for each placed part. The temporary part has no place in a tree and gets none; like
    // the delay, it gets a tempassign row naming the form as owner, with type 3 for the part and 2
    // for the delay. The quote in "It's" arrives doubled.
    EXPECT_THAT(statements,
                ElementsAre("INSERT INTO event(featureid, eventtype, name) VALUES(" + N(form) + ", 1, 'It''s')",
                            "INSERT INTO eventpart(eventid, parentid, eventparttype, subtype, name, level, "
                            "copiedeventpartid) VALUES(" + e + ", 0,0,0, 'Top', 0,0)",
                            "INSERT INTO eventpart(eventid, parentid, eventparttype, subtype, name, level, "
                            "copiedeventpartid) VALUES(" + e + ", " + p + ",2,8, 'Child', 1,0)",
                            "INSERT INTO eventdelay() VALUES()",
                            "INSERT INTO tempassign (assigntype, assignid, ownerid) VALUES(2, " + N(delayId) + ", " +
                                N(form) + ")",
                            "INSERT INTO eventpart(eventparttype, subtype, name) VALUES(2,0, 'Temp Event Part')",
                            "INSERT INTO tempassign (assigntype, assignid, ownerid) VALUES(3, " + N(tempId) + ", " +
                                N(form) + ")",
                            "UPDATE eventpart SET ancestors = '0," + p + "' WHERE eventpartid = " + p,
                            "UPDATE eventpart SET ancestors = '0," + p + "," + c + "' WHERE eventpartid = " + c));
    // Clears the delay and the part that were left as temporary objects of the form.
    events->PurgeData(form);
}

} // namespace
} // namespace wq::test
