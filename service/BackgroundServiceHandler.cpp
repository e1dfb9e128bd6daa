/*
 * HandleChange lets no exception from BackgroundFolderChanged out, since one would end
 * DirectoryWatcher's loop; until Configure gives a service, changes are dropped.
 */
#include "service/BackgroundServiceHandler.h"

#include "service/ServiceMain.h"

#include <exception>

namespace wq::service {

void BackgroundServiceHandler::HandleChange() {
    if (service_ == nullptr) {
        return;
    }
    try {
        service_->BackgroundFolderChanged();
    } catch (...) {
        service_->WriteFailure("BackgroundServiceWatch.IDirectoryChangeHandler_HandleChange [", "HandleChange",
                               std::current_exception());
    }
}

} // namespace wq::service
