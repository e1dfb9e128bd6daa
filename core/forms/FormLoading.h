#pragma once
// Loading form records from e-mail and files. Its members come with the forms subsystem.

#include "core/common/Manager.h"

namespace wq {

class FormLoading : public Manager {};

} // namespace wq
