#pragma once
// The values a mail-archive search page hands to the mail-archive form and results formatters: the visitor's
// criteria and the finished result html, each read by name ("SubjectCriteria", "ResultsList", ...). The search
// itself, and the page that runs it, are outside this system; such a page passes an object of this interface as
// the helper of TextFormatter::GetFeatureTextHtml.
//
// A name the object does not hold raises 438 "Object doesn't support this property or method", and so does a
// helper that is no such object (or none): the error passes to the caller of the formatting, which handles none.

#include "platform/automation/Variant.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq::page {

inline constexpr long kObjectDoesntSupportMember = 438;

class MailArchiveSearchValues : public platform::Object {
public:
    // The value of the member of that name; raises 438 (RaiseMissingMember) for a name it lacks.
    virtual platform::Variant Value(std::string_view name) = 0;
};

[[noreturn]] void RaiseMissingMember(std::string_view source, std::string_view name);

// The member's value of the helper as text.
std::string MailArchiveValueText(const std::shared_ptr<platform::Object>& helper, std::string_view source,
                                 std::string_view name);

} // namespace wq::page
