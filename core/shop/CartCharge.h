#pragma once
// One charge of a shop: the row of charge.chargeid. Configure keeps the service locator and the row id and reads
// nothing; the shop manager's getters hand it out. Its editing members come with the order subsystem.

#include "core/request/visit/Service.h"

namespace wq {

class IUtility;

class CartCharge {
public:
    virtual ~CartCharge() = default;
    virtual void Configure(IUtility* utility, long id) {
        utility_ = utility;
        id_ = id;
    }
    // The row's id (as configured).
    virtual long ChargeId() const { return id_; }

protected:
    ServicePtr<IUtility> Utility() const noexcept { return utility_; }

private:
    ServicePtr<IUtility> utility_; // not owned: the visit outlives it
    long id_ = 0;
};

} // namespace wq
