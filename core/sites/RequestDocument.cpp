/*
 * Builds one-element request texts and reads their arguments back. The writer lets the XML
 * document layer assemble and escape the element. The readers fetch the root's attribute through
 * one helper, which gives no value when the root or the attribute is missing, and differ in
 * whether they then raise or fall back.
 */
#include "core/sites/RequestDocument.h"

#include "core/common/Common.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/xml/XmlDocument.h"

#include <optional>

namespace wq {

namespace {

std::optional<std::string> Attribute(const platform::XmlDocument& request, std::string_view name) {
    auto root = request.documentElement();
    return root ? root->getAttribute(name) : std::nullopt;
}

[[noreturn]] void RaiseMissing(std::string_view name) {
    throw Error(ErrorNumber::TypeMismatch, "BackgroundService",
                "The request has no usable attribute " + std::string(name) + ".");
}

} // namespace

std::string RequestElement(std::string_view tag,
                           const std::vector<std::pair<std::string_view, std::string>>& attributes,
                           std::string_view content) {
    // The document layer escapes the values; the requests have always had a blank before "/>".
    auto document = platform::XmlDocument::Create();
    auto element = document->createElement(tag);
    for (const auto& [name, value] : attributes) {
        element->setAttribute(name, std::string_view(value));
    }
    if (!content.empty()) {
        element->text(content);
    }
    std::string text = element->xml();
    // Only an element without content is self-closed; one with content ends in its closing tag and
    // stays as it is. Position size - 2 is just before the slash.
    if (text.ends_with("/>")) {
        text.insert(text.size() - 2, " ");
    }
    return text;
}

std::string RequestText(const platform::XmlDocument& request, std::string_view name) {
    return Attribute(request, name).value_or(std::string());
}

std::string RequestRequiredText(const platform::XmlDocument& request, std::string_view name) {
    auto value = Attribute(request, name);
    // Only a missing attribute raises; a value of "" is passed on to the caller.
    if (!value) {
        RaiseMissing(name);
    }
    return *value;
}

long RequestLong(const platform::XmlDocument& request, std::string_view name) {
    const auto value = Attribute(request, name);
    // Checked before converting, so that text which is not a number raises with the attribute's
    // name; a number too large for a Long gets past this check and fails in CLng.
    if (!value || !platform::IsNumeric(platform::Variant(*value))) {
        RaiseMissing(name);
    }
    return platform::CLng(platform::Variant(*value));
}

long RequestLongOrZero(const platform::XmlDocument& request, std::string_view name) {
    // A missing attribute arrives here as "" and takes the same fallback, 0, as text that is not a
    // number.
    return Common::ToLong(platform::Variant(RequestText(request, name)), 0);
}

bool RequestFlag(const platform::XmlDocument& request, std::string_view name) {
    // The comparison is exact: "true", "-1", "01" and a missing attribute give false.
    return RequestText(request, name) == "1";
}

platform::Date RequestDate(const platform::XmlDocument& request, std::string_view name) {
    const auto value = Attribute(request, name);
    if (!value || !platform::IsDate(platform::Variant(*value))) {
        RaiseMissing(name);
    }
    return platform::CDate(platform::Variant(*value));
}

} // namespace wq
