#pragma once
// A group of mutually exclusive charge options of a shop: the row of chargegroup.groupid. Configure keeps the service
// locator and the row id and reads nothing; the row is read by the first getter or setter, so that a value set before
// the first read is not overwritten later. A missing row leaves the group with id 0, and Update then changes no row.
// The shop manager's getters hand it out.

#include "core/shop/ChargeEntity.h"
#include "platform/automation/Date.h"

#include <string>
#include <string_view>

namespace wq {

class ChargeGroup : public ChargeEntity {
public:
    ChargeGroup() noexcept : ChargeEntity("ChargeGroup", "chargegroup", "groupid") {}
    void ShutDown() { utility_ = nullptr; }

    // The row's id (0 when there is no row).
    virtual long GroupId();
    long FeatureId();
    std::string Name();
    // An empty name is ignored.
    void Name(std::string_view value);
    long Sequence();
    void Sequence(long value);
    platform::Date ValidFrom();
    void ValidFrom(platform::Date value);
    platform::Date ValidUntil();
    void ValidUntil(platform::Date value);
    // Writes name, sequence and the validity window (never the feature).
    void Update();

protected:
    void ReadRow(platform::Fields& fields) override;

private:

    long featureId_ = 0;
    std::string name_;
    long sequence_ = 0;
    platform::Date validFrom_{};
    platform::Date validUntil_{};
};

} // namespace wq
