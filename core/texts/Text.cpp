// The text record: loading, the getters, the folders, the lock and approval.

#include "core/texts/Text.h"

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/email/Emails.h"
#include "core/email/IEmailFormatter2.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/files/FileFolder.h"
#include "core/request/files/FileManagement.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/sites/ISiteEmailEvent.h"
#include "core/texts/TextSql.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Strings.h"

namespace wq {

// A textId of 1 or more makes Load search by text id. The feature ids are then filled from the
// row.
void Text::ConfigureByTextId(IUtility* utility, long siteId, long textId) {
    utility_ = utility;
    siteId_ = siteId;
    textId_ = textId;
    loaded_ = false;
}

void Text::ConfigureByFeatureId(IUtility* utility, long siteId, long featureId, long subFeatureId) {
    utility_ = utility;
    siteId_ = siteId;
    // Zero sends Load to the search by feature and subfeature. Once a row is found textId_ holds
    // its id, and later reads go by that.
    textId_ = 0;
    featureId_ = featureId;
    subFeatureId_ = subFeatureId;
    loaded_ = false;
}

// The cached folders are let go before the utility pointer. Afterwards Load and Folder find no
// utility, so getters return the values last read and folder requests give nullptr.
void Text::ShutDown() {
    for (auto* slot : {&current_, &unpublished_, &previous_, &previousToCurrent_, &unpublishedToCurrent_,
                       &previousToUnpublished_, &currentToUnpublished_}) {
        slot->reset();
    }
    utility_ = nullptr;
}

// The table name carries the site's database name, so the statements built with it reach the same
// table that Load reads.
std::string Text::Table() const {
    return textsql::SiteDbName(siteId_) + ".text";
}

void Text::Load() {
    if (loaded_) {
        return;
    }
    // A site id below 1 names no site database, so no SQL is built from it. loaded_ stays false
    // and a later call tries again.
    auto db = utility_ && siteId_ >= 1 ? utility_->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    const std::string s = textsql::SiteDbName(siteId_);
    // The component id comes from the feature row. As this is an inner join, a text whose feature
    // row is missing is treated as not found.
    std::string sql =
        "SELECT t.*, f.componentid FROM " + s + ".text t INNER JOIN " + s + ".feature f ON t.featureid = f.featureid ";
    if (textId_ >= 1) {
        sql += "WHERE t.textid = " + textsql::Number(textId_) + ";";
    } else {
        sql += "WHERE t.featureid = " + textsql::Number(featureId_) +
               " AND t.subfeatureid = " + textsql::Number(subFeatureId_) + ";";
    }
    auto rs = db->RunQuery(sql);
    if (!rs) {
        return;
    }
    if (rs->Eof()) {
        // Clearing textId_ marks the text as missing: the lock, approval and folder methods test
        // for an id of 1 or more and do nothing otherwise.
        textId_ = 0;
        featureId_ = 0;
        subFeatureId_ = 0;
        componentId_ = 0;
        text_.clear();
        previousText_.clear();
        unpublishedText_.clear();
    } else {
        auto& f = rs->Fields();
        textId_ = FieldLong(f["textid"]);
        featureId_ = FieldLong(f["featureid"]);
        subFeatureId_ = FieldLong(f["subfeatureid"]);
        componentId_ = FieldLong(f["componentid"]);
        editPermission_ = FieldText(f["editpermission"]);
        publishPermission_ = FieldText(f["publishpermission"]);
        publishFuturePermission_ = FieldText(f["publishfuturepermission"]);
        // Only the published text is trimmed, so one made up of blanks counts as empty in
        // GetUnpublishedTextForEditing. The previous and unpublished texts stay as stored.
        text_ = platform::Trim(FieldText(f["text"]));
        previousText_ = FieldText(f["previoustext"]);
        unpublishedText_ = FieldText(f["unpublishedtext"]);
        lockedByUserId_ = FieldLong(f["lockedbyuserid"]);
        awaitingApproval_ = FieldFlag(f["awaitingapproval"]);
        approvalRequestEmailSetting_ = FieldText(f["approvalrequestemailsetting"]);
        textType_ = static_cast<TextTypeEnum>(FieldLong(f["texttype"]));
        copiedTextId_ = FieldLong(f["copiedtextid"]);
    }
    rs->Close();
    loaded_ = true;
}

// After loading this can be 0 although the object was configured with an id, which means that no
// such row exists.
long Text::textId() {
    Load();
    return textId_;
}
long Text::FeatureId() {
    Load();
    return featureId_;
}
long Text::subFeatureId() {
    Load();
    return subFeatureId_;
}
long Text::ComponentId() {
    Load();
    return componentId_;
}
std::string Text::EditPermission() {
    Load();
    return editPermission_;
}
std::string Text::PublishPermission() {
    Load();
    return publishPermission_;
}
std::string Text::PublishFuturePermission() {
    Load();
    return publishFuturePermission_;
}
// 0 means that nobody holds the lock. The value is the one read at loading and does not follow
// later changes in the table.
long Text::LockedByUserId() {
    Load();
    return lockedByUserId_;
}
bool Text::AwaitingApproval() {
    Load();
    return awaitingApproval_;
}
std::string Text::UnpublishedText() {
    Load();
    return unpublishedText_;
}
std::string Text::PreviousText() {
    Load();
    return previousText_;
}
std::string Text::PublishedText() {
    Load();
    return text_;
}
TextTypeEnum Text::TextType() {
    Load();
    return textType_;
}
std::string Text::ApprovalRequestEmailSetting() {
    Load();
    return approvalRequestEmailSetting_;
}

long Text::CopiedTextId() {
    Load();
    return copiedTextId_;
}

// The three versions are joined oldest first without a separator, so the end of one runs straight
// into the start of the next.
std::string Text::GetAllText() {
    Load();
    return previousText_ + text_ + unpublishedText_;
}

// ---- folders

std::shared_ptr<FileFolder> Text::Folder(std::shared_ptr<FileFolder>& slot, std::string_view name) {
    // A folder once obtained is returned without another look at the row or the disk. A failed
    // attempt leaves the slot empty, so the next call tries again.
    if (slot) {
        return slot;
    }
    Load();
    // Both ids are needed for the path, and depending on how the object was configured one of them
    // may be known only after Load. Feature 12, text 34 and the name "files" give
    // "12/text/34/files".
    auto files = utility_ && textId_ >= 1 && featureId_ >= 1 ? utility_->FileManagement() : nullptr;
    if (!files) {
        return nullptr;
    }
    // Built only from the row's whole-number ids, so the path stays below the site folder.
    slot = files->GetOrCreateFolder(
        textsql::Number(featureId_) + "/text/" + textsql::Number(textId_) + "/" + std::string(name), false);
    return slot;
}

// Each getter needs a slot of its own: Folder returns a filled slot without comparing names, so
// two names sharing one slot would yield whichever folder was asked for first.
std::shared_ptr<FileFolder> Text::CurrentFileFolder() {
    return Folder(current_, "files");
}
std::shared_ptr<FileFolder> Text::UnpublishedFileFolder() {
    return Folder(unpublished_, "unpublishedfiles");
}
std::shared_ptr<FileFolder> Text::PreviousFileFolder() {
    return Folder(previous_, "previousfiles");
}
std::shared_ptr<FileFolder> Text::PreviousToCurrentFileFolder() {
    return Folder(previousToCurrent_, "previoustocurrentfiles");
}
std::shared_ptr<FileFolder> Text::UnpublishedToCurrentFileFolder() {
    return Folder(unpublishedToCurrent_, "unpublishedtocurrentfiles");
}
std::shared_ptr<FileFolder> Text::PreviousToUnpublishedFileFolder() {
    return Folder(previousToUnpublished_, "previoustounpublishedfiles");
}
std::shared_ptr<FileFolder> Text::CurrentToUnpublishedFileFolder() {
    return Folder(currentToUnpublished_, "currenttounpublishedfiles");
}

std::string Text::GetUnpublishedTextForEditing() {
    Load();
    // An existing draft is returned as it is, and its files are left alone. Everything below runs
    // only when a new draft has to be started from the published text.
    if (!unpublishedText_.empty()) {
        return unpublishedText_;
    }
    auto current = CurrentFileFolder();
    auto unpublished = UnpublishedFileFolder();
    if (!current || !unpublished) {
        return {};
    }
    // Links to the published files are pointed at the draft's copies, so editing the draft does
    // not touch files the live page uses. The "/" on both sides keeps a longer folder name that
    // merely begins the same from matching.
    std::string result =
        text_.empty() ? std::string()
                      : platform::Replace(text_, current->RelativePath() + "/", unpublished->RelativePath() + "/");
    // Clearing comes before copying so that files of an earlier draft do not mix with the
    // published ones. The draft text itself is not stored here: until it is, each call clears and
    // fills the folder again.
    unpublished->Clear();
    utility_->FileManagement()->CopyFileFolder(*current, *unpublished, "", true);
    return result;
}

// ---- lock and approval

bool Text::SetLockedByUserId(long newUserId, long expectedUserId) {
    auto db = utility_ ? utility_->SiteDB() : nullptr;
    if (!db || textId_ < 1) {
        return false;
    }
    // The expected holder is part of the WHERE clause, so the check and the change are one step in
    // the database. If two users go for a free text at once, the first update sets the holder and
    // the second finds no row with 0 and returns false. lockedByUserId_ keeps its loaded value.
    return db->ExecuteQuery("UPDATE " + Table() + " SET lockedbyuserid=" + textsql::Number(newUserId) +
                            " WHERE textid=" + textsql::Number(textId_) +
                            " AND lockedbyuserid=" + textsql::Number(expectedUserId) + ";") >= 1;
}

bool Text::LockText(long userId, long unlockUserId) {
    Load();
    // Load does not set the holder when no row is found, so the comparison means something only
    // together with a valid text id.
    if (lockedByUserId_ == userId && textId_ >= 1) {
        return true;
    }
    // unlockUserId names the holder whose lock may be taken over. With holder 5, user 7 gets the
    // text if unlockUserId is 5 and is refused if it is 0.
    if (lockedByUserId_ == 0 || lockedByUserId_ == unlockUserId) {
        // A free text is taken from the owner it was loaded with (0), a held one from its holder.
        return SetLockedByUserId(userId, lockedByUserId_);
    }
    return false;
}

void Text::UnlockText(long unlockUserId) {
    Load();
    // Only the named user's lock is released. The update checks the holder again, so a lock that
    // passed to someone else after loading stays in place.
    if (lockedByUserId_ == unlockUserId) {
        SetLockedByUserId(0, unlockUserId);
    }
}

void Text::RequestApproval() {
    Load();
    auto db = utility_ ? utility_->SiteDB() : nullptr;
    if (!db || textId_ < 1) {
        return;
    }
    // The setting is read first, so the e-mail seam is needed only when it would fire.
    long eventId = 0;
    Visit* visit = utility_->GetVisit();
    // Mail is prepared only within a web request and when the text names a setting. In other cases
    // eventId stays 0 and the text is still marked as awaiting approval.
    if (!approvalRequestEmailSetting_.empty() && visit && visit->IsWebRequest()) {
        auto feature = utility_->Features()->GetFeature(featureId_);
        // The text holds the name of a feature setting, and that setting holds the event id. A
        // value that does not convert becomes 0, which means no mail.
        eventId = Common::ToLong(feature->GetSetting(approvalRequestEmailSetting_), 0);
    }
    std::shared_ptr<ISiteEmailEvent> event;
    std::shared_ptr<IEmailFormatter2> formatter;
    // visit needs no test here, because eventId can be above 0 only if the block above found one.
    if (eventId > 0) {
        auto emails = visit->Emails();
        event = emails->GetSiteEmailEvent(siteId_, eventId);
        formatter = emails->GetWebPageEF(siteId_, featureId_);
    }
    // The event and formatter are fetched before this write, so an error raised while fetching
    // them leaves the row unchanged. A negative result counts as failure and ends the method
    // before any mail goes out.
    if (db->ExecuteQuery("UPDATE " + Table() + " SET awaitingapproval = -1 WHERE textid = " + textsql::Number(textId_) +
                         ";") < 0) {
        return;
    }
    // The object is read again before the event fires, so whatever the event reads from it already
    // shows the new state.
    Reload();
    if (event && formatter) {
        event->Fire(*formatter);
    }
}

void Text::Disapprove(bool clearUnpublishedText) {
    Load();
    auto db = utility_ ? utility_->SiteDB() : nullptr;
    if (!db || !awaitingApproval_ || textId_ < 1) {
        return;
    }
    std::string sql = "UPDATE " + Table() + " SET awaitingapproval=0 ";
    if (clearUnpublishedText) {
        // The draft is emptied in the same statement as the flag, so one cannot change without the
        // other. Its files stay in their folder until GetUnpublishedTextForEditing starts the next
        // draft.
        sql += ", unpublishedtext='' ";
    }
    // The flag is tested again in the database, where -1 stands for waiting. If the request was
    // settled after this object loaded, no row matches and the unpublished text is kept.
    sql += "WHERE textid=" + textsql::Number(textId_) + " AND awaitingapproval=-1;";
    if (db->ExecuteQuery(sql) >= 1) {
        Reload();
    }
}

} // namespace wq
