#pragma once
// The forms of a site. Its members come with the forms subsystem; its ShutDown is Manager's for
// now (it drops the IUtility), and the subsystem adds the release of its form-field expression
// object.

#include "core/common/Manager.h"

namespace wq {

class wqForms : public Manager {};

} // namespace wq
