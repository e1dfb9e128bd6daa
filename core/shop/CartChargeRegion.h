#pragma once
// A region of a charge with its price: the row of chargeregion.chargeregionid. Configure keeps the service locator and
// the row id and reads nothing; the shop manager's getters hand it out. Its editing members come with the order
// subsystem.

#include "core/request/visit/Service.h"

namespace wq {

class IUtility;

class CartChargeRegion {
public:
    virtual ~CartChargeRegion() = default;
    virtual void Configure(IUtility* utility, long id) {
        utility_ = utility;
        id_ = id;
    }
    // The row's id (as configured).
    virtual long ChargeRegionId() const { return id_; }

protected:
    ServicePtr<IUtility> Utility() const noexcept { return utility_; }

private:
    ServicePtr<IUtility> utility_; // not owned: the visit outlives it
    long id_ = 0;
};

} // namespace wq
