/*
 * Keeps entries in a linked list, which holds insertion order, and finds them through a hash map
 * from a key's index text to its list position. Each keyed operation first turns its key into that
 * text, so two keys are the same when their texts are. List nodes do not move, so a stored
 * position survives additions and the removal of other entries. List and map must change together,
 * and the compare mode is fixed while entries exist because the texts depend on it.
 */
#include "platform/automation/Dictionary.h"

#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Utf8.h"

#include <charconv>
#include <cmath>

namespace wq::platform {

namespace {

constexpr const char* Source = "Dictionary";

[[noreturn]] void RaiseNotFound() {
    throw Error(ErrorNumber::ElementNotFound, Source, "Element not found");
}

[[noreturn]] void RaiseExists() {
    throw Error(ErrorNumber::KeyAlreadyExists, Source,
                "This key is already associated with an element of this collection");
}

// The canonical text of a floating-point key: whole values as integers (so 1.0 meets 1),
// others in their shortest plain decimal form (so 1.5 meets the Currency 1.5).
template <class Float> std::string FloatKey(Float value) {
    // One fixed text lets NaN keys find each other, although NaN compares unequal to itself.
    if (std::isnan(value))
        return "nan";
    char buf[512]; // the fixed form of the largest double has 309 digits
    // The bound lies just under 2^63 (about 9.223e18), so the cast cannot overflow. The integer
    // form also turns -0.0 into "0", the key of 0.
    if (value == std::trunc(value) && std::fabs(value) < 9.2e18) {
        const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(value));
        return std::string(buf, end);
    }
    // Formats in the key's own type: Single 0.1 gives "0.1", as Double 0.1 does. Widened to double
    // first, it would give more digits and a different key.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return std::string(buf, end);
}

} // namespace

// The index text of a String key.
std::string Dictionary::NormaliseString(std::string_view key) const {
    if (compareMode_ == CompareMode::Text)
        return "s" + utf8::Lower(key);
    std::string normalised;
    normalised.reserve(key.size() + 1);
    normalised += 's';
    normalised += key;
    return normalised;
}

// The first letter keeps the kinds apart: the number 1 becomes "n1" and the String "1" becomes
// "s1". The numeric cases share "n" and must spell equal values alike, or one value could get two
// entries.
std::string Dictionary::Normalise(const Variant& key) const {
    switch (key.Type()) {
    case VarType::Empty:
        return "e";
    case VarType::Null:
        return "z";
    case VarType::Boolean:
        return key.AsBoolean() ? "b1" : "b0";
    case VarType::Integer:
    case VarType::Long:
    case VarType::LongLong:
        return "n" + CStr(key);
    case VarType::Currency:
        return "n" + CurrencyToText(key.AsCurrency());
    case VarType::Decimal:
        return "n" + DecimalFromText(key.AsDecimal().text).text;
    case VarType::Single:
        return "n" + FloatKey(key.AsSingle());
    case VarType::Double:
        return "n" + FloatKey(key.AsDouble());
    case VarType::Date: {
        // The raw bytes are the key, so dates match only when their doubles are identical bit for
        // bit.
        const double v = key.AsDate().value;
        std::string out = "d";
        out.append(reinterpret_cast<const char*>(&v), sizeof v);
        return out;
    }
    case VarType::String:
        return NormaliseString(key.AsString());
    case VarType::Object: {
        const void* p = key.AsObject().get();
        std::string out = "o";
        out.append(reinterpret_cast<const char*>(&p), sizeof p);
        return out;
    }
    default:
        throw Error(ErrorNumber::TypeMismatch, Source, "Type mismatch");
    }
}

Dictionary::Dictionary(const Dictionary& other)
    : Object(other), compareMode_(other.compareMode_), entries_(other.entries_) {
    // Must follow the copying of compareMode_ and entries_, since the index texts are built from
    // both.
    Reindex();
}

Dictionary& Dictionary::operator=(const Dictionary& other) {
    if (this != &other) {
        // The copy is complete before anything here is replaced, so a throw while copying leaves
        // this dictionary unchanged. Moving a list keeps its iterators valid, so the moved index
        // still fits.
        Dictionary copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void Dictionary::Reindex() {
    index_.clear();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        index_.emplace(Normalise(it->key), it);
    }
}

void Dictionary::SetCompareMode(CompareMode mode) {
    if (!entries_.empty())
        throw Error(ErrorNumber::InvalidProcedureCall, Source, "Invalid procedure call or argument");
    compareMode_ = mode;
}

void Dictionary::Add(const Variant& key, Variant item) {
    std::string normal = Normalise(key);
    if (index_.count(normal))
        RaiseExists();
    entries_.push_back(Entry{key, std::move(item)});
    index_.emplace(std::move(normal), std::prev(entries_.end()));
}

Variant& Dictionary::Item(const Variant& key) {
    std::string normal = Normalise(key);
    if (auto it = index_.find(normal); it != index_.end())
        return it->second->item;
    entries_.push_back(Entry{key, Variant()});
    index_.emplace(std::move(normal), std::prev(entries_.end()));
    // The reference stays valid until this entry is removed, whatever happens to the others.
    return entries_.back().item;
}

void Dictionary::Set(const Variant& key, Variant item) {
    // An existing entry keeps its key: after Add with 1, Set with 1.0 changes only the item.
    Item(key) = std::move(item);
}

const Variant* Dictionary::Lookup(const Variant& key) const {
    const auto it = index_.find(Normalise(key));
    return it == index_.end() ? nullptr : &it->second->item;
}

const Variant* Dictionary::LookupString(std::string_view key) const {
    const auto it = index_.find(NormaliseString(key));
    return it == index_.end() ? nullptr : &it->second->item;
}

bool Dictionary::Exists(const Variant& key) const {
    return index_.count(Normalise(key)) > 0;
}

void Dictionary::Remove(const Variant& key) {
    const auto it = index_.find(Normalise(key));
    if (it == index_.end())
        RaiseNotFound();
    // The list entry goes first because its position is read from the map entry, which the next
    // line destroys.
    entries_.erase(it->second);
    index_.erase(it);
}

void Dictionary::RemoveAll() noexcept {
    index_.clear();
    entries_.clear();
}

VariantArray Dictionary::Keys() const {
    VariantArray out;
    out.reserve(entries_.size());
    for (const auto& e : entries_)
        out.push_back(e.key);
    return out;
}

VariantArray Dictionary::Items() const {
    VariantArray out;
    out.reserve(entries_.size());
    for (const auto& e : entries_)
        out.push_back(e.item);
    return out;
}

} // namespace wq::platform
