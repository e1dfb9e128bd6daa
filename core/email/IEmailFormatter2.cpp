#include "core/email/IEmailFormatter2.h"

#include "core/common/NotBuilt.h"
#include "platform/asp/HttpEncoding.h"

#include <string_view>

namespace wq {

void IEmailFormatter2::FormatEmailFields(Email*, std::string&, std::string&, std::string&, std::string&, std::string&,
                                         std::string&) {
    RaiseNotBuilt("IEmailFormatter2", "FormatEmailFields");
}

std::shared_ptr<platform::XmlDocument> IEmailFormatter2::GetEmbedOptionsDom() {
    RaiseNotBuilt("IEmailFormatter2", "GetEmbedOptionsDom");
}

std::string IEmailFormatter2::ExpandEmbedTag(Email*, long, long) {
    RaiseNotBuilt("IEmailFormatter2", "ExpandEmbedTag");
}

void IEmailFormatter2::AddEmbedOptions(platform::XmlDocument&, EmailFormatterHelper&) {
    RaiseNotBuilt("IEmailFormatter2", "AddEmbedOptions");
}

long IEmailFormatter2::FormatterType() const {
    RaiseNotBuilt("IEmailFormatter2", "FormatterType");
}

void IEmailFormatter2::ExpandToEmbed(long, long, std::string&, std::string&, long&) {
    RaiseNotBuilt("IEmailFormatter2", "ExpandToEmbed");
}

std::string IEmailFormatter2::ExpandEmbedTagAsHtml(Email* email, long tagType, long subType) {
    const std::string value = ExpandEmbedTag(email, tagType, subType);
    // Each piece between the value's own "#" is encoded; the "#" become "&#35;" (the encoder's own character
    // references, "&#233;", keep theirs).
    std::string out;
    std::string_view rest = value;
    while (true) {
        const std::size_t hash = rest.find('#');
        out += platform::asp::HTMLEncode(rest.substr(0, hash));
        if (hash == std::string_view::npos) {
            break;
        }
        out += "&#35;";
        rest.remove_prefix(hash + 1);
    }
    return out;
}

} // namespace wq
