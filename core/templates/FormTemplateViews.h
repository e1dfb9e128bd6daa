#pragma once
// Views of form templates. Its members come with the form-templates subsystem.

#include "core/common/Manager.h"

namespace wq {

class FormTemplateViews : public Manager {};

} // namespace wq
