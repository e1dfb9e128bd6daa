/*
 * Each call converts the current system time to local time through localtime_r.
 */
#include "service/ServiceClock.h"

#include <ctime>

namespace wq::service {

int ServiceClock::LocalHour() const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return local.tm_hour;
}

} // namespace wq::service
