#pragma once
// Shuts an object down when the scope ends, on every path: the formatters, builders, widgets and features an
// operation makes live only for that call.

namespace wq::page {

template <class T> class ShutDownGuard {
public:
    explicit ShutDownGuard(T& object) : object_(object) {}
    ShutDownGuard(const ShutDownGuard&) = delete;
    ShutDownGuard& operator=(const ShutDownGuard&) = delete;
    ~ShutDownGuard() { object_.ShutDown(); }

private:
    T& object_;
};

} // namespace wq::page
