#pragma once
// The stored regular expressions and text replacers. Their members come with the texts subsystem.

#include "core/common/Manager.h"

namespace wq {

class RegularExpressions : public Manager {};

} // namespace wq
