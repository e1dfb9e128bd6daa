/*
 * Turns errno values into VB error numbers and raises them as wq::Error with a uniform
 * description. RaiseSystemFileError picks the number through FileErrorNumber, fetches the system's
 * reason and passes both to RaiseFileError, which builds the text and throws.
 */
#include "platform/scripting/FileError.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace wq::platform {

// The returned views point at string literals, so they stay valid for the whole run.
std::string_view FileErrorMessage(long number) noexcept {
    switch (number) {
    case ErrorNumber::BadFileNameOrNumber:
        return "Bad file name or number";
    case ErrorNumber::FileNotFound:
        return "File not found";
    case ErrorNumber::BadFileMode:
        return "Bad file mode";
    case ErrorNumber::FileAlreadyExists:
        return "File already exists";
    case ErrorNumber::DiskFull:
        return "Disk full";
    case ErrorNumber::InputPastEndOfFile:
        return "Input past end of file";
    case ErrorNumber::PermissionDenied:
        return "Permission denied";
    case ErrorNumber::PathNotFound:
        return "Path not found";
    default:
        return "Path/File access error";
    }
}

long FileErrorNumber(int errnoValue, bool folderWanted) noexcept {
    switch (errnoValue) {
    // ENOENT is the one code that depends on folderWanted; the other cases ignore it.
    case ENOENT:
        return folderWanted ? ErrorNumber::PathNotFound : ErrorNumber::FileNotFound;
    case ENOTDIR:
        return ErrorNumber::PathNotFound;
    case EEXIST:
    case ENOTEMPTY:
        return ErrorNumber::FileAlreadyExists;
    case ENOSPC:
    case EDQUOT:
        return ErrorNumber::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return ErrorNumber::PermissionDenied;
    default:
        return ErrorNumber::PathFileAccessError;
    }
}

void RaiseFileError(long number, std::string_view source, std::string_view path, std::string_view detail) {
    // Number 70, path "/a/b" and detail "read-only" give "Permission denied: /a/b (read-only)".
    std::string description(FileErrorMessage(number));
    description += ": ";
    description += path;
    if (!detail.empty()) {
        description += " (";
        description += detail;
        description += ')';
    }
    throw Error(number, std::string(source), std::move(description));
}

void RaiseSystemFileError(int errnoValue, bool folderWanted, std::string_view source, std::string_view path) {
    char buffer[256];
    // GNU strerror_r: thread-safe, returns the message (which may or may not be in the buffer).
    const char* reason = strerror_r(errnoValue, buffer, sizeof buffer);
    // The reason may point into the local buffer, which is fine here: RaiseFileError copies it
    // into the description before it throws.
    RaiseFileError(FileErrorNumber(errnoValue, folderWanted), source, path, reason);
}

} // namespace wq::platform
