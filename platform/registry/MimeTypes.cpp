/*
 * Answers lookups from a table of lower-cased extensions, parsed from the file at the object's
 * path. An object holds only that path; the parsed tables live in one process-wide map behind a
 * mutex, so objects with the same path share a table and a later edit of the file goes unseen.
 */
#include "platform/registry/MimeTypes.h"

#include "platform/automation/Ascii.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <unordered_map>

namespace wq::platform {

namespace {

using Table = std::unordered_map<std::string, std::string>;

std::shared_ptr<const Table> Load(const std::string& path) {
    auto table = std::make_shared<Table>();
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (const auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string type, extension;
        if (!(words >> type))
            continue;
        // The line "text/html html htm" adds html and htm, both as text/html; emplace leaves an
        // existing key alone, so the first line wins. A type without extensions adds nothing.
        while (words >> extension)
            table->emplace(ascii::Lower(extension), type);
    }
    return table;
}

std::shared_ptr<const Table> TableOf(const std::string& path) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const Table>> tables;
    const std::lock_guard lock(mutex);
    auto& table = tables[path];
    if (!table)
        table = Load(path);
    return table;
}

} // namespace

MimeTypes::MimeTypes(std::string path) : path_(std::move(path)) {}

std::string MimeTypes::ContentType(std::string_view extension) const {
    if (extension.starts_with('.'))
        extension.remove_prefix(1);
    if (extension.empty())
        return {};
    const auto table = TableOf(path_);
    const auto found = table->find(ascii::Lower(extension));
    return found == table->end() ? std::string() : found->second;
}

std::vector<std::pair<std::string, std::string>> MimeTypes::Entries() const {
    const auto table = TableOf(path_);
    std::vector<std::pair<std::string, std::string>> entries(table->begin(), table->end());
    // The hash table has no useful order, so the copy is sorted here.
    std::sort(entries.begin(), entries.end());
    return entries;
}

} // namespace wq::platform
