#pragma once
// VB's file error numbers (Err.Number after a failed file call), and how a failed system call becomes one of them.
// Every description names the path, so a report says which file was missing.

#include "platform/automation/Error.h"

#include <string_view>

namespace wq::ErrorNumber {
inline constexpr long BadFileNameOrNumber = 52; // the stream is closed
inline constexpr long FileNotFound = 53;
inline constexpr long BadFileMode = 54; // reading a stream opened for writing, or the reverse
inline constexpr long FileAlreadyExists = 58;
inline constexpr long DiskFull = 61;
inline constexpr long InputPastEndOfFile = 62;
inline constexpr long PermissionDenied = 70;
inline constexpr long PathFileAccessError = 75;
inline constexpr long PathNotFound = 76;
} // namespace wq::ErrorNumber

namespace wq::platform {

// VB's message for a file error number ("File not found", ...); "Path/File access error" for any other number.
std::string_view FileErrorMessage(long number) noexcept;

// The VB number for a failed system call: a missing item (ENOENT) is 53 when a file was asked for and 76 when a
// folder was, a missing or non-folder step of the path (ENOTDIR) is 76, EEXIST 58, ENOSPC/EDQUOT 61,
// EACCES/EPERM/EROFS and opening a folder as a file (EISDIR) 70, others 75.
long FileErrorNumber(int errnoValue, bool folderWanted) noexcept;

// Raises wq::Error(number, source, "<message>: <path>"), with " (<detail>)" appended when a detail is given.
[[noreturn]] void RaiseFileError(long number, std::string_view source, std::string_view path,
                                 std::string_view detail = {});

// Raises the error of a failed system call; the description carries the system's own reason as the detail.
[[noreturn]] void RaiseSystemFileError(int errnoValue, bool folderWanted, std::string_view source,
                                       std::string_view path);

} // namespace wq::platform
