#pragma once
// One pairing of a copied placed instance with the instance it was copied from, carried while copies of sites,
// features and texts have their references rewritten to the new instances.

namespace wq {

class QueryInstanceRef {
public:
    // instanceType: a QueryInstanceTypeEnum value.
    void Configure(long instanceId, long copiedInstanceId, long instanceType) {
        instanceId_ = instanceId;
        copiedInstanceId_ = copiedInstanceId;
        instanceType_ = instanceType;
    }
    long InstanceId() const noexcept { return instanceId_; }
    long CopiedInstanceId() const noexcept { return copiedInstanceId_; }
    long InstanceType() const noexcept { return instanceType_; }

private:
    long instanceId_ = 0;
    long copiedInstanceId_ = 0;
    long instanceType_ = 0;
};

} // namespace wq
