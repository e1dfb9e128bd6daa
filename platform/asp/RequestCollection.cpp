#include "platform/asp/RequestCollection.h"

#include "platform/automation/Ascii.h"

namespace wq::platform::asp {

std::string FoldName(std::string_view name) {
    return ascii::Lower(name);
}

const RequestCollection::Entry* RequestCollection::Find(std::string_view name) const {
    const auto it = index_.find(FoldName(name));
    return it == index_.end() ? nullptr : &entries_[it->second];
}

RequestCollection::Entry* RequestCollection::Find(std::string_view name) {
    const auto it = index_.find(FoldName(name));
    return it == index_.end() ? nullptr : &entries_[it->second];
}

void RequestCollection::Add(std::string_view name, std::string_view value) {
    if (Entry* entry = Find(name)) {
        entry->values.emplace_back(value);
        return;
    }
    index_.emplace(FoldName(name), entries_.size());
    entries_.push_back({std::string(name), {std::string(value)}});
}

void RequestCollection::Set(std::string_view name, std::string_view value) {
    if (Entry* entry = Find(name)) {
        entry->values.assign(1, std::string(value));
        return;
    }
    index_.emplace(FoldName(name), entries_.size());
    entries_.push_back({std::string(name), {std::string(value)}});
}

void RequestCollection::Clear() {
    entries_.clear();
    index_.clear();
}

bool RequestCollection::Exists(std::string_view name) const {
    return Find(name) != nullptr;
}

Variant RequestCollection::Item(std::string_view name) const {
    const Entry* entry = Find(name);
    if (!entry)
        return {};
    std::string joined;
    for (std::size_t i = 0; i < entry->values.size(); ++i) {
        if (i > 0)
            joined += ", ";
        joined += entry->values[i];
    }
    return Variant(std::move(joined));
}

const std::vector<std::string>& RequestCollection::Values(std::string_view name) const {
    static const std::vector<std::string> none;
    const Entry* entry = Find(name);
    return entry ? entry->values : none;
}

std::vector<std::string> RequestCollection::Names() const {
    std::vector<std::string> names;
    names.reserve(entries_.size());
    for (const auto& entry : entries_)
        names.push_back(entry.name);
    return names;
}

} // namespace wq::platform::asp
