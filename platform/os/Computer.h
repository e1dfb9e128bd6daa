#pragma once
// The machine the system runs on.

#include <string>

namespace wq::platform {

class Computer {
public:
    // The host name as the kernel knows it (gethostname), standing in for the Windows computer name.
    static std::string Name();
};

} // namespace wq::platform
