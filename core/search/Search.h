#pragma once
// The site search of a visit. Its members come with the search subsystem.

#include "core/common/Manager.h"

namespace wq {

class Search : public Manager {};

} // namespace wq
