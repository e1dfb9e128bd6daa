/*
 * Holds only a pointer to the owning record set and a column index, and asks the record set afresh
 * on each call. One Field object therefore gives the description from FieldInfos and the cell from
 * CurrentValue as they stand at that moment.
 */
#include "platform/ado/Field.h"

#include "platform/ado/Recordset.h"
#include "platform/automation/Utf8.h"

namespace wq::platform {

const std::string& Field::Name() const {
    return owner_->FieldInfos()[index_].name;
}

DataTypeEnum Field::Type() const {
    return owner_->FieldInfos()[index_].type;
}

long Field::DefinedSize() const {
    return owner_->FieldInfos()[index_].definedSize;
}

long Field::ActualSize() const {
    const Variant& v = Value();
    switch (v.Type()) {
    case VarType::Null:
    case VarType::Empty:
        return 0;
    case VarType::String:
        return static_cast<long>(utf8::Length(v.AsString()));
    case VarType::Bytes:
        return static_cast<long>(v.AsBytes().size());
    case VarType::Decimal:
        return static_cast<long>(v.AsDecimal().text.size());
    // Kinds without a length of their own, such as numbers and dates, report the column's size.
    default:
        return DefinedSize();
    }
}

const Variant& Field::Value() const {
    return owner_->CurrentValue(index_);
}

void Field::Value(Variant value) {
    owner_->SetCurrentValue(index_, std::move(value));
}

} // namespace wq::platform
