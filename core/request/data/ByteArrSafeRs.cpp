#include "core/request/data/ByteArrSafeRs.h"

#include "platform/ado/Field.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

namespace wq {

namespace {
platform::Recordset& Rs(const std::shared_ptr<platform::Recordset>& rs) {
    if (!rs) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "ByteArrSafeRs", "Object variable not set");
    }
    return *rs;
}
} // namespace

bool ByteArrSafeRs::Eof() const {
    return Rs(rs_).Eof();
}

void ByteArrSafeRs::MoveNext() {
    Rs(rs_).MoveNext();
}

void ByteArrSafeRs::CloseRs() {
    Rs(rs_).Close();
}

std::string ByteArrSafeRs::FieldStringValByIdx(long index) const {
    if (index < 0) {
        throw Error(ErrorNumber::ItemNotFound, "ADODB.Fields", "Item cannot be found in the collection.");
    }
    return FieldText(Rs(rs_).Fields().Item(static_cast<std::size_t>(index)));
}

std::string ByteArrSafeRs::FieldStringValByName(std::string_view name) const {
    return FieldText(Rs(rs_).Fields().Item(name));
}

std::string ByteArrSafeRs::FieldText(const platform::Field& field) {
    const platform::Variant& value = field.Value();
    const auto type = field.Type();
    // BINARY columns (adBinary) are padded with NUL bytes, so they take the same cut as the
    // variable-length binary kinds.
    const bool binary =
        type == platform::adBinary || type == platform::adVarBinary || type == platform::adLongVarBinary;
    if (binary && value.Type() == platform::VarType::Bytes) {
        const auto& bytes = value.AsBytes();
        return BytesToText(std::string(bytes.begin(), bytes.end()));
    }
    // A NULL column reads as "" (callers read columns that are not NULL).
    if (value.IsNull()) {
        return {};
    }
    return platform::CStr(value);
}

std::string ByteArrSafeRs::BytesToText(const std::string& bytes) {
    // Text is UTF-8 throughout: the bytes are the text, cut before the first NUL.
    const auto nul = bytes.find('\0');
    return nul == std::string::npos ? bytes : bytes.substr(0, nul);
}

} // namespace wq
