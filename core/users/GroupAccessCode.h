#pragma once
// One group access code of the current site: a row of `groupaccesscode`. A member of the code's
// source group who enters the code is put into its object group, and may be given accounts in the
// currencies of its `accesscodeaccount` rows. Made by UserGroups; Configure keeps the id and reads
// nothing. Every getter and let but codeId reads the row first, once, so a let is never overwritten
// by a later read; an id without a row reads codeId 0 and empty values.

#include "core/users/UsersComponent.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq::platform {
class Recordset;
}

namespace wq {

class GroupAccessCode : public UsersComponent {
public:
    void Configure(IUtility* utility, long codeId);

    // The configured id; 0 once a read found no row, and after Delete. Reads nothing.
    long codeId() const noexcept { return codeId_; }
    std::string AccessCode();
    void AccessCode(std::string_view accessCode);
    long SourceGroupId();
    void SourceGroupId(long groupId);
    long ObjectGroupId();
    // A fixed top group is never given by a code: such a value is ignored.
    void ObjectGroupId(long groupId);
    bool RequireConditionAgreement();
    void RequireConditionAgreement(bool require);
    long ConditionTextId();
    long RejectConditionTextId();
    // Writes the text, the groups and the agreement flag (the text ids are attached by UserGroups).
    void Update();
    // Removes the row, its two texts and its account rows.
    void Delete();
    void DeleteAccounts();
    // A second row for one currency breaks the table's key (reported).
    void AddAccount(long currencyId, double associatePercentage);

    // ---- internal: the user entity
    // Every accesscodeaccount row of the code.
    std::shared_ptr<platform::Recordset> GetAccountRs();

private:
    void Load();

    long codeId_ = 0;
    bool loaded_ = false;
    std::string accessCode_;
    long sourceGroupId_ = 0;
    long objectGroupId_ = 0;
    bool requireConditionAgreement_ = false;
    long conditionTextId_ = 0;
    long rejectConditionTextId_ = 0;
};

} // namespace wq
