/*
 * Keeps shared parameters in a list and finds them by position or name.
 */
#include "platform/ado/Parameters.h"

#include "platform/automation/Ascii.h"
#include "platform/automation/Error.h"

namespace wq::platform {

namespace {
[[noreturn]] void NotFound() {
    throw Error(ErrorNumber::ItemNotFound, "ADODB.Parameters",
                "Item cannot be found in the collection corresponding to the requested name or ordinal.");
}
} // namespace

void Parameters::Append(std::shared_ptr<Parameter> parameter) {
    // Refusing null here lets Item dereference entries unchecked.
    if (!parameter)
        throw Error(AdoError::InvalidArgument, "ADODB.Parameters", "No parameter to append.");
    items_.push_back(std::move(parameter));
}

Parameter& Parameters::Item(std::size_t index) const {
    if (index >= items_.size())
        NotFound();
    return *items_[index];
}

Parameter& Parameters::Item(std::string_view name) const {
    // Scans in append order, so a later parameter of the same name can be reached only by
    // position.
    for (const auto& p : items_)
        if (ascii::EqualsNoCase(p->Name(), name))
            return *p;
    NotFound();
}

// Later parameters move down by one: after Delete(0), the former position 1 is 0.
void Parameters::Delete(std::size_t index) {
    if (index >= items_.size())
        NotFound();
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

} // namespace wq::platform
