#pragma once
// The user service of a visit (Visit.Users): the log-in look-up by name and hashed password, User
// objects, user rows and the uniqueness of user names, the user search, whether one user may edit
// another, password resets and generated passwords, countries, copies of users between sites and the
// owner look-ups, editing locks and associate referrals.
//
// Statements run on the visit's connection, in the database of the site id given (or of the current
// site); texts reach SQL escaped, ids as whole numbers, id lists cleaned. A failed statement is
// reported and ends the visit; the member then gives its empty value (0, "", False, nullptr).
// Stored passwords are yescrypt hashes (Common.HashPassword), or older DES crypt hashes that a verified
// log-in replaces; a typed password is checked in code against the row read by name and never reaches
// SQL. User names compare without regard to case, as the database compares them.
//
// The log-in paths of the pages call, in this order: LogInWithPassword for a posted name and password
// (throttled, see LoginThrottle), then IssueLoginToken for the "-password" cookie; GetUserByLoginToken for
// the cookie log-in of a page; DeleteLoginTokens at log-out; ResetPassword2 for a reset request and
// ConfirmPasswordReset when the link it mailed is followed.
//
// Virtual where tests of other subsystems hand in doubles (Visit::SetUsersFactory).

#include "core/users/UsersComponent.h"

#include "platform/automation/Date.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq::platform {
class Recordset;
}

namespace wq {

class DB;
class Site;
class User;
class ISiteFeature;
class wqEvent;

class Users : public UsersComponent {
public:
    using Rs = std::shared_ptr<platform::Recordset>;

    // ---- log-in and users
    // The id of the live user of that name and typed password (crypt true): LogInWithPassword from the
    // request's client address. A stored hash is no credential: crypt false gives 0 without a statement,
    // as does an empty name.
    long GetUserId(long siteId, std::string_view userName, std::string_view password, bool crypt);

    // ---- log-in security
    struct PasswordLogIn {
        long userId = 0;      // the live user whose password this is; 0 when none
        bool refused = false; // the account or the address is throttled: no password was checked
    };
    // The log-in by name and typed password. While LoginThrottle refuses the address nothing is read, and
    // while it refuses the account the name finds (its first live user, else the name folded as the table
    // compares it) only the name's rows are read; either way no password is checked and `refused` is set.
    // Otherwise the live user of that name whose stored hash the password verifies against logs in (a DES hash
    // is then replaced by a yescrypt hash of the password; the webmaster's through the installation, for every
    // site), and a failure counts for the account and the address.
    PasswordLogIn LogInWithPassword(long siteId, std::string_view userName, std::string_view password,
                                    std::string_view clientAddress);
    // The client address of the visit's request ("" outside a web request).
    std::string ClientAddress();

    struct TokenLogIn {
        long userId = 0; // 0: no log-in
        std::string userName;
        platform::Date expires{};
    };
    // A new remember-me token of the user (the "-password" cookie's value: 256 random bits, base64url),
    // valid until `expires`, at most 365 days ahead. Only its SHA-256 is stored. Expired tokens of the
    // site go at the same time. "" when the row could not be written.
    std::string IssueLoginToken(long siteId, long userId, platform::Date expires);
    // The live user a remember-me token names, with its expiry; user 0 for a malformed, unknown or
    // expired token (an expired one is deleted) and for a removed user. Never an error for a bad token.
    TokenLogIn GetUserByLoginToken(long siteId, std::string_view token);
    // Every remember-me token of the user (log-out, a changed password, a removed user).
    void DeleteLoginTokens(long siteId, long userId);
    // The expired remember-me and reset tokens of the site.
    void DeleteExpiredLoginTokens(long siteId);
    // The same for every live site whose database has the token tables (the schedule's daily pass).
    void DeleteExpiredLoginTokensOfAllSites();
    // The second step of a reset: for the live user of the link's token (60 minutes, once), a new password
    // made as ResetPassword2 always made it is stored (validation state 1) and sent through the feature's
    // password-reset event; the token and the user's remember-me tokens are deleted. False, changing
    // nothing, for a malformed, unknown, used or expired token or when the feature has no such event.
    virtual bool ConfirmPasswordReset(std::string_view token, ISiteFeature& feature);
    // A new negative id for a visitor without an account.
    long GetDummyUserId();
    long GetSearchUserCount(long siteId, std::string_view searchString, std::string_view searchUserIds,
                            std::string_view restrictToGroupIds, long includeUserId);
    // userid, username, partcontrolled (1 for a user who also belongs to a group outside the
    // controlled groups, when both the restriction and the controlled groups are given).
    Rs GetSearchUserRs(long siteId, std::string_view searchString, std::string_view searchUserIds,
                       std::string_view restrictToGroupIds, std::string_view controlledGroupIds, long pageSize,
                       long startPoint, long includeUserId);
    // Whether the user to edit has no membership outside the editing user's controlled groups.
    bool CanEditUser(User& editingUser, long userIdToEdit);
    // A user whose password was reset and who logs in becomes valid.
    void RegisterUserLogin(long userId);
    // Gives the user of that name in the current site a new password (a word when the feature's
    // "ResetPasswordType" is 0, else 10 random letters), which the feature's password-reset event sends
    // him. The reset is by user name alone: anyone who knows a name may have a new password sent to
    // its user. False, with nothing changed, when there is no such user, when he is the webmaster of a
    // site that has a parent, or when the feature has no event to deliver the password.
    bool ResetPassword2(std::string_view userName, ISiteFeature& feature);
    // A word of 6 to 8 letters of the installation's word list, picked by a secure random number; ""
    // when the list has none.
    std::string GetFriendlyEnglishPassword();
    std::string RandomPassword();
    // A new User; nothing is read until a property is used.
    virtual std::shared_ptr<User> GetUser(long siteId, long userId, std::string_view domainName = {},
                                          std::string_view ipAddress = {});
    Rs GetCountryRs();
    std::string GetCountryName(long countryId);
    long GetCountryIdFromAcronym(std::string_view acronym);

    // ---- copies between sites and owners
    // A copy of the user in the object site, in those of the listed groups that the object site has
    // (fixed top groups left out); nullptr when there is no such group, the user is the webmaster, or
    // the object site has a live user of that name.
    std::shared_ptr<User> CopyUserIntoSiteById(long sourceSiteId, long sourceUserId, long objectSiteId,
                                               std::string_view userGroupIds);
    // Whether the name and password are those of a current owner of one of the site's ancestor sites.
    bool UserIsAncestorSiteOwner(long siteId, std::string_view userName, std::string_view password);
    long GetResellerUserId(long siteId);

    // ---- editing locks and referrals
    long GetLockUserId2(long featureId, long lockType);
    // The id of the user holding the lock afterwards.
    long CreateLock2(User& user, long featureId, long lockType, bool force);
    void DeleteLock2(User& user, long featureId, long lockType);
    // Every lock of the user but those on the excluded feature.
    void DeleteLocks(long userId, long excludeFeatureId = 0);
    // The new referral id; 0, writing nothing, when the associate has no account at the current site.
    long CreateAssociateReferal(long associateId);
    // The associate of this web visit's referral cookie; 0 outside a web request or without one.
    long GetWebVisitAssociateId();

    // ---- internal
    // The live user of that name, else a new one with the password hashed (hashPassword false: `password` is a
    // stored hash already and is kept as it is).
    std::shared_ptr<User> GetOrCreateUser(long siteId, std::string_view userName, std::string_view password,
                                          bool hashPassword = true);
    // Inserts a user row; nullptr when a live user of that name exists. Raises 5, writing nothing, when
    // the site's user names stay locked by another visit.
    std::shared_ptr<User> CreateUser(long siteId, std::string_view userName, std::string_view password,
                                     bool hashPassword);
    // No live user of that name in the site (allSites: in any site of the installation), and on one
    // site not the installation's webmaster name either.
    virtual bool UserNameIsUnique(long siteId, std::string_view userName, bool allSites);
    long GetUserIdByName(long siteId, std::string_view userName);
    // The user of the lowest id, not removed, with a membership of the group; user 0 when none.
    virtual std::shared_ptr<User> GetFirstUserInGroup(long siteId, std::string_view groupName);
    // Letters from the secure random source: a-z or C-Z with equal chance, then i, o and l become h, j
    // and k (no letter that reads like another).
    std::string GetRandomString(long length);
    // username, userid, firstname, lastname of the users with a current membership of the groups.
    Rs GetGroupMembersRs_WithSiteId(long siteId, std::string_view groupIds);
    Rs GetGroupMembersRs(std::string_view groupIds);
    // The same name in the other site, made when missing (with the password copied) and given the
    // user's profile.
    std::shared_ptr<User> CopyUserIntoSite(User& user, long siteId);
    // The password hash and profile (not telephone, not e-mail choice) onto the target, then its Update.
    void CopyUserDetails(User& source, User& target);
    // The user id of a member of the site's "webmaster" group; 0 when none.
    long GetWebmasterUserId(long siteId);
    // A new password as the feature's "ResetPasswordType" asks: 0 a word, else 10 random letters.
    std::string GeneratePassword(ISiteFeature& feature);
    long GetLockUserId(long lockType, long featureId, long subFeatureId);
    long CreateLock(User& user, long lockType, long featureId, bool force, long subFeatureId);
    void DeleteLock(long userId, long lockType, long featureId, long subFeatureId);
    // subFeatureId -999: the locks of every sub-item.
    void DeleteFeatureLocks(long featureId, long lockType, long subFeatureId);

    // The remember-me token's hash form in the table: the SHA-256 of the token in hex; "" for a text that
    // is not a token (43 base64url characters).
    static std::string TokenHash(std::string_view token);
    static constexpr long kLoginTokenDays = 365;
    static constexpr long kResetTokenMinutes = 60;

private:
    // The feature's password-reset event; nullptr when it has none (or the visit has ended).
    std::shared_ptr<wqEvent> ResetPasswordEvent(ISiteFeature& feature);
    std::string NewResetLink(long siteId, long userId);
    // "http(s)://<host>" of the reset link: the request's host when it is one of the site's domains, else the
    // site's default (or first) domain; "" outside a web request or without a domain (a relative link).
    std::string ResetLinkBase(Site& site);
    void UpgradePasswordHash(long siteId, long userId, std::string_view userName, std::string_view password,
                             std::string_view stored);
    // The name as the site's user table compares names (the throttle's account of a name nobody has).
    std::string FoldedUserName(long siteId, std::string_view userName);
    std::string SearchSql(bool count, std::string_view searchString, std::string_view searchUserIds,
                          std::string_view restrictToGroupIds, long pageSize, long startPoint, long includeUserId);
};

} // namespace wq
