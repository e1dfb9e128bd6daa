#pragma once
// One output field of a form template (query), as the texts subsystem reads it. The form-template
// subsystem makes the real fields; the members here give the values of an empty field.

#include "core/common/NotBuilt.h"

#include <string>
#include <string_view>

namespace wq {

class FormTemplateField {
public:
    virtual ~FormTemplateField() = default;
    // A DataFeedPrimitiveType value.
    virtual long PrimitiveType() { return 0; }
    virtual std::string FormDataType() { return {}; }
    virtual long SrcFieldTargetFormFeatureId() { return 0; }
    virtual long SrcFieldTargetQueryFeatureId() { return 0; }
    virtual bool SrcFieldMultipleSaleViewOption() { return false; }
    virtual bool Show() { return false; }
    virtual long QueryFieldId() { return 0; }
    virtual std::string BestTitle() { return {}; }
    // The form field the query field reads.
    virtual long srcFieldId() { return 0; }
    // The display text of a record-link value, and the navigation text of a record of the source field's target
    // form; they read the records through the query engine.
    virtual std::string GetRecordLinkText(std::string_view value) {
        (void)value;
        RaiseNotBuilt("FormTemplateField", "GetRecordLinkText");
    }
    virtual std::string GetRecordNavigationText(long recordId) {
        (void)recordId;
        RaiseNotBuilt("FormTemplateField", "GetRecordNavigationText");
    }
};

} // namespace wq
