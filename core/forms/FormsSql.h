#pragma once
// Small helpers the forms service's files share: the site database of a configured object, ids as SQL numbers and
// the refusal of a call whose arguments cannot make a statement.

#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "platform/automation/Error.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq::forms {

[[noreturn]] inline void RaiseInvalid(std::string_view source, std::string description) {
    throw Error(ErrorNumber::InvalidProcedureCall, std::string(source), std::move(description));
}

// The site database of the object's service locator; raises 91 after ShutDown (no locator).
inline std::shared_ptr<DB> SiteDbOf(IUtility* utility, std::string_view source) {
    auto db = utility ? utility->SiteDB() : nullptr;
    if (!db) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(source), std::string(source) + " is not configured");
    }
    return db;
}

// An id that names a table or column (form_<id>, field_<id>): whole and above 0, else 5.
inline std::string IdText(long id, std::string_view source, std::string_view what) {
    if (id < 1) {
        RaiseInvalid(source, std::string(what) + " " + std::to_string(id) + " names no table or column");
    }
    return std::to_string(id);
}

} // namespace wq::forms
