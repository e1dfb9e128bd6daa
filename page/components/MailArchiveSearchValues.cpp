/*
 * Reads one named value of a search helper as text, with a single error for a missing member and
 * for an unsuitable helper.
 */
#include "page/components/MailArchiveSearchValues.h"

#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

namespace wq::page {

void RaiseMissingMember(std::string_view source, std::string_view name) {
    throw Error(kObjectDoesntSupportMember, std::string(source),
                "Object doesn't support this property or method: " + std::string(name));
}

std::string MailArchiveValueText(const std::shared_ptr<platform::Object>& helper, std::string_view source,
                                 std::string_view name) {
    // The cast gives null for a null helper as well as for one of another class, so both raise
    // here and values is set below.
    auto* values = dynamic_cast<MailArchiveSearchValues*>(helper.get());
    if (!values) {
        RaiseMissingMember(source, name);
    }
    return platform::CStr(values->Value(name));
}

} // namespace wq::page
