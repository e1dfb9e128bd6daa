// The housekeeping of the rows that place instances by embed tags, on texts saved and copied through the texts
// manager: a new instance is attached to the text, a tag taken from another page's text gets a copy of its own,
// a removed tag deletes its instance with everything hanging off it, another place's instance is never moved or
// deleted, a feature copy gives the copied texts instances of their own; and the guards on names and minors.

#include "tests/core/templates/InstanceFixture.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/StatementLog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each test opens its own visit, places instances by writing tags into texts or field defaults,
// and then looks at the instance rows and the rewritten tags. The housekeeping is mostly reached
// by saving a text, and called directly where the row is not a text.
class InstanceHousekeepingTest : public InstanceFixtureTest {
protected:
    // The last number is the instance id, so instance 57 gives "<#Embed.12.57#>".
    static std::string Tag(long id) { return "<#Embed.12." + N(id) + "#>"; }
    // Fetches the text anew for each save and returns the outcome as a word; the tests go on only
    // when it is "Updated".
    static std::string Save(wq::Visit& visit, long textId, const std::string& html) {
        return visit.Features()->Texts()->GetTextByTextId(textId)->UpdateCurrentText2(html, 1);
    }
};

TEST_F(InstanceHousekeepingTest, ASavedTextKeepsWhatItNamesAndLosesWhatItNoLongerNames) {
    auto visit = InstanceVisit();
    const long page = InsertPage(*visit, "Housekept");
    const long text = MainText(page);
    // A new instance, as the editor makes it before the tag is in the text (base -1).
    const long fresh = AddInstance(*visit, page, 2, 1);
    // AddInstance was given base 1, so the base is set to -1 by hand to get the state before a
    // text has claimed the instance.
    Admin().Exec("UPDATE " + Db() + ".formtemplateinstance SET baseid = -1 WHERE formtemplateinstanceid = " + N(fresh));
    const long gone = AddInstance(*visit, page, 2, text);
    HangEverythingOff(gone, page);
    // The new text names fresh but not gone. The save must therefore do two things at once: give
    // fresh this text as its base, and delete gone although it was already attached to the text.
    ASSERT_EQ(Save(*visit, text, "<p>" + Tag(fresh) + "</p>"), "Updated") << SiteDatabaseFixture::ErrorReports();
    EXPECT_EQ(InstanceColumn(fresh, "CONCAT(type, '/', baseid)"), "2/" + N(text));
    EXPECT_EQ(WhatHangsOff(gone), "0 0 0 0 0");
    // The folder of cached output is no database row, so the counts above would not show it if it
    // were left on disk.
    EXPECT_FALSE(std::filesystem::exists(CacheFolder(page, gone)));
    EXPECT_EQ(TextColumn(text), "<p>" + Tag(fresh) + "</p>");

    // The record count tag (major 31) names its instance as well; a 30-digit minor names nothing.
    ASSERT_EQ(Save(*visit, text, "<#Embed.31." + N(fresh) + "#><#Embed.12.123456789012345678901234567890#>"),
              "Updated");
    // The instance is now named by the record count tag alone, and that is enough to keep it. The
    // 30-digit number is passed over without failing the save.
    EXPECT_THAT(PlacedOn(page), ElementsAre("2/" + N(text)));
    // The previous version names what it placed until a later save replaces it.
    ASSERT_EQ(Save(*visit, text, "<#Embed.12.123456789012345678901234567890#>"), "Updated");
    // The current text no longer names the instance, but the version before it does through its
    // major 31 tag. Deleting now would break that version.
    EXPECT_THAT(PlacedOn(page), ElementsAre("2/" + N(text)));
    ASSERT_EQ(Save(*visit, text, "<p>none</p>"), "Updated");
    // After this save the previous version is the one with only the 30-digit number, so neither
    // version names the instance and it goes.
    EXPECT_THAT(PlacedOn(page), IsEmpty()) << TextColumn(text, "CONCAT_WS('|', text, previoustext, unpublishedtext)");
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(InstanceHousekeepingTest, ATagTakenFromAnotherPageGetsACopyAndTheOtherPageKeepsItsInstance) {
    auto visit = InstanceVisit();
    const long source = InsertPage(*visit, "Source page");
    // A page of this test, which hides the fixture's member of the same name.
    const long target = InsertPage(*visit, "Target page");
    const long sourceText = MainText(source);
    const long targetText = MainText(target);
    const long theirs = AddInstance(*visit, source, 2, sourceText);
    HangEverythingOff(theirs, source);
    // The source page names its own instance first, so the instance is in proper use when the tag
    // is pasted elsewhere.
    ASSERT_EQ(Save(*visit, sourceText, Tag(theirs)), "Updated");
    // The foreign instance is named twice, in both forms of the tag. One copy must serve both, so
    // exactly one new row is expected, not two.
    ASSERT_EQ(Save(*visit, targetText, "<p>a " + Tag(theirs) + " b <#E-Embed.12." + N(theirs) + "#></p>"), "Updated")
        << SiteDatabaseFixture::ErrorReports();
    const std::vector<std::string> copies = Admin().Rows("SELECT formtemplateinstanceid FROM " + Db() +
                                                         ".formtemplateinstance WHERE featureid = " + N(target));
    ASSERT_EQ(copies.size(), 1u);
    const long copy = std::stol(copies[0]);
    // The copy belongs to the target text and remembers in copiedformtemplateinstanceid which
    // instance it was made from.
    EXPECT_EQ(InstanceColumn(copy, "CONCAT(type, '/', baseid, ' ', copiedformtemplateinstanceid)"),
              "2/" + N(targetText) + " " + N(theirs));
    EXPECT_EQ(TextColumn(targetText), "<p>a " + Tag(copy) + " b <#E-Embed.12." + N(copy) + "#></p>")
        << "both forms of the tag";
    EXPECT_EQ(WhatHangsOff(theirs), "1 2 5 1 1") << "never moved or deleted";
    EXPECT_EQ(InstanceColumn(theirs, "CONCAT(featureid, ' ', baseid)"), N(source) + " " + N(sourceText));
    // The two criteria that HangEverythingOff gave the source instance come along with the copy.
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + Db() +
                             ".formtemplateinstancefield WHERE "
                             "formtemplateinstanceid = " +
                             N(copy)),
              "2");
    // Saving again keeps the copy, which is now the text's own.
    ASSERT_EQ(Save(*visit, targetText, TextColumn(targetText)), "Updated");
    EXPECT_THAT(PlacedOn(target), ElementsAre("2/" + N(targetText)));
}

TEST_F(InstanceHousekeepingTest, OtherRowsAndSkipDeleteLeaveUnnamedInstances) {
    auto visit = InstanceVisit();
    const long page = InsertPage(*visit, "Fields");
    // A field default placing instances: the row is formfield, its column defaultvalue.
    const long form = InsertForm(*visit, "Defaults form");
    const long field = FormFieldRows(*visit).Add(form, "text", "Default");
    // Placed on another feature, so the tag in the field's default counts as taken from elsewhere
    // and has to be copied. The next two belong to the field itself but are named nowhere.
    const long named = AddInstance(*visit, page, 2, 1);
    const long other = AddInstance(*visit, form, 13, field);
    const long unnamed = AddInstance(*visit, form, 13, field);
    Admin().Exec("UPDATE " + Db() + ".formfield SET defaultvalue = '" + Tag(named) +
                 "' WHERE formfieldid = " + N(field));
    auto& instances = Instances(*visit);
    // The last argument is skipDelete. Copying the foreign instance and rewriting the tag still
    // happen; only the deletion of unnamed instances is held back.
    instances.DeleteUnreferencedInstances("formfield", "defaultvalue", "formfieldid", field, form, 13, field, false,
                                          true);
    // The copy was inserted last, so it has the highest id.
    const std::string copy =
        Admin().Scalar("SELECT MAX(formtemplateinstanceid) FROM " + Db() + ".formtemplateinstance");
    EXPECT_EQ(Admin().Scalar("SELECT defaultvalue FROM " + Db() + ".formfield WHERE formfieldid = " + N(field)),
              "<#Embed.12." + copy + "#>");
    EXPECT_EQ(InstanceColumn(named, "featureid"), N(page));
    EXPECT_EQ(InstanceColumn(other, "type"), "13") << "skipDelete";
    EXPECT_EQ(InstanceColumn(unnamed, "type"), "13");
    // The same call without skipDelete removes both unnamed instances. The copy survives because
    // the column names it since the first call.
    instances.DeleteUnreferencedInstances("formfield", "defaultvalue", "formfieldid", field, form, 13, field, false,
                                          false);
    EXPECT_THAT(Admin().Rows("SELECT formtemplateinstanceid FROM " + Db() +
                             ".formtemplateinstance WHERE featureid = " + N(form)),
                ElementsAre(copy));
    // A row that is not there names nothing.
    instances.DeleteUnreferencedInstances("formfield", "defaultvalue", "formfieldid", 987654, form, 13, field, false,
                                          false);
    EXPECT_THAT(PlacedOn(form), IsEmpty());
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

// Table and column names become part of the statement and cannot be bound as values, so they have
// to be checked before it is put together. The cases spoil the table, the column list or the id
// column, the last one two of them.
TEST_F(InstanceHousekeepingTest, NamesThatAreNotPlainIdentifiersAreRefusedBeforeAnyStatement) {
    auto visit = InstanceVisit();
    auto& instances = Instances(*visit);
    const struct {
        const char *table, *columns, *id;
    } cases[] = {{"text; DROP TABLE x", "text", "textid"},
                 {"text", "text,previoustext FROM feature --", "textid"},
                 {"text", "text", "textid = 1 OR 1"},
                 {"1text", "text", "textid"},
                 {"text", "", "textid`"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table + std::string(" ") + c.columns + " " + c.id);
        StatementLog log(Admin());
        EXPECT_EQ(ErrorNumberOf([&] {
                      instances.DeleteUnreferencedInstances(c.table, c.columns, c.id, 1, 1, 2, 1, false, false);
                  }),
                  5);
        // Here the id column comes before the column list, the other way round from the call
        // above.
        EXPECT_EQ(ErrorNumberOf([&] { instances.RemapCopiedInstanceRefs(1, c.table, c.id, c.columns, "featureid"); }),
                  5);
        // Even a harmless SELECT would count: the refusal must come before the database is asked
        // for anything.
        EXPECT_THAT(log.Statements(), IsEmpty());
    }
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(InstanceHousekeepingTest, ACopiedFeaturesTextsGetInstancesOfTheirOwn) {
    auto visit = InstanceVisit();
    const long page = InsertPage(*visit, "Copy source");
    const long text = MainText(page);
    const long query = InsertQuery(*visit, "Copied query");
    const long id = AddInstance(*visit, page, 2, text, query);
    HangEverythingOff(id, page);
    ASSERT_EQ(Save(*visit, text, "<p>" + Tag(id) + "<#Embed.31." + N(id) + "#></p>"), "Updated");
    // Only the bare feature row is inserted, so every text and instance found on the copy later
    // comes from CopyFeatureTexts.
    Admin().Exec("INSERT INTO " + Db() +
                 ".feature(featurename, componentid, componentfile) VALUES('Copy', 400, "
                 "'page.wq')");
    const long copy = std::stol(Admin().Scalar("SELECT MAX(featureid) FROM " + Db() + ".feature"));
    visit->Features()->Texts()->CopyFeatureTexts(page, copy);
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    const long copiedText = MainText(copy);
    const std::vector<std::string> placed =
        Admin().Rows("SELECT CONCAT(formtemplateinstanceid, ' ', type, '/', baseid, ' ', formtemplateid, ' ', "
                     "copiedformtemplateinstanceid) FROM " +
                     Db() + ".formtemplateinstance WHERE featureid = " + N(copy));
    // The text names the instance by two tags, major 12 and 31, and still gets a single copy.
    ASSERT_EQ(placed.size(), 1u);
    // The row begins with the instance id, and the conversion stops at the space after it: "57
    // 2/80 ..." gives 57.
    const long copiedId = std::stol(placed[0]);
    EXPECT_EQ(placed[0], N(copiedId) + " 2/" + N(copiedText) + " " + N(query) + " " + N(id));
    // Both tags carry the new number while the text being copied keeps the old one. Otherwise the
    // two pages would share an instance, and editing one would change the other.
    EXPECT_EQ(TextColumn(copiedText), "<p>" + Tag(copiedId) + "<#Embed.31." + N(copiedId) + "#></p>");
    EXPECT_EQ(TextColumn(text), "<p>" + Tag(id) + "<#Embed.31." + N(id) + "#></p>");
    EXPECT_EQ(WhatHangsOff(id), "1 2 5 1 1");
    // The copy is saved as any page is, and keeps its own instance.
    ASSERT_EQ(Save(*visit, copiedText, TextColumn(copiedText)), "Updated");
    EXPECT_EQ(InstanceColumn(copiedId, "baseid"), N(copiedText));
}

TEST_F(InstanceHousekeepingTest, AFormCopysRecordEmbedsKeepTheirBaseAndEventInstancesNeedTheirNewBase) {
    auto visit = InstanceVisit();
    const long form = InsertForm(*visit, "Copied form");
    const long copy = InsertForm(*visit, "Form copy");
    const long a = AddInstance(*visit, form, 4, 31);
    const long b = AddInstance(*visit, form, 4, 32);
    // An instance of another type on the same form, which must not turn up among the copies
    // because only type 4 is asked for.
    AddInstance(*visit, form, 2, 33);
    HangEverythingOff(a, form);
    auto& instances = Instances(*visit);
    // The last argument is the new base. With 0 the copies of type 4 keep the base of their
    // source, so 31 and 32 appear again on the copy.
    instances.CopyInstancesOfCopiedBases(form, copy, 4, 0);
    instances.CopyInstancesOfCopiedBases(form, copy, 4, 0); // copied once
    EXPECT_THAT(Admin().Rows("SELECT CONCAT(type, '/', baseid, ' ', copiedformtemplateinstanceid) FROM " + Db() +
                             ".formtemplateinstance WHERE featureid = " + N(copy) + " ORDER BY formtemplateinstanceid"),
                ElementsAre("4/31 " + N(a), "4/32 " + N(b)));
    // An event delay's or part's instances are copied for one new base at a time: without it nothing runs.
    StatementLog log(Admin());
    for (const long type : {11, 12}) {
        // An error number of 0 means that the call returned normally: a missing new base is no
        // failure for these types, it just leaves nothing to do.
        EXPECT_EQ(ErrorNumberOf([&] { instances.CopyInstancesOfCopiedBases(form, copy, type, 0); }), 0);
    }
    EXPECT_THAT(log.Statements(), IsEmpty());
}

} // namespace
} // namespace wq::test
