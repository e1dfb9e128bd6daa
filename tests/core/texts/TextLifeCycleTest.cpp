// The life of a text: locks and their conflicts, saves of the current and the unpublished version
// with the files they move between the version folders, approval and its e-mail, and the
// confirmation of waiting files. Each step is checked in the rows and in the folders.

#include "tests/core/texts/TextsFixture.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/SmtpSinkFixture.h"

#include "core/common/NotBuilt.h"
#include "core/email/Emails.h"
#include "core/email/IEmailFormatter2.h"
#include "core/request/files/FileFolder.h"
#include "core/sites/ISiteEmailEvent.h"

#include <gmock/gmock.h>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Runs one operation at a time on a text and compares what it returns with what it leaves in the
// database and on disk. A test sets up the text row by SQL and writes files into the version
// folders, then opens a visit, loads the text through that visit's features manager and calls the
// operation. Results are mostly read back by separate SQL and file reads, so a wrong write cannot
// hide behind values held in the text object. Order matters: the visit helpers replace the
// recording features manager, so settings and expectations on it belong after the visit is opened.
// The mail tests swap in recording or failing services through factories, and the last one sends
// through a real SMTP exchange.
class TextLifeCycleTest : public TextsTest {};

// LockText succeeds when the row's owner is 0, is the asking user, or is the holder named as
// second argument. With owner 7, LockText(5, 0) returns false and leaves 7, while LockText(5, 7)
// returns true and writes 5. Naming a holder does no harm when the text is free: owner 0 with
// LockText(5, 7) still ends at 5.
TEST_F(TextLifeCycleTest, LocksAreTakenOnlyFromTheFreeOwnerOrTheNamedHolder) {
    struct Case {
        const char* name;
        // 0 stands for a text that nobody has locked.
        long owner; // lock owner of the row
        long user;  // LockText(user, unlockUser)
        // The holder whose lock may be taken over; 0 names nobody.
        long unlockUser;
        bool result;
        long ownerAfter;
    };
    const Case cases[] = {
        {"free text", 0, 5, 0, true, 5},
        {"held by the user", 5, 5, 0, true, 5},
        {"held by another", 7, 5, 0, false, 7},
        {"taken over from the named holder", 7, 5, 7, true, 5},
        {"free text, another holder named", 0, 5, 7, true, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Admin().Exec("UPDATE " + Db() + ".text SET lockedbyuserid = " + std::to_string(c.owner) +
                     " WHERE textid = " + std::to_string(pageText));
        // Opened after the UPDATE and anew for each case, so the text is loaded with the owner
        // just written and not with that of the case before.
        auto visit = Visit();
        auto text = TextsOf(visit)->GetTextByTextId(pageText);
        EXPECT_EQ(text->LockText(c.user, c.unlockUser), c.result);
        EXPECT_EQ(TextColumn(pageText, "lockedbyuserid"), std::to_string(c.ownerAfter));
    }
}

TEST_F(TextLifeCycleTest, ALockTakenAfterLoadingWinsOverTheLoadedFreeOwner) {
    auto visit = Visit();
    auto text = TextsOf(visit)->GetTextByTextId(pageText);
    // Pins down the starting point: the object has seen a free text before the row changes behind
    // its back. If it had not, the refusal below would prove nothing about stale values.
    ASSERT_EQ(text->LockedByUserId(), 0);
    Admin().Exec("UPDATE " + Db() + ".text SET lockedbyuserid = 7 WHERE textid = " + std::to_string(pageText));
    // The object still holds owner 0 while the row says 7, so only a check against the row itself
    // can give false here.
    EXPECT_FALSE(text->LockText(5, 0));
    EXPECT_EQ(TextColumn(pageText, "lockedbyuserid"), "7");
    // Unlocking is for the holder only.
    auto fresh = TextsOf(visit)->GetTextByTextId(pageText);
    // User 5 does not hold the lock, so the call leaves 7 in the row without raising an error; the
    // same call for user 7 then writes 0.
    fresh->UnlockText(5);
    EXPECT_EQ(TextColumn(pageText, "lockedbyuserid"), "7");
    fresh->UnlockText(7);
    EXPECT_EQ(TextColumn(pageText, "lockedbyuserid"), "0");
}

TEST_F(TextLifeCycleTest, SavesFailWithoutChangingAnythingWhileAnotherUserHoldsTheLock) {
    // The two rounds cover a lock that the load already shows and one that appears only in the row
    // afterwards. Both must end in the same refusal.
    for (const bool lockAfterLoading : {false, true}) {
        SCOPED_TRACE(lockAfterLoading ? "lock taken between load and save" : "lock held at load");
        Admin().Exec("UPDATE " + Db() + ".text SET lockedbyuserid = " + (lockAfterLoading ? "0" : "7") +
                     ", text = '<p>Page</p>', unpublishedtext = '' WHERE textid = " + std::to_string(pageText));
        // Removes what the previous round left on disk, so that the empty previousfiles folder
        // checked below says something about this round alone.
        std::filesystem::remove_all(SiteFolder());
        // Gives a save that wrongly goes ahead a file to shift: it would turn up in previousfiles.
        WriteFile(TextFolder(page, pageText, "files") / "a.png", "current");
        auto visit = Visit();
        auto text = TextsOf(visit)->GetTextByTextId(pageText);
        // Called for its effect, not its value: reading a property makes sure the row's values are
        // loaded before the lock is set below.
        text->LockedByUserId();
        if (lockAfterLoading) {
            Admin().Exec("UPDATE " + Db() + ".text SET lockedbyuserid = 7 WHERE textid = " + std::to_string(pageText));
        }
        // User 5 saves against holder 7. Both kinds of save report the refusal as the string
        // "Failed", and neither may touch a text column, the lock or the files.
        EXPECT_EQ(text->UpdateCurrentText2("<p>New</p>", 5), "Failed");
        EXPECT_EQ(text->UpdateUnpublishedText("<p>Draft</p>", 5), "Failed");
        EXPECT_EQ(TextColumn(pageText, "text"), "<p>Page</p>");
        EXPECT_EQ(TextColumn(pageText, "unpublishedtext"), "");
        EXPECT_EQ(TextColumn(pageText, "lockedbyuserid"), "7");
        EXPECT_EQ(FileNames(TextFolder(page, pageText, "previousfiles")), "");
        // A refused save is an ordinary result: the visit stays open for further work.
        EXPECT_FALSE(visit->IsShutDown());
    }
}

// The new HTML points to b.png in the previous folder, as when content of the older version is put
// back. Publishing has to bring that file into the current folder, keep a.png for the version
// being replaced, and rewrite the links of both texts to the folders they end up in.
TEST_F(TextLifeCycleTest, PublishingShiftsTheCurrentVersionAndItsFilesToPreviousAndFreesTheLock) {
    const std::string current = HtmlPath(page, pageText, "files");
    const std::string previous = HtmlPath(page, pageText, "previousfiles");
    Admin().Exec("UPDATE " + Db() + ".text SET lockedbyuserid = 5, text = '<img src=\"" + current +
                 "a.png\">' WHERE textid = " + std::to_string(pageText));
    WriteFile(TextFolder(page, pageText, "files") / "a.png", "current a");
    WriteFile(TextFolder(page, pageText, "previousfiles") / "b.png", "previous b");
    // No text refers to c.png, so its presence in previousfiles afterwards shows that publishing
    // does not empty that folder.
    WriteFile(TextFolder(page, pageText, "previousfiles") / "c.png", "previous c, not referred to");
    auto visit = Visit();
    auto text = TextsOf(visit)->GetTextByTextId(pageText);

    // The saving user must be 5, the lock holder set above; any other user would get "Failed".
    EXPECT_EQ(text->UpdateCurrentText2("<img src=\"" + previous + "b.png\">", 5), "Updated");

    // The link was passed in with the previousfiles path and is stored with the files path. The
    // replaced text goes the opposite way, from files to previousfiles.
    EXPECT_EQ(TextColumn(pageText, "text"), "<img src=\"" + current + "b.png\">");
    EXPECT_EQ(TextColumn(pageText, "previoustext"), "<img src=\"" + previous + "a.png\">");
    EXPECT_EQ(TextColumn(pageText, "lockedbyuserid"), "0");
    EXPECT_EQ(TextColumn(pageText, "lastupdateduserid"), "5");
    // Files are copied between the folders: a.png remains in files although the new text no longer
    // mentions it, and b.png remains in previousfiles.
    EXPECT_EQ(FileNames(TextFolder(page, pageText, "files")), "a.png,b.png");
    EXPECT_EQ(FileNames(TextFolder(page, pageText, "previousfiles")), "a.png,b.png,c.png");
    EXPECT_EQ(ReadFile(TextFolder(page, pageText, "previousfiles") / "a.png"), "current a");
    // The object reads the saved row again.
    EXPECT_EQ(text->PublishedText(), "<img src=\"" + current + "b.png\">");
    // Exactly one stamp, for the feature that owns the text; a second call would make the list
    // longer and fail here.
    EXPECT_THAT(features->updated, ElementsAre(page));
    // A text that consists of nothing but an image counts as content, so the feature is not marked
    // blank.
    EXPECT_EQ(Admin().Scalar("SELECT blankcontent FROM " + Db() + ".feature WHERE featureid = " + std::to_string(page)),
              "0");
}

TEST_F(TextLifeCycleTest, ADifferingPreviousFileWaitsUntilItsOverwriteIsConfirmed) {
    const std::string previous = HtmlPath(page, pageText, "previousfiles");
    // The two files named b.png differ in content and in length (9 and 18 bytes), so they cannot
    // pass for the same file.
    WriteFile(TextFolder(page, pageText, "files") / "b.png", "current b");
    WriteFile(TextFolder(page, pageText, "previousfiles") / "b.png", "previous b, longer");
    auto visit = Visit();
    auto text = TextsOf(visit)->GetTextByTextId(pageText);

    // The file in the current folder is left alone at first. The incoming one is parked in
    // previoustocurrentfiles, and the result tells the caller that a confirmation is due.
    EXPECT_EQ(text->UpdateCurrentText2("<img src=\"" + previous + "b.png\">", 5), "FilesToConfirm");
    EXPECT_EQ(ReadFile(TextFolder(page, pageText, "files") / "b.png"), "current b");
    EXPECT_EQ(FileNames(TextFolder(page, pageText, "previoustocurrentfiles")), "b.png");

    // Without arguments the call overwrites nothing and returns a response that lists the waiting
    // files. The later call with true carries out the overwrite, empties the waiting folder and
    // returns null because nothing is left to confirm.
    auto response = text->ConfirmCurrentFileOverwrites();
    ASSERT_NE(response, nullptr);
    EXPECT_THAT(response->xml(), HasSubstr("<SourceFile Name=\"b.png\""));
    EXPECT_EQ(text->ConfirmCurrentFileOverwrites("", true), nullptr);
    EXPECT_EQ(ReadFile(TextFolder(page, pageText, "files") / "b.png"), "previous b, longer");
    EXPECT_EQ(FileNames(TextFolder(page, pageText, "previoustocurrentfiles")), "");
}

// An empty save on the section's main text stores -1, the database's true, in blankcontent,
// whereas the page test above expects 0 for content. The replaced text is still kept as the
// previous version.
TEST_F(TextLifeCycleTest, ABlankSectionTextSetsBlankContent) {
    auto visit = Visit();
    EXPECT_EQ(TextsOf(visit)->GetTextByTextId(sectionText)->UpdateCurrentText2("", 1), "Updated");
    EXPECT_EQ(
        Admin().Scalar("SELECT blankcontent FROM " + Db() + ".feature WHERE featureid = " + std::to_string(section)),
        "-1");
    EXPECT_EQ(TextColumn(sectionText, "previoustext"), "<p>Section</p>");
    EXPECT_THAT(features->updated, ElementsAre(section));
}

// The link is percent-encoded and the file name is not: a%20b.png must be decoded to find "a
// b.png" on disk, yet stays encoded in the stored HTML. Only files the draft refers to are copied,
// so z.png stays behind. Unlike publishing, saving a draft leaves the user's lock in place.
TEST_F(TextLifeCycleTest, TheUnpublishedVersionTakesTheFilesItRefersToAndKeepsTheLock) {
    const std::string current = HtmlPath(page, pageText, "files");
    const std::string unpublished = HtmlPath(page, pageText, "unpublishedfiles");
    Admin().Exec("UPDATE " + Db() + ".text SET lockedbyuserid = 5 WHERE textid = " + std::to_string(pageText));
    WriteFile(TextFolder(page, pageText, "files") / "a b.png", "current a");
    WriteFile(TextFolder(page, pageText, "files") / "z.png", "not referred to");
    auto visit = Visit();
    auto text = TextsOf(visit)->GetTextByTextId(pageText);

    EXPECT_EQ(text->UpdateUnpublishedText("<img src=\"" + current + "a%20b.png\">", 5), "Updated");
    EXPECT_EQ(TextColumn(pageText, "unpublishedtext"), "<img src=\"" + unpublished + "a%20b.png\">");
    EXPECT_EQ(TextColumn(pageText, "lockedbyuserid"), "5");
    EXPECT_EQ(TextColumn(pageText, "text"), "<p>Page</p>");
    EXPECT_EQ(FileNames(TextFolder(page, pageText, "unpublishedfiles")), "a b.png");
    // The editor now starts from the unpublished version.
    EXPECT_EQ(TextsOf(visit)->GetTextByTextId(pageText)->GetUnpublishedTextForEditing(),
              "<img src=\"" + unpublished + "a%20b.png\">");
}

// With no draft stored, the unpublished folder is rebuilt from the current one: old.png goes and
// a.png arrives, although the empty text refers to neither. Only the folder is prepared; the row's
// unpublishedtext stays empty until a save.
TEST_F(TextLifeCycleTest, EditingWithoutAnUnpublishedVersionStartsFromTheCurrentFiles) {
    Admin().Exec("UPDATE " + Db() + ".text SET text = '' WHERE textid = " + std::to_string(pageText));
    WriteFile(TextFolder(page, pageText, "files") / "a.png", "current a");
    WriteFile(TextFolder(page, pageText, "unpublishedfiles") / "old.png", "left over");
    auto visit = Visit();
    EXPECT_EQ(TextsOf(visit)->GetTextByTextId(pageText)->GetUnpublishedTextForEditing(), "");
    EXPECT_EQ(FileNames(TextFolder(page, pageText, "unpublishedfiles")), "a.png");
    EXPECT_EQ(TextColumn(pageText, "unpublishedtext"), "");
}

// The e-mail seam: records the events it was asked for and fires nothing else.
class RecordingEmails : public wq::Emails {
public:
    // Keeps a reference to the list of the RecordingEmails that made it, so it must not outlive
    // that object. An id enters the list when the event is fired, not when it is fetched.
    class Event : public ISiteEmailEvent {
    public:
        explicit Event(std::vector<long>& fired, long id) : fired_(fired), id_(id) {}
        void Fire(IEmailFormatter2&) override { fired_.push_back(id_); }

    private:
        std::vector<long>& fired_;
        long id_;
    };
    std::shared_ptr<ISiteEmailEvent> GetSiteEmailEvent(long, long emailEventId) override {
        return std::make_shared<Event>(fired, emailEventId);
    }
    std::shared_ptr<IEmailFormatter2> GetWebPageEF(long, long featureId) override {
        // Records the feature for which a formatter was requested. The formatter itself can be a
        // bare one, since Event::Fire ignores it.
        formatterFeatures.push_back(featureId);
        return std::make_shared<IEmailFormatter2>();
    }
    std::vector<long> fired;
    std::vector<long> formatterFeatures;
};

// The event id is found in two steps: the text row names a feature setting, here ApprovalMail, and
// that setting's value is the id. "12" fires event 12, while "0", "x" and a missing setting fire
// nothing and raise no error. The text is marked as awaiting approval in each case, mailed or not.
TEST_F(TextLifeCycleTest, ApprovalRequestsMailOnlyInAWebRequestWithAnEventAboveZero) {
    struct Case {
        const char* name;
        bool web;
        const char* settingValue; // nullptr: the feature has no such setting
        bool mailed;
    };
    const Case cases[] = {
        {"web request, event 12", true, "12", true},       {"background, event 12", false, "12", false},
        {"web request, event 0", true, "0", false},        {"web request, not a number", true, "x", false},
        {"web request, no setting", true, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Admin().Exec("UPDATE " + Db() +
                     ".text SET awaitingapproval = 0, approvalrequestemailsetting = "
                     "'ApprovalMail' WHERE textid = " +
                     std::to_string(pageText));
        auto visit = c.web ? WebVisit() : Visit();
        auto emails = std::make_shared<RecordingEmails>();
        visit->SetEmailsFactory([emails] { return emails; });
        // Has to follow the opening of the visit, which puts a new recorder into features; a
        // setting made earlier would be lost with the old one.
        features->featureWithSettings = std::make_shared<FeatureWithSettings>();
        features->settingsFeatureId = page;
        if (c.settingValue) {
            features->featureWithSettings->settings.Add(platform::Variant("ApprovalMail"),
                                                        platform::Variant(c.settingValue));
        }
        TextsOf(visit)->GetTextByTextId(pageText)->RequestApproval();
        EXPECT_EQ(TextColumn(pageText, "awaitingapproval"), "-1");
        if (c.mailed) {
            EXPECT_THAT(emails->fired, ElementsAre(12));
            EXPECT_THAT(emails->formatterFeatures, ElementsAre(page));
        } else {
            EXPECT_THAT(emails->fired, IsEmpty());
        }
    }
}

TEST_F(TextLifeCycleTest, AnApprovalRequestWhoseMailCannotBeSentChangesNothing) {
    Admin().Exec("UPDATE " + Db() +
                 ".text SET approvalrequestemailsetting = 'ApprovalMail' WHERE textid = " + std::to_string(pageText));
    auto visit = WebVisit();
    features->featureWithSettings = std::make_shared<FeatureWithSettings>();
    features->settingsFeatureId = page;
    // An id above zero is needed, otherwise the event would never be requested and the error would
    // not occur.
    features->featureWithSettings->settings.Add(platform::Variant("ApprovalMail"), platform::Variant("3"));
    // An e-mail service whose event cannot be had (a subsystem not built) stops the request before its write.
    struct UnbuiltEmails : wq::Emails {
        std::shared_ptr<ISiteEmailEvent> GetSiteEmailEvent(long, long) override {
            RaiseNotBuilt("Emails", "GetSiteEmailEvent");
        }
    };
    visit->SetEmailsFactory([] { return std::make_shared<UnbuiltEmails>(); });
    // 445 is the error number that RaiseNotBuilt produces. It must reach the caller, and the row
    // must still say 0, which holds only if the event is fetched before the flag is written.
    EXPECT_EQ(ErrorNumberOf([&] { TextsOf(visit)->GetTextByTextId(pageText)->RequestApproval(); }), 445);
    EXPECT_EQ(TextColumn(pageText, "awaitingapproval"), "0");
}

TEST_F(TextLifeCycleTest, DisapprovalAndApprovalMoveTheUnpublishedVersion) {
    const std::string current = HtmlPath(page, pageText, "files");
    const std::string unpublished = HtmlPath(page, pageText, "unpublishedfiles");
    const std::string previous = HtmlPath(page, pageText, "previousfiles");
    auto visit = Visit();
    auto texts = TextsOf(visit);

    // Nothing waits: a refusal does nothing, an approval of nothing fails.
    texts->GetTextByTextId(pageText)->Disapprove(true);
    EXPECT_EQ(texts->GetTextByTextId(pageText)->Approve2(3), "Failed");
    EXPECT_EQ(TextColumn(pageText, "text"), "<p>Page</p>");

    // The argument of Disapprove decides the fate of the draft: false only clears the waiting flag
    // and keeps 'draft', true empties unpublishedtext as well.
    Admin().Exec("UPDATE " + Db() + ".text SET awaitingapproval = -1, unpublishedtext = 'draft' WHERE textid = " +
                 std::to_string(pageText));
    texts->GetTextByTextId(pageText)->Disapprove(false);
    EXPECT_EQ(TextColumn(pageText, "awaitingapproval"), "0");
    EXPECT_EQ(TextColumn(pageText, "unpublishedtext"), "draft");
    // The refusal before this cleared the flag, and refusing a text that is not waiting does
    // nothing, so the flag must be set again.
    Admin().Exec("UPDATE " + Db() + ".text SET awaitingapproval = -1 WHERE textid = " + std::to_string(pageText));
    texts->GetTextByTextId(pageText)->Disapprove(true);
    EXPECT_EQ(TextColumn(pageText, "unpublishedtext"), "");

    // The lock belongs to user 9 while user 3 approves. Approval goes through despite the foreign
    // lock and leaves it at 9, whereas UpdateCurrentText2 would refuse and, on success, free the
    // lock.
    Admin().Exec("UPDATE " + Db() + ".text SET awaitingapproval = -1, lockedbyuserid = 9, text = '<img src=\"" +
                 current + "a.png\">', unpublishedtext = '<img src=\"" + unpublished +
                 "u.png\">' WHERE textid = " + std::to_string(pageText));
    WriteFile(TextFolder(page, pageText, "files") / "a.png", "current a");
    WriteFile(TextFolder(page, pageText, "unpublishedfiles") / "u.png", "unpublished u");
    EXPECT_EQ(texts->GetTextByTextId(pageText)->Approve2(3), "Updated");
    // Links are rewritten along the chain of folders: u.png from unpublishedfiles to files, and
    // a.png from files to previousfiles.
    EXPECT_EQ(TextColumn(pageText, "text"), "<img src=\"" + current + "u.png\">");
    EXPECT_EQ(TextColumn(pageText, "previoustext"), "<img src=\"" + previous + "a.png\">");
    EXPECT_EQ(TextColumn(pageText, "unpublishedtext"), "");
    EXPECT_EQ(TextColumn(pageText, "awaitingapproval"), "0");
    EXPECT_EQ(TextColumn(pageText, "lockedbyuserid"), "9");
    EXPECT_EQ(TextColumn(pageText, "lastupdateduserid"), "3");
    EXPECT_EQ(FileNames(TextFolder(page, pageText, "files")), "a.png,u.png");
    EXPECT_EQ(FileNames(TextFolder(page, pageText, "previousfiles")), "a.png");
}

// A features manager whose last-updated stamp cannot be set.
class UnstampableFeatures : public RecordingFeatures {
public:
    void SetFeatureLastUpdated(long) override { RaiseNotBuilt("Features", "SetFeatureLastUpdated"); }
};

// Both folders hold an a.png with different content, so a copy in either direction would show in
// the reads below. The failing stamp must leave the files and the text row as they were, which
// means no file may be moved before the stamp has succeeded.
TEST_F(TextLifeCycleTest, APublicationWhoseStampFailsMovesNoFile) {
    const std::string previous = HtmlPath(page, pageText, "previousfiles");
    WriteFile(TextFolder(page, pageText, "files") / "a.png", "current a");
    WriteFile(TextFolder(page, pageText, "previousfiles") / "a.png", "previous a");
    // Opened directly, not through Visit(), because this test supplies its own features manager.
    ScopedVisit visit = SiteDatabaseFixture::SiteVisit(kSite);
    auto unstampable = std::make_shared<UnstampableFeatures>();
    visit->SetFeaturesFactory([unstampable] { return unstampable; });
    EXPECT_EQ(ErrorNumberOf([&] {
                  TextsOf(visit)->GetTextByTextId(pageText)->UpdateCurrentText2("<img src=\"" + previous + "a.png\">",
                                                                                1);
              }),
              445);
    EXPECT_EQ(ReadFile(TextFolder(page, pageText, "previousfiles") / "a.png"), "previous a");
    EXPECT_EQ(ReadFile(TextFolder(page, pageText, "files") / "a.png"), "current a");
    EXPECT_EQ(TextColumn(pageText, "text"), "<p>Page</p>");
}

TEST_F(TextLifeCycleTest, SavesReachTheFormTemplatePartsWhereTheSiteHasThem) {
    Admin().Exec("UPDATE " + Db() + ".text SET texttype = 11 WHERE textid = " + std::to_string(pageText));
    auto visit = TemplateVisit();
    EXPECT_EQ(TextsOf(visit)->GetTextByTextId(pageText)->UpdateCurrentText2("<p>x</p>", 1), "Updated");
    EXPECT_THAT(templateFeatures->views->updated, ElementsAre(pageText));
    const std::string id = std::to_string(pageText);
    // The recorded call carries the table, the three version columns in one list, the id column,
    // the row id, the feature, the instance type and the base id. The text's own id appears twice,
    // as row and as base.
    EXPECT_THAT(templateFeatures->instances->calls,
                ElementsAre("DeleteUnreferenced text previoustext,text,unpublishedtext textid " + id + " " +
                            std::to_string(page) + " 2 " + id));
    EXPECT_EQ(TextsOf(visit)->GetTextByTextId(pageText)->UpdateUnpublishedText("<p>y</p>", 1), "Updated");
    // Saving the draft triggers the instance cleanup again, giving two calls, but not the
    // sale-view update, which stays at the one call from publishing.
    EXPECT_EQ(templateFeatures->instances->calls.size(), 2u);
    EXPECT_EQ(templateFeatures->views->updated.size(), 1u);
}

// The tags stand in the stored HTML in escaped form. For major 14 with Minor3 mapped to 30,
// Embed.14.3/x becomes Embed.14.30/x with its suffix kept, while Embed.15.3 has the same minor
// under another major and is left alone.
TEST_F(TextLifeCycleTest, RemapEmbedMinorsRenumbersTheTagsOfOneMajorInEveryVersion) {
    Admin().Exec("UPDATE " + Db() +
                 ".text SET text = 'a&lt;#Embed.14.3/x#&gt;b&lt;#Embed.15.3#&gt;', "
                 "previoustext = '&lt;#Embed.14.3#&gt;&lt;#Embed.14.4:y#&gt;', unpublishedtext = 'none' "
                 "WHERE textid = " +
                 std::to_string(pageText));
    auto visit = Visit();
    platform::Dictionary minors;
    // The key is the word Minor followed by the old number; the value is the new number.
    minors.Add(platform::Variant("Minor3"), platform::Variant(30L));
    TextsOf(visit)->GetTextByTextId(pageText)->RemapEmbedMinors(14, minors);
    EXPECT_EQ(TextColumn(pageText, "text"), "a&lt;#Embed.14.30/x#&gt;b&lt;#Embed.15.3#&gt;");
    // A minor the map does not name keeps its number.
    EXPECT_EQ(TextColumn(pageText, "previoustext"), "&lt;#Embed.14.30#&gt;&lt;#Embed.14.4:y#&gt;");
    // A version without tags must come through unchanged.
    EXPECT_EQ(TextColumn(pageText, "unpublishedtext"), "none");
}

} // namespace
} // namespace wq::test

namespace wq::test {
namespace {

// The approval request of a web request sends the event's mail, its page tags expanded, through the real e-mail
// service to the SMTP sink.
TEST_F(TextLifeCycleTest, AnApprovalRequestSendsTheApprovalMail) {
    SmtpSinkFixture sink;
    sink.SaveIntoInstallation(Admin());
    Admin().Exec("INSERT INTO " + Db() + ".emailevent(featureid, name, editpermission, emaileventtype) VALUES(" +
                 std::to_string(page) + ", 'approval', '', 3)");
    // The id is assigned by the database, so the highest one is read back right after the insert.
    // It links the e-mail row to the event and later serves as the value of the feature setting.
    const std::string event = Admin().Scalar("SELECT MAX(emaileventid) FROM " + Db() + ".emailevent");
    Admin().Exec("INSERT INTO " + Db() + ".email(emaileventid, name, fromlist, tolist, subject, message) VALUES(" +
                 event +
                 ", 'a', 'system@example.org', 'approver@example.org', 'Approve <#E-Embed.4.0#>', "
                 "'Please look at <#E-Embed.4.1#>')");
    Admin().Exec("UPDATE " + Db() +
                 ".text SET awaitingapproval = 0, approvalrequestemailsetting = 'ApprovalMail' "
                 "WHERE textid = " +
                 std::to_string(pageText));
    auto visit = WebVisit();
    features->featureWithSettings = std::make_shared<FeatureWithSettings>();
    features->settingsFeatureId = page;
    features->featureWithSettings->settings.Add(platform::Variant("ApprovalMail"), platform::Variant(event));
    // The ampersand shows whether the name is HTML-escaped on its way into the mail: the subject
    // must carry a plain "&". The name is set on the feature object handed out by the test, not in
    // the feature row, which says Offers.
    features->featureWithSettings->FeatureName("Home & garden");
    const std::string pageName = "Home & garden";
    TextsOf(visit)->GetTextByTextId(pageText)->RequestApproval();
    EXPECT_EQ(TextColumn(pageText, "awaitingapproval"), "-1");
    // Blocks until the sink has received the message; the size check after it guards the access to
    // messages[0].
    const auto messages = sink.WaitForMessages(1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_THAT(messages[0].rcptTo, ElementsAre("approver@example.org"));
    EXPECT_THAT(messages[0].data, HasSubstr("\r\nSubject: Approve " + pageName + "\r\n"));
    // The blank line before the text ties the match to the start of the body. The comparison ends
    // at the question mark, leaving the query part of the address open.
    EXPECT_THAT(messages[0].data, HasSubstr("\r\n\r\nPlease look at http://localhost/sites/" + std::to_string(kSite) +
                                            "/" + std::to_string(page) + "/?"));
    // The text fixture's own SetUp does not clear these two tables, so the test removes its rows,
    // e-mails before the events they point to.
    Admin().Exec({"DELETE FROM " + Db() + ".email", "DELETE FROM " + Db() + ".emailevent"});
}

} // namespace
} // namespace wq::test
