#pragma once
// A transaction on a DB's connection for the length of a scope. The guard starts one when it is
// made, unless the connection is in a transaction already: then it takes part in the outer one and
// neither starts nor commits (an inner START TRANSACTION would commit the outer transaction).
// Commit() is explicit; every other way out of the scope rolls back. A failed statement has shut
// the visit down, and the DB rolled back when it closed; Commit() then commits nothing. A failed
// statement or a failed START leaves the DB refusing every statement until the transaction is
// ended (DB.h): the guard that tried to start it ends it, on Commit() (which answers false) or
// when it goes.

#include "core/request/visit/Service.h"

#include <memory>

namespace wq {

class DB;
class IUtility;

class DbTransaction {
public:
    // `utility` tells whether the visit has shut down; it may be nullptr (no such check).
    DbTransaction(std::shared_ptr<DB> db, IUtility* utility);
    DbTransaction(const DbTransaction&) = delete;
    DbTransaction& operator=(const DbTransaction&) = delete;
    ~DbTransaction();

    // Commits the transaction this guard started. True when the work stands: the COMMIT ran, or the
    // guard takes part in an outer transaction (which commits it) that has not failed. False when the
    // visit has shut down, the transaction or its START failed, or the COMMIT failed (reported);
    // nothing is committed then.
    bool Commit();
    // Whether this guard started the transaction (false inside an outer one or when START failed).
    bool Owns() const noexcept { return owns_; }

private:
    std::shared_ptr<DB> db_;
    ServicePtr<IUtility> utility_; // not owned
    bool owns_ = false;
    bool ends_ = false; // it ends the DB's transaction: it started it, or its START failed
    bool done_ = false;
};

} // namespace wq
