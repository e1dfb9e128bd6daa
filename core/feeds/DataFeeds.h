#pragma once
// Data feeds and external look-ups of a site. Its members come with the feeds subsystem.

#include "core/common/Manager.h"

namespace wq {

class DataFeeds : public Manager {};

} // namespace wq
