#pragma once
// A request collection of ASP (QueryString, Form, Cookies, ServerVariables): values by name,
// names compared without regard to ASCII case and kept in the order of their first appearance,
// several values per name.

#include "platform/automation/Variant.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace wq::platform::asp {

// A name as ASP compares the names of its collections and session values: ASCII letters in lower
// case, every other byte as it is.
std::string FoldName(std::string_view name);

class RequestCollection;

// The values of a collection made when they are asked for, for a collection whose values are many and seldom all
// read (the server variables): a look-up makes only the value asked for.
class RequestValueSource {
public:
    virtual ~RequestValueSource() = default;
    // What Item gives for the name: its values joined by ", ", Empty when the collection has no such name.
    virtual Variant Item(std::string_view name) const = 0;
    // Adds every name with its values, in the collection's order, so that `into` then answers as the source does.
    virtual void AddAll(RequestCollection& into) const = 0;
};

class RequestCollection {
public:
    RequestCollection() = default;
    // A collection whose values come from the source: Item and Exists ask it; the first call that needs the whole
    // collection (Values, Count, Names) or changes it fills the collection from it once, and the source goes. So a
    // collection made so is not read by two threads at once (a request's collections never are).
    explicit RequestCollection(std::shared_ptr<const RequestValueSource> source) : source_(std::move(source)) {}

    // Appends a value to the name (a new name goes to the end of the names).
    void Add(std::string_view name, std::string_view value);
    // As Add, taking the value's bytes without a copy (a posted field may be megabytes).
    void AddValue(std::string_view name, std::string&& value);
    // Replaces every value of the name by this one (the name keeps its place).
    void Set(std::string_view name, std::string_view value);
    void Clear();

    bool Exists(std::string_view name) const;
    // The values of the name joined by ", " (as ASP gives a repeated field); Empty when the
    // name is absent, so an absent field can be told from an empty one.
    Variant Item(std::string_view name) const;
    Variant operator()(std::string_view name) const { return Item(name); }
    // The separate values of the name, in the order they came; none when absent.
    const std::vector<std::string>& Values(std::string_view name) const;

    // Number of distinct names, and the names in order of first appearance (with the case of
    // that first appearance).
    std::size_t Count() const {
        Fill();
        return entries_.size();
    }
    std::vector<std::string> Names() const;

    // Room for this many names, so that a collection filled at once is not moved while it grows.
    void Reserve(std::size_t names);

private:
    // Names hashed and compared as FoldName folds them, so that a look-up folds nothing into a new string.
    struct FoldedHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const noexcept;
    };
    struct FoldedEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const noexcept;
    };
    struct Entry {
        std::string name;
        std::vector<std::string> values;
    };
    // Up to this many names a look-up compares them one by one (no index to make and free for the few cookies or
    // keys of most requests); beyond, they are indexed by their folded form.
    static constexpr std::size_t kScannedNames = 16;
    const Entry* Find(std::string_view name) const;
    Entry* Find(std::string_view name);
    // A new name with its value, indexed once the names are many.
    void Append(std::string_view name, std::string&& value);
    // Takes the source's values into the entries (nothing without a source).
    void Fill() const;

    // mutable: filled from the source on a read that needs every value
    mutable std::vector<Entry> entries_;
    // name -> entry, empty while there are kScannedNames or fewer
    mutable std::unordered_map<std::string, std::size_t, FoldedHash, FoldedEqual> index_;
    mutable std::shared_ptr<const RequestValueSource> source_;
};

} // namespace wq::platform::asp
