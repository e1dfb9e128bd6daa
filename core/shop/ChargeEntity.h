#pragma once
// What the objects of a shop's charge system share (charge groups, item types, charges, charge regions): Configure
// keeps the service locator and the row id and reads nothing; the row is read by the first member that needs it,
// so that a value set before the first read is not overwritten later. A missing row leaves the object with id 0.

#include "core/request/visit/Service.h"

namespace wq::platform {
class Fields;
}

namespace wq {

class IUtility;

class ChargeEntity {
public:
    virtual ~ChargeEntity() = default;
    virtual void Configure(IUtility* utility, long id) {
        utility_ = utility;
        id_ = id;
        loaded_ = false;
    }

protected:
    // The class named in errors, the table and its id column.
    ChargeEntity(const char* className, const char* tableName, const char* idColumn) noexcept
        : className_(className), tableName_(tableName), idColumn_(idColumn) {}

    ServicePtr<IUtility> Utility() const noexcept { return utility_; }
    // Reads the row once: its columns through ReadRow, or id 0 when there is no row.
    void EnsureLoaded();
    virtual void ReadRow(platform::Fields& fields) = 0;

    ServicePtr<IUtility> utility_; // not owned: the visit outlives it
    long id_ = 0;

private:
    const char* className_;
    const char* tableName_;
    const char* idColumn_;
    bool loaded_ = false;
};

} // namespace wq
