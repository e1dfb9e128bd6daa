#pragma once
// One typed input parameter of a Command, as CreateParameter makes it. The name and value
// stay readable after the command ran, so that a failed statement can be reported with them.
// Size is a declaration only: a longer value is sent whole, never cut.

#include "platform/ado/AdoEnums.h"
#include "platform/automation/Variant.h"

#include <string>

namespace wq::platform {

class Parameter : public Object {
public:
    Parameter() = default;
    Parameter(std::string name, DataTypeEnum type, ParameterDirectionEnum direction, long size, Variant value)
        : name_(std::move(name)), type_(type), direction_(direction), size_(size), value_(std::move(value)) {}

    const std::string& Name() const noexcept { return name_; }
    void Name(std::string name) { name_ = std::move(name); }
    DataTypeEnum Type() const noexcept { return type_; }
    void Type(DataTypeEnum type) noexcept { type_ = type; }
    ParameterDirectionEnum Direction() const noexcept { return direction_; }
    void Direction(ParameterDirectionEnum direction) noexcept { direction_ = direction; }
    long Size() const noexcept { return size_; }
    void Size(long size) noexcept { size_ = size; }
    const Variant& Value() const noexcept { return value_; }
    void Value(Variant value) { value_ = std::move(value); }

private:
    std::string name_;
    DataTypeEnum type_ = adEmpty;
    ParameterDirectionEnum direction_ = adParamInput;
    long size_ = 0;
    Variant value_;
};

} // namespace wq::platform
