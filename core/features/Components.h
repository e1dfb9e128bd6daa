#pragma once
// The component store of the installation. Its members come with the features subsystem; until
// then they raise. Virtual so that tests can give the visit a double (Visit::SetComponentsFactory).

#include "core/common/Manager.h"

#include <memory>

namespace wq::platform {
class Recordset;
}

namespace wq {

class Components : public Manager {
public:
    // The componentid of every catalogue row marked mandatory, by componentid.
    virtual std::shared_ptr<platform::Recordset> GetMandatoryComponentRs();
};

} // namespace wq
