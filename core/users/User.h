#pragma once
// One user of one site: the `security` row of the site database with its profile fields, the
// memberships with their validity dates, the groups the rules give him as a visitor of a domain name
// and an address, the permission checks on features, and the writing back of the row and the
// memberships. Made only by Users.GetUser; Configure reads nothing. The row is read on the first use
// of any property, once; the memberships on the first use of a group member, once (again after
// Update and SaveGroupValidDates). A user whose row is missing or removed reads as user 0 with empty
// values and no groups. A negative id is a visitor not stored yet: Update inserts his row.
//
// Group lists are comma lists of group ids that begin with "0". A membership is current from its
// validfrom (exclusive) to its validuntil (inclusive), by the injectable clock; only current
// memberships count as groups, and only they make the user webmaster, reseller or owner.
//
// Statements run on the visit's connection and name the user's site database; a failed one is
// reported and ends the visit, and the member then stops with its failure value.

#include "core/users/UsersComponent.h"
#include "platform/automation/Date.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wq::platform {
class Dictionary;
}

namespace wq {

class DB;
class GroupAccessCode;
class ISiteFeature;

class User : public UsersComponent, public std::enable_shared_from_this<User> {
public:
    User();
    ~User() override;

    // ---- internal: the users service and the other classes of the core
    void Configure(IUtility* utility, long siteId, long userId, std::string_view domainName,
                   std::string_view ipAddress);
    long SiteId() const noexcept { return siteId_; }
    const std::string& DomainName() const noexcept { return domainName_; }
    // A UserValidationStateEnum value.
    long ValidationState();
    void ValidationState(long state);
    // Stores the hash as given (a copy of another user's stored password).
    void SetPasswordHash(std::string_view hash);
    bool IsWebmaster();
    bool IsReseller();
    bool IsOwner();
    // The first current fixed top group in ranking order; 0 when none.
    long TopGroupId();
    // Sets the validity of the user's memberships of the group; with insertWhenMissing a membership
    // of those dates is made when he has none.
    void SaveGroupValidDates(long groupId, platform::Date validFrom, platform::Date validUntil, bool insertWhenMissing);
    struct ValidDates {
        platform::Date validFrom;
        platform::Date validUntil;
    };
    // The dates of the user's first membership of the group that has not ended; 3000-01-01 and
    // 1000-01-01 when there is none.
    ValidDates GetGroupValidDates(long groupId);

    // ---- public
    bool Validated();
    // Empties the permission dictionary and drops the service locator.
    void ShutDown() override;
    long UserId();
    // The address the user's object was made for ("" when none was given).
    const std::string& IpAddress() const noexcept { return ipAddress_; }
    std::string userName();
    void userName(std::string_view name);
    // The stored hash; the let stores the hash of the text ("" for a blank text).
    std::string Password();
    void Password(std::string_view password);
    std::string Title();
    void Title(std::string_view value);
    std::string FirstName();
    void FirstName(std::string_view value);
    std::string LastName();
    void LastName(std::string_view value);
    // Title, first and last name, those not empty, joined with single spaces.
    std::string FullName();
    bool ChangePassword();
    std::string Company();
    void Company(std::string_view value);
    std::string Position();
    void Position(std::string_view value);
    std::string Telephone();
    void Telephone(std::string_view value);
    std::string Address1();
    void Address1(std::string_view value);
    std::string Address2();
    void Address2(std::string_view value);
    std::string Town();
    void Town(std::string_view value);
    std::string County();
    void County(std::string_view value);
    std::string PostCode();
    void PostCode(std::string_view value);
    long CountryId();
    void CountryId(long countryId);
    bool ReceiveEmails();
    void ReceiveEmails(bool receive);
    // The groups the user controls (read once; again while empty).
    std::string GroupsUserControls();
    // The current memberships. The let sets the groups Update will write; ignored for the webmaster.
    std::string UserGroups();
    void UserGroups(std::string_view groupIds);
    void SetGroupValidDates(long groupId, platform::Date validFrom, platform::Date validUntil);
    // The groups the rules give the user for his domain name, address and groups (read once).
    std::string VisitorUserGroups();
    // UserGroups followed by VisitorUserGroups; never ends in a comma.
    std::string AllUserGroups();
    bool IsInFixedTopGroup();
    // True for the webmaster; else whether the user's groups hold the permission on the feature of the
    // current site (False for a feature id below 1).
    bool HasPermission(long featureId, std::string_view permissionName);
    bool HasComponentPermission(long featureId, std::string_view permissionName, long componentId);
    bool CanEditUser(long userId);
    bool CanEditUserGroup(long userGroupId);
    // Writes the row and the memberships: 1, or the product of UserUpdateErrorEnum codes (nothing is
    // written then): 5 no user name, 3 no password, 7 no group would remain, 2 the new name is taken,
    // 11 the user does not exist (or the check could not run).
    long Update();
    // Marks the user removed and drops his memberships: 1, or the product of UserDeleteErrorEnum codes
    // with nothing changed (2 reseller, 3 owner, 5 webmaster or no such user).
    long Delete();
    // Puts the user into the code's object group when one of his groups is its source group, and gives
    // him the code's accounts; a new user may get a generated password to validate his registration.
    // The result of the update, or 11 with nothing changed.
    long ApplyAccessCode(GroupAccessCode& accessCode, ISiteFeature& feature, long referalId);

protected:
    // Filled by the row; doubles of other subsystems' tests set them directly (no service locator, so
    // nothing is read).
    long userId_ = 0;
    std::string userName_, firstName_, lastName_;

private:
    void EnsureLoaded();
    void LoadGroups();
    // The user's memberships as stored (every one, whatever its dates), in the groups' order.
    struct GroupRow {
        long groupId = 0;
        platform::Date validFrom;
        platform::Date validUntil;
        std::string groupName;
        bool fixedTopGroup = false;
    };
    using GroupRows = std::vector<GroupRow>;
    // nullptr when they cannot be read.
    std::shared_ptr<const GroupRows> ReadGroupRows();
    // Memberships, visitor and controlled groups and permissions are read again on next use.
    void ForgetGroups();
    long UpdateWithReferal(long referalId);
    platform::Dictionary& GetPermissionDict(long featureId, long componentId);

    long siteId_ = 0;
    std::string domainName_;
    std::string ipAddress_;
    bool loaded_ = false;
    std::string loadedUserName_;
    std::string password_;
    std::string loadedPassword_; // the hash as read or last written: a change ends the remember-me log-ins
    std::string title_, company_, position_, telephone_, address1_, address2_, town_, county_, postCode_;
    long countryId_ = 0;
    bool receiveEmails_ = false;
    bool changePassword_ = false;
    bool validated_ = false;
    long validationState_ = 0;

    bool groupsLoaded_ = false;
    std::string allGroups_ = "0";
    std::string currentGroups_ = "0";
    std::string pendingGroups_ = "0";
    bool isWebmaster_ = false;
    bool isReseller_ = false;
    bool isOwner_ = false;
    bool inAnyFixedTopGroup_ = false; // a membership of a fixed top group, current or not
    bool isInFixedTopGroup_ = false;
    long topGroupId_ = 0;
    std::optional<std::string> visitorGroups_;
    std::string controlledGroups_;
    std::unique_ptr<platform::Dictionary> permissionDict_;
    std::string filledPairs_ = ",";
};

} // namespace wq
