#pragma once
// One record of a form: a row of form_<feature>. Made by the forms service and the form (Configure for an existing
// record, ConfigureNew for one just created); nothing is read until a property needs the row, which is then read
// once (with its owner's and last updater's names) until SetUserId changes the owner. A record id of 0 or less, or
// one without a row, reads as a record with an empty view hash, owner 0 and empty names, without an error.
//
// Statements run on the visit's site database; a failed one is reported and ends the visit, as DB does. ShutDown
// drops the locator; no member may be used after it.
//
// Saving, the record's file folders, deletion under the link rules and the edit lock are the members 8 to 23.

#include "platform/automation/Dictionary.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace wq {

class IUtility;
class FileFolder;
class User;

class wqFormRecord {
public:
    virtual ~wqFormRecord() = default;

    // ---- configuration (internal)
    void Configure(IUtility* utility, long formFeatureId, long recordId);
    // Configure, marking the record as just created (reported as a creation with the first change report).
    void ConfigureNew(IUtility* utility, long formFeatureId, long recordId);

    // ---- members 0 to 7
    virtual long replyId();
    virtual long UserId();
    // Sets the owner in memory; the next save writes it.
    virtual void UserId(long userId);
    // Writes the owner at once, rebuilds the record's navigation text and reads the names again on next use.
    virtual void SetUserId(long userId);
    virtual std::string userName();
    virtual std::string UpdatedByUserName();
    virtual std::string ViewHash();
    virtual void ShutDown() { utility_ = nullptr; }

    // internal
    long FormFeatureId() const noexcept { return formFeatureId_; }
    bool IsNewRecord() const noexcept { return newRecord_; }

    // ---- members 8 to 12: the record's file folders (wqFormRecordFiles.cpp), each at the site location and then at
    // the secure one. A missing temporary, upload or other record's folder makes a member do nothing there.
    // A fresh temporary folder holding a copy of the files directly in the record folder (not its subfolders).
    virtual void CreateTempDirs();
    // The temporary folder at the location when it exists; nullptr otherwise (nothing is made).
    virtual std::shared_ptr<FileFolder> GetTempFileFolder(bool secure = false);
    // The temporary folder replaces the record folder; the record's paths into it are rewritten.
    virtual void ApplyTempFileFolderChanges();
    // Moves the upload folder new/<id> into the record folder (files already there stay unless replaced).
    virtual void AssignTemporaryFileFolder(long id);
    // Moves the temporary folder of another record of the form into this record's folder.
    virtual void AssignOtherRecordsTemporaryFolder(long recordId);

    // ---- members 13 to 16 and 23: saving (wqFormRecordSave.cpp, links in wqFormRecordLinks.cpp)
    // Each converts the posted values field by field and writes the record in one transaction: its UPDATE, link
    // rows, friendly URLs, embedded instances and navigation text; a failure leaves all of them as they were.
    virtual void UpdateWithRequestForm4(bool excludeModeratorFields, long gmtOffset, long numericFormat,
                                        long submittingFeatureId, std::string_view parameterString);
    virtual void UpdateWithDictionary(const platform::Dictionary& dictionary, bool excludeModeratorFields,
                                      long gmtOffset);
    virtual void UpdateWithDictionary2(const platform::Dictionary& dictionary, bool excludeModeratorFields,
                                       long gmtOffset, long numericFormat);
    // Fires the record-change events of the event feature and of the form (raising the not-built error before the
    // first fire when one of them cannot be fired), clears the new-record flag and reports the content update.
    virtual void ReportUpdateChanges(long eventFeatureId);
    virtual void UpdateWithRequestForm(bool excludeModeratorFields, long gmtOffset, long numericFormat,
                                       long submittingFeatureId, std::string_view parameterString,
                                       std::string_view creationSiteReferer, std::string_view creationClientIp,
                                       std::string_view creationPageReferer, std::string_view creationServerIp);

    // ---- members 17 to 19: deletion (wqFormRecordDelete.cpp)
    virtual void Delete();
    // Delete3 with the link rules honoured.
    virtual long Delete2();
    // 0 when the record was deleted (or there was none); 1 when a link rule kept it, with nothing changed.
    virtual long Delete3(bool honourReferentialIntegrity = false);

    // ---- members 20 to 22: the edit lock (wqFormRecordLocks.cpp)
    virtual long GetLockUserId();
    // The user holding the lock after the call.
    virtual long LockRecord(User& user, bool force);
    virtual void UnLockRecord(long userId);

    // The values a save reads: the request's form or a dictionary; "" for a key it does not hold.
    using PostedValues = std::function<std::string(std::string_view key)>;

    // Whether the member is built (all of them are).
    static bool MemberIsBuilt(std::string_view member);
    virtual bool IsBuilt(std::string_view member) const { return MemberIsBuilt(member); }

protected:
    IUtility* Utility() const noexcept { return utility_; }
    // Reads the row once per load cycle.
    void Load();

private:
    struct SaveContext;
    // The save core: the posted values converted by type and written in one transaction.
    void SaveFields(const PostedValues& values, std::shared_ptr<User> user, bool excludeModeratorFields, long gmtOffset,
                    long numericFormat, long submittingFeatureId, std::string_view parameterString,
                    std::string_view creationSiteReferer, std::string_view creationClientIp,
                    std::string_view creationPageReferer, std::string_view creationServerIp);
    // ---- links on save (wqFormRecordLinks.cpp)
    std::string GetFormLinkSql(SaveContext& context, long fieldId, const std::string& value);
    void SaveRecordLinks(SaveContext& context, long fieldId, std::string value);
    // The placed instance of the custom form's embed of the field: its property 5, else the tag's third number.
    long EmbedInstanceId(SaveContext& context, long fieldId);
    // ---- files
    std::string GetRecordFolderPath();
    std::string GetTempFolderPath();
    void CreateTempDir(bool secure);
    void ApplyTempFolder(bool secure);
    void MoveFolderIn(const std::string& sourcePath, bool secure);
    void ReplaceFilePaths(const std::string& oldPath, const std::string& newPath);
    // ---- deletion
    bool RequestDelete(const std::string& guid);
    bool ConfirmDelete(const std::string& guid);
    void DeleteRow();

    IUtility* utility_ = nullptr; // not owned
    long formFeatureId_ = 0;
    long recordId_ = 0;
    long ownerUserId_ = 0;
    std::string ownerUserName_;
    std::string updaterUserName_;
    std::string viewHash_;
    bool newRecord_ = false;
    bool loaded_ = false;
};

} // namespace wq
