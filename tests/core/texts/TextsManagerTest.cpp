// The texts manager: look-ups and creation, the approval list, the embed-tag patterns, the copy of
// a feature's texts with their files and embeds, renumbering after a form copy, deletion, and the
// feature's abstract texts and design notes.

#include "tests/core/texts/TextsFixture.h"
#include "tests/support/ErrorNumberOf.h"

#include "core/features/Feature.h"
#include "core/texts/TextEmbeds.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/regexp/RegExp.h"

#include <gmock/gmock.h>

namespace wq::test {
namespace {

using ::testing::ElementsAre;

// The ids and helpers used below, such as page, pageText, TextsOf and TextFolder, come from the
// shared texts fixture. TextsTest.cpp has a class named TextsTest too, but that one is local to
// its own file, so a change there does not reach these tests.
class TextsManagerTest : public TextsTest {};

TEST_F(TextsManagerTest, LookUpsReadNothingUntilUsedAndShowAMissingRowAsIdZero) {
    auto visit = Visit();
    auto texts = TextsOf(visit);
    EXPECT_EQ(texts->GetTextIdByFeatureId(page, 0), pageText);
    EXPECT_EQ(texts->GetTextIdByFeatureId(page, 7), 0);
    // A look-up that finds no row still gives an object, with id 0 and empty text. Callers can
    // therefore read it without a null check, and must test textId() to learn whether the block
    // exists.
    auto missing = texts->GetTextByFeatureId(page, 7);
    EXPECT_EQ(missing->textId(), 0);
    EXPECT_EQ(missing->PublishedText(), "");
    EXPECT_EQ(texts->GetTextByFeatureId(page, 0)->textId(), pageText);
    EXPECT_EQ(texts->GetTextHtmlByFeatureId(kSite, section, 0), "<p>Section</p>");
    EXPECT_EQ(texts->GetSiteTextByFeatureId(kSite, page, 0)->Text(), "<p>Page</p>");
    EXPECT_EQ(texts->GetSiteTextByTextId(kSite, sectionText)->Text(), "<p>Section</p>");
    // The two results must compare equal, so the manager may not hand out a new embeds object on
    // each call.
    EXPECT_EQ(texts->TextEmbeds(), texts->TextEmbeds());
}

TEST_F(TextsManagerTest, GetOrCreateMakesAMissingBlockAndLeavesAnExistingOneAlone) {
    auto visit = Visit();
    auto texts = TextsOf(visit);
    auto made = texts->GetOrCreateTextByFeatureId2(page, 3, "Edit Page", "Publish Page", "Mail", 9);
    // The new row gets a higher id than any text the fixture made, so an id above pageText shows
    // that a row was really inserted and not just found.
    ASSERT_GT(made->textId(), pageText);
    EXPECT_EQ(made->EditPermission(), "Edit Page");
    EXPECT_EQ(made->PublishPermission(), "Publish Page");
    EXPECT_EQ(made->ApprovalRequestEmailSetting(), "Mail");
    EXPECT_EQ(made->TextType(), FeatureCoreTextType);
    // The call has no argument for the future permission, so the column has to end up empty and
    // not take over the publish permission.
    EXPECT_EQ(TextColumn(made->textId(), "publishfuturepermission"), "");

    // The same feature and sub-feature with other permissions must give back the first row
    // unchanged. The arguments count only when a block is made, never as an update.
    auto again = texts->GetOrCreateTextByFeatureId(page, 3, "Other", "Other");
    EXPECT_EQ(again->textId(), made->textId());
    EXPECT_EQ(again->EditPermission(), "Edit Page");
    // The two rows are the fixture's block 0 and the new block 3. A third would mean that the
    // second call had inserted a duplicate.
    EXPECT_EQ(Count("text WHERE featureid = " + std::to_string(page)), 2);
}

TEST_F(TextsManagerTest, TheApprovalListHasOneRowPerNavigationEntryOfAWaitingText) {
    // The flag is stored as -1 for true. The publish permission is set as well because the list
    // hands it on in its own column, which is checked below.
    Admin().Exec("UPDATE " + Db() + ".text SET awaitingapproval = -1, publishpermission = 'Publish' WHERE textid = " +
                 std::to_string(pageText));
    auto visit = Visit();
    auto rs = TextsOf(visit)->GetAwaitingApprovalRs();
    ASSERT_NE(rs, nullptr);
    ASSERT_FALSE(rs->Eof());
    EXPECT_EQ(platform::CLng(rs->Fields()["textid"].Value()), pageText);
    EXPECT_EQ(platform::CStr(rs->Fields()["featurename"].Value()), "Offers");
    EXPECT_EQ(platform::CStr(rs->Fields()["publishpermission"].Value()), "Publish");
    EXPECT_EQ(platform::CLng(rs->Fields()["navigationid"].Value()), pageNav);
    // The page has one navigation entry here, so the list must end after one row.
    rs->MoveNext();
    EXPECT_TRUE(rs->Eof());
}

TEST_F(TextsManagerTest, EmbedTagPatternsGiveTheirGroups) {
    auto visit = Visit();
    auto texts = TextsOf(visit);
    {
        // The seven groups put together give back the whole tag, from "<#Embed." to ":x#>". Code
        // that rewrites one part can therefore join the others unchanged around it, and a group
        // added or dropped would shift the numbers it relies on.
        auto exp = texts->GetEmbedTagRegExp("5", false);
        const auto matches = exp->Execute("x<#Embed.5.3/a&#35;b:x#>y");
        ASSERT_EQ(matches.Count(), 1);
        std::vector<std::string> groups;
        for (long i = 0; i < 7; ++i) {
            groups.push_back(matches.Item(0).SubMatchText(i));
        }
        // The "#" inside the entity "&#35;" must not be taken for the end of the tag, so the sixth
        // group keeps "a&#35;b" whole, and the text from the colon on goes to the last group.
        EXPECT_THAT(groups, ElementsAre("<#Embed.", "5", ".", "3", "/", "a&#35;b", ":x#>"));
        EXPECT_EQ(texts->GetEmbedTagRegExp("5|7", true)->Execute("&lt;#E-Embed.7.1#&gt;<#Embed.7.1#>").Count(), 1);
    }
    {
        // This pattern takes its majors as a comma list, where GetEmbedTagRegExp takes them
        // separated by "|". It captures just three groups: major, minor and option name.
        auto exp = texts->GetMajorMinorOptionsExp("5,7", "", false);
        // The first two tags match, one in plain and one in escaped form. The third is left out
        // for its "E-" prefix, since the flag is false, and the fourth because major 6 is not in
        // the list.
        const auto matches = exp->Execute("<#Embed.5.3#> &lt;#Embed.7.12/opt:x#&gt; <#E-Embed.5.3#> <#Embed.6.3#>");
        ASSERT_EQ(matches.Count(), 2);
        // An option that is absent gives an empty third group, hence the trailing bar in "5|3|".
        // In the second match the option stops at the colon, so "opt:x" gives "opt".
        EXPECT_EQ(matches.Item(0).SubMatchText(0) + "|" + matches.Item(0).SubMatchText(1) + "|" +
                      matches.Item(0).SubMatchText(2),
                  "5|3|");
        EXPECT_EQ(matches.Item(1).SubMatchText(0) + "|" + matches.Item(1).SubMatchText(1) + "|" +
                      matches.Item(1).SubMatchText(2),
                  "7|12|opt");
        // An empty major list sets no limit, so major 9 passes. The minor list still applies: 9.4
        // matches and 9.5 does not.
        EXPECT_EQ(texts->GetMajorMinorOptionsExp("", "4", true)->Execute("<#E-Embed.9.4#><#E-Embed.9.5#>").Count(), 1);
    }
    // The texts go into the pattern, so only numbers are taken.
    for (const char* major : {"", "5)|(.*", "a", "5|", "5,7"}) {
        // The list "5,7" is refused here although the other pattern accepts it, and "5|" is
        // refused because it ends in an empty alternative. SCOPED_TRACE names the value that
        // failed.
        SCOPED_TRACE(major);
        EXPECT_EQ(ErrorNumberOf([&] { texts->GetEmbedTagRegExp(major, false); }), 5);
    }
    EXPECT_EQ(ErrorNumberOf([&] { texts->GetMajorMinorOptionsExp("5|.*", ""); }), 5);
    EXPECT_EQ(ErrorNumberOf([&] { texts->GetMajorMinorOptionsExp("5", "1 OR 1"); }), 5);
}

TEST_F(TextsManagerTest, CopyingAFeatureGivesItsTextsRowsFilesAndEmbedsOfTheirOwn) {
    // The second block has its own sub-feature number and a previous text, so the copy can be
    // checked for keeping both.
    const long second = AddText(page, 1, "", "previoustext = 'old'");
    const std::string firstPath = HtmlPath(page, pageText, "files");
    const std::string secondPath = HtmlPath(page, second, "files");
    // The text holds two things tied to the source: the path of its own folder and the embed id
    // 100 in the tag's brackets. Both have to be rewritten for the copy. The unpublished text
    // holds the path alone, to show that this column is rewritten too.
    Admin().Exec("UPDATE " + Db() + ".text SET text = '<img src=\"" + firstPath + "a.png\">&lt;#Embed.14.3/[wqEmbedId" +
                 "100]x#&gt;', unpublishedtext = '" + firstPath + "' WHERE textid = " + std::to_string(pageText));
    Admin().Exec("UPDATE " + Db() + ".text SET text = '" + secondPath +
                 "b.png' WHERE textid = " + std::to_string(second));
    Admin().Exec("INSERT INTO " + Db() + ".textembed(embedid, textid, major, minor) VALUES(100, " +
                 std::to_string(pageText) + ", 14, 3)");
    Admin().Exec("INSERT INTO " + Db() +
                 ".textembedproperty(embedid, propertytype, valuetype, integer_value) "
                 "VALUES(100, 8, 1, -1)");
    // The feature copy has copied the feature folder, which still carries the source text ids.
    const long copy = AddFeature(SecurePageComponent, "featurename = 'Copy', componentfile = 'page.wq'");
    // The files sit under the new feature but under the old text ids. CopyFeatureTexts has to move
    // each folder to the id of the matching new text, or the rewritten paths would point to
    // nothing.
    WriteFile(TextFolder(copy, pageText, "files") / "a.png", "a");
    WriteFile(TextFolder(copy, second, "files") / "b.png", "b");
    auto visit = Visit();

    TextsOf(visit)->CopyFeatureTexts(page, copy);

    // Ordering by copiedtextid puts the copy of pageText first, because the second text was added
    // later and has the higher id. The checks on rows[0] and rows[1] depend on this order.
    const auto rows = Admin().Rows("SELECT textid, copiedtextid, subfeatureid FROM " + Db() +
                                   ".text WHERE featureid = " + std::to_string(copy) + " ORDER BY copiedtextid");
    ASSERT_EQ(rows.size(), 2u);
    const long firstCopy = std::stol(rows[0].substr(0, rows[0].find('|')));
    const long secondCopy = std::stol(rows[1].substr(0, rows[1].find('|')));
    EXPECT_EQ(rows[0], std::to_string(firstCopy) + "|" + std::to_string(pageText) + "|0");
    EXPECT_EQ(rows[1], std::to_string(secondCopy) + "|" + std::to_string(second) + "|1");
    // The id of the new embed is not known beforehand, so it is read from the table and then
    // expected inside the copied text. Major 14 and minor 3 stay as they were; only the bracketed
    // id changes.
    const std::string embed =
        Admin().Scalar("SELECT embedid FROM " + Db() + ".textembed WHERE textid = " + std::to_string(firstCopy));
    EXPECT_EQ(TextColumn(firstCopy, "text"), "<img src=\"" + HtmlPath(copy, firstCopy, "files") +
                                                 "a.png\">&lt;#Embed.14.3/[wqEmbedId" + embed + "]x#&gt;");
    EXPECT_EQ(TextColumn(firstCopy, "unpublishedtext"), HtmlPath(copy, firstCopy, "files"));
    EXPECT_EQ(TextColumn(secondCopy, "text"), HtmlPath(copy, secondCopy, "files") + "b.png");
    EXPECT_EQ(TextColumn(secondCopy, "previoustext"), "old");
    // The copy needs an embed row of its own. With a shared id, deleting one text would also take
    // the embed of the other.
    EXPECT_NE(embed, "100");
    EXPECT_EQ(Count("textembedproperty WHERE embedid = " + embed + " AND propertytype = 8 AND integer_value = -1"), 1);
    EXPECT_EQ(Count("textembed WHERE embedid = 100 AND textid = " + std::to_string(pageText)), 1);
    EXPECT_EQ(FileNames(TextFolder(copy, firstCopy, "files")), "a.png");
    EXPECT_EQ(FileNames(TextFolder(copy, secondCopy, "files")), "b.png");
    // No folder may stay behind under the source text's id: the folder is moved to the new id, not
    // duplicated.
    EXPECT_FALSE(std::filesystem::exists(TextFolder(copy, pageText, "files")));
    // The source is untouched.
    EXPECT_EQ(TextColumn(pageText, "unpublishedtext"), firstPath);
}

TEST_F(TextsManagerTest, ACopyOfThePageCarriesItsTextsFilesAndFolders) {
    const std::string path = HtmlPath(page, pageText, "files");
    Admin().Exec("UPDATE " + Db() + ".text SET text = '<img src=\"" + path +
                 "a.png\">' WHERE textid = " + std::to_string(pageText));
    // Here the file exists only under the source page. It reaches the copy only if CopyFeature2
    // copies the feature folder and the text folder is then renamed to the new text id, so this
    // test covers both steps in their real order.
    WriteFile(TextFolder(page, pageText, "files") / "a.png", "a");
    auto visit = Visit();
    const long copy = visit->Features()->CopyFeature2(pageNav, sectionNav, 0, "withdata", false);
    ASSERT_GT(copy, 0);
    ASSERT_FALSE(visit->IsShutDown());
    // The block is picked by sub-feature 0, so that the query names one row even if the copied
    // page has further texts.
    const std::string copiedText = Admin().Scalar(
        "SELECT textid FROM " + Db() + ".text WHERE featureid = " + std::to_string(copy) + " AND subfeatureid = 0");
    const long copied = std::stol(copiedText);
    EXPECT_EQ(TextColumn(copied, "copiedtextid"), std::to_string(pageText));
    EXPECT_EQ(TextColumn(copied, "text"), "<img src=\"" + HtmlPath(copy, copied, "files") + "a.png\">");
    EXPECT_EQ(FileNames(TextFolder(copy, copied, "files")), "a.png");
    EXPECT_EQ(TextColumn(pageText, "text"), "<img src=\"" + path + "a.png\">");
}

TEST_F(TextsManagerTest, CopyingTheTextsOfASiteWithPlacedQueriesCopiesTheirInstances) {
    const long copy = AddFeature(SecurePageComponent, "featurename = 'Copy', componentfile = 'page.wq'");
    // This visit has recording doubles for the query instances, so the test checks which calls are
    // made and in what order, not their effect on the tables.
    auto visit = TemplateVisit();
    TextsOf(visit)->CopyFeatureTexts(page, copy);
    EXPECT_EQ(Count("text WHERE featureid = " + std::to_string(copy)), 1);
    // The instances are copied first and the references in the texts are remapped afterwards,
    // since a remap needs the new instances to point to. The remap names all three HTML columns;
    // one left out would keep references to the source's instances.
    EXPECT_THAT(
        templateFeatures->instances->calls,
        ElementsAre("CopyOfCopiedBases " + std::to_string(page) + " " + std::to_string(copy) + " 2 0",
                    "Remap " + std::to_string(copy) + " text textid text,previoustext,unpublishedtext featureid"));
}

TEST_F(TextsManagerTest, RemappingAfterAFormCopyFollowsTheMapInOrder) {
    // The tag of major 22 has minor 1 just like the first tag, so it shows that the major is
    // compared too. The NULL column checks that an absent text does no harm.
    Admin().Exec("UPDATE " + Db() +
                 ".text SET text = '&lt;#Embed.23.1#&gt;&lt;#Embed.23.2/o#&gt;&lt;#Embed.22.1#&gt;', "
                 "unpublishedtext = NULL WHERE textid = " +
                 std::to_string(pageText));
    auto visit = Visit();
    // 1 -> 2, then 2 -> 5: a later row works on the result of the earlier ones.
    TextsOf(visit)->RemapEmbedMinorsInFeatureTexts(kSite, 23, "SELECT 1 AS oldid, 2 AS newid UNION ALL SELECT 2, 5",
                                                   "oldid", "newid", page, 0);
    // The first tag goes from 23.1 to 23.2 and then to 23.5, while the second goes from 23.2 to
    // 23.5 and keeps its option. With the map rows in the opposite order the first tag would end
    // at 23.2.
    EXPECT_EQ(TextColumn(pageText, "text"), "&lt;#Embed.23.5#&gt;&lt;#Embed.23.5/o#&gt;&lt;#Embed.22.1#&gt;");
    EXPECT_EQ(TextColumn(pageText, "unpublishedtext"), "");
}

TEST_F(TextsManagerTest, DeletingATextListTakesItsEmbedsAndFolders) {
    // Embed 200 belongs to the text to be deleted and embed 201 to one that stays. The second is
    // the control for a delete that reaches too far.
    Admin().Exec("INSERT INTO " + Db() + ".textembed(embedid, textid) VALUES(200, " + std::to_string(pageText) +
                 "), (201, " + std::to_string(sectionText) + ")");
    Admin().Exec("INSERT INTO " + Db() + ".textembedproperty(embedid, propertytype) VALUES(200, 1), (201, 1)");
    WriteFile(TextFolder(page, pageText, "files") / "a.png", "a");
    WriteFile(TextFolder(section, sectionText, "files") / "s.png", "s");
    auto visit = Visit();
    // The list has an entry that is no number. It must be passed over without stopping the
    // deletion of the valid id beside it.
    TextsOf(visit)->DeleteTextList(std::to_string(pageText) + ", x");
    EXPECT_EQ(Count("text WHERE textid = " + std::to_string(pageText)), 0);
    EXPECT_EQ(Count("textembed WHERE embedid = 200"), 0);
    EXPECT_EQ(Count("textembedproperty WHERE embedid = 200"), 0);
    // The check is on the text's whole folder, one level above "files", so an empty folder left
    // behind would fail it.
    EXPECT_FALSE(std::filesystem::exists(SiteFolder() / std::to_string(page) / "text" / std::to_string(pageText)));
    EXPECT_EQ(Count("textembed WHERE embedid = 201"), 1);
    EXPECT_EQ(FileNames(TextFolder(section, sectionText, "files")), "s.png");
    // An empty list must do nothing and leave the visit running, since an IN () with nothing in it
    // is an error in most SQL dialects.
    TextsOf(visit)->DeleteTextList("");
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(TextsManagerTest, AbstractTextsAndDesignNotes) {
    auto visit = Visit();
    auto feature = visit->Features()->GetFeature(page);
    // Asking for abstract 0 makes the block under sub-feature -1 and records its id in the
    // feature's abstracttextid column.
    auto first = feature->GetOrCreateAbstractText(0);
    ASSERT_GT(first->textId(), 0);
    EXPECT_EQ(first->subFeatureId(), -1);
    EXPECT_EQ(first->PublishPermission(), "Edit Abstract");
    EXPECT_EQ(
        Admin().Scalar("SELECT abstracttextid FROM " + Db() + ".feature WHERE featureid = " + std::to_string(page)),
        std::to_string(first->textId()));
    // Number 3 has no block of its own and falls back to the first one, so nothing new is made for
    // it.
    EXPECT_EQ(feature->GetOrCreateAbstractText(3)->textId(), first->textId());
    // Number 2 does get its own block, under sub-feature -2. The feature row must go on naming the
    // first abstract, so making the second may not write abstracttextid.
    auto second = feature->GetOrCreateAbstractText(2);
    EXPECT_EQ(second->subFeatureId(), -2);
    EXPECT_EQ(
        Admin().Scalar("SELECT abstracttextid FROM " + Db() + ".feature WHERE featureid = " + std::to_string(page)),
        std::to_string(first->textId()));

    EXPECT_EQ(feature->GetDesignNotes(), "");
    // Design notes are the text stored under sub-feature 502, given back without the spaces around
    // it.
    AddText(page, 502, "  notes  ");
    // The feature is fetched again because the earlier object has already answered with empty
    // notes, so the check does not depend on whether that answer is kept.
    EXPECT_EQ(visit->Features()->GetFeature(page)->GetDesignNotes(), "notes");
}

} // namespace
} // namespace wq::test
