#pragma once
// The user groups of the sites: groups and their ranking, memberships, the group joins of data
// feeds, the group-editing lock, the rules that give groups to visitors (control rules, domain
// rules, guest addresses) and the group access codes. One per visit (Visit.UserGroups), for the
// visit's current site: members without a site id run on the visit's site database
// (IUtility.SiteDB), the _WithSiteId members and those that take a site id on wq_<siteId>.
//
// Texts reach SQL escaped, ids as whole numbers, id lists through Common.CleanIdList ("0" when
// empty: IN(0) matches nothing, NOT IN(0) excludes nothing). A failed statement is reported and ends
// the visit; the member then stops and gives its empty value (0, "", False, nullptr). Operations
// that write several rows do it in one transaction, so that a failure leaves nothing half-written.
//
// Group lists are comma lists of group ids; a negative id is the temporary id of a group that an
// editing page has not saved yet. Virtual where tests of other subsystems hand in doubles.

#include "core/users/UsersComponent.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq::platform {
class Recordset;
}

namespace wq {

class DB;
class User;
class UserGroup;
class GroupAccessCode;
class ISiteFeature;

class UserGroups : public UsersComponent {
public:
    using Rs = std::shared_ptr<platform::Recordset>;

    // ---- groups and memberships
    // groupid, validfrom, validuntil of every membership of the user.
    Rs GetMembershipRs(long siteId, long userId);
    // A group of the current site; nothing is read until a property is asked.
    std::shared_ptr<UserGroup> GetUserGroup(long groupId);
    // Removes a group that is not mandatory with its memberships, control rules, grants, domain rules
    // and guest addresses, and closes up the ranking behind it. A mandatory or unknown group: nothing.
    void RemoveGroup(long groupId);
    // Sets the user's memberships among the groups the editing user may edit to those of the list;
    // memberships of other groups stay.
    void AssignUserGroups(User& editingUser, long userId, std::string_view userGroups);
    // The group_table rows of the ids, ordered by a column of group_table ("displayname" for any
    // other text).
    Rs GetUserGroupRsByGroupIdList(std::string_view groupIdList, std::string_view orderBy = "displayname",
                                   bool excludeFixedTopGroups = false);
    Rs GetUserGroupRsByGroupIdList_WithSiteId(long siteId, std::string_view groupIdList,
                                              std::string_view orderBy = "displayname",
                                              bool excludeFixedTopGroups = false);
    // groupid, displayname [, usercount] of the groups the user may edit: every group but the fixed
    // top groups for a member of a fixed top group, else the groups his groups control directly.
    Rs GetEditableGroupRs(User& user, bool returnUserCounts);
    // True when no other group of the current site has the display name.
    bool ValidateGroupName(long groupId, std::string_view groupName);
    // A new group of the current site with the display name, ranked last; rows that editing pages
    // stored under the negative temporary id move to it. 0, writing nothing, when the name is empty,
    // longer than 50 characters or taken.
    long CreateUserGroup(std::string_view groupName, long tempGroupId = 0);
    // groupid, groupname, displayname, fixedtopgroup of the site's groups but the fixed top groups
    // (with includeTopGroups: but "webmaster"), limited to the list when it is not empty.
    Rs GetSiteUserGroupRs(long siteId, bool includeTopGroups = false, std::string_view groupIdList = {});
    // groupid, groupname of the groups of the list (empty: all) that hold the permission on the
    // feature, as the permissions service answers.
    Rs GetGroupsWithPermissionRs(ISiteFeature& feature, std::string_view permissionName,
                                 std::string_view restrictToGroupIds = {});
    // The user id holding the group-editing lock of the current site; 0 when free.
    long GetUserGroupsLocked();
    // Takes the lock from any holder; True.
    bool LockUserGroups(User& user);
    // Frees the lock when the user holds it (True then), and removes the access codes and domain
    // rules left under temporary group ids either way.
    bool UnlockUserGroups(User& user);
    // Deletes a group that is not mandatory with its memberships, control rules, grants, domain rules
    // and access codes (True when it did); then puts every user left without a membership into
    // "visitor", in either case.
    bool DeleteUserGroup(long groupId);
    // 0 when the site has no group of that internal name.
    long GetGroupIdByGroupName(long siteId, std::string_view groupName);

    // ---- internal: site creation, import, registration, the user entity, data feeds, queries
    // Makes sure the site has a group of the internal name and returns it. A mandatory group takes
    // the name from a plain group of that name (renamed to the name followed by the date and time);
    // one that exists as mandatory already is returned as it is. A plain group asked for under a
    // name in use gets the name followed by the date and time.
    std::shared_ptr<UserGroup> EnsureGroup_WithSiteId(long siteId, std::string_view groupName,
                                                      std::string_view displayName, bool mandatory, bool fixedTopGroup);
    // A membership of the default validity (always).
    void AddUserToGroup(long siteId, long groupId, long userId);
    void RemoveUserFromGroup(long siteId, long userId, long groupId);
    std::shared_ptr<UserGroup> GetUserGroupByName(long siteId, std::string_view groupName);
    // Removes every member of the site's groups "reseller" and "owner"; a member left without any
    // group goes into the group "visitor".
    virtual void EmptyOwnerAndResellerGroups(long siteId);
    // RemoveAllMembers of the group of that name; never of "webmaster".
    void EmptyGroupByName(long siteId, std::string_view groupName);
    // Removes every member of the group (never of "webmaster"); a member who has no other group is put
    // into "visitor" first.
    void RemoveAllMembers(long siteId, long groupId);
    void CreateGroupJoin(long siteId, long joinType, long groupId, long joinId);
    void DeleteGroupJoin(long siteId, long joinType, long groupId, long joinId);
    // groupid, displayname, joined of the groups of the list.
    Rs GetJoinedGroupRs(long siteId, std::string_view groupIdList, long joinId);
    std::string GetJoinedGroupIdList(long joinType, long joinId);
    // SELECT * of group_table with an optional condition and order.
    Rs GetGroupRs_WithSiteId(long siteId, std::string_view where, std::string_view orderBy);
    Rs GetGroupRs(std::string_view where, std::string_view orderBy);
    // ValidateGroupName in the site's database.
    bool ValidateGroupName_WithSiteId(long siteId, long groupId, std::string_view groupName);
    bool IsFixedTopGroup(long groupId);
    // The ids of the site's fixed top groups, "" when none.
    std::string GetFixedTopGroupIdList(long siteId);

    // ---- rules: control, domains and guest addresses
    std::string GetVisitorUserGroupsList(std::string_view domainName, std::string_view ipAddress);
    // domainname, enabled (null where the domain does not give the group) of every domain name bound
    // to the current site.
    Rs GetDomainGroupRulesRs(long groupId, long domainGroupType);
    // The comma list is the complete set of the site's domain names that are to give the group.
    // False when something failed (reported); the statements run before stay done.
    bool UpdateDomainGroupRules(long groupId, long domainGroupType, std::string_view domainNames);
    // Replaces the group's guest addresses by the dotted IPv4 addresses that start the text or follow
    // a comma in it; an address with a part above 255 is left out.
    void SetGuestIpAddresses(long userGroupId, std::string_view ipAddresses);
    Rs GetIpAddressRs(long userGroupId);
    // groupid, overgroupid of the control rules among the groups of the list.
    Rs GetRelationshipRsByGroupIds(std::string_view groupIds, bool excludeFixedTopGroups = false);
    void DeleteControlRule(long controllingGroupId, long controlledGroupId);
    // Makes the source group control the object group, moving the object group and the groups it
    // controls after the source in the ranking when they rank before it. False, writing nothing, when
    // either is a fixed top group or the object group controls the source already.
    bool CreateControlRule(long srcGroupId, long objGroupId);
    void FlushDomainRules();
    void FlushGuestIpAddresses();
    // The groups the rules give a visitor: "visitor", those of the domain name (when the name is bound
    // to the current site) and those of the address, less the ids of the exclusion list.
    std::string GetVisitorGroupIdList(std::string_view domainName, std::string_view ipAddress,
                                      std::string_view excludeIds);
    // The groups the user controls: for a member of a fixed top group every group ranked after it,
    // else the groups his groups (with the visitor groups) control, directly or transitively.
    std::string GetControlledGroupIdList(User& user);
    // The groups controlled, directly or transitively, by the groups of the list; ends on a cycle.
    std::string ExpandControlledGroups(std::string_view groupIds);

    // ---- group access codes
    // Removes the codes under temporary group ids, with their condition texts.
    void FlushAccessCodes();
    // The codes (with one row per account) of the source groups, and those under a temporary source
    // group, that give the object group.
    Rs GetSourceGroupAccessCodeRs(long siteId, std::string_view sourceGroupIdList, long objectGroupId);
    // The first code (in id order, after pMinCodeId) of that text that one of the source groups may
    // use and that gives a group not among the current groups; nullptr when none.
    std::shared_ptr<GroupAccessCode> GetFirstAccessCodeForUser(std::string_view sourceGroups,
                                                               std::string_view currentGroups,
                                                               std::string_view accessCode, long minCodeId);
    // The code of that id when its text is the one given and one of the source groups may use it.
    std::shared_ptr<GroupAccessCode> GetAccessCodeForUser(std::string_view sourceGroups, std::string_view accessCode,
                                                          long codeId);
    // A code entity; nothing is read until a property is asked.
    std::shared_ptr<GroupAccessCode> GetAccessCode(long codeId);
    // A new, empty code row.
    std::shared_ptr<GroupAccessCode> CreateAccessCode();
    // The length in characters of the longest code of the source groups, -1 when none.
    long GetLongestAccessCodeLength(long siteId, std::string_view sourceGroupIds,
                                    std::string_view excludeObjectGroupIds);
    // Attach an unattached text of the feature to the code: True when it was attached.
    bool SetAccessCodeConditionTextId(long featureId, long codeId, long textId);
    bool SetAccessCodeRejectConditionTextId(long featureId, long codeId, long textId);

private:
    // The statement of GetVisitorGroupIdList, sent on the visit's database.
    std::string VisitorGroupIdList(DB& db, std::string_view domainName, std::string_view ipAddress,
                                   std::string_view excludeIds);
    // One more than the highest sequence of the site's groups; 1 for the first group.
    long NextSequence(long siteId);
    // The text becomes the code's text in the column when AdoptConditionText takes it.
    bool SetCodeTextId(std::string_view column, long featureId, long codeId, long textId);
    bool AdoptConditionText(long featureId, long textId);
};

} // namespace wq
