#pragma once
// One charge of a shop: the row of charge.chargeid, saying how its amount is found (type), what kind of charge it is
// (category) and on which region its price depends. Configure keeps the service locator and the row id and reads
// nothing; the row is read by the first member. A missing row leaves the charge with id 0. The shop manager's
// getters hand it out.

#include "core/shop/ChargeEntity.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {

class CartChargeRegion;

class CartCharge : public ChargeEntity {
public:
    CartCharge() noexcept : ChargeEntity("CartCharge", "charge", "chargeid") {}

    // The row's id (0 when there is no row).
    virtual long ChargeId();
    long FeatureId();
    std::string Name();
    // A name empty after trimming is ignored.
    void Name(std::string_view value);
    long chargeType();
    void chargeType(long value);
    long ChargeCategory();
    void ChargeCategory(long value);
    long regionType();
    void regionType(long value);
    std::string RegionPrompt();
    void RegionPrompt(std::string_view value);
    long Sequence();
    bool baseRegionsOnCountries();
    void baseRegionsOnCountries(bool value);
    long ChargeOptionId();
    // Writes name, type, region type, category, prompt and the countries flag.
    void Update();
    // Deletes the charge and every region of it (countries, value bands, rows) in one transaction.
    void Delete();
    // A new region of the charge by name; nullptr for an empty name or a charge without row.
    std::shared_ptr<CartChargeRegion> CreateChargeRegion(std::string_view name);
    // The charge's all-regions entry, made "AllRegionEntry" on first use.
    std::shared_ptr<CartChargeRegion> GetGlobalRegion();

protected:
    void ReadRow(platform::Fields& fields) override;

private:
    std::shared_ptr<CartChargeRegion> RegionOf(long regionId);

    long featureId_ = 0;
    std::string name_;
    long chargeType_ = 0;
    long chargeCategory_ = 0;
    long regionType_ = 0;
    std::string regionPrompt_;
    long sequence_ = 0;
    bool baseRegionsOnCountries_ = false;
    long chargeOptionId_ = 0;
};

} // namespace wq
