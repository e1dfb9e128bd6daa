#pragma once
// What ServiceMain asks of the program that runs it (ServiceHost; a double in the tests): the pump of its pending
// signals and timer ticks, the minute timer and the start-up call.

#include <string>

namespace wq::service {

class ServiceControl {
public:
    virtual ~ServiceControl() = default;
    // Runs the handlers of what waits (signals, a minute tick) once, without waiting.
    virtual void PumpOnce() = 0;
    // Arms (true) or disarms the minute timer.
    virtual void MinuteTimer(bool enabled) = 0;
    // Asks for (true) or cancels the start-up call, which the program makes once no handler runs.
    virtual void StartUpTimer(bool enabled) = 0;
};

// Installs and removes the service under the service manager.
class ServiceInstaller {
public:
    virtual ~ServiceInstaller() = default;
    // True when the service was installed to run the installation under `root`.
    virtual bool Install(const std::string& root) = 0;
    virtual bool Uninstall() = 0;
};

} // namespace wq::service
