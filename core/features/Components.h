#pragma once
// The component store of the installation. Its members come with the features subsystem; until
// then they raise. Virtual so that tests can give the visit a double (Visit::SetComponentsFactory).

#include "core/common/Manager.h"

#include <memory>

namespace wq::platform {
class Recordset;
class XmlDocument;
} // namespace wq::platform

namespace wq {

class Components : public Manager {
public:
    // The componentid of every catalogue row marked mandatory, by componentid.
    virtual std::shared_ptr<platform::Recordset> GetMandatoryComponentRs();
    // Runs the delivery component of an order item named by a "DeliveryComponentRequest"
    // background request; true when it was delivered.
    virtual bool HandleDeliveryComponentRequest(platform::XmlDocument& request);
};

} // namespace wq
