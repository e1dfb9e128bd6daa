#pragma once
// An item type of a shop: the row of itemtype.itemtypeid. Configure keeps the service locator and the row id and reads
// nothing; the row is read by the first getter or setter. A missing row leaves the type with id 0. The shop
// manager's getters hand it out.

#include "core/shop/ChargeEntity.h"

#include <string>
#include <string_view>

namespace wq {

class CartItemType : public ChargeEntity {
public:
    CartItemType() noexcept : ChargeEntity("CartItemType", "itemtype", "itemtypeid") {}

    // The row's id (0 when there is no row).
    virtual long ItemTypeId();
    long FeatureId();
    std::string Name();
    // A name of blanks only is ignored; another is kept untrimmed.
    void Name(std::string_view value);
    bool RequireTerms();
    void RequireTerms(bool value);
    bool RequireReg();
    void RequireReg(bool value);
    long TermsFeatureId();
    void TermsFeatureId(long value);
    void Update();
    // Deletes the row and the charge groups' links to it, in one transaction; order lines keep the type's id.
    void Delete();

protected:
    void ReadRow(platform::Fields& fields) override;

private:

    long featureId_ = 0;
    std::string name_;
    bool requireTerms_ = false;
    bool requireReg_ = false;
    long termsFeatureId_ = 0;
};

} // namespace wq
