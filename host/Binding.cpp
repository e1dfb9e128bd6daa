#include "host/Binding.h"

#include "platform/automation/Ascii.h"

#include <charconv>

namespace wq::host {

std::optional<Binding> Binding::Parse(std::string_view text) {
    const std::size_t first = text.find(':');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t second = text.find(':', first + 1);
    if (second == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view port = text.substr(first + 1, second - first - 1);
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || ec != std::errc{} || end != port.data() + port.size() || value == 0 || value > 65535) {
        return std::nullopt;
    }
    Binding binding;
    binding.address = std::string(platform::ascii::Trim(text.substr(0, first)));
    binding.port = static_cast<std::uint16_t>(value);
    binding.host = NormaliseHost(text.substr(second + 1));
    return binding;
}

std::string Binding::NormaliseHost(std::string_view host) {
    host = platform::ascii::Trim(host);
    const std::size_t bracket = host.rfind(']');
    const std::size_t colon = host.rfind(':');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        host = host.substr(0, colon);
    }
    while (!host.empty() && host.back() == '.') {
        host.remove_suffix(1);
    }
    return platform::ascii::Lower(host);
}

} // namespace wq::host
