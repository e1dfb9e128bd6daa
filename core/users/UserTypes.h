#pragma once
// The enums of users and groups. Result codes of updates and deletions are primes: a result is 1
// when all is well, else the product of the codes of every error found (test with divisibility).

namespace wq {

enum UserValidationStateEnum : long {
    UserValidationStateInvalid = 0,
    UserValidationStatePasswordReset = 1,
    UserValidationStateValid = 2,
};

enum UserUpdateErrorEnum : long {
    UserUpdateErrorDuplicateUserName = 2,
    UserUpdateErrorNoPassword = 3,
    UserUpdateErrorNoUserName = 5,
    UserUpdateErrorNoUserGroups = 7,
    UserUpdateErrorOther = 11,
};

enum UserDeleteErrorEnum : long {
    UserDeleteErrorIsReseller = 2,
    UserDeleteErrorIsOwner = 3,
    UserDeleteErrorOther = 5,
};

enum UserGroupUpdateErrorEnum : long {
    UserGroupUpdateErrorDuplicateDisplayName = 2,
    UserGroupUpdateErrorNoDisplayName = 3,
};

enum UserLockTypeEnum : long {
    EditEventsUserLockType = 0,
    EditUserGroupsUserLockType = 1,
    EditCartChargesUserLockType = 2,
    EditFormRecordUserLockType = 3,
    EditLayoutPagesUserLockType = 4,
    EditAccountProportionsLockType = 5,
    EditLayoutElementsLockType = 6,
    EditFeatureMainConfigLockType = 7,
};

enum JoinGroupTypeEnum : long {
    DataFeedJoinGroup = 0,
};

enum DomainGroupTypeEnum : long {
    VisitorDomainGroup = 0,
};

} // namespace wq
