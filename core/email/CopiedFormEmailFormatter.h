#pragma once
// The e-mail formatter that the copy of a form hands to the copy of its events: it maps the form fields named in
// the copied messages to the new form's fields, through the new form's field rows (formfieldid, copiedformfieldid).
// Its formatting comes with the e-mail subsystem; the forms only configure it, hand it on and shut it down.

#include "core/email/IEmailFormatter2.h"

#include <memory>

namespace wq::platform {
class Recordset;
}

namespace wq {

class IUtility;

class CopiedFormEmailFormatter : public IEmailFormatter2 {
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

private:
    IUtility* utility_ = nullptr; // not owned
    std::shared_ptr<platform::Recordset> fieldRs_;
};

} // namespace wq
