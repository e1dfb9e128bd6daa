// The record finder on the real server: the WHERE texts of its criteria, the first matching record, a criterion it
// cannot use matching nothing until the criteria are cleared, hostile values reaching SQL escaped or refused, and
// the purge of records not updated since a date through a double of the record delete: 250 records in passes of at
// most 100, a delete that leaves records in place, and the refusal before any read while the delete is not built.
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/FormFixture.h"
#include "tests/support/HostileValues.h"
#include "tests/support/StatementLog.h"

#include "core/forms/wqFormRecordFinder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::Each;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;
using ::testing::Not;

// A record whose delete is built: it deletes its row through the visit's site database (unless told to leave it)
// and counts the calls.
struct DeletingRecord : wqFormRecord {
    // The list is taken by reference and belongs to the DeletingForms that made the record, so
    // that service must outlive the records it hands out.
    DeletingRecord(IUtility* utility, long form, long id, bool keep, std::vector<long>& deleted)
        : utility_(utility), form_(form), id_(id), keep_(keep), deleted_(deleted) {}
    void Delete() override {
        // The id is noted before the keep check, so a record that stays in place still counts as a
        // delete call. The test of the stuck purge counts its pass this way.
        deleted_.push_back(id_);
        if (!keep_) {
            // The row really goes from the site database, so the next pass of a purge no longer
            // reads it. A double that only counted would make each purge look stuck.
            utility_->SiteDB()->ExecuteQuery("DELETE FROM form_" + std::to_string(form_) +
                                             " WHERE replyid = " + std::to_string(id_) + ";");
        }
    }
    // "Delete" is answered here and other names go on to MemberIsBuilt. A false answer for
    // "Delete" makes the purge refuse to start, as the test with NotDeletingForms shows.
    bool IsBuilt(std::string_view member) const override { return member == "Delete" || MemberIsBuilt(member); }

    IUtility* utility_;
    long form_;
    long id_;
    bool keep_;
    std::vector<long>& deleted_;
};

// The forms service with the record getter handing out DeletingRecord.
struct DeletingForms : wqForms {
    // Each call makes a new record with the value keepRecords has at that moment, so the flag must
    // be set before the purge asks for its records. The records share one list, which therefore
    // adds up over all passes.
    std::shared_ptr<wqFormRecord> GetRecord(long form, long id) override {
        return std::make_shared<DeletingRecord>(Utility().get(), form, id, keepRecords, deleted);
    }
    bool keepRecords = false;
    std::vector<long> deleted;
};

class FormRecordFinderTest : public FormFixtureTest {
protected:
    // `count` records of the form updated at the time, inserted in one statement; their ids in order.
    static std::vector<long> InsertRecords(long form, int count, const std::string& updated) {
        // The recursion starts at 1 and adds one while n is below count, so a count of 3 inserts
        // r1, r2 and r3. The starting row does not depend on count, so a count of 0 would still
        // insert one record.
        Admin().Exec("INSERT INTO " + Table(form) +
                     "(navigationfield, updated) WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s "
                     "WHERE n < " +
                     std::to_string(count) + ") SELECT CONCAT('r', n), '" + updated + "' FROM s");
        std::vector<long> ids;
        // The new ids are found by their time, not by the insert itself. Batches in one form need
        // different times, or the second call would return the first batch's ids as well.
        for (const std::string& id : Admin().Rows("SELECT replyid FROM " + Table(form) + " WHERE updated = '" +
                                                  updated + "' ORDER BY replyid")) {
            ids.push_back(std::stol(id));
        }
        return ids;
    }
    static long Count(long form) { return std::stol(Admin().Scalar("SELECT COUNT(*) FROM " + Table(form))); }
};

TEST_F(FormRecordFinderTest, CriteriaMakeTheirWhereTexts) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Finder texts");
    const long text = AddField(*visit, form, "text", "Text");
    const long number = AddField(*visit, form, "integer", "Number");
    const long link = AddField(*visit, form, "formlink", "Link");
    const long flag = AddField(*visit, form, "boolean", "Flag");
    const long when = AddField(*visit, form, "date", "When");
    const std::string t = "field_" + N(text), n = "field_" + N(number), l = "field_" + N(link);
    auto forms = Forms(*visit);
    // Values of one field share one IN list, and the fields are joined by AND in the order they
    // first appear: 12 and 15 meet in the number's list although a text came between them. A link
    // value splits at the underscore, so 5_12 is record 12 of form 5; the links are grouped by
    // form, with OR between the groups inside one pair of brackets. A flag given as 1 is looked up
    // as -1.
    struct Case {
        std::vector<std::pair<long, std::string>> criteria;
        std::string where;
    } const cases[] = {
        {{}, ""},
        {{{text, "a"}, {text, "b"}}, "WHERE " + t + " IN('a','b') "},
        {{{number, "12"}, {text, "it's"}, {number, "15"}}, "WHERE " + n + " IN(12,15) AND " + t + " IN('it''s') "},
        {{{link, "5_12"}, {link, "7_3"}, {link, "5_14"}, {text, "x"}},
         "WHERE ((" + l + "_targetformid = 5 AND " + l + " IN(12,14)) OR (" + l + "_targetformid = 7 AND " + l +
             " IN(3))) AND " + t + " IN('x') "},
        {{{flag, "1"}, {flag, "0"}}, "WHERE field_" + N(flag) + " IN(-1,0) "},
        {{{when, "2024-03-05 10:00:00"}}, "WHERE field_" + N(when) + " IN('2024-03-05 10:00:00') "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // Criteria add up in a finder, so each case needs its own.
        auto finder = forms->GetRecordFinder(form);
        for (const auto& [field, value] : c.criteria) {
            finder->AddCriteria(field, value);
        }
        // One unusable criterion turns the whole finder off, so this shows that each criterion of
        // the case was accepted before the text is compared.
        EXPECT_FALSE(finder->MatchesNothing());
        EXPECT_EQ(finder->BuildWhereClause(), c.where);
    }
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(FormRecordFinderTest, TheFirstMatchingRecordIsFoundAndAnUnusableCriterionMatchesNothing) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Finder records");
    const long text = AddField(*visit, form, "text", "Text");
    const long number = AddField(*visit, form, "integer", "Number");
    // The lambda captures nothing, which works because target is not a local variable of the test.
    const long link =
        AddField(*visit, form, "formlink", "Link", [](wqFormField& f) { f.SetTargetFormFeatureId(target); });
    const long many =
        AddField(*visit, form, "multiformlink", "Many", [](wqFormField& f) { f.SetTargetFormFeatureId(target); });
    // This field exists but belongs to another form, which makes it a different case from an id
    // that no field has.
    const long other = AddField(*visit, InsertForm(*visit, "Finder other"), "text", "Text");
    auto forms = Forms(*visit);
    EXPECT_EQ(forms->GetRecordFinder(form)->GetRecordId(), 0); // an empty form
    EXPECT_EQ(forms->GetRecordFinder(form)->GetRecord(), nullptr);
    const long a = AddRecord(*visit, form, {{text, "a"}, {number, "1"}});
    const long b = AddRecord(*visit, form, {{text, "b"}, {number, "2"}, {link, N(targetRecords[1])}});
    // A link criterion compares the _targetformid column as well as the record id, so both columns
    // of record b must be filled for the criterion on the link to find it.
    Admin().Exec("UPDATE " + Table(form) + " SET field_" + N(link) + "_targetformid = " + N(target) +
                 " WHERE replyid = " + N(b));

    auto finder = forms->GetRecordFinder(form);
    EXPECT_THAT(finder->GetRecordId(), ::testing::AnyOf(a, b)); // without criteria, some record
    finder->AddCriteria(text, "b");
    EXPECT_EQ(finder->GetRecordId(), b);
    ASSERT_NE(finder->GetRecord(), nullptr);
    EXPECT_EQ(finder->GetRecord()->replyId(), b);
    finder->AddCriteria(text, "a"); // either value
    // The clause is now text IN('b','a') AND number IN(1). Record b has the number 2, so only a is
    // left.
    finder->AddCriteria(number, "1");
    EXPECT_EQ(finder->GetRecordId(), a);
    finder->ClearCriteria();
    finder->AddCriteria(link, N(target) + "_" + N(targetRecords[1]));
    EXPECT_EQ(finder->GetRecordId(), b);
    // The second link names another form and so becomes an OR group of its own. Record b still
    // matches through the first group; joined by AND, the two would match no record.
    finder->AddCriteria(link, N(target + 1) + "_" + N(targetRecords[1]));
    EXPECT_EQ(finder->GetRecordId(), b);

    // Each criterion it cannot use: the finder matches nothing, without a statement, until ClearCriteria.
    const std::vector<std::pair<long, std::string>> unusable = {
        {number, "abc"}, {number, ""}, {987654, "a"}, {other, "a"}, {many, N(target) + "_" + N(targetRecords[0])},
        {link, "5"},     {link, "x_1"}};
    // The cases are number values that are not numbers, a field id that does not exist, a field of
    // another form, a field linking to many records, a link without its record part and a link
    // whose form part is not a number.
    for (const auto& [field, value] : unusable) {
        SCOPED_TRACE(N(field) + " " + value);
        finder->ClearCriteria();
        // On its own this criterion would find record a, so the 0 below comes from the unusable
        // criterion and not from a lack of matching records.
        finder->AddCriteria(text, "a");
        finder->AddCriteria(field, value);
        EXPECT_TRUE(finder->MatchesNothing());
        // The log is opened once the criteria are in, so it covers the reads that follow. Their
        // empty results must come without a query, not from a query that found no rows.
        StatementLog log(Admin());
        EXPECT_EQ(finder->GetRecordId(), 0);
        EXPECT_EQ(finder->GetRecord(), nullptr);
        EXPECT_THAT(log.Statements("SELECT replyid"), IsEmpty());
        finder->AddCriteria(text, "b"); // a usable criterion after it does not undo it
        EXPECT_EQ(finder->GetRecordId(), 0);
    }
    finder->ClearCriteria();
    finder->AddCriteria(text, "a");
    EXPECT_EQ(finder->GetRecordId(), a);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(FormRecordFinderTest, HostileValuesReachSqlEscapedOrNotAtAll) {
    // The added values each suit one way a criterion is written: the quote fits the quoted list of
    // a text, the closing bracket the bare list of a number, and 5_1 begins like a proper link
    // value.
    const std::vector<std::string> hostile = StoredHostileValues({"x' OR '1'='1", "1) OR (1=1", "5_1) OR (1=1"});
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Finder hostile");
    const long text = AddField(*visit, form, "text", "Text");
    const long number = AddField(*visit, form, "integer", "Number");
    const long link = AddField(*visit, form, "formlink", "Link");
    auto forms = Forms(*visit);
    // The values stored as they are, past the record save's own clean-up of texts.
    std::vector<long> records;
    // The records are made in the order of the values, so records[i] holds hostile[i]. The lookup
    // below relies on the matching index.
    for (const std::string& value : hostile) {
        records.push_back(AddRecord(*visit, form));
        Admin().Exec("UPDATE " + Table(form) + " SET field_" + N(text) + " = '" +
                     Common::SqlEscape(platform::Variant(value)) + "' WHERE replyid = " + N(records.back()));
    }
    StatementLog log(Admin());
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        const std::string& value = hostile[i];
        SCOPED_TRACE(::testing::PrintToString(value));
        auto finder = forms->GetRecordFinder(form);
        finder->AddCriteria(text, value);
        EXPECT_EQ(finder->GetRecordId(), records[i]); // exactly the record holding the value
        // The results are ignored, because a value may be refused or give a number; what counts is
        // the SQL that was sent. A finder without the text criterion is needed, since its quotes
        // would keep the statement out of the numeric list below.
        for (const long field : {number, link}) {
            auto numbers = forms->GetRecordFinder(form);
            numbers->AddCriteria(field, value);
            numbers->GetRecordId();
        }
        // The loop stops at the first value that shuts the visit down, so the trace names that
        // value.
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    // The number and link criteria sent only numbers: the statements without a quoted text.
    std::vector<std::string> numeric;
    for (const std::string& sql : log.Statements("SELECT replyid")) {
        if (sql.find('\'') == std::string::npos) {
            numeric.push_back(sql);
        }
    }
    // Each also accepts an empty list, so without this check the next line would pass when no
    // numeric statement was sent at all.
    EXPECT_THAT(numeric, Not(IsEmpty()));
    // The pattern has to fit the whole statement, so a single character outside the set, such as a
    // semicolon or a backslash, fails it.
    EXPECT_THAT(numeric, Each(MatchesRegex("[A-Za-z0-9_ ,.=()+-]*")));
}

TEST_F(FormRecordFinderTest, ThePurgeDeletesInPassesOfAHundredAndStopsAfterAnEmptyPass) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Finder purge");
    const long text = AddField(*visit, form, "text", "Text");
    const auto old = InsertRecords(form, 250, "2020-01-01 00:00:00");
    const auto fresh = InsertRecords(form, 3, "2024-06-01 00:00:00");
    ASSERT_EQ(old.size(), 250u);
    auto forms = std::make_shared<DeletingForms>();
    // The double goes into the visit's features before the finder is fetched through them. The
    // test keeps its own pointer so that it can read the list of deleted ids afterwards.
    FeaturesOf(*visit).forms = forms;
    auto finder = visit->Features()->Forms()->GetRecordFinder(form);
    StatementLog log(Admin());
    finder->DeleteRecordsNotUpdatedSince(platform::DateSerial(2023, 1, 1));
    const auto passes = log.Containing("LIMIT 100");
    // The pass of 50 is shorter than the limit but does not end the purge; one more query has to
    // come back empty.
    EXPECT_EQ(passes.size(), 4u); // 100, 100, 50, then none
    // The sets show that the right records were deleted, whatever the order; the size check after
    // it shows that none was deleted twice.
    EXPECT_EQ(std::set<long>(forms->deleted.begin(), forms->deleted.end()), std::set<long>(old.begin(), old.end()));
    EXPECT_EQ(forms->deleted.size(), 250u);
    EXPECT_EQ(Count(form), 3);

    // With a criterion, only matching records go; with the date that stands for none, every matching one.
    AddRecord(*visit, form, {{text, "keep"}});
    AddRecord(*visit, form, {{text, "drop"}});
    forms->deleted.clear();
    finder->AddCriteria(text, "drop");
    finder->DeleteRecordsNotUpdatedSince(platform::DateSerial(100, 1, 1));
    EXPECT_EQ(forms->deleted.size(), 1u);
    // The form held the three records of 2024 and the two just added. Only "drop" went, so 3 + 2 -
    // 1 = 4.
    EXPECT_EQ(Count(form), 4);
    // A criterion it cannot use deletes nothing.
    finder->AddCriteria(987654, "x");
    forms->deleted.clear();
    finder->DeleteRecordsNotUpdatedSince(platform::DateSerial(100, 1, 1));
    EXPECT_THAT(forms->deleted, IsEmpty());
    EXPECT_EQ(Count(form), 4);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(FormRecordFinderTest, APurgeWhoseDeletesLeaveTheRecordsEnds) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Finder stuck");
    InsertRecords(form, 120, "2020-01-01 00:00:00");
    auto forms = std::make_shared<DeletingForms>();
    // The delete calls are counted but the rows stay, so a second pass would read the same records
    // again and the purge would never run out of them.
    forms->keepRecords = true;
    FeaturesOf(*visit).forms = forms;
    auto finder = visit->Features()->Forms()->GetRecordFinder(form);
    finder->DeleteRecordsNotUpdatedSince(platform::DateSerial(2023, 1, 1));
    // With 120 old records a second pass would find plenty to do and push the count above 100, so
    // exactly 100 shows that the purge gave up after the first.
    EXPECT_EQ(forms->deleted.size(), 100u); // one pass that deleted nothing
    EXPECT_EQ(Count(form), 120);
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// The forms service whose records do not build their delete.
struct NotDeletingForms : wqForms {
    struct Record : wqFormRecord {
        bool IsBuilt(std::string_view member) const override { return member != "Delete"; }
    };
    std::shared_ptr<wqFormRecord> GetRecord(long, long) override { return std::make_shared<Record>(); }
};

TEST_F(FormRecordFinderTest, ThePurgeIsRefusedBeforeAnyReadWhileTheRecordDeleteIsNotBuilt) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Finder refused");
    InsertRecords(form, 3, "2020-01-01 00:00:00");
    FeaturesOf(*visit).forms = std::make_shared<NotDeletingForms>();
    auto finder = visit->Features()->Forms()->GetRecordFinder(form);
    StatementLog log(Admin());
    // The three records are older than the date and would be purged otherwise, so the unchanged
    // count below is due to the refusal.
    EXPECT_EQ(ErrorNumberOf([&] { finder->DeleteRecordsNotUpdatedSince(platform::DateSerial(2023, 1, 1)); }),
              ErrorNotSupported);
    EXPECT_THAT(log.Statements("SELECT replyid"), IsEmpty());
    EXPECT_THAT(log.Statements("DELETE"), IsEmpty());
    EXPECT_EQ(Count(form), 3);
}

TEST_F(FormRecordFinderTest, ThePurgeDeletesThroughTheRecordsOwnDelete) {
    auto visit = FormVisit();
    const long form = InsertForm(*visit, "Finder real purge");
    const long text = AddField(*visit, form, "text", "Text");
    const auto old = InsertRecords(form, 5, "2020-01-01 00:00:00");
    const auto fresh = InsertRecords(form, 2, "2024-06-01 00:00:00");
    Admin().Exec("UPDATE " + Table(form) + " SET field_" + N(text) + " = 'keep' WHERE replyid = " + N(old[0]));
    // The forms service is used without a double here, so the rows go through the delete of
    // wqFormRecord itself.
    auto finder = Forms(*visit)->GetRecordFinder(form);
    finder->AddCriteria(text, "");
    finder->DeleteRecordsNotUpdatedSince(platform::DateSerial(2023, 1, 1));
    // Date and criterion must both hold for a record to go. The first old record is old enough but
    // has the text "keep", and the two of 2024 are too new, so these three stay.
    EXPECT_THAT(Admin().Rows("SELECT replyid FROM " + Table(form) + " ORDER BY replyid"),
                ::testing::ElementsAre(N(old[0]), N(fresh[0]), N(fresh[1])));
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::test
