// The text record's saves: publishing, the unpublished version, approval, the confirmation of
// waiting files, and the renumbering of embed tags.

#include "core/texts/Text.h"

#include "core/common/Common.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/files/FileFolder.h"
#include "core/request/files/FileManagement.h"
#include "core/request/visit/IUtility.h"
#include "core/templates/FormTemplateInstances.h"
#include "core/templates/FormTemplateViews.h"
#include "core/texts/TextEmbeds.h"
#include "core/texts/TextSql.h"
#include "core/texts/Texts.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"
#include "platform/regexp/RegExp.h"

#include <optional>

namespace wq {

namespace {

// The save methods answer with one of these words. FilesToConfirm also means the text was stored;
// only Failed means it was not.
constexpr std::string_view kFailed = "Failed";
constexpr std::string_view kUpdated = "Updated";
constexpr std::string_view kFilesToConfirm = "FilesToConfirm";

// The trailing slash keeps one folder's path from matching inside a longer one: "a/12/" is not
// found in "a/123/x.png", while "a/12" would be.
std::string PathOf(const FileFolder& folder) {
    return folder.RelativePath() + "/";
}

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

std::string Result(bool filesWaiting) {
    return std::string(filesWaiting ? kFilesToConfirm : kUpdated);
}

} // namespace

// Reads the lock with FOR UPDATE, so the row stays held until the surrounding transaction ends and
// no other save can change the owner in between. That is why BeginSave opens the transaction
// first. An owner of 0 means unlocked: with owner 7, user 7 passes and user 9 does not. A missing
// row counts as refused.
bool Text::LockAllows(long userId) {
    auto db = utility_->SiteDB();
    auto rs = db ? db->RunQuery("SELECT lockedbyuserid FROM " + Table() +
                                " WHERE textid = " + textsql::Number(textId_) + " FOR UPDATE;")
                 : nullptr;
    if (!rs || rs->Eof()) {
        return false;
    }
    const long owner = platform::CLng(rs->Fields()["lockedbyuserid"].Value());
    return owner == 0 || owner == userId;
}

// Raises an error instead of returning a result, so BeginSave calls it before opening the
// transaction. The sale view call is needed only when publishing, since an unpublished save leaves
// those fields alone.
void Text::CheckSaveSeams(bool publishing) {
    if (publishing && textType_ == SaleViewTextType) {
        RequireBuilt(*utility_->Features()->FormTemplateViews(), "FormTemplateViews", "UpdateSaleViewTextFields");
    }
    // The embed synchronisation may copy and delete instances too.
    constexpr std::string_view kCalls[] = {"DeleteUnreferencedInstances", "CopyInstance", "DeleteInstanceList"};
    textsql::RequireQueryInstanceCalls(*utility_, siteId_, kCalls);
}

// Both saves call this after Reload, so the embed rows are matched against the versions just
// stored. Embeds go first because that step may itself copy or delete instances; the cleanup then
// judges what the three text columns still refer to.
void Text::SyncEmbeds(long userId) {
    auto features = utility_->Features();
    features->Texts()->TextEmbeds()->SyncTextEmbeds(*this, userId);
    if (textsql::SiteHasQueryInstances(*utility_, siteId_)) {
        features->FormTemplateInstances()->DeleteUnreferencedInstances(
            "text", "previoustext,text,unpublishedtext", "textid", textId_, featureId_, 2, textId_, false, false);
    }
}

// The two branches store opposite meanings, with -1 as true. An empty main text sets blankcontent
// to -1, while an empty view text of sub-feature 1 sets customviewconfigured to 0. Other texts
// change nothing.
void Text::UpdateBlankContent(bool blank) {
    auto db = utility_->SiteDB();
    const std::string s = textsql::SiteDbName(siteId_);
    const std::string feature = textsql::Number(featureId_);
    if (IsPageMainText()) {
        db->ExecuteQuery("UPDATE " + s + ".feature SET blankcontent = " + (blank ? "-1" : "0") +
                         " WHERE featureid = " + feature + ";");
    } else if (componentId_ == FormTemplateComponent && (subFeatureId_ == 1 || subFeatureId_ == 2) &&
               utility_->DataBases()->TableExists(s, "formtemplate")) {
        const std::string column = subFeatureId_ == 1 ? "customviewconfigured" : "qbxviewconfigured";
        db->ExecuteQuery("UPDATE " + s + ".formtemplate SET " + column + " = " + (blank ? "0" : "-1") +
                         " WHERE featureid = " + feature + ";");
    }
}

// The caller owns the transaction, so it outlives this call and covers the whole save. A null
// result means no database, no stored text or a lock held by someone else; the caller then returns
// without committing.
std::shared_ptr<DB> Text::BeginSave(bool publishing, long userId, std::optional<DbTransaction>& transaction) {
    Load();
    auto db = utility_ ? utility_->SiteDB() : nullptr;
    if (!db || textId_ < 1) {
        return nullptr;
    }
    CheckSaveSeams(publishing);
    transaction.emplace(db, utility_);
    return LockAllows(userId) ? db : nullptr;
}

bool Text::IsPageMainText() const {
    return (componentId_ == SecurePageComponent || componentId_ == SectionComponent) && subFeatureId_ == 0;
}

std::string Text::UpdateCurrentText2(std::string_view html, long userId) {
    std::optional<DbTransaction> transaction;
    auto db = BeginSave(true, userId, transaction);
    if (!db) {
        return std::string(kFailed);
    }
    if (IsPageMainText()) {
        // Stamped first, inside the save's transaction: a stamp that cannot be set stops the save
        // before any file moves, and a save that fails later takes the stamp back with it.
        utility_->Features()->SetFeatureLastUpdated(featureId_);
    }
    auto files = utility_->FileManagement();
    auto current = CurrentFileFolder();
    auto previous = PreviousFileFolder();
    bool waiting = false;
    std::string newHtml(html);
    // Files the new text takes from the previous folder must be fetched before the next copy
    // overwrites that folder with the current files.
    if (Contains(newHtml, PathOf(*previous))) {
        waiting = files->CopyFileBetweenFolders(*previous, *current, *PreviousToCurrentFileFolder(), newHtml);
    }
    files->CopyFileFolder(*current, *previous, "", true);
    // The stored text must point at the current folder, where its files now are; a path left on
    // the previous folder would change meaning with the next publish.
    newHtml = platform::Replace(newHtml, PathOf(*previous), PathOf(*current));
    const std::string user = textsql::Number(userId);
    // previoustext is assigned before text, because a database such as MySQL works through the
    // assignments from left to right and would otherwise save the new text as the previous one.
    // The same statement releases the lock, and its WHERE repeats the lock test, so no changed row
    // means failure.
    const long changed = db->ExecuteQuery(
        "UPDATE " + Table() + " SET previoustext=REPLACE(text, '" + Common::SqlEscape(PathOf(*current)) + "', '" +
        Common::SqlEscape(PathOf(*previous)) + "'), text='" + Common::SqlEscape(newHtml) + "', lastupdateddate='" +
        Common::SqlDateTime(platform::Now()) + "', lastupdateduserid=" + user +
        ", lockedbyuserid=0 WHERE textid=" + textsql::Number(textId_) + " AND lockedbyuserid IN(0," + user + ");");
    if (changed < 1) {
        return std::string(kFailed);
    }
    // The steps below work on this object, so it has to hold the stored versions first.
    Reload();
    if (textType_ == SaleViewTextType) {
        utility_->Features()->FormTemplateViews()->UpdateSaleViewTextFields(*this);
    }
    SyncEmbeds(userId);
    // Only a zero-length text counts as blank; "<p></p>" is content.
    UpdateBlankContent(newHtml.empty());
    if (!transaction->Commit()) {
        return std::string(kFailed);
    }
    return Result(waiting);
}

// Stores a draft: the published and previous texts, their folders and the lock stay as they are.
// Files the draft uses from either of those folders are copied to the unpublished one, and its
// paths are rewritten to match.
std::string Text::UpdateUnpublishedText(std::string_view html, long userId) {
    std::optional<DbTransaction> transaction;
    auto db = BeginSave(false, userId, transaction);
    if (!db) {
        return std::string(kFailed);
    }
    auto files = utility_->FileManagement();
    auto current = CurrentFileFolder();
    auto previous = PreviousFileFolder();
    auto unpublished = UnpublishedFileFolder();
    bool waiting = false;
    std::string newHtml(html);
    if (Contains(newHtml, PathOf(*previous))) {
        waiting = files->CopyFileBetweenFolders(*previous, *unpublished, *PreviousToUnpublishedFileFolder(), newHtml);
    }
    if (Contains(newHtml, PathOf(*current))) {
        // The copy stands before "|| waiting" so that it runs even when the first copy already
        // left files waiting; the other way round it would be skipped.
        waiting = files->CopyFileBetweenFolders(*current, *unpublished, *CurrentToUnpublishedFileFolder(), newHtml) ||
                  waiting;
    }
    newHtml = platform::Replace(newHtml, PathOf(*current), PathOf(*unpublished));
    newHtml = platform::Replace(newHtml, PathOf(*previous), PathOf(*unpublished));
    const long changed = db->ExecuteQuery("UPDATE " + Table() + " SET unpublishedtext = '" +
                                          Common::SqlEscape(newHtml) + "' WHERE textid = " + textsql::Number(textId_) +
                                          " AND lockedbyuserid IN(0," + textsql::Number(userId) + ");");
    if (changed < 1) {
        return std::string(kFailed);
    }
    Reload();
    SyncEmbeds(userId);
    if (!transaction->Commit()) {
        return std::string(kFailed);
    }
    return Result(waiting);
}

// Publishes the stored draft, not a posted text, and fails when there is none.
std::string Text::Approve2(long userId) {
    Load();
    auto db = utility_ ? utility_->SiteDB() : nullptr;
    if (!db || textId_ < 1 || unpublishedText_.empty()) {
        return std::string(kFailed);
    }
    auto files = utility_->FileManagement();
    auto current = CurrentFileFolder();
    auto previous = PreviousFileFolder();
    auto unpublished = UnpublishedFileFolder();
    // The current files are backed up before the draft's files arrive and may replace them.
    files->CopyFileFolder(*current, *previous, "", true);
    bool waiting = false;
    if (Contains(unpublishedText_, PathOf(*unpublished))) {
        waiting =
            files->CopyFileBetweenFolders(*unpublished, *current, *UnpublishedToCurrentFileFolder(), unpublishedText_);
    }
    // unpublishedtext is emptied only after text has been filled from it. The last condition makes
    // a repeated approval match no row, so it cannot publish an empty text.
    const long changed = db->ExecuteQuery(
        "UPDATE " + Table() + " SET previoustext=REPLACE(text, '" + Common::SqlEscape(PathOf(*current)) + "', '" +
        Common::SqlEscape(PathOf(*previous)) + "'), text=REPLACE(unpublishedtext, '" +
        Common::SqlEscape(PathOf(*unpublished)) + "', '" + Common::SqlEscape(PathOf(*current)) +
        "'), unpublishedtext='', awaitingapproval = 0, lastupdateddate='" + Common::SqlDateTime(platform::Now()) +
        "', lastupdateduserid=" + textsql::Number(userId) + " WHERE textid=" + textsql::Number(textId_) +
        " AND unpublishedtext <> '';");
    if (changed < 1) {
        return std::string(kFailed);
    }
    Reload();
    return Result(waiting);
}

// A document from the copy stops the work and goes to the caller, with that waiting folder left
// intact. A folder is cleared only once copied without one, so if the second folder stops, the
// next call finds the first empty and skips it.
platform::XmlDocumentPtr Text::ConfirmOverwrites(FileFolder& first, FileFolder& second, FileFolder& target,
                                                 std::string_view startFile, bool overwrite) {
    auto files = utility_->FileManagement();
    for (FileFolder* waiting : {&first, &second}) {
        if (waiting->IsEmpty()) {
            continue;
        }
        auto response = files->CopyFileFolder(*waiting, target, startFile, overwrite);
        if (response) {
            return response;
        }
        waiting->Clear();
    }
    return nullptr;
}

// Null means either that there is no target folder or that nothing is left to confirm.
platform::XmlDocumentPtr Text::ConfirmCurrentFileOverwrites(std::string_view startFile, bool overwrite) {
    auto target = CurrentFileFolder();
    if (!target) {
        return nullptr;
    }
    return ConfirmOverwrites(*PreviousToCurrentFileFolder(), *UnpublishedToCurrentFileFolder(), *target, startFile,
                             overwrite);
}

platform::XmlDocumentPtr Text::ConfirmUnpublishedFileOverwrites(std::string_view startFile, bool overwrite) {
    auto target = UnpublishedFileFolder();
    if (!target) {
        return nullptr;
    }
    return ConfirmOverwrites(*PreviousToUnpublishedFileFolder(), *CurrentToUnpublishedFileFolder(), *target, startFile,
                             overwrite);
}

// The keys of the dictionary are "Minor" plus the old id: "Minor12" -> 40 turns minor 12 into 40,
// and ids without a key stay. Each tag is replaced once in a single pass, so 12 -> 40 and 40 -> 7
// can stand together without 12 ending as 7.
void Text::RemapEmbedMinors(long major, const platform::Dictionary& minors) {
    if (minors.Count() == 0) {
        return;
    }
    Load();
    auto db = utility_ ? utility_->SiteDB() : nullptr;
    if (!db || textId_ < 1) {
        return;
    }
    // With false, only "Embed" tags are found; "E-Embed" tags keep their minors.
    auto pattern = utility_->Features()->Texts()->GetEmbedTagRegExp(textsql::Number(major), false);
    const std::pair<const char*, std::string*> columns[] = {
        {"previoustext", &previousText_}, {"text", &text_}, {"unpublishedtext", &unpublishedText_}};
    for (const auto& [column, value] : columns) {
        const auto matches = pattern->Execute(*value);
        if (matches.Count() == 0) {
            continue;
        }
        std::string result;
        // Counts the characters already copied, from zero, while Mid counts from one. A tag at
        // index 5 with length 20 copies characters 1 to 5, sets this to 25, and copying resumes at
        // character 26.
        long position = 0;
        for (const auto& match : matches) {
            result += platform::Mid(*value, position + 1, match.FirstIndex() - position);
            const platform::Variant* minor = minors.Lookup(platform::Variant("Minor" + match.SubMatchText(3)));
            const std::string newMinor = minor ? platform::CStr(*minor) : match.SubMatchText(3);
            result += match.SubMatchText(0) + match.SubMatchText(1) + match.SubMatchText(2) + newMinor +
                      match.SubMatchText(4) + match.SubMatchText(5) + match.SubMatchText(6);
            position = match.FirstIndex() + match.Length();
        }
        result += platform::Mid(*value, position + 1);
        db->ExecuteQuery("UPDATE " + Table() + " SET " + column + " = '" + Common::SqlEscape(result) +
                         "' WHERE textid = " + textsql::Number(textId_) + ";");
    }
    Reload();
}

// Replaces the published text alone: no lock test, no backup to previoustext, no file copies and
// no embed synchronisation. Without a database or a stored text it returns silently.
void Text::SaveTextDirect(std::string_view html) {
    Load();
    auto db = utility_ ? utility_->SiteDB() : nullptr;
    if (!db || textId_ < 1) {
        return;
    }
    db->ExecuteQuery("UPDATE " + Table() + " SET text = '" + Common::SqlEscape(html) +
                     "' WHERE textid = " + textsql::Number(textId_) + ";");
    Reload();
}

} // namespace wq
