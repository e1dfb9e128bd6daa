#pragma once
// Field values of a record set read into the typed members of an entity (a site, a feature, an
// image). A Null column reads as the type's empty value (0, False, "", the zero date), the value
// the entity holds before its row is read.

#include "core/common/Common.h"
#include "platform/ado/Field.h"
#include "platform/automation/Conversions.h"

#include <string>

namespace wq {

inline long FieldLong(const platform::Field& field) {
    const platform::Variant& value = field.Value();
    return value.IsNull() ? 0 : platform::CLng(value);
}

inline bool FieldFlag(const platform::Field& field) {
    const platform::Variant& value = field.Value();
    return !value.IsNull() && platform::CBool(value);
}

inline std::string FieldText(const platform::Field& field) {
    return Common::GetFieldStr(field);
}

inline platform::Date FieldDate(const platform::Field& field) {
    const platform::Variant& value = field.Value();
    return value.IsNull() ? platform::Date{} : platform::CDate(value);
}

} // namespace wq
