#pragma once
// A region of a charge with its price: the row of chargeregion.chargeregionid, with its countries
// (chargeregioncountry) and value bands (chargeregionvalueband). Configure keeps the service locator and the row id
// and reads nothing; the row is read by the first member. A missing row leaves the region with id 0. The shop
// manager's getters hand it out.

#include "core/shop/ChargeEntity.h"
#include "platform/automation/Currency.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq::platform {
class Recordset;
}

namespace wq {

class CartChargeRegion : public ChargeEntity {
public:
    CartChargeRegion() noexcept : ChargeEntity("CartChargeRegion", "chargeregion", "chargeregionid") {}

    long ChargeId();
    // The row's id (0 when there is no row).
    virtual long ChargeRegionId();
    std::string Name();
    // An empty name is ignored.
    void Name(std::string_view value);
    platform::Currency Price();
    void Price(platform::Currency value);
    long ItemThreshhold();
    void ItemThreshhold(long value);
    void Update();
    // The region's countries become those of the list that no other region of the charge holds (one transaction).
    void UpdateCountries(std::string_view countryIds);
    // Deletes the region's countries, value bands and row in one transaction.
    void Delete();
    std::shared_ptr<platform::Recordset> GetValueBandRs();
    void DeleteValueBands();
    // Adds a band; false when the region has a band with that start already.
    bool AddValueBand(platform::Currency bandStart, platform::Currency price);

protected:
    void ReadRow(platform::Fields& fields) override;

private:

    long chargeId_ = 0;
    std::string name_;
    platform::Currency price_{};
    long itemThreshhold_ = 0;
};

} // namespace wq
