#pragma once
// The formatter of the e-mails about a form record change: the record's fields, its placed queries and links. It
// comes with the events and actions; the targeting reads its link parameters and record values for the records of
// a placed instance. Until then its members raise not-built.

#include "core/common/NotBuilt.h"
#include "core/email/IEmailFormatter2.h"

#include <memory>
#include <string>

namespace wq::platform {
class Dictionary;
}

namespace wq {

class FormRecordChangeEF : public IEmailFormatter2 {
public:
    // The link parameters of the changed record ("" until built).
    virtual std::string LinkParamString() { RaiseNotBuilt("FormRecordChangeEF", "LinkParamString"); }
    // The changed record's values, keyed "field_<id>".
    virtual std::shared_ptr<platform::Dictionary> RecordValueDict() {
        RaiseNotBuilt("FormRecordChangeEF", "RecordValueDict");
    }
    long FormatterType() const override { return FormRecordChangeEF2; }
};

} // namespace wq
