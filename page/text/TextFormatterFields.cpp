#include "core/common/NotBuilt.h"
#include "page/text/TextFormatter.h"

namespace wq::page {

std::string TextFormatter::GetQueryFieldElHtml(const platform::XmlNode&, long, bool, EmbedParam*,
                                               platform::XmlDocument*, std::string_view) {
    RaiseNotBuilt("TextFormatter", "GetQueryFieldElHtml");
}

} // namespace wq::page
