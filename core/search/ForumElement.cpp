/*
 * Holds one forum posting in memory, read from its row on first access and written back as a
 * whole. Accessors go through Load, so Configure is cheap and an id with no row turns into 0.
 * Setters change the memory copy until Update or AssignTemporaryFileFolder reaches Save, which
 * checks rights, sanitises the content, writes the row, sends the e-mail event that fits and has
 * the Forum manager recount the thread. The state found at load (new, published) decides who may
 * save and which event fires.
 */
#include "core/search/ForumElement.h"

#include "core/common/Common.h"
#include "core/email/Emails.h"
#include "core/email/IEmailFormatter2.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/files/FileFolder.h"
#include "core/request/files/FileManagement.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/search/Forum.h"
#include "core/sites/ISiteEmailEvent.h"
#include "core/sites/Site.h"
#include "core/texts/Texts.h"
#include "core/users/User.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

namespace wq {
namespace {

std::string Id(long value) {
    return std::to_string(value);
}

// Null counts as false and any number but 0 as true, so the -1 written by this code and a plain 1
// read alike.
bool Flag(const platform::Variant& value) {
    return !value.IsNull() && platform::CLng(value) != 0;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) {
        return;
    }
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text isn't replaced again: "a" to "aa" would otherwise never end.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

} // namespace

// Clearing the loaded mark makes the next access read the row for the new ids.
void ForumElement::Configure(IUtility* utility, long featureId, long elementId) {
    utility_ = utility;
    featureId_ = featureId;
    elementId_ = elementId;
    loaded_ = false;
}

void ForumElement::Load() {
    if (loaded_) {
        return;
    }
    if (!utility_) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "ForumElement", "The posting is shut down");
    }
    // Set before the query, so a posting that isn't found is looked up once and not again by each
    // accessor. If the query throws, the mark stays set too.
    loaded_ = true;
    if (elementId_ <= 0) {
        elementId_ = 0;
        return;
    }
    auto rs = utility_->SiteDB()->RunQuery("SELECT * FROM forum WHERE featureid = " + Id(featureId_) +
                                           " AND elementid = " + Id(elementId_) + ";");
    // Id 0 is how callers learn that the posting isn't in this forum; no error is raised. The
    // feature id is part of the filter, so a posting of another forum counts as not found.
    if (!rs || rs->Eof()) {
        elementId_ = 0;
        return;
    }
    auto& fields = rs->Fields();
    threadId_ = platform::CLng(fields["threadid"].Value());
    title_ = Common::GetFieldStr(fields["title"]);
    text_ = Common::GetFieldStr(fields["text"]);
    // The second copy keeps the stored state while the setter changes the first. Save compares the
    // two to recognise a posting that is being published now.
    published_ = publishedAtLoad_ = Flag(fields["published"].Value());
    removed_ = Flag(fields["removed"].Value());
    parentId_ = platform::CLng(fields["parentid"].Value());
    userId_ = platform::CLng(fields["userid"].Value());
    isRichTextPosting_ = Flag(fields["richtextposting"].Value());
    newPosting_ = Flag(fields["newposting"].Value());
}

std::shared_ptr<FileFolder> ForumElement::GetFileFolder() {
    // Loading comes first because it may reset the element id, which is part of the path.
    Load();
    return utility_->FileManagement()->GetOrCreateRelativeFolder(
        Id(featureId_) + "\\elements\\" + Id(elementId_), false);
}

bool ForumElement::IsRichTextPosting() {
    Load();
    return isRichTextPosting_;
}

long ForumElement::FeatureId() {
    Load();
    return featureId_;
}

long ForumElement::ElementId() {
    Load();
    return elementId_;
}

long ForumElement::ThreadId() {
    Load();
    return threadId_;
}

long ForumElement::ParentId() {
    Load();
    return parentId_;
}

std::string ForumElement::Title() {
    Load();
    return title_;
}

void ForumElement::Title(std::string_view value) {
    Load();
    // An empty value is ignored, so the setter can't blank a title; the text setter does the same.
    if (!value.empty()) {
        title_ = value;
    }
}

std::string ForumElement::Text() {
    Load();
    return text_;
}

void ForumElement::Text(std::string_view value) {
    Load();
    if (!value.empty()) {
        text_ = value;
    }
}

bool ForumElement::Published() {
    Load();
    return published_;
}

// Takes effect at Save, where a non-moderator's change to an existing posting is put back to the
// loaded state.
void ForumElement::Published(bool value) {
    Load();
    published_ = value;
}

bool ForumElement::Removed() {
    Load();
    return removed_;
}

void ForumElement::Update() {
    if (!utility_ || !utility_->GetVisit() || !utility_->GetVisit()->IsWebRequest()) {
        return; // a background task changes no posting
    }
    Save();
}

bool ForumElement::Save() {
    Load();
    Visit* visit = utility_->GetVisit();
    auto user = visit->CurrentUser();
    // A guest gets 0, and guests' postings carry user id 0 as well. That is why the check below
    // also wants the posting's user id above 0: two guests would otherwise pass as the same
    // author.
    const long currentUserId = user ? user->UserId() : 0;
    const auto may = [&](std::string_view right) { return user && user->HasPermission(featureId_, right); };
    const bool moderator = may("Moderate Articles");
    // Only the author of a new posting, its registered author or a moderator saves it.
    if (!newPosting_ && !(userId_ > 0 && currentUserId == userId_) && !moderator) {
        throw Error(kForumPermissionDenied, "ForumElement",
                    "Permission denied: posting " + Id(elementId_) + " of forum " + Id(featureId_));
    }
    if (!moderator && !newPosting_) {
        published_ = publishedAtLoad_; // publishing is the moderators' business
    }
    auto texts = utility_->Features()->Texts();
    // The rights are those of the user who is saving, not of the author, so a moderator's edit is
    // sanitised by the moderator's rights.
    const bool images = may("Add Images To Rich Text Fields");
    const bool links = may("Add Links To Rich Text Fields");
    const bool flash = may("AddFlashToRichText");
    const bool embeds = may("AddEmbedsToRichText");
    title_ = texts->SanitiseText(title_, false, images, links, flash, embeds);
    text_ = texts->SanitiseText(text_, false, images, links, flash, embeds);
    // Sanitising has to come before escaping, which must be the last step before the text enters
    // the statement. Setting newposting to 0 ends the state in which a posting can be saved
    // without being its registered author or a moderator.
    utility_->SiteDB()->ExecuteQuery("UPDATE forum SET title = '" + Common::SqlEscape(platform::Variant(title_)) +
                                     "' , text = '" + Common::SqlEscape(platform::Variant(text_)) +
                                     "', published = " + (published_ ? "-1" : "0") +
                                     ",newposting = 0 WHERE elementid = " + Id(elementId_) + ";");
    // Remembered before the flag is cleared, since the choice of event below depends on it.
    const bool wasNew = newPosting_;
    newPosting_ = false;
    // Events follow changes of state, not saves. A new posting saved unpublished fires the
    // unpublished event, a moderator's later publishing fires the published one, and a further
    // edit fires none. The loaded state is updated first, so saving this object again doesn't
    // repeat the event.
    if (published_ && !publishedAtLoad_) {
        publishedAtLoad_ = true;
        FirePostingEmailEvent("PublishedPostingEmailEvent");
    } else if (!published_ && wasNew) {
        FirePostingEmailEvent("UnpublishedPostingEmailEvent");
    }
    auto forum = utility_->Features()->Forum();
    forum->DeletePostingInstances(featureId_, elementId_);
    // Must follow the UPDATE, because the recount reads the published flag from the table.
    forum->UpdateThreadCounts(threadId_);
    return true;
}

void ForumElement::FirePostingEmailEvent(std::string_view settingName) {
    Visit* visit = utility_ ? utility_->GetVisit() : nullptr;
    if (!visit || !visit->IsWebRequest()) {
        return;
    }
    // The feature's setting holds the id of the e-mail event to fire. A value that gives 0 or less
    // means that none is configured, and nothing is sent.
    const long eventId = Common::ToLong(utility_->Features()->GetSetting(featureId_, settingName), 0);
    if (eventId <= 0) {
        return;
    }
    const long siteId = visit->Site()->SiteId();
    auto emails = visit->Emails();
    auto event = emails->GetSiteEmailEvent(siteId, eventId);
    auto formatter = emails->GetForumPostEF(siteId, featureId_, *this, settingName == "PublishedPostingEmailEvent");
    if (event && formatter) {
        event->Fire(*formatter);
    }
}

void ForumElement::AssignTemporaryFileFolder(long temporaryFileFolderId) {
    Load();
    Visit* visit = utility_->GetVisit();
    auto forum = utility_->Features()->Forum();
    const std::string path = Forum::TemporaryFolderPath(featureId_, temporaryFileFolderId);
    // Only the user the folder was made for may take it up.
    auto temporary = forum->TemporaryFolderIsCurrentUsers(temporaryFileFolderId)
                         ? utility_->FileManagement()->RelativeFolderExists(path, false)
                         : nullptr;
    if (!temporary) {
        visit->ReportError("ForumElement", "AssignTemporaryFolder", "temp folder not found: " + path, "", "", false);
        return;
    }
    if (!visit->IsWebRequest()) {
        return; // the posting cannot be saved here, so the files stay where they are
    }
    // The order protects the files: they are copied first, then the text is pointed at the new
    // folder and saved, and the temporary folder goes last. If Save throws for lack of permission,
    // the temporary folder and its assignment are still there.
    auto folder = GetFileFolder();
    utility_->FileManagement()->CopyFileFolder(*temporary, *folder);
    std::string text = text_;
    // Links in the text contain the temporary folder's relative path. They have to be rewritten
    // before the save, or they would point into a folder that is deleted just after it.
    ReplaceAll(text, temporary->RelativePath(), folder->RelativePath());
    Text(text);
    if (Save()) {
        temporary->DeleteFolder();
        auto user = visit->CurrentUser();
        utility_->Features()->DeleteTempAssign(ForumTempFolderTempAssignType, temporaryFileFolderId,
                                               user ? user->UserId() : 0);
    }
    folder->ShutDown();
}

} // namespace wq
