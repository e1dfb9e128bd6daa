// Deleting records on the set-up's root site: a record goes with its link rows, folders at both locations, friendly
// URLs and pending wake-ups; a blocking link rule keeps it (result 1, nothing changed) unless the rules are not
// honoured; cascades run both ways once and in batches of 30; the edit locks of records; and the form's bulk
// operations: deleting all records (a kept one stays, ids are not reused), breaking the form's locks only, and the
// record-change events of every record in order.
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/FormFixture.h"
#include "tests/support/StatementLog.h"

#include "core/events/wqEvent.h"
#include "core/events/wqEvents.h"
#include "core/forms/FormTypes.h"
#include "core/request/files/FileManagement.h"
#include "core/users/User.h"
#include "core/users/Users.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

namespace fs = std::filesystem;

// Test double that writes to a list owned by the test instead of running anything. An entry names
// the feature the event belongs to and then the record, so a test can tell whose event was
// prepared when two features take part.
struct LoggingEvent : wqEvent {
    std::vector<std::string>* log;
    long feature;
    LoggingEvent(std::vector<std::string>* l, long f) : log(l), feature(f) {}
    // The entry is made here and not in Fire, so the log shows the order in which events get their
    // record. Feature 7 with changed record 12 gives "7:12"; a new record would give "7:12 new".
    void SetFormRecordChangeFireVars(long, long recordId, bool isNewRecord) override {
        log->push_back(std::to_string(feature) + ":" + std::to_string(recordId) + (isNewRecord ? " new" : ""));
    }
    void Fire(long) override {}
    // Answers true whatever is asked, so a caller that checks first goes on to use the event.
    bool IsBuilt(std::string_view) const override { return true; }
};
// Source of the logging events. The list is held by plain pointer and shared by the events handed
// out, so it must live as long as they are in use.
struct LoggingEvents : wqEvents {
    std::vector<std::string>* log;
    std::set<long> withEvent;
    LoggingEvents(std::vector<std::string>* l, std::set<long> w) : log(l), withEvent(std::move(w)) {}
    // Only event type 1 of a feature in the set yields an event; any other request gets null,
    // which is how a form without an event is played.
    std::shared_ptr<wqEvent> GetEventByType(long featureId, long eventType) override {
        return eventType == 1 && withEvent.count(featureId) ? std::make_shared<LoggingEvent>(log, featureId) : nullptr;
    }
};

// Helpers that read and write the tables through the admin connection, so set-up and checks do not
// lean on the deletion code being tested.
class RecordDeletionTest : public FormFixtureTest {
protected:
    // The argument is pasted behind the database name, so it must begin with a table name and may
    // go on with a WHERE clause. Nothing is escaped.
    static long Count(const std::string& tableAndCondition) {
        return std::stol(Admin().Scalar("SELECT COUNT(*) FROM " + Db() + "." + tableAndCondition));
    }
    static bool Exists(long form, long record) {
        return Count("form_" + N(form) + " WHERE replyid = " + N(record)) == 1;
    }
    // A link field of `form` to `targetForm` with its two rules.
    static long LinkField(Visit& visit, long form, const std::string& type, long targetForm, long outRule,
                          long inRule) {
        const long field = AddField(visit, form, type, "Link");
        // The rules are set straight in the table after the field exists. linkoutreftype decides
        // what happens to the targets when the linking record is deleted, linkinreftype what
        // happens to the linking record when its target is deleted.
        Admin().Exec("UPDATE " + Db() + ".formfield SET targetformfeatureid = " + N(targetForm) +
                     ", linkoutreftype = " + N(outRule) + ", linkinreftype = " + N(inRule) +
                     " WHERE formfieldid = " + N(field));
        return field;
    }
    // Writes only the link row and leaves the linking record's own column alone. Nothing checks
    // that the field really targets toForm, so the caller has to pass matching ids.
    static void Link(long field, long from, long toForm, long to) {
        Admin().Exec("INSERT INTO " + Db() + ".formlink(formfieldid, srcrecordid, objformid, objrecordid) VALUES(" +
                     N(field) + ", " + N(from) + ", " + N(toForm) + ", " + N(to) + ")");
    }
    // The highest id is taken as the new user's, which holds while nobody else adds users. The
    // name goes in unescaped and must not contain a quote.
    static long AddUser(const std::string& name) {
        Admin().Exec("INSERT INTO " + Db() + ".security(username) VALUES('" + name + "')");
        return std::stol(Admin().Scalar("SELECT MAX(userid) FROM " + Db() + ".security"));
    }
    static long WebmasterId() {
        return std::stol(Admin().Scalar("SELECT userid FROM " + Db() + ".security WHERE username = 'webmaster'"));
    }
};

// Runs the same checks for three ways to delete, each on a fresh record, while one kept record
// shows that the clean-up does not reach too far.
TEST_F(RecordDeletionTest, ARecordGoesWithItsLinksFoldersUrlsAndWakeUps) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Deleted");
    // Pointing the field's friendly URLs at the form gives each record a directurl row, found
    // below by type 1 and the record id in intval2.
    const long title = AddField(*visit, form, "text", "Title", [&](wqFormField& f) { f.DirectURLFeatureId(form); });
    // Both rules are 0, so the link neither blocks nor cascades and only its row has to go.
    const long links = LinkField(*visit, form, "multiformlink", target, 0, 0);
    Admin().Exec("INSERT INTO " + Db() + ".event(featureid, eventtype, name) VALUES(" + N(form) + ", 1, 'Change')");
    const std::string event = Admin().Scalar("SELECT MAX(eventid) FROM " + Db() + ".event");
    using Member = long (*)(wqFormRecord&);
    // The lambdas bring the three members to one signature. Delete has no result, so its wrapper
    // returns a fixed 0 and the evidence for it lies in the checks on tables and folders.
    const std::vector<std::pair<const char*, Member>> members = {
        {"Delete",
         [](wqFormRecord& r) {
             r.Delete();
             return 0L;
         }},
        {"Delete2", [](wqFormRecord& r) { return r.Delete2(); }},
        {"Delete3", [](wqFormRecord& r) { return r.Delete3(); }},
    };
    const long kept = AddRecord(*visit, form, {{title, "Kept"}});
    for (const auto& [name, member] : members) {
        SCOPED_TRACE(name);
        // A multiformlink value joins form id and record id with an underscore: record 34 of form
        // 12 is written "12_34".
        const long record = AddRecord(*visit, form, {{title, "Gone"}, {links, N(target) + "_" + N(targetRecords[0])}});
        // Both records get a wake-up for the same event, so a deletion by event or form instead of
        // by record would also take the kept one.
        for (const long r : {record, kept}) {
            Admin().Exec("INSERT INTO " + Db() + ".eventwakeup(guid, eventid, keydataid1, keydataid2) VALUES('g" +
                         N(r) + "', " + event + ", " + N(form) + ", " + N(r) + ")");
        }
        // Makes four folders: the record's own and its temporary one, at the plain and the secure
        // location. Each holds a file, so removing empty directories only would not be enough.
        for (const bool secure : {false, true}) {
            for (const std::string folder : {"/records/", "/records/temp/"}) {
                const fs::path path = visit->FileManagement()->ResolvePath(N(form) + folder + N(record), secure);
                fs::create_directories(path);
                std::ofstream(path / "f.txt") << "x";
            }
        }
        // Without a link row to begin with, the count of 0 after the deletion would prove nothing.
        ASSERT_EQ(Count("formlink WHERE formfieldid = " + N(links) + " AND srcrecordid = " + N(record)), 1);
        auto object = Forms(*visit)->GetRecord(form, record);
        EXPECT_EQ(member(*object), 0);
        EXPECT_FALSE(Exists(form, record));
        // The object outlives its row and shows that by having record id 0 from now on.
        EXPECT_EQ(object->replyId(), 0);
        EXPECT_EQ(Count("formlink WHERE formfieldid = " + N(links) + " AND srcrecordid = " + N(record)), 0);
        EXPECT_EQ(Count("directurl WHERE type = 1 AND intval2 = " + N(record)), 0);
        EXPECT_EQ(Count("eventwakeup WHERE keydataid2 = " + N(record)), 0);
        EXPECT_EQ(Count("eventwakeup WHERE keydataid2 = " + N(kept)), 1);
        // formrecorddelete lists the records of a deletion in progress and has to be empty again
        // once it is done.
        EXPECT_EQ(Count("formrecorddelete"), 0);
        for (const bool secure : {false, true}) {
            EXPECT_FALSE(fs::exists(visit->FileManagement()->ResolvePath(N(form) + "/records/" + N(record), secure)));
            EXPECT_FALSE(
                fs::exists(visit->FileManagement()->ResolvePath(N(form) + "/records/temp/" + N(record), secure)));
        }
        // The kept record's wake-up is still there. Left in place, it would be joined by another
        // in the next pass, and the count of exactly 1 would fail.
        Admin().Exec("DELETE FROM " + Db() + ".eventwakeup");
    }
    EXPECT_TRUE(Exists(form, kept));
    EXPECT_EQ(Count("directurl WHERE type = 1 AND intval2 = " + N(kept)), 1);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// Follows one parent through a refused deletion, the deletion of its child, and a deletion with
// the rules switched off.
TEST_F(RecordDeletionTest, ABlockingRuleKeepsTheRecordUnlessTheRulesAreNotHonoured) {
    auto visit = FormVisit();
    const long parents = InsertForm(*visit, "Parents");
    const long children = InsertForm(*visit, "Children");
    // The rule sits on the incoming side of the children's field, so it protects the parent and
    // not the child.
    const long parentLink = LinkField(*visit, children, "formlink", parents, 0, RecordLinkDeleteTypeBlockIfLinked);
    const long parent = AddRecord(*visit, parents);
    const long child = AddRecord(*visit, children, {{parentLink, N(parent)}});
    ASSERT_EQ(RecordColumn(children, child, "field_" + N(parentLink)), N(parent));
    {
        // The log covers only the refused attempt, as its block ends before the deletions that
        // succeed. An empty result shows that no record row was deleted even for a moment, which
        // the row's survival alone would not tell.
        StatementLog log(Admin());
        EXPECT_EQ(Forms(*visit)->GetRecord(parents, parent)->Delete2(), 1);
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        EXPECT_THAT(log.Statements("DELETE FROM form_"), IsEmpty());
    }
    EXPECT_TRUE(Exists(parents, parent));
    EXPECT_EQ(Count("formrecorddelete"), 0);
    // The linking record may go; then nothing blocks the parent.
    EXPECT_EQ(Forms(*visit)->GetRecord(children, child)->Delete2(), 0);
    // The first child is gone, so a new one has to link to the parent to make the rule apply
    // again.
    const long second = AddRecord(*visit, children, {{parentLink, N(parent)}});
    // False means the rules are not honoured: the parent goes despite its link, and the linking
    // child stays because nothing cascades either.
    EXPECT_EQ(Forms(*visit)->GetRecord(parents, parent)->Delete3(false), 0);
    EXPECT_FALSE(Exists(parents, parent));
    EXPECT_TRUE(Exists(children, second));
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// First a small ring of records with an incoming link, then one record with many targets to show
// how the work is split.
TEST_F(RecordDeletionTest, CascadesRunBothWaysOnceAndInBatches) {
    auto visit = FormVisit();
    const long left = InsertForm(*visit, "Left");
    const long right = InsertForm(*visit, "Right");
    // Each form removes what it links to, so the rules form a ring between the two forms.
    const long toRight = LinkField(*visit, left, "multiformlink", right, RecordLinkDeleteTypeOkAndRemoveLinked, 0);
    const long toLeft = LinkField(*visit, right, "multiformlink", left, RecordLinkDeleteTypeOkAndRemoveLinked, 0);
    const long a = AddRecord(*visit, left);
    const long b = AddRecord(*visit, right);
    const long untouched = AddRecord(*visit, right);
    // These rows close the ring: a leads to b and b back to a. The deletion has to notice that a
    // is already listed, or it would never come to an end.
    Link(toRight, a, right, b);
    Link(toLeft, b, left, a);
    // A note that points at the record goes with it by the rule for the records a link points at.
    const long notes = InsertForm(*visit, "Notes");
    // Here the rule is on the incoming side: deleting the record in Left takes the note that
    // points at it, though Left has no field for notes.
    const long about = LinkField(*visit, notes, "formlink", left, 0, RecordLinkDeleteTypeOkAndRemoveLinked);
    const long note = AddRecord(*visit, notes, {{about, N(a)}});
    EXPECT_EQ(Forms(*visit)->GetRecord(left, a)->Delete2(), 0);
    EXPECT_FALSE(Exists(notes, note));
    EXPECT_FALSE(Exists(left, a));
    EXPECT_FALSE(Exists(right, b));
    EXPECT_TRUE(Exists(right, untouched));
    EXPECT_EQ(Count("formlink WHERE formfieldid IN (" + N(toRight) + ", " + N(toLeft) + ")"), 0);

    // One record that takes 75 others along: listed 30, 30 and 15 at a time.
    const long hub = AddRecord(*visit, left);
    std::vector<long> spokes;
    // 75 is chosen to need two full batches of 30 and a last one of 15, so both the repeat and the
    // short end are covered.
    for (int i = 0; i < 75; ++i) {
        spokes.push_back(AddRecord(*visit, right));
        Link(toRight, hub, right, spokes.back());
    }
    // Started after the set-up, so the counts below belong to the deletion of the hub alone.
    StatementLog log(Admin());
    EXPECT_EQ(Forms(*visit)->GetRecord(left, hub)->Delete2(), 0);
    // Counts the remaining spokes by their ids, since the untouched record in the same form must
    // not disturb the result.
    EXPECT_EQ(Count("form_" + N(right) + " WHERE replyid IN (" +
                    [&] {
                        std::string ids;
                        for (const long s : spokes) {
                            ids += (ids.empty() ? "" : ",") + N(s);
                        }
                        return ids;
                    }() +
                    ")"),
              0);
    EXPECT_TRUE(Exists(right, untouched));
    // Three lists hold the 75 records, and four queries of this shape are expected in all. One
    // query per record would push the number far higher.
    EXPECT_THAT(log.Statements("SELECT tf.replyid AS recordid FROM form_" + N(left)), SizeIs(4));
    // The hub and its 75 spokes, each deleted by one statement. The underscore in the pattern
    // keeps statements on formlink and formrecorddelete out of the count.
    EXPECT_THAT(log.Statements("DELETE FROM form_"), SizeIs(76));
    EXPECT_EQ(Count("formrecorddelete"), 0);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// Checks that the failure comes early enough to leave both the record and the list of pending
// deletions as they were.
TEST_F(RecordDeletionTest, ANeighbourNotBuiltStopsTheDeletionBeforeAnythingAndLeavesNoListing) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Placing");
    const long body = AddField(*visit, form, "dhtml", "Body");
    const long record = AddRecord(*visit, form, {{body, "<p>x</p>"}});
    // Put in place after the record was made, so creating it is not affected. From here on every
    // feature asked for gives an instance that reports itself as not built.
    auto instances = std::make_shared<RecordingInstances>();
    instances->everyFeature = true;
    instances->built = false;
    FeaturesOf(*visit).instances = instances;
    // Switching the link rules off must not skip this check. Both passes can use the same record
    // because the failed deletion leaves it whole.
    for (const bool honour : {true, false}) {
        SCOPED_TRACE(honour);
        EXPECT_EQ(ErrorNumberOf([&] { Forms(*visit)->GetRecord(form, record)->Delete3(honour); }), 445);
        EXPECT_TRUE(Exists(form, record));
        EXPECT_EQ(Count("formrecorddelete"), 0);
    }
}

// Walks one lock through taking, repeating, refusal, takeover and release.
TEST_F(RecordDeletionTest, EditLocksBelongToOneUserAtATime) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Locked");
    const long record = AddRecord(*visit, form);
    const long first = AddUser("first-editor");
    const long second = AddUser("second-editor");
    auto users = visit->Users();
    auto one = users->GetUser(site, first);
    auto two = users->GetUser(site, second);
    auto master = users->GetUser(site, WebmasterId());
    auto rec = Forms(*visit)->GetRecord(form, record);
    EXPECT_EQ(rec->GetLockUserId(), 0);
    // LockRecord returns the id of whoever holds the lock after the call. The caller has the lock
    // only if that is its own id, so the result must be compared and not just tested for zero.
    EXPECT_EQ(rec->LockRecord(*one, false), first);
    EXPECT_EQ(rec->LockRecord(*one, false), first);
    // Locking twice as the same user leaves one row, with lock type 3, the form as feature and the
    // record as subfeature.
    EXPECT_EQ(Count("userlock WHERE locktype = 3 AND featureid = " + N(form) + " AND subfeatureid = " + N(record)), 1);
    EXPECT_EQ(rec->LockRecord(*two, false), first);
    EXPECT_EQ(rec->LockRecord(*two, true), first); // may not edit the first editor
    // Releasing names a user, and a lock held by somebody else stays as it is.
    rec->UnLockRecord(second);
    EXPECT_EQ(rec->GetLockUserId(), first);
    // With true the call asks to take over, which works for the webmaster but did not for the
    // second editor above.
    EXPECT_EQ(rec->LockRecord(*master, true), WebmasterId());
    rec->UnLockRecord(WebmasterId());
    EXPECT_EQ(rec->GetLockUserId(), 0);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(RecordDeletionTest, BreakingTheFormsLocksLeavesOtherFormsAndLockTypes) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Many locks");
    const long other = InsertForm(*visit, "Other locks");
    // Two users hold locks in the form and one of them also in the other form, so breaking the
    // locks by user instead of by form would show.
    const long a = AddUser("lock-a"), b = AddUser("lock-b");
    auto users = visit->Users();
    Forms(*visit)->GetRecord(form, AddRecord(*visit, form))->LockRecord(*users->GetUser(site, a), false);
    Forms(*visit)->GetRecord(form, AddRecord(*visit, form))->LockRecord(*users->GetUser(site, b), false);
    Forms(*visit)->GetRecord(other, AddRecord(*visit, other))->LockRecord(*users->GetUser(site, a), false);
    // A lock of type 0 on the same form, which must survive because only record locks are to be
    // broken.
    Admin().Exec("INSERT INTO " + Db() + ".userlock(userid, locktype, featureid, subfeatureid) VALUES(" + N(a) +
                 ", 0, " + N(form) + ", 0)");
    Forms(*visit)->GetForm(form)->BreakAllEditingLocks();
    EXPECT_EQ(Count("userlock WHERE featureid = " + N(form) + " AND locktype = 3"), 0);
    EXPECT_EQ(Count("userlock WHERE featureid = " + N(form) + " AND locktype = 0"), 1);
    EXPECT_EQ(Count("userlock WHERE featureid = " + N(other) + " AND locktype = 3"), 1);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// Covers an empty form, a form with one blocked record, and the same form with the rules off.
TEST_F(RecordDeletionTest, DeletingAllRecordsKeepsABlockedOneAndHandsOutNoIdAgain) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Emptied");
    {
        // With no records there is nothing to tidy up, so the table must not be optimised.
        StatementLog log(Admin());
        Forms(*visit)->GetForm(form)->DeleteAllRecords();
        EXPECT_THAT(log.Statements("OPTIMIZE"), IsEmpty());
    }
    const long holders = InsertForm(*visit, "Holders");
    const long hold = LinkField(*visit, holders, "formlink", form, 0, RecordLinkDeleteTypeBlockIfLinked);
    std::vector<long> records;
    // 35 records are more than one batch of 30, and the held one at index 31 lies beyond the first
    // 30. The run has to get past a full batch and then leave a record behind without trying it
    // forever.
    for (int i = 0; i < 35; ++i) {
        records.push_back(AddRecord(*visit, form));
    }
    const long held = records[31];
    AddRecord(*visit, holders, {{hold, N(held)}});
    StatementLog log(Admin());
    Forms(*visit)->GetForm(form)->DeleteRecords();
    EXPECT_THAT(Admin().Rows("SELECT replyid FROM " + Table(form)), ElementsAre(N(held)));
    // The table is optimised once for the whole run, even though a record stayed.
    EXPECT_THAT(log.Statements("OPTIMIZE TABLE form_" + N(form)), SizeIs(1));
    // An ALTER could set the id counter back; the next check shows the effect, as a new record
    // gets an id above the last one handed out.
    EXPECT_THAT(log.Statements("ALTER"), IsEmpty());
    EXPECT_GT(AddRecord(*visit, form), records.back());
    // Without the rules the held record goes too.
    Forms(*visit)->GetForm(form)->DeleteRecords(false);
    EXPECT_EQ(Count("form_" + N(form)), 0);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// Uses the logging events to pin down which features' events run for which records, and in what
// order.
TEST_F(RecordDeletionTest, UpdateEventsFireForEveryRecordInOrder) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Fired");
    const long other = InsertForm(*visit, "Event feature");
    const long quiet = InsertForm(*visit, "No event");
    std::vector<std::string> log;
    // Two of the three forms have an event. The log is not cleared after the records are added, so
    // the count of 52 below also shows that adding them logged nothing.
    visit->SetEventsFactory([&] { return std::make_shared<LoggingEvents>(&log, std::set<long>{form, other}); });
    std::vector<long> records;
    for (int i = 0; i < 52; ++i) {
        records.push_back(AddRecord(*visit, form));
    }
    auto f = Forms(*visit)->GetForm(form);
    f->FireUpdateEventForAllRecords(form);
    ASSERT_THAT(log, SizeIs(52));
    // No " new" at the end: existing records are reported as changed.
    EXPECT_EQ(log.front(), N(form) + ":" + N(records.front()));
    EXPECT_EQ(log.back(), N(form) + ":" + N(records.back()));
    log.clear();
    f->FireUpdateEventForAllRecords(other);
    // For another feature two events run per record, first that feature's and then the form's own.
    // 52 records give 104 entries, and record i fills places 2i and 2i + 1, so the last one ends
    // at 103.
    ASSERT_THAT(log, SizeIs(104));
    EXPECT_EQ(log[0], N(other) + ":" + N(records[0]));
    EXPECT_EQ(log[1], N(form) + ":" + N(records[0]));
    EXPECT_EQ(log[103], N(form) + ":" + N(records[51]));
    log.clear();
    Forms(*visit)->GetForm(quiet)->FireUpdateEventForAllRecords(quiet);
    EXPECT_THAT(log, IsEmpty());
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// Runs a stored event through the real events classes, with no logging factory in between.
TEST_F(RecordDeletionTest, TheBulkFireRunsTheEventForEveryRecord) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Fired");
    AddRecord(*visit, form);
    AddRecord(*visit, form);
    // The event deletes the record it is fired for.
    Admin().Exec("INSERT INTO " + Db() + ".event(featureid, eventtype, name) VALUES(" + N(form) + ", 1, 'Change')");
    // The part is attached to the event inserted just before, found as the highest event id.
    Admin().Exec("INSERT INTO " + Db() + ".eventpart(eventid, eventparttype, subtype, sequence, ancestors) SELECT "
                 "MAX(eventid), 2, 8, 1, '0' FROM " + Db() + ".event");
    // The records vanish while the form's records are being walked. The run must still reach the
    // second one after the first is gone.
    Forms(*visit)->GetForm(form)->FireUpdateEventForAllRecords(form);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + Table(form)), "0");
}

} // namespace
} // namespace wq::test
