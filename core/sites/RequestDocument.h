#pragma once
// Writing and reading the one-element XML documents of background requests:
// <Tag Name="value" Other="value" />, attribute values in double quotes, a blank before "/>".
// The readers take the arguments from the root element's attributes.

#include "platform/automation/Date.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wq::platform {
class XmlDocument;
}

namespace wq {

// The element text with the attributes in the given order, their values XML-escaped; with a text, that text
// (escaped) as the element's content.
std::string RequestElement(std::string_view tag,
                           const std::vector<std::pair<std::string_view, std::string>>& attributes,
                           std::string_view content = {});

// The root's attribute as text; "" when it is missing.
std::string RequestText(const platform::XmlDocument& request, std::string_view name);
// The root's attribute as text; raises 13 when it is missing.
std::string RequestRequiredText(const platform::XmlDocument& request, std::string_view name);
// The root's attribute as a whole number; raises 13 when it is missing or not a number, 6 when it
// does not fit a Long.
long RequestLong(const platform::XmlDocument& request, std::string_view name);
// The root's attribute as a whole number; 0 when it is missing or not a number.
long RequestLongOrZero(const platform::XmlDocument& request, std::string_view name);
// True when the root's attribute is "1".
bool RequestFlag(const platform::XmlDocument& request, std::string_view name);
// The root's attribute as a date; raises 13 when it is missing or not a date.
platform::Date RequestDate(const platform::XmlDocument& request, std::string_view name);

} // namespace wq
