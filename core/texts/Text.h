#pragma once
// One rich-text block of a feature: a row of the site table `text`, named by its text id or by
// (feature id, sub-feature id). It keeps the published text, the text it replaced and an
// unpublished text, each with a folder of files under "<featureid>/text/<textid>/" of the site
// folder, plus the edit lock, the approval flag and the permission names the callers check.
//
// The row is read on first use of a getter and again after a write that changed it. A missing row
// reads as text id 0 with empty texts; every write then does nothing ("Failed" for the saves).
// Saving a version moves the files the HTML refers to between the folders and rewrites the folder
// paths in the HTML; a file that would replace a different file of the same name waits in a
// confirmation folder ("FilesToConfirm") until ConfirmCurrentFileOverwrites or
// ConfirmUnpublishedFileOverwrites copies it.
//
// The two saves take the row's lock owner under a row lock first ("SELECT ... FOR UPDATE" in a
// transaction): an owner other than 0 and the saving user gives "Failed" before any file moves,
// and their UPDATE carries the same condition, so a lock taken between load and save is honoured.

#include "core/features/FeatureTypes.h"
#include "core/request/visit/Service.h"
#include "core/sites/ISiteText.h"
#include "platform/automation/Dictionary.h"
#include "platform/xml/XmlDocument.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace wq {

class IUtility;
class FileFolder;
class DB;
class DbTransaction;

enum TextTypeEnum : long {
    StandardTextType = 0,
    CreateNewSiteFormTextType = 1,
    NewSiteCreatedTextType = 2,
    SoftRegisterRegisteredTextType = 3,
    QuenlowDeliverySuccessTextType = 4,
    QuenlowDeliveryFailTextType = 5,
    OrderPaymentSummaryTextType = 6,
    SiteSuspendedTextType = 7,
    FormTemplateCustomViewTextType = 8,
    FeatureCoreTextType = 9,
    SectionCoreTextType = 10,
    SaleViewTextType = 11,
    QxXViewTextType = 12,
    LayoutZoneTextType = 13,
    EditShoppingCartItemTextType = 14,
    FormInputTextType = 15,
    LoggedInTextType = 16,
    LoggedOutTextType = 17,
    SearchViewTextType = 18,
    SatelliteSearchTextType = 19,
    FormViewRecordTextType = 20,
    CustomViewTextType = 21,
    SearchFormTextType = 22,
    SearchResultsTextType = 23,
    DorrimetSearchFormTextType = 24,
    DorrimetSearchResultsTextType = 25,
    RssViewTextType = 26,
    SearchViewBasicTextType = 27,
    LogInBadUserPassFormTextType = 28,
    LogInBadUserPassRegisterTextType = 29,
    QueryCookieClearTextType = 30,
    PagerTextType = 31,
    VCardViewTextType = 32,
    LocalContentTextType = 33,
};

// The interface's Text member under a name the class Text can implement (a class cannot have a
// member named after itself).
class SiteTextBase : public ISiteText {
public:
    std::string Text() final { return PublishedText(); }
    virtual std::string PublishedText() = 0;
};

class Text : public SiteTextBase {
public:
    Text() = default;
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    ~Text() override { ShutDown(); }

    // Set-up by Texts: keeps the values; nothing is read.
    void ConfigureByTextId(IUtility* utility, long siteId, long textId);
    void ConfigureByFeatureId(IUtility* utility, long siteId, long featureId, long subFeatureId);
    // Drops the folder objects and the service locator.
    void ShutDown();

    // ---- the row, read on first use
    long textId();
    long FeatureId();
    long subFeatureId();
    long ComponentId();
    std::string EditPermission();
    std::string PublishPermission();
    std::string PublishFuturePermission();
    long LockedByUserId();
    bool AwaitingApproval();
    std::string UnpublishedText();
    std::string PreviousText();
    // The published text, trimmed of leading and trailing blanks (ISiteText's Text).
    std::string PublishedText() override;
    TextTypeEnum TextType();
    std::string ApprovalRequestEmailSetting();
    // The text this row was copied from (0: none).
    long CopiedTextId();
    long SiteId() const noexcept { return siteId_; }
    // Previous, current and unpublished text joined, no separator.
    std::string GetAllText();

    // The unpublished text; when there is none, the current text with its folder path changed to
    // the unpublished folder's, after the unpublished folder was emptied and filled with the
    // current files. Nothing is written to the row.
    std::string GetUnpublishedTextForEditing();

    // ---- folders, made on first use; nullptr for a text without a row
    std::shared_ptr<FileFolder> CurrentFileFolder();
    std::shared_ptr<FileFolder> UnpublishedFileFolder();
    std::shared_ptr<FileFolder> PreviousFileFolder();
    std::shared_ptr<FileFolder> PreviousToCurrentFileFolder();
    std::shared_ptr<FileFolder> UnpublishedToCurrentFileFolder();
    std::shared_ptr<FileFolder> PreviousToUnpublishedFileFolder();
    std::shared_ptr<FileFolder> CurrentToUnpublishedFileFolder();

    // ---- approval and locks
    // Marks the unpublished text as waiting; fires the e-mail event of the approval setting (a
    // feature setting holding an event id) in a web request when the id is above 0.
    void RequestApproval();
    // Only when waiting: clears the flag (and the unpublished text when asked).
    void Disapprove(bool clearUnpublishedText = false);
    // True when the user holds the lock afterwards. A free text is locked by compare-and-set
    // against the free owner 0; a text held by unlockUserId is taken over from that holder.
    bool LockText(long userId, long unlockUserId);
    void UnlockText(long unlockUserId);

    // ---- saves: "Failed", "Updated" or "FilesToConfirm"
    // Publishes the HTML; the current text and files become the previous ones; frees the lock.
    std::string UpdateCurrentText2(std::string_view html, long userId);
    // Stores the HTML as the unpublished text, with the files it refers to; the lock stays.
    std::string UpdateUnpublishedText(std::string_view html, long userId);
    // Publishes the unpublished text. "Failed", changing nothing, when there is none.
    std::string Approve2(long userId);
    // Copies the waiting files into the current (unpublished) folder: the next differing pair as
    // a "CopyFolderResponse" document, or nullptr when none is left (the waiting folders emptied).
    platform::XmlDocumentPtr ConfirmCurrentFileOverwrites(std::string_view startFile = {}, bool overwrite = false);
    platform::XmlDocumentPtr ConfirmUnpublishedFileOverwrites(std::string_view startFile = {}, bool overwrite = false);

    // ---- used by form templates
    // Renumbers the embed tags of one major in all three versions: minors maps "Minor<old>" to the
    // new minor.
    void RemapEmbedMinors(long major, const platform::Dictionary& minors);
    // Overwrites the current text only.
    void SaveTextDirect(std::string_view html);

private:
    void Load();
    void Reload() noexcept { loaded_ = false; }
    std::string Table() const;
    std::shared_ptr<FileFolder> Folder(std::shared_ptr<FileFolder>& slot, std::string_view name);
    bool SetLockedByUserId(long newUserId, long expectedUserId);
    // Under the open transaction: true when the row's owner is 0 or the user.
    bool LockAllows(long userId);
    // The start of both saves: the row loaded, the seams checked, a transaction opened and the lock
    // owner read under a row lock. The site database when the user may save, else nullptr.
    std::shared_ptr<DB> BeginSave(bool publishing, long userId, std::optional<DbTransaction>& transaction);
    // Raises the not-built error when a save would reach a seam this build lacks.
    void CheckSaveSeams(bool publishing);
    void SyncEmbeds(long userId);
    // The main text (sub-feature 0) of a page or section, whose saves stamp the feature.
    bool IsPageMainText() const;
    void UpdateBlankContent(bool blank);
    platform::XmlDocumentPtr ConfirmOverwrites(FileFolder& first, FileFolder& second, FileFolder& target,
                                               std::string_view startFile, bool overwrite);

    ServicePtr<IUtility> utility_; // not owned
    long siteId_ = 0;
    bool loaded_ = false;
    long textId_ = 0;
    long featureId_ = 0;
    long subFeatureId_ = 0;
    long componentId_ = 0;
    std::string editPermission_;
    std::string publishPermission_;
    std::string publishFuturePermission_;
    std::string text_;
    std::string previousText_;
    std::string unpublishedText_;
    long lockedByUserId_ = 0;
    bool awaitingApproval_ = false;
    std::string approvalRequestEmailSetting_;
    TextTypeEnum textType_ = StandardTextType;
    long copiedTextId_ = 0;
    std::shared_ptr<FileFolder> current_;
    std::shared_ptr<FileFolder> unpublished_;
    std::shared_ptr<FileFolder> previous_;
    std::shared_ptr<FileFolder> previousToCurrent_;
    std::shared_ptr<FileFolder> unpublishedToCurrent_;
    std::shared_ptr<FileFolder> previousToUnpublished_;
    std::shared_ptr<FileFolder> currentToUnpublished_;
};

} // namespace wq
