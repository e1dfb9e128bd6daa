#pragma once
// The service's change handler: every change in the request folder's tree goes to ServiceMain's
// BackgroundFolderChanged; whatever escapes it becomes the handler's own failure entry.

#include "service/IDirectoryChangeHandler.h"

namespace wq::service {

class ServiceMain;

class BackgroundServiceHandler : public IDirectoryChangeHandler {
public:
    void Configure(ServiceMain* service) noexcept { service_ = service; }
    void DoStartContinueChecks() override {}
    void HandleChange() override;

private:
    ServiceMain* service_ = nullptr;
};

} // namespace wq::service
