#pragma once
// The older formatter interface, used when e-mails are copied with their forms: it rewrites the six texts of a
// copied template in place (the copied-form formatter maps the form field ids of the copy). Emails::CopyEmail takes
// one, or none for no rewrite.

#include <memory>
#include <string>

namespace wq::platform {
class XmlDocument;
}

namespace wq {

class IEmailFormatter {
public:
    virtual ~IEmailFormatter() = default;
    virtual void FormatEmailFields(std::string& fromList, std::string& toList, std::string& ccList,
                                   std::string& bccList, std::string& subject, std::string& message) = 0;
    virtual std::shared_ptr<platform::XmlDocument> GetEmbedOptionsDom() = 0;
    virtual std::string ValidateEmbedOptions(std::string text) = 0;
};

} // namespace wq
