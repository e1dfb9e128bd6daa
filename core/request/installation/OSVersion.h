#pragma once
// Which operating system and edition the server runs, and the capability flags derived from it.
// The platform layer keeps the configured facts; the core uses its class as it is.

#include "platform/os/OSVersion.h"

namespace wq {

using OSVersion = platform::OSVersion;

} // namespace wq
