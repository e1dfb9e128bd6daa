/*
 * Finds a record set's columns by ordinal or name and hands out Field objects that the collection
 * itself owns. These are made on first use by Made and dropped by Reset, so a reference or pointer
 * to one lasts only until the next Reset, which Append also calls. Position lists for repeated
 * reads are kept with the row data.
 */
#include "platform/ado/Fields.h"

#include "platform/ado/Recordset.h"
#include "platform/automation/Error.h"

#include <cmath>
#include <cstdint>

namespace wq::platform {

namespace {
[[noreturn]] void NotFound() {
    throw Error(ErrorNumber::ItemNotFound, "ADODB.Fields",
                "Item cannot be found in the collection corresponding to the requested name or ordinal.");
}
} // namespace

long Fields::Count() const {
    return static_cast<long>(owner_->FieldInfos().size());
}

Field& Fields::Item(std::size_t index) {
    owner_->FieldInfos(); // raises 3704 on a closed record set that is not being built
    if (index >= count_)
        NotFound();
    return Made()[index];
}

bool Fields::Exists(std::string_view name) const {
    return owner_->FindFieldPosition(name).has_value();
}

// Gives nullptr for an unknown name, where Item raises an error.
Field* Fields::Find(std::string_view name) {
    const std::optional<std::size_t> position = owner_->FindFieldPosition(name);
    return position ? &Made()[*position] : nullptr;
}

const std::vector<std::size_t>& Fields::Positions(std::span<const std::string_view> names) {
    auto find = [&] {
        std::vector<std::size_t> found;
        found.reserve(names.size());
        // A missing name is stored as the largest size_t. That is never below count_, so Item
        // raises the error only if that place is really read.
        for (const std::string_view name : names)
            found.push_back(owner_->FindFieldPosition(name).value_or(std::size_t(-1)));
        return found;
    };
    // Without open rows there is nothing to share, so the list goes into a member that the next
    // such call overwrites, changing what earlier references show.
    if (!owner_->open_) {
        unsharedPositions_ = find();
        return unsharedPositions_;
    }
    RecordsetData& data = *owner_->data_;
    // The lock spans both search and insertion, so two threads sharing the data cannot add the
    // same list twice.
    const std::lock_guard lock(data.positionsMutex);
    for (const auto& [key, positions] : data.positions)
        if (key == names.data())
            return *positions;
    // Each vector sits behind its own pointer, so references already returned stay valid when
    // data.positions grows.
    data.positions.emplace_back(names.data(), std::make_unique<const std::vector<std::size_t>>(find()));
    return *data.positions.back().second;
}

Field& Fields::Item(std::string_view name) {
    const std::size_t position = owner_->FieldPosition(name);
    return Made()[position];
}

Field& Fields::Item(const Variant& indexOrName) {
    std::int64_t index = 0;
    switch (indexOrName.Type()) {
    case VarType::String:
        return Item(std::string_view(indexOrName.AsString()));
    case VarType::Integer:
        index = indexOrName.AsInteger();
        break;
    case VarType::Long:
        index = indexOrName.AsLong();
        break;
    case VarType::LongLong:
        index = indexOrName.AsLongLong();
        break;
    case VarType::Double: {
        const double d = indexOrName.AsDouble();
        // 2.0 selects field 2, while 2.5 is not found. NaN fails the first test, and the upper
        // bound keeps the cast defined.
        if (d != std::floor(d) || d < 0 || d > 1e9)
            NotFound();
        index = static_cast<std::int64_t>(d);
        break;
    }
    default:
        throw Error(ErrorNumber::TypeMismatch, "ADODB.Fields", "Type mismatch");
    }
    if (index < 0)
        NotFound();
    return Item(static_cast<std::size_t>(index));
}

void Fields::Append(std::string name, DataTypeEnum type, long definedSize) {
    if (owner_->open_)
        throw Error(AdoError::ObjectOpen, "ADODB.Fields", "Operation is not allowed when the object is open.");
    owner_->appended_.push_back(FieldInfo{std::move(name), type, definedSize});
    Reset(owner_->appended_.size());
}

void Fields::Reset(std::size_t count) {
    fields_.clear();
    count_ = count;
}

std::vector<Field>& Fields::Made() {
    // A size that differs from count_ means the objects are not yet made. Once made, the vector
    // stays unchanged until Reset, which keeps handed-out references valid.
    if (fields_.size() != count_) {
        fields_.clear();
        fields_.reserve(count_);
        for (std::size_t i = 0; i < count_; ++i)
            fields_.push_back(Field(*owner_, i));
    }
    return fields_;
}

} // namespace wq::platform
