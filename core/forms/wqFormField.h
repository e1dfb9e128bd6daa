#pragma once
// One field of a form, as the texts subsystem reads it. The forms subsystem makes the real fields;
// the members here give the values of an empty field.

#include <string>

namespace wq {

class wqFormField {
public:
    virtual ~wqFormField() = default;
    virtual std::string FieldType() { return {}; }
    virtual long targetFormFeatureId() { return 0; }
    virtual long TargetQueryFeatureId() { return 0; }
    virtual long FormFieldId() { return 0; }
    virtual std::string Prompt() { return {}; }
    // A DataFeedPrimitiveType value.
    virtual long PrimitiveType() { return 0; }
};

} // namespace wq
