#pragma once
// A writer killed in the middle of a write, as a crash or an administrator's kill -9 stops one: a child process
// runs the write over and over and gets SIGKILL the moment a new name shows in the folder it writes in.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

namespace wq::test {

// The names in `folder` that are not in `known`.
inline std::set<std::string> NewNames(const std::filesystem::path& folder, const std::set<std::string>& known) {
    std::set<std::string> names;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (!known.count(name)) {
            names.insert(std::move(name));
        }
    }
    return names;
}

// Kills a child running `write` in a loop as soon as a name that is not in `known` appears in `folder`, and gives
// the names the kill left behind. A kill that comes after the write has already cleaned up leaves nothing; then it
// tries again, for up to ten seconds. Empty when no kill ever left anything.
inline std::set<std::string> KillWhileWriting(const std::filesystem::path& folder, const std::set<std::string>& known,
                                              const std::function<void()>& write) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t child = ::fork();
        if (child < 0) {
            ADD_FAILURE() << "fork failed";
            return {};
        }
        if (child == 0) {
            try {
                for (;;) {
                    write();
                }
            } catch (...) {
            }
            ::_exit(1);
        }
        bool running = true;
        while (running && NewNames(folder, known).empty()) {
            int status = 0;
            running = ::waitpid(child, &status, WNOHANG) == 0;
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        if (!running) {
            ADD_FAILURE() << "the writer stopped by itself";
            return {};
        }
        if (auto left = NewNames(folder, known); !left.empty()) {
            return left;
        }
    }
    return {};
}

// Expects every one of `names` in `folder` to be private to its owner: a file 0600, a folder 0700.
inline void ExpectPrivate(const std::filesystem::path& folder, const std::set<std::string>& names) {
    for (const auto& name : names) {
        struct stat st {};
        ASSERT_EQ(::lstat((folder / name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 07777, S_ISDIR(st.st_mode) ? 0700u : 0600u) << name;
    }
}

} // namespace wq::test
