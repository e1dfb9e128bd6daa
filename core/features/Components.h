#pragma once
// The installation's component catalogue as one site sees it: catalogue entries and the questions
// about component types. One per visit, made by Visit.Components; the catalogue tables live in the
// master database and are named in full. The store, the bank, the grants and the delivery
// components come with the site tree, billing and grants. Virtual so that tests can give the
// visit a double (Visit::SetComponentsFactory).

#include "core/common/Manager.h"

#include <memory>

namespace wq::platform {
class Recordset;
class XmlDocument;
} // namespace wq::platform

namespace wq {

class Component;
class User;

class Components : public Manager {
public:
    // Whether the catalogue gives the component the type (a componenttype row).
    virtual bool ComponentIdIsType(long componentId, long componentType);
    // A new catalogue entry of the id, configured with the visit's IUtility (read on first use).
    virtual std::shared_ptr<Component> GetComponent(long componentId);

    // internal
    // The componentid of every catalogue row marked mandatory, by componentid.
    virtual std::shared_ptr<platform::Recordset> GetMandatoryComponentRs();
    // Runs the delivery component of an order item named by a "DeliveryComponentRequest"
    // background request; true when it was delivered.
    virtual bool HandleDeliveryComponentRequest(platform::XmlDocument& request);
    // componentid, componentname and section of every catalogue row, by name.
    virtual std::shared_ptr<platform::Recordset> GetAllComponentsRs();
    // The current site's component bank (come with the site tree; until then they raise): takes
    // the units of the component out (false, nothing changed, when fewer are there), gives units
    // back.
    virtual bool RemoveFromBank(long componentId, long quantity);
    virtual void AddToBank(long componentId, long quantity, User* user = nullptr);
};

} // namespace wq
