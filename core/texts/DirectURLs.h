#pragma once
// Direct (friendly) URLs. Its members come with the texts subsystem.

#include "core/common/Manager.h"

namespace wq {

class DirectURLs : public Manager {};

} // namespace wq
