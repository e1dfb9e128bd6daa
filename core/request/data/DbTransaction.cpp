#include "core/request/data/DbTransaction.h"

#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"

#include <utility>

namespace wq {

DbTransaction::DbTransaction(std::shared_ptr<DB> db, IUtility* utility) : db_(std::move(db)), utility_(utility) {
    if (db_ && !db_->InTransaction()) {
        owns_ = db_->BeginTransaction();
        // A START that failed leaves the DB refusing what follows until this guard ends it.
        ends_ = owns_ || db_->InTransaction();
    }
}

DbTransaction::~DbTransaction() {
    if (ends_ && !done_ && db_) {
        db_->RollbackTransaction();
    }
}

bool DbTransaction::Commit() {
    if (done_ || !db_) {
        return false;
    }
    done_ = true;
    if (ends_ && !owns_) {
        db_->RollbackTransaction(); // its START failed: nothing to commit
        return false;
    }
    if (utility_ && utility_->IsShutDown()) {
        if (owns_) {
            db_->RollbackTransaction();
        }
        return false;
    }
    if (!owns_) {
        return db_->InTransaction() && !db_->TransactionFailed(); // the outer transaction commits it
    }
    return db_->CommitTransaction();
}

} // namespace wq
