/*
 * Stores names with their values in order of arrival and finds them by a scan while they are few,
 * by a hash index once they are many. The index holds positions in the entries, which stay right
 * because single entries are never removed. A collection with a source first passes Item and
 * Exists on to it; whatever needs or changes the entries calls Fill beforehand, which swaps the
 * source for real entries.
 */
#include "platform/asp/RequestCollection.h"

#include "platform/automation/Ascii.h"

#include <utility>

namespace wq::platform::asp {

std::string FoldName(std::string_view name) {
    return ascii::Lower(name);
}

std::size_t RequestCollection::FoldedHash::operator()(std::string_view name) const noexcept {
    // FNV-1a over the folded bytes
    std::size_t hash = 14695981039346656037ULL;
    // Folds each byte as it hashes, so that names FoldedEqual takes as equal, such as "Id" and
    // "ID", also get equal hashes.
    for (const char c : name) {
        hash = (hash ^ static_cast<unsigned char>(ascii::Lower(c))) * 1099511628211ULL;
    }
    return hash;
}

bool RequestCollection::FoldedEqual::operator()(std::string_view a, std::string_view b) const noexcept {
    return ascii::EqualsNoCase(a, b);
}

const RequestCollection::Entry* RequestCollection::Find(std::string_view name) const {
    // An empty index means the names are still few enough to scan, not that there are none.
    if (index_.empty()) {
        for (const Entry& entry : entries_) {
            if (ascii::EqualsNoCase(entry.name, name)) {
                return &entry;
            }
        }
        return nullptr;
    }
    const auto it = index_.find(name);
    return it == index_.end() ? nullptr : &entries_[it->second];
}

RequestCollection::Entry* RequestCollection::Find(std::string_view name) {
    return const_cast<Entry*>(std::as_const(*this).Find(name));
}

void RequestCollection::Append(std::string_view name, std::string&& value) {
    entries_.push_back({std::string(name), {}});
    // Moved in afterwards, since a braced list of values would copy the string.
    entries_.back().values.push_back(std::move(value));
    if (entries_.size() <= kScannedNames) {
        return;
    }
    // The 17th name finds no index yet, so all 17 entries are indexed at once; from the 18th on
    // only the new one is added.
    if (index_.empty()) {
        index_.reserve(entries_.capacity());
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            index_.emplace(FoldName(entries_[i].name), i);
        }
        return;
    }
    index_.emplace(FoldName(name), entries_.size() - 1);
}

void RequestCollection::Fill() const {
    if (!source_) {
        return;
    }
    const auto source = std::move(source_); // source_ is empty now, so the Adds below go to the entries
    RequestCollection filled;
    source->AddAll(filled);
    // Entries and index move together, as the positions in the index are those of exactly these
    // entries.
    entries_ = std::move(filled.entries_);
    index_ = std::move(filled.index_);
}

void RequestCollection::Add(std::string_view name, std::string_view value) {
    AddValue(name, std::string(value));
}

void RequestCollection::AddValue(std::string_view name, std::string&& value) {
    // Must come before Find, which looks only at the entries and would miss names the source still
    // holds.
    Fill();
    if (Entry* entry = Find(name)) {
        entry->values.push_back(std::move(value));
        return;
    }
    Append(name, std::move(value));
}

void RequestCollection::Set(std::string_view name, std::string_view value) {
    Fill();
    if (Entry* entry = Find(name)) {
        entry->values.assign(1, std::string(value));
        return;
    }
    Append(name, std::string(value));
}

void RequestCollection::Reserve(std::size_t names) {
    Fill();
    entries_.reserve(names);
}

void RequestCollection::Clear() {
    source_.reset();
    entries_.clear();
    index_.clear();
}

bool RequestCollection::Exists(std::string_view name) const {
    if (source_) {
        // Asks for the one value without filling the collection; Empty is how a source says that
        // it has no such name.
        return !source_->Item(name).IsEmpty();
    }
    return Find(name) != nullptr;
}

Variant RequestCollection::Item(std::string_view name) const {
    if (source_) {
        return source_->Item(name);
    }
    const Entry* entry = Find(name);
    if (!entry)
        return {};
    if (entry->values.size() == 1)
        return Variant(entry->values.front());
    // Several values become one text: "a=1&a=2" gives "1, 2". A value that itself holds ", " can't
    // be told apart here; Values keeps them separate.
    std::string joined;
    for (std::size_t i = 0; i < entry->values.size(); ++i) {
        if (i > 0)
            joined += ", ";
        joined += entry->values[i];
    }
    return Variant(std::move(joined));
}

const std::vector<std::string>& RequestCollection::Values(std::string_view name) const {
    // Static, because the function returns a reference and an absent name needs an empty list that
    // outlives the call.
    static const std::vector<std::string> none;
    Fill();
    const Entry* entry = Find(name);
    return entry ? entry->values : none;
}

std::vector<std::string> RequestCollection::Names() const {
    Fill();
    std::vector<std::string> names;
    names.reserve(entries_.size());
    for (const auto& entry : entries_)
        names.push_back(entry.name);
    return names;
}

} // namespace wq::platform::asp
