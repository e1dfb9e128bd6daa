#include "platform/os/Environment.h"

#include <vector>

extern char** environ;

namespace wq::platform {

namespace {

// The addresses of the environment's entries as this thread saw them last.
struct SeenEnvironment {
    char** table = nullptr;
    std::vector<char*> entries;
    std::uint64_t version = 0;

    bool Same(char** now) const {
        if (now != table) {
            return false;
        }
        std::size_t i = 0;
        for (; now != nullptr && now[i] != nullptr; ++i) {
            if (i >= entries.size() || now[i] != entries[i]) {
                return false;
            }
        }
        return i == entries.size();
    }

    void Take(char** now) {
        table = now;
        entries.clear();
        for (std::size_t i = 0; now != nullptr && now[i] != nullptr; ++i) {
            entries.push_back(now[i]);
        }
        ++version;
    }
};

} // namespace

std::uint64_t EnvironmentVersion() noexcept {
    thread_local SeenEnvironment seen;
    char** const now = environ;
    if (seen.version == 0 || !seen.Same(now)) {
        try {
            seen.Take(now);
        } catch (...) {
            // no room to keep the addresses: nothing is kept, and every later call counts as a change
            seen.table = nullptr;
            seen.entries.clear();
            seen.entries.push_back(nullptr);
            ++seen.version;
        }
    }
    return seen.version;
}

} // namespace wq::platform
