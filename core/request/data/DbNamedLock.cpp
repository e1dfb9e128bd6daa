/*
 * Takes a named server lock in the constructor and gives it back in the destructor, sharing
 * ownership of the DB in between so that it is still there for the release.
 */
#include "core/request/data/DbNamedLock.h"

#include "core/common/Common.h"
#include "core/request/data/DB.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <utility>

namespace wq {

DbNamedLock::DbNamedLock(std::shared_ptr<DB> db, std::string_view name, long waitSeconds)
    : db_(std::move(db)), name_(name) {
    if (!db_) {
        return;
    }
    auto rs = db_->RunQuery("SELECT GET_LOCK('" + Common::SqlEscape(platform::Variant(name_)) + "', " +
                            std::to_string(waitSeconds < 0 ? 0 : waitSeconds) + ") AS got;");
    if (!rs || rs->Eof()) {
        return; // a failed statement has been reported
    }
    const platform::Variant got = rs->Fields()["got"].Value();
    // GET_LOCK answers 1 when obtained, 0 on timeout and NULL on an error, so only 1 counts as
    // held.
    held_ = !got.IsNull() && platform::CLng(got) == 1;
    connectionNumber_ = db_->ConnectionNumber();
}

DbNamedLock::~DbNamedLock() {
    if (!held_ || !db_ || !db_->IsConnected() || db_->ConnectionNumber() != connectionNumber_) {
        return;
    }
    // An exception leaving a destructor would end the program.
    try {
        db_->RunQuery2("SELECT RELEASE_LOCK('" + Common::SqlEscape(platform::Variant(name_)) + "');", 0, false, false);
    } catch (...) {
        // Best effort: the server releases the lock with the connection anyway.
    }
}

} // namespace wq
