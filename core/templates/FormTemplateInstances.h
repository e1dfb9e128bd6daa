#pragma once
// Instances of form templates placed on pages. Their members come with the form-templates subsystem.

#include "core/common/Manager.h"

namespace wq {

class FormTemplateInstances : public Manager {};

} // namespace wq
