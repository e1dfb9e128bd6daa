#pragma once
// The texts of a site's features. Its members come with the texts subsystem.

#include "core/common/Manager.h"

namespace wq {

class Texts : public Manager {};

} // namespace wq
