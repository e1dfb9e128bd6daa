#pragma once
// A temporary folder tree for one test, removed with everything in it afterwards.

#include "platform/automation/Error.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace wq::test {

class TempTree : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/wq-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = std::filesystem::canonical(pattern).string();
    }
    void TearDown() override {
        // Give read-only items back their write permission so the tree can go.
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_symlink())
                ::chmod(it->path().c_str(), 0700);
        }
        std::filesystem::remove_all(root_, ec);
    }

    // The full path of `relative` in the tree.
    std::string At(std::string_view relative) const { return root_ + "/" + std::string(relative); }

    // Writes `bytes` to the file `relative`, creating its folders.
    void Put(std::string_view relative, std::string_view bytes) const {
        const std::filesystem::path path = At(relative);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }

    std::string Contents(std::string_view relative) const {
        std::ifstream in(At(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    bool Exists(std::string_view relative) const {
        std::error_code ec;
        return std::filesystem::exists(std::filesystem::symlink_status(At(relative), ec));
    }

    std::string root_;
};

// Runs `call` and returns the number of the wq::Error it raises, 0 when it raises none.
template <class F> long ErrorNumberOf(F&& call) {
    try {
        call();
    } catch (const wq::Error& e) {
        return e.Number();
    }
    return 0;
}

} // namespace wq::test
