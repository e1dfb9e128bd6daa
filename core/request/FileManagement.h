#pragma once
// Site folders, paths and file operations. Its members come with their own work; the visit
// configures and shuts it down.

#include "core/common/Manager.h"

namespace wq {

class FileManagement : public Manager {};

} // namespace wq
