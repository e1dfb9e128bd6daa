#pragma once
// The hour of the day by the local time, which decides when the hourly job runs; the tests give a double.

namespace wq::service {

class ServiceClock {
public:
    virtual ~ServiceClock() = default;
    // 0 to 23.
    virtual int LocalHour() const;
};

} // namespace wq::service
