#include "core/request/data/DbTransaction.h"

#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"

#include <utility>

namespace wq {

DbTransaction::DbTransaction(std::shared_ptr<DB> db, IUtility* utility) : db_(std::move(db)), utility_(utility) {
    if (db_ && !db_->InTransaction()) {
        owns_ = db_->BeginTransaction();
    }
}

DbTransaction::~DbTransaction() {
    if (owns_ && !done_ && db_) {
        db_->RollbackTransaction();
    }
}

bool DbTransaction::Commit() {
    if (done_ || !db_) {
        return false;
    }
    done_ = true;
    if (utility_ && utility_->IsShutDown()) {
        if (owns_) {
            db_->RollbackTransaction();
        }
        return false;
    }
    if (!owns_) {
        return db_->InTransaction(); // the outer transaction commits it
    }
    return db_->CommitTransaction();
}

} // namespace wq
