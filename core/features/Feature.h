#pragma once
// One feature (page) of a site. Its members come with the features subsystem.

#include "core/common/Manager.h"

namespace wq {

class Feature : public Manager {};

} // namespace wq
