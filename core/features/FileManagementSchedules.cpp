// The scheduled deletions and compressions of the file manager: one-off rows of the features manager's scheduled
// tasks, outside any site. These members of FileManagement ask the features manager, so they live with the
// features rather than in the request layer.
#include "core/request/files/FileManagement.h"

#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/request/visit/IUtility.h"
#include "platform/automation/Date.h"
#include "platform/automation/Error.h"

#include <string>

namespace wq {

wq::Features& FileManagement::TheFeatures() const {
    auto features = Utility() ? Utility()->Features() : nullptr;
    if (!features) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "FileManagement", "FileManagement is not configured");
    }
    return *features;
}

void FileManagement::Schedule(long taskType, std::string_view path, platform::Date deleteTime) {
    const std::string relative = InstallationRelativePath(path);
    if (deleteTime.value == 0.0) {
        deleteTime = platform::DateAdd("h", 1, platform::Now());
    }
    // Work outside any site: site 0, feature 0, a one-off row without a schedule.
    TheFeatures().SetScheduledTask(0, 0, static_cast<FeatureTaskTypeEnum>(taskType), "", relative, deleteTime);
}

void FileManagement::CancelSchedule(long taskType, std::string_view path) {
    TheFeatures().DeleteScheduledTask(0, 0, static_cast<FeatureTaskTypeEnum>(taskType), InstallationRelativePath(path));
}

void FileManagement::ScheduleFileDeleteAt(std::string_view filePath, platform::Date deleteTime) {
    Schedule(FeatureTaskTypeFileManagementDeleteFile, filePath, deleteTime);
}

void FileManagement::ScheduleFolderDeleteAt(std::string_view folderPath, platform::Date deleteTime) {
    Schedule(FeatureTaskTypeFileManagementDeleteFolder, folderPath, deleteTime);
}

void FileManagement::CancelScheduledFileDelete(std::string_view filePath) {
    CancelSchedule(FeatureTaskTypeFileManagementDeleteFile, filePath);
}

void FileManagement::CancelScheduledFolderDelete(std::string_view folderPath) {
    CancelSchedule(FeatureTaskTypeFileManagementDeleteFolder, folderPath);
}

} // namespace wq
