#pragma once
// The OLE Automation VARIANT: one value of any of the kinds VB code passes around.
// Construction picks the kind from the C++ type; the VB conversions (CLng, CStr, ...)
// live in Conversions.h.

#include "platform/automation/Currency.h"
#include "platform/automation/Date.h"
#include "platform/automation/Decimal.h"
#include "platform/automation/Error.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace wq::platform {

enum class VarType {
    Empty,
    Null,
    Boolean,
    Integer,  // 16-bit
    Long,     // 32-bit
    LongLong, // 64-bit (BIGINT results)
    Single,
    Double,
    Currency,
    Decimal,
    Date,
    String,
    Bytes,
    Object,
    Array,
};

// Base of every object that can travel in a Variant (late-bound COM objects).
class Object {
public:
    virtual ~Object() = default;
};
using ObjectPtr = std::shared_ptr<Object>;

using Bytes = std::vector<std::uint8_t>;

class Variant;
using VariantArray = std::vector<Variant>;

struct NullValue {
    bool operator==(const NullValue&) const = default;
};

class Variant {
public:
    Variant() = default; // Empty
    Variant(NullValue) : v_(NullValue{}) {}
    Variant(bool b) : v_(b) {}
    Variant(std::int16_t i) : v_(i) {}
    Variant(int i) : v_(static_cast<std::int32_t>(i)) {}
    Variant(long i) : v_(static_cast<std::int64_t>(i)) {}
    Variant(long long i) : v_(static_cast<std::int64_t>(i)) {}
    Variant(float f) : v_(f) {}
    Variant(double d) : v_(d) {}
    Variant(Currency c) : v_(c) {}
    Variant(Decimal d) : v_(std::move(d)) {}
    Variant(Date d) : v_(d) {}
    Variant(std::string s) : v_(std::move(s)) {}
    Variant(std::string_view s) : v_(std::string(s)) {}
    Variant(const char* s) : v_(std::string(s)) {}
    Variant(Bytes b) : v_(std::move(b)) {}
    Variant(ObjectPtr o) : v_(std::move(o)) {}
    Variant(VariantArray a) : v_(std::move(a)) {}
    // Unsigned and other integer types are ambiguous as VB kinds: say which one is meant.
    Variant(unsigned) = delete;
    Variant(unsigned long) = delete;
    Variant(unsigned long long) = delete;
    Variant(char) = delete;

    static Variant Null() { return Variant(NullValue{}); }

    VarType Type() const noexcept { return static_cast<VarType>(v_.index()); }
    bool IsEmpty() const noexcept { return Type() == VarType::Empty; }
    bool IsNull() const noexcept { return Type() == VarType::Null; }
    bool IsObject() const noexcept { return Type() == VarType::Object; }
    bool IsArray() const noexcept { return Type() == VarType::Array; }
    bool IsString() const noexcept { return Type() == VarType::String; }
    // Integer, Long, LongLong, Single, Double, Currency, Decimal.
    bool IsNumber() const noexcept;

    // Raw access to the stored value; raises 13 (Type mismatch) when the kind differs.
    // Use the conversions of Conversions.h to convert between kinds.
    bool AsBoolean() const { return Get<bool>(); }
    std::int16_t AsInteger() const { return Get<std::int16_t>(); }
    std::int32_t AsLong() const { return Get<std::int32_t>(); }
    std::int64_t AsLongLong() const { return Get<std::int64_t>(); }
    float AsSingle() const { return Get<float>(); }
    double AsDouble() const { return Get<double>(); }
    Currency AsCurrency() const { return Get<Currency>(); }
    const Decimal& AsDecimal() const { return Get<Decimal>(); }
    Date AsDate() const { return Get<Date>(); }
    const std::string& AsString() const { return Get<std::string>(); }
    const Bytes& AsBytes() const { return Get<Bytes>(); }
    const ObjectPtr& AsObject() const { return Get<ObjectPtr>(); }
    const VariantArray& AsArray() const { return Get<VariantArray>(); }
    VariantArray& AsArray() { return GetMutable<VariantArray>(); }

    // The object as a given class; nullptr when it is not an object of that class.
    template <class T> std::shared_ptr<T> ObjectAs() const {
        if (!IsObject())
            return nullptr;
        return std::dynamic_pointer_cast<T>(std::get<ObjectPtr>(v_));
    }

    // Same kind and same value (not VB's loose comparison).
    bool operator==(const Variant& other) const { return v_ == other.v_; }

    // VB's TypeName of the kind ("Empty", "Null", "Boolean", "Integer", "Long", ...).
    std::string_view TypeName() const noexcept;

private:
    template <class T> const T& Get() const {
        if (auto* p = std::get_if<T>(&v_))
            return *p;
        throw Error(ErrorNumber::TypeMismatch, "Variant", "Type mismatch");
    }
    template <class T> T& GetMutable() {
        if (auto* p = std::get_if<T>(&v_))
            return *p;
        throw Error(ErrorNumber::TypeMismatch, "Variant", "Type mismatch");
    }

    // The order of the alternatives is the order of VarType.
    std::variant<std::monostate, NullValue, bool, std::int16_t, std::int32_t, std::int64_t, float, double, Currency,
                 Decimal, Date, std::string, Bytes, ObjectPtr, VariantArray>
        v_;
};

inline bool Variant::IsNumber() const noexcept {
    switch (Type()) {
    case VarType::Integer:
    case VarType::Long:
    case VarType::LongLong:
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency:
    case VarType::Decimal:
        return true;
    default:
        return false;
    }
}

inline std::string_view Variant::TypeName() const noexcept {
    static constexpr std::string_view names[] = {"Empty",    "Null",   "Boolean", "Integer",  "Long",
                                                 "LongLong", "Single", "Double",  "Currency", "Decimal",
                                                 "Date",     "String", "Byte()",  "Object",   "Variant()"};
    return names[v_.index()];
}

} // namespace wq::platform
