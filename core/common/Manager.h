#pragma once
// Base of the manager objects that a Visit hands out: each is configured once, right after it is
// made, with the visit's service locator, and drops it again when it is shut down.

#include "core/request/visit/Service.h"

#include <memory>
#include <string_view>

namespace wq {

class IUtility;

class Manager {
public:
    virtual ~Manager() = default;
    Manager() = default;
    Manager(const Manager&) = delete;
    Manager& operator=(const Manager&) = delete;

    virtual void Configure(IUtility* utility) { utility_ = utility; }
    virtual void ShutDown() { utility_ = nullptr; }
    // Whether the member of this object (or of the entities it hands out) is built. A manager whose
    // subsystem is not in this build yet answers false for its seams, so that an operation that
    // would reach one can refuse before its first write (RequireBuilt); a test double answers true.
    virtual bool IsBuilt(std::string_view member) const {
        (void)member;
        return true;
    }

protected:
    // The service locator, empty once this object is shut down (the visit's shut-down does that, even while one of
    // its members runs): a member that goes on through it raises error 91.
    ServicePtr<IUtility> Utility() const noexcept { return utility_; }

private:
    IUtility* utility_ = nullptr; // not owned: the visit outlives its managers
};

// Shuts down the object a slot holds (a manager, or any object with ShutDown) and empties the slot.
template <class T> void ShutDownAndRelease(std::shared_ptr<T>& slot) {
    if (slot) {
        slot->ShutDown();
        slot.reset();
    }
}

} // namespace wq
