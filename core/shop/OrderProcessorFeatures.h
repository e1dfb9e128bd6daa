#pragma once
// The shop features of a site. Its members come with the shop subsystem; until then they raise.
// Virtual so that tests can hand out doubles (through a Features double's OrderProcessorFeatures).

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"

#include <memory>

namespace wq {

class OrderProcessorFEature;

class OrderProcessorFeatures : public Manager {
public:
    // A new shop feature of the current site's feature id.
    virtual std::shared_ptr<OrderProcessorFEature> GetOrderProcessorFeatureByFeatureId(long featureId) {
        (void)featureId;
        RaiseNotBuilt("OrderProcessorFeatures", "GetOrderProcessorFeatureByFeatureId");
    }
    // Creates the site's shop tables when missing.
    virtual void CreateTables(long siteId) {
        (void)siteId;
        RaiseNotBuilt("OrderProcessorFeatures", "CreateTables");
    }
    // The sum of the quantities of the order items in unexpired baskets whose quantity record is that record of the
    // quantity field.
    virtual long GetFormRecordQuantityInCarts(long quantityFieldId, long recordId) {
        (void)quantityFieldId, (void)recordId;
        RaiseNotBuilt("OrderProcessorFeatures", "GetFormRecordQuantityInCarts");
    }
    // The set-up of a new shop feature.
    virtual void InitializeFeature(long siteId, long featureId) {
        (void)siteId, (void)featureId;
        RaiseNotBuilt("OrderProcessorFeatures", "InitializeFeature");
    }

    bool IsBuilt(std::string_view member) const override { return member != "GetFormRecordQuantityInCarts"; }
};

} // namespace wq
