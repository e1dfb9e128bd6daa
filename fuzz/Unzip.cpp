// Unzipping archive bytes under small limits: any bytes unpack or raise wq::Error, and afterwards the work folder
// holds the archive and, only after success, the new folder: a refused archive leaves nothing behind.

#include "fuzz/Require.h"
#include "platform/automation/Error.h"
#include "platform/zip/ZipArchive.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

using wq::fuzz::Require;
namespace fs = std::filesystem;

namespace {

// A folder of this process under /dev/shm when there is one (no disk writes), removed at exit.
const fs::path& WorkFolder() {
    static const fs::path folder = [] {
        std::string pattern =
            (fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path().string()) + "/wq-fuzz-unzip-XXXXXX";
        Require(::mkdtemp(pattern.data()) != nullptr, "a work folder can be made");
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(WorkFolder(), ignored);
        });
        return fs::path(pattern);
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& work = WorkFolder();
    const fs::path archive = work / "input.zip";
    const fs::path target = work / "out";
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    bool unpacked = false;
    try {
        wq::platform::ZipArchive::Unzip(archive, target,
                                        {.maxEntrySize = 1 << 20, .maxTotalSize = 4 << 20, .maxEntries = 64});
        unpacked = true;
    } catch (const wq::Error&) {
    }
    for (const auto& item : fs::directory_iterator(work)) {
        const auto name = item.path().filename();
        Require(name == "input.zip" || (unpacked && name == "out"), "nothing but the archive and its folder");
    }
    Require(unpacked == fs::is_directory(target), "the folder is there exactly when the unzip succeeded");
    fs::remove_all(target);
    return 0;
}
