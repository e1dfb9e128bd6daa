#pragma once
// One record of a form: a row of form_<feature>. Made by the forms service and the form (Configure for an existing
// record, ConfigureNew for one just created); nothing is read until a property needs the row, which is then read
// once (with its owner's and last updater's names) until SetUserId changes the owner. A record id of 0 or less, or
// one without a row, reads as a record with an empty view hash, owner 0 and empty names, without an error.
//
// Statements run on the visit's site database; a failed one is reported and ends the visit, as DB does. ShutDown
// drops the locator; no member may be used after it.
//
// The save, file, deletion and lock members (slots 8 to 23) come with the record save: they raise the
// not-built error and IsBuilt answers false for them.

#include "core/common/NotBuilt.h"
#include "platform/automation/Dictionary.h"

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

    // ---- members 8 to 23: the record save issue
    virtual void CreateTempDirs() { RaiseNotBuilt("wqFormRecord", "CreateTempDirs"); }
    virtual std::shared_ptr<FileFolder> GetTempFileFolder(bool secure = false) {
        (void)secure;
        RaiseNotBuilt("wqFormRecord", "GetTempFileFolder");
    }
    virtual void ApplyTempFileFolderChanges() { RaiseNotBuilt("wqFormRecord", "ApplyTempFileFolderChanges"); }
    virtual void AssignTemporaryFileFolder(long id) {
        (void)id;
        RaiseNotBuilt("wqFormRecord", "AssignTemporaryFileFolder");
    }
    virtual void AssignOtherRecordsTemporaryFolder(long recordId) {
        (void)recordId;
        RaiseNotBuilt("wqFormRecord", "AssignOtherRecordsTemporaryFolder");
    }
    virtual void UpdateWithRequestForm4(bool excludeModeratorFields, long gmtOffset, long numericFormat,
                                        long submittingFeatureId, std::string_view parameterString) {
        (void)excludeModeratorFields, (void)gmtOffset, (void)numericFormat, (void)submittingFeatureId,
            (void)parameterString;
        RaiseNotBuilt("wqFormRecord", "UpdateWithRequestForm4");
    }
    virtual void UpdateWithDictionary(const platform::Dictionary& dictionary, bool excludeModeratorFields,
                                      long gmtOffset) {
        (void)dictionary, (void)excludeModeratorFields, (void)gmtOffset;
        RaiseNotBuilt("wqFormRecord", "UpdateWithDictionary");
    }
    virtual void UpdateWithDictionary2(const platform::Dictionary& dictionary, bool excludeModeratorFields,
                                       long gmtOffset, long numericFormat) {
        (void)dictionary, (void)excludeModeratorFields, (void)gmtOffset, (void)numericFormat;
        RaiseNotBuilt("wqFormRecord", "UpdateWithDictionary2");
    }
    virtual void ReportUpdateChanges(long eventFeatureId) {
        (void)eventFeatureId;
        RaiseNotBuilt("wqFormRecord", "ReportUpdateChanges");
    }
    virtual void Delete() { RaiseNotBuilt("wqFormRecord", "Delete"); }
    virtual long Delete2() { RaiseNotBuilt("wqFormRecord", "Delete2"); }
    virtual long Delete3(bool honourReferentialIntegrity = false) {
        (void)honourReferentialIntegrity;
        RaiseNotBuilt("wqFormRecord", "Delete3");
    }
    virtual long GetLockUserId() { RaiseNotBuilt("wqFormRecord", "GetLockUserId"); }
    virtual long LockRecord(User& user, bool force) {
        (void)user, (void)force;
        RaiseNotBuilt("wqFormRecord", "LockRecord");
    }
    virtual void UnLockRecord(long userId) {
        (void)userId;
        RaiseNotBuilt("wqFormRecord", "UnLockRecord");
    }
    virtual void UpdateWithRequestForm(bool excludeModeratorFields, long gmtOffset, long numericFormat,
                                       long submittingFeatureId, std::string_view parameterString,
                                       std::string_view creationSiteReferer, std::string_view creationClientIp,
                                       std::string_view creationPageReferer, std::string_view creationServerIp) {
        (void)excludeModeratorFields, (void)gmtOffset, (void)numericFormat, (void)submittingFeatureId,
            (void)parameterString, (void)creationSiteReferer, (void)creationClientIp, (void)creationPageReferer,
            (void)creationServerIp;
        RaiseNotBuilt("wqFormRecord", "UpdateWithRequestForm");
    }

    // Whether the member is built (false for members 8 to 23).
    static bool MemberIsBuilt(std::string_view member);
    virtual bool IsBuilt(std::string_view member) const { return MemberIsBuilt(member); }

protected:
    IUtility* Utility() const noexcept { return utility_; }
    // Reads the row once per load cycle.
    void Load();

private:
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
