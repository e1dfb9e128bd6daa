#pragma once
// The e-mail formatter that the copy of a form hands to the copy of its events: it maps the form fields named in
// the copied messages' field tags (type 13) to the new form's fields, through the new form's field rows
// (formfieldid, copiedformfieldid). Only the tag's minor changes; every other tag, and a field tag whose field is
// not in the map, stays as written.

#include "core/email/IEmailFormatter.h"

#include <map>
#include <memory>
#include <string>

namespace wq::platform {
class Recordset;
}

namespace wq {

class IUtility;

class CopiedFormEmailFormatter : public IEmailFormatter {
public:
    void Configure(IUtility* utility, std::shared_ptr<platform::Recordset> fieldRs) {
        utility_ = utility;
        fieldRs_ = std::move(fieldRs);
    }
    IUtility* Utility() const noexcept { return utility_; }
    const std::shared_ptr<platform::Recordset>& FieldRs() const noexcept { return fieldRs_; }
    void ShutDown() {
        fieldRs_.reset();
        utility_ = nullptr;
    }

    // Rewrites the six texts in one pass each: every field tag's minor is looked up in the map (read from its
    // first row on every call), so a rewritten minor is never rewritten again.
    void FormatEmailFields(std::string& fromList, std::string& toList, std::string& ccList, std::string& bccList,
                           std::string& subject, std::string& message) override;
    // No document.
    std::shared_ptr<platform::XmlDocument> GetEmbedOptionsDom() override { return nullptr; }
    std::string ValidateEmbedOptions(std::string) override { return {}; }

    // The text with its field tags' minors mapped (source field id to new field id).
    static std::string RewriteFieldTags(const std::string& text, const std::map<long, long>& idMap);

private:
    IUtility* utility_ = nullptr; // not owned
    std::shared_ptr<platform::Recordset> fieldRs_;
};

} // namespace wq
