#pragma once
// One output field of a form template (query), as the texts subsystem reads it. The form-template
// subsystem makes the real fields; the members here give the values of an empty field.

#include <string>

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
};

} // namespace wq
