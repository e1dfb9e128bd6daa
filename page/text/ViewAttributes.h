#pragma once
// The whole-number attributes of a view's document element (the field ids of its roles), read from one document:
// building the document reads the view's roles, so a renderer asks for all it needs at once. A missing or
// non-numeric attribute gives 0.

#include "core/templates/FormTemplateView.h"
#include "page/PageCommon.h"
#include "platform/automation/Variant.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace wq::page {

template <std::size_t N>
std::array<long, N> ViewAttributes(FormTemplateView& view, const std::array<std::string_view, N>& names) {
    std::array<long, N> values{};
    const auto document = view.GetXmlDom();
    const auto root = document ? document->documentElement() : nullptr;
    if (root) {
        for (std::size_t i = 0; i < N; ++i) {
            values[i] = Common::ToLong(platform::Variant(root->getAttribute(names[i]).value_or("")), 0);
        }
    }
    return values;
}

} // namespace wq::page
