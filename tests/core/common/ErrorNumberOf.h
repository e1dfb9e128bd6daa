#pragma once
// The tests of the helper module and Utilities use the shared helper under their own namespace.

#include "tests/support/ErrorNumberOf.h"

namespace wq::commontest {

using wq::test::ErrorNumberOf;

} // namespace wq::commontest
