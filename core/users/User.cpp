// The user's row and fields, his groups and the permission checks.
#include "core/users/User.h"

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/ReadsMemo.h"
#include "core/request/installation/Installation.h"
#include "core/request/visit/IUtility.h"
#include "core/styles/Permissions.h"
#include "core/users/UserGroups.h"
#include "core/users/Users.h"
#include "core/users/UsersSql.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Strings.h"

#include <optional>
#include <tuple>

namespace wq {

using usersql::Id;

User::User() = default;

User::~User() {
    permissionDict_.reset();
}

void User::Configure(IUtility* utility, long siteId, long userId, std::string_view domainName,
                     std::string_view ipAddress) {
    Manager::Configure(utility);
    siteId_ = siteId;
    userId_ = userId;
    domainName_ = domainName;
    ipAddress_ = ipAddress;
    // Clearing this flag and the group caches makes the next use of a property read the row and
    // the memberships for the new ids.
    loaded_ = false;
    ForgetGroups();
}

void User::ShutDown() {
    permissionDict_.reset();
    // The list of filled pairs must be emptied together with the dictionary. Otherwise a pair
    // would count as filled while its entries are gone, and its permissions would read as not
    // granted.
    filledPairs_ = ",";
    Manager::ShutDown();
}

void User::EnsureLoaded() {
    if (loaded_) {
        return;
    }
    // Set before the read because the webmaster check further down comes back here through
    // LoadGroups; with the flag still false the two would call each other without end. It also
    // means that a failed read is not tried again until Configure runs.
    loaded_ = true;
    if (!Utility()) {
        return; // a user made without the service: what it holds is all there is
    }
    if (userId_ > 0) {
        auto db = Db();
        auto rs = db ? db->RunQuery("SELECT * FROM wq_" + Id(siteId_) + ".security WHERE userid = " + Id(userId_) +
                                    " AND removed = 0;")
                     : nullptr;
        if (!rs || rs->Eof()) {
            // A failed query and a missing or removed row end alike: the id becomes 0, and
            // LoadGroups then reads no memberships for it.
            userId_ = 0;
        } else {
            auto& f = rs->Fields();
            userName_ = FieldText(f["username"]);
            loadedUserName_ = userName_;
            password_ = FieldText(f["password"]);
            title_ = FieldText(f["title"]);
            firstName_ = FieldText(f["firstname"]);
            lastName_ = FieldText(f["lastname"]);
            company_ = FieldText(f["company"]);
            position_ = FieldText(f["position"]);
            telephone_ = FieldText(f["telephone"]);
            address1_ = FieldText(f["address1"]);
            address2_ = FieldText(f["address2"]);
            town_ = FieldText(f["town"]);
            county_ = FieldText(f["county"]);
            postCode_ = FieldText(f["postcode"]);
            countryId_ = FieldLong(f["countryid"]);
            receiveEmails_ = FieldFlag(f["receiveemails"]);
            changePassword_ = FieldFlag(f["changepassword"]);
            validated_ = FieldFlag(f["validated"]);
            validationState_ = FieldLong(f["validationstate"]);
        }
    }
    // The webmaster's login is the installation's: a row without one takes it from there.
    if (userId_ > 0 && userName_.empty() && password_.empty() && IsWebmaster()) {
        // The locator is asked for again because IsWebmaster has just read the memberships, and a
        // failed read can shut the visit down and take the locator away.
        if (auto installation = Utility() ? Utility()->Installation() : nullptr) {
            userName_ = installation->WebmasterUsername();
            loadedUserName_ = userName_;
            password_ = installation->WebmasterPassword();
        }
    }
    // Copied only after the installation's login may have been filled in, so that the borrowed
    // hash does not look like a password change later.
    loadedPassword_ = password_;
}

// An empty optional and an empty string are the "not read yet" marks of the visitor and controlled
// groups. The membership lists and flags keep their old values until LoadGroups resets them, so
// they must be read through the members that call it.
void User::ForgetGroups() {
    groupsLoaded_ = false;
    visitorGroups_.reset();
    controlledGroups_.clear();
    permissionDict_.reset();
    filledPairs_ = ",";
}

void User::LoadGroups() {
    if (groupsLoaded_) {
        return;
    }
    // The row comes first because reading it can turn userId_ into 0, which decides below whether
    // memberships are read at all.
    EnsureLoaded();
    if (groupsLoaded_) {
        return; // reading the row asked whether this is the webmaster
    }
    groupsLoaded_ = true;
    // Starting from "0" lets each id be appended with a comma in front and keeps the list from
    // being empty: memberships of groups 4 and 7 give "0,4,7", none gives "0".
    allGroups_ = "0";
    currentGroups_ = "0";
    isWebmaster_ = isReseller_ = isOwner_ = false;
    inAnyFixedTopGroup_ = isInFixedTopGroup_ = false;
    topGroupId_ = 0;
    // A cached page's try loads the groups of every visit: the rows are kept there while their read stands (and
    // held against the time of each visit).
    thread_local ReadsMemo<std::pair<long, long>, std::shared_ptr<const GroupRows>> kept;
    // The memo belongs to the thread and serves every User object on it, so the key must name both
    // the site and the user. User 0 skips it, and null rows leave the defaults set above.
    const auto rows = userId_ == 0 ? nullptr
                                   : kept.GetPointer([this] { return std::pair(siteId_, userId_); },
                                                     [this] { return ReadGroupRows(); });
    if (rows) {
        const platform::Date now = platform::Now();
        for (const GroupRow& row : *rows) {
            inAnyFixedTopGroup_ = inAnyFixedTopGroup_ || row.fixedTopGroup;
            allGroups_ += "," + Id(row.groupId);
            // The start is exclusive and the end inclusive: a membership from 10:00 until 11:00
            // does not count at 10:00 sharp but still counts at 11:00 sharp. Since the kept rows
            // hold dates and not a verdict, this test must run on each load.
            if (!(row.validFrom < now && row.validUntil >= now)) {
                continue;
            }
            currentGroups_ += "," + Id(row.groupId);
            if (row.fixedTopGroup) {
                isWebmaster_ = isWebmaster_ || row.groupName == "webmaster";
                isReseller_ = isReseller_ || row.groupName == "reseller";
                isOwner_ = isOwner_ || row.groupName == "owner";
                // Rows arrive in the order of the group's sequence, so the first current fixed top
                // group is the highest ranked. If groups 3, 5 and 8 come in that order and 3 has
                // expired, the top group is 5.
                if (!isInFixedTopGroup_) {
                    isInFixedTopGroup_ = true;
                    topGroupId_ = row.groupId;
                }
            }
        }
    }
    // Starts from every membership, not just the current ones, so that ended and future
    // memberships stay in the list meant for Update when no other groups have been set.
    pendingGroups_ = allGroups_;
}

std::shared_ptr<const User::GroupRows> User::ReadGroupRows() {
    auto db = Db();
    if (!db) {
        return nullptr;
    }
    const std::string site = Id(siteId_);
    auto rs = db->RunQuery("SELECT ug.groupid, ug.validfrom, ug.validuntil, gt.groupname, gt.fixedtopgroup FROM wq_" +
                           site + ".usergroup ug INNER JOIN wq_" + site +
                           ".group_table gt ON ug.groupid = gt.groupid WHERE ug.userid = " + Id(userId_) +
                           " ORDER BY gt.sequence;");
    if (!rs) {
        // Null means the read failed; a user without memberships gets an empty vector instead. The
        // inner join leaves out memberships whose group has no row in group_table.
        return nullptr;
    }
    auto rows = std::make_shared<GroupRows>();
    for (; !rs->Eof(); rs->MoveNext()) {
        auto& f = rs->Fields();
        GroupRow& row = rows->emplace_back();
        row.groupId = FieldLong(f["groupid"]);
        row.validFrom = FieldDate(f["validfrom"]);
        row.validUntil = FieldDate(f["validuntil"]);
        row.groupName = FieldText(f["groupname"]);
        row.fixedTopGroup = FieldFlag(f["fixedtopgroup"]);
    }
    return rows;
}

// ---------------------------------------------------------------- the row's fields

long User::UserId() {
    EnsureLoaded();
    return userId_;
}
std::string User::userName() {
    EnsureLoaded();
    return userName_;
}
void User::userName(std::string_view name) {
    // Setters load the row before assigning. Without that, the first later read of a property
    // would load the row and overwrite the new value. loadedUserName_ keeps the name as it was
    // read.
    EnsureLoaded();
    userName_ = name;
}
std::string User::Password() {
    EnsureLoaded();
    return password_;
}
void User::Password(std::string_view password) {
    EnsureLoaded();
    if (platform::Trim(password).empty()) {
        password_.clear();
    } else if (Common::IsLegacyPasswordHash(password_) || !Common::VerifyPassword(password, password_)) {
        // An old-form hash is replaced even when the password is the same, because that test comes
        // first and skips the verification. For a current hash, keeping it on a match leaves
        // password_ equal to loadedPassword_, so the same password does not count as a change.
        password_ = Common::HashPassword(password); // the same password again keeps its hash
    }
}
void User::SetPasswordHash(std::string_view hash) {
    EnsureLoaded();
    // Nothing is hashed or checked here, so the argument must already be a stored hash; plain text
    // would be kept as it is.
    password_ = hash;
}
bool User::Validated() {
    EnsureLoaded();
    return validated_;
}
long User::ValidationState() {
    EnsureLoaded();
    return validationState_;
}
void User::ValidationState(long state) {
    EnsureLoaded();
    validationState_ = state;
}
bool User::ChangePassword() {
    EnsureLoaded();
    return changePassword_;
}
long User::CountryId() {
    EnsureLoaded();
    return countryId_;
}
void User::CountryId(long countryId) {
    EnsureLoaded();
    countryId_ = countryId;
}
bool User::ReceiveEmails() {
    EnsureLoaded();
    return receiveEmails_;
}
void User::ReceiveEmails(bool receive) {
    EnsureLoaded();
    receiveEmails_ = receive;
}

std::string User::Title() {
    EnsureLoaded();
    return title_;
}
void User::Title(std::string_view value) {
    EnsureLoaded();
    title_ = value;
}
std::string User::FirstName() {
    EnsureLoaded();
    return firstName_;
}
void User::FirstName(std::string_view value) {
    EnsureLoaded();
    firstName_ = value;
}
std::string User::LastName() {
    EnsureLoaded();
    return lastName_;
}
void User::LastName(std::string_view value) {
    EnsureLoaded();
    lastName_ = value;
}
std::string User::Company() {
    EnsureLoaded();
    return company_;
}
void User::Company(std::string_view value) {
    EnsureLoaded();
    company_ = value;
}
std::string User::Position() {
    EnsureLoaded();
    return position_;
}
void User::Position(std::string_view value) {
    EnsureLoaded();
    position_ = value;
}
std::string User::Telephone() {
    EnsureLoaded();
    return telephone_;
}
void User::Telephone(std::string_view value) {
    EnsureLoaded();
    telephone_ = value;
}
std::string User::Address1() {
    EnsureLoaded();
    return address1_;
}
void User::Address1(std::string_view value) {
    EnsureLoaded();
    address1_ = value;
}
std::string User::Address2() {
    EnsureLoaded();
    return address2_;
}
void User::Address2(std::string_view value) {
    EnsureLoaded();
    address2_ = value;
}
std::string User::Town() {
    EnsureLoaded();
    return town_;
}
void User::Town(std::string_view value) {
    EnsureLoaded();
    town_ = value;
}
std::string User::County() {
    EnsureLoaded();
    return county_;
}
void User::County(std::string_view value) {
    EnsureLoaded();
    county_ = value;
}
std::string User::PostCode() {
    EnsureLoaded();
    return postCode_;
}
void User::PostCode(std::string_view value) {
    EnsureLoaded();
    postCode_ = value;
}

std::string User::FullName() {
    EnsureLoaded();
    std::string name;
    for (const std::string* part : {&title_, &firstName_, &lastName_}) {
        // Trimming first means a part of blanks adds no separator: " Dr ", "  " and "Lee" give "Dr
        // Lee".
        const std::string text = platform::Trim(*part);
        if (!text.empty()) {
            name += (name.empty() ? "" : " ") + text;
        }
    }
    return name;
}

// ---------------------------------------------------------------- groups

bool User::IsWebmaster() {
    LoadGroups();
    return isWebmaster_;
}
bool User::IsReseller() {
    LoadGroups();
    return isReseller_;
}
bool User::IsOwner() {
    LoadGroups();
    return isOwner_;
}
bool User::IsInFixedTopGroup() {
    LoadGroups();
    return isInFixedTopGroup_;
}
long User::TopGroupId() {
    LoadGroups();
    return topGroupId_;
}

std::string User::UserGroups() {
    LoadGroups();
    // Returns the current memberships as loaded, not the list given to the setter, which goes to
    // pendingGroups_; a value just set is therefore not read back here.
    return currentGroups_;
}

void User::UserGroups(std::string_view groupIds) {
    LoadGroups();
    // LoadGroups has to run first: it settles isWebmaster_, and a later first load would overwrite
    // pendingGroups_ with the stored memberships.
    if (!isWebmaster_) {
        pendingGroups_ = groupIds;
    }
}

std::string User::VisitorUserGroups() {
    if (!visitorGroups_) {
        const std::string own = UserGroups();
        auto groups = Utility() ? Utility()->UserGroups() : nullptr;
        if (!groups) {
            return {};
        }
        const std::string visitor = groups->GetVisitorGroupIdList(domainName_, ipAddress_, own);
        // A lookup that ended the visit is not stored. Once stored, even an empty result counts as
        // read and is not asked for again until ForgetGroups.
        if (ShutDownNow()) {
            return {};
        }
        visitorGroups_ = visitor;
    }
    return *visitorGroups_;
}

std::string User::AllUserGroups() {
    std::string all = UserGroups();
    const std::string visitor = VisitorUserGroups();
    // Skipping an empty visitor list avoids a trailing comma: "0,4" with "9" gives "0,4,9", and
    // with nothing stays "0,4".
    if (!visitor.empty()) {
        all += "," + visitor;
    }
    return all;
}

std::string User::GroupsUserControls() {
    if (controlledGroups_.empty()) {
        auto groups = Utility() ? Utility()->UserGroups() : nullptr;
        if (groups) {
            controlledGroups_ = groups->GetControlledGroupIdList(*this);
        }
    }
    return controlledGroups_;
}

bool User::CanEditUser(long userId) {
    if (IsWebmaster()) {
        return true;
    }
    auto users = Utility() ? Utility()->Users() : nullptr;
    // Without the users service the answer is no; only the webmaster is let through before the
    // service is needed.
    return users && users->CanEditUser(*this, userId);
}

bool User::CanEditUserGroup(long userGroupId) {
    // For the webmaster the evaluation stops at the first test, so his controlled groups are not
    // read.
    return IsWebmaster() || usersql::ListHasId(GroupsUserControls(), userGroupId);
}

// ---------------------------------------------------------------- permissions

platform::Dictionary& User::GetPermissionDict(long featureId, long componentId) {
    if (!permissionDict_) {
        permissionDict_ = std::make_unique<platform::Dictionary>();
    }
    // The commas on both sides make the search match whole pairs. With ",12-3," already filled, a
    // search for ",2-3," finds nothing, where a bare "2-3" would wrongly match inside "12-3".
    const std::string pair = Id(featureId) + "-" + Id(componentId) + ",";
    if (filledPairs_.find("," + pair) == std::string::npos) {
        auto permissions = Utility() ? Utility()->Permissions() : nullptr;
        const std::string groups = AllUserGroups();
        // Collecting the groups may itself read the database and end the visit, so the state is
        // tested after that step. A skipped fill is not recorded, which lets a later call try
        // again.
        if (permissions && !ShutDownNow()) {
            permissions->FillPermissionDict(*permissionDict_, groups, featureId, componentId);
            filledPairs_ += pair;
        }
    }
    if (!permissionDict_) {
        // a fill that failed shut the visit, and with it this user, down: nothing is granted
        permissionDict_ = std::make_unique<platform::Dictionary>();
    }
    return *permissionDict_;
}

bool User::HasComponentPermission(long featureId, std::string_view permissionName, long componentId) {
    if (IsWebmaster()) {
        return true;
    }
    const platform::Variant* granted =
        GetPermissionDict(featureId, componentId)
            .Lookup(Id(featureId) + "-" + Id(componentId) + "-" + std::string(permissionName));
    // A missing entry and a Null value both mean not granted; testing for Null first keeps it away
    // from the conversion to a boolean.
    return granted && !granted->IsNull() && platform::CBool(*granted);
}

bool User::HasPermission(long featureId, std::string_view permissionName) {
    if (IsWebmaster()) {
        return true;
    }
    // Comes after the webmaster test, so he gets true even for a feature id of 0 or less.
    if (featureId <= 0) {
        return false;
    }
    // A cached page's try asks this of every visit: the answer for the same site, feature, name and groups is kept
    // while the reads it was made of stand.
    using Question = std::tuple<long, long, long, std::string, std::string>;
    thread_local ReadsMemo<Question, bool> answers;
    const auto granted = answers.Get(
        [&] {
            // The current group list is part of the key, so a membership that begins or ends leads
            // to another question instead of an outdated answer. The user is not part of it: two
            // users of a site with the same groups can share an answer.
            return Question{siteId_, Utility() ? Utility()->ContextSiteId() : 0, featureId, std::string(permissionName),
                            AllUserGroups()};
        },
        [&]() -> std::optional<bool> {
            auto features = Utility() ? Utility()->Features() : nullptr;
            if (!features) {
                return std::nullopt;
            }
            const long componentId = features->GetFeatureComponentId(featureId);
            // After a failed read the component id cannot be relied on, so the permission is not
            // looked up with it.
            if (ShutDownNow()) {
                return std::nullopt;
            }
            const bool has = HasComponentPermission(featureId, permissionName, componentId);
            // A shutdown during the check leaves an empty dictionary, whose "false" says nothing
            // about the real permission; it is therefore handed back as no answer.
            if (ShutDownNow()) {
                return std::nullopt;
            }
            return has;
        });
    // No answer, whether from a missing service or an ended visit, counts as a refusal.
    return granted.value_or(false);
}

} // namespace wq
