#pragma once

namespace wq {

// Why a visit was stopped; the first non-zero code recorded stays.
enum ShutdownErrorCodeEnum : long {
    ShutDownReasonNone = 0,
    ShutDownReasonDbConnFail = 3, // defined for callers; nothing sets it
    ShutDownReasonSiteDbNotFound = 4,
    ShutDownReasonSiteStopped = 8,
};

} // namespace wq
