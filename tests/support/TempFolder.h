#pragma once
// A temporary folder tree, removed with everything in it afterwards: TempFolder for one scope, TempTree as the
// fixture that gives each test its own.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace wq::test {

// The bytes of a file ("" when it cannot be read).
inline std::string FileContents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class TempFolder {
public:
    TempFolder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/wq-test-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(), "cannot create " + pattern);
        }
        root_ = std::filesystem::canonical(pattern).string();
    }
    ~TempFolder() {
        // Give read-only items back their write permission so the tree can go.
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(root_, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_symlink()) {
                ::chmod(it->path().c_str(), 0700);
            }
        }
        std::filesystem::remove_all(root_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder itself, absolute and with the links of its path resolved.
    std::filesystem::path Path() const { return root_; }

    // The full path of `relative` in the tree.
    std::string At(std::string_view relative) const { return root_ + "/" + std::string(relative); }

    // Writes `bytes` to the file `relative`, creating its folders; returns the file's full path.
    std::string Put(std::string_view relative, std::string_view bytes) const {
        const std::filesystem::path path = At(relative);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out << bytes;
        return path.string();
    }

    std::string Contents(std::string_view relative) const { return FileContents(At(relative)); }

    bool Exists(std::string_view relative) const {
        std::error_code ec;
        return std::filesystem::exists(std::filesystem::symlink_status(At(relative), ec));
    }

protected:
    std::string root_;
};

class TempTree : public ::testing::Test, public TempFolder {};

} // namespace wq::test
