#pragma once
// Form templates (queries) of a site. Its members come with the form-templates subsystem.

#include "core/common/Manager.h"

namespace wq {

class FormTemplates : public Manager {};

} // namespace wq
