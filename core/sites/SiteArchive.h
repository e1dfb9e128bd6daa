#pragma once
// What the site export and the site import share: the places of a site that an archive carries, and the two ways a
// background run of theirs ends early.

#include "platform/automation/Error.h"

#include <filesystem>
#include <system_error>

namespace wq {

// A folder of a site packed into an archive, by its name at the archive's root.
struct SiteArchiveFolder {
    const char* archiveName;
    const char* folder; // below the installation root, followed by the site id
};
inline constexpr SiteArchiveFolder kSiteArchiveFolders[] = {
    {"web", "/wwwroot/sites/"},
    {"secure", "/sites_secure/"},
    {"SitePreview", "/wwwroot/v/images/SitePreview/"},
};

// A failed statement has been reported and has ended the visit: the run stops there (its trap cleans up).
inline void StopWhenVisitEnded(bool stopped) {
    if (stopped) {
        throw Error(ErrorNumber::InternalError, "Sites", "a statement failed and ended the visit");
    }
}

// Removes the file or folder, if any; a failure leaves it.
inline void RemoveQuietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

} // namespace wq
